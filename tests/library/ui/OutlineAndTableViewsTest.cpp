/*
 * Checks the list and tree widgets on their own, without a window controller. A fixture builds a
 * small model and its view, a recorder connects to the view's key signals, and a test then sends
 * key presses and compares the recorded names with the row or expansion that results. The recorder
 * is created after the starting row is chosen, so it holds what the presses caused. The later
 * tests check disclosure arrows, selection drawing and the group cell's hover control by reading
 * geometry, pixels and visibility directly.
 */
#include "library/KPLListTableRowView.h"
#include "library/KPLTableView.h"
#include "library/KPLTreeGroupCellView.h"
#include "library/KPLTreeOutlineView.h"
#include "library/KPLTreeTableRowView.h"

#include "tests/support/TestSupport.h"
#include "external/core/KPLExternalCategoryItem.h"
#include "librarydb/KPLBaseTreeItem.h"
#include "tests/library/ui/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QStringListModel>

namespace {

using VornTest::press;

// Records, by name, which of a view's key signals were emitted.
template <class View>
struct Keys : QObject {
    // Names are kept in order of emission and repeats are kept too, so comparing the list also
    // catches a signal sent twice or out of order.
    QStringList names;
    Keys(View *view, const QList<std::pair<void (View::*)(), QString>> &signalNames)
    {
        for (const auto &[signal, name] : signalNames) {
            // The name is copied into the lambda because the list of pairs is gone once the
            // constructor returns. Passing this as context ends the connection when the recorder
            // is destroyed.
            connect(view, signal, this, [this, name = name] { names << name; });
        }
    }
};

// A key missing from this table is not recorded, so an empty result means that none of these eight
// signals was sent.
struct ListKeys : Keys<KPLTableView> {
    explicit ListKeys(KPLTableView *view)
        : Keys(view, {{&KPLTableView::tabKeyDown, "tab"},
                      {&KPLTableView::backtabKeyDown, "backtab"},
                      {&KPLTableView::leftKeyDown, "left"},
                      {&KPLTableView::rightKeyDown, "right"},
                      {&KPLTableView::upKeyDown, "up"},
                      {&KPLTableView::downKeyDown, "down"},
                      {&KPLTableView::enterKeyDown, "enter"},
                      {&KPLTableView::deleteKeyDidPress, "delete"}})
    {
    }
};

struct TreeKeys : Keys<KPLTreeOutlineView> {
    explicit TreeKeys(KPLTreeOutlineView *view)
        : Keys(view, {{&KPLTreeOutlineView::tabKeyDown, "tab"},
                      {&KPLTreeOutlineView::backtabKeyDown, "backtab"},
                      {&KPLTreeOutlineView::rightKeyDown, "right"},
                      {&KPLTreeOutlineView::enterKeyDown, "enter"}})
    {
    }
};

// The model is declared before the view, so it is built first and destroyed last. No row is
// current until select() is called, which the test without a selected row relies on.
struct TableFixture {
    QStringListModel model{QStringList{"a", "b", "c"}};
    KPLTableView view;
    TableFixture()
    {
        view.setModel(&model);
        view.resize(200, 200);
    }
    void select(int row) { view.setCurrentIndex(model.index(row, 0)); }
};

} // namespace

TEST(TableViewKeys, EachKeySignalsAndOnlyUpAndDownMoveTheSelection)
{
    // Delete and Backspace signal only with Control. The keypad modifier makes no difference, but
    // adding Alt or Shift blocks the signal. End sends no signal, yet it still moves from row 1 to
    // the last row, 2.
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString signalled;
        int rowAfter; // the selection starts on row 1
    };
    const QList<Case> cases = {
        {Qt::Key_Tab, Qt::NoModifier, "tab", 1},
        {Qt::Key_Backtab, Qt::ShiftModifier, "backtab", 1},
        {Qt::Key_Left, Qt::NoModifier, "left", 1},
        {Qt::Key_Right, Qt::NoModifier, "right", 1},
        {Qt::Key_Return, Qt::NoModifier, "enter", 1},
        {Qt::Key_Up, Qt::NoModifier, "up", 0},
        {Qt::Key_Down, Qt::NoModifier, "down", 2},
        {Qt::Key_Delete, Qt::ControlModifier, "delete", 1},
        {Qt::Key_Backspace, Qt::ControlModifier, "delete", 1},
        {Qt::Key_Delete, Qt::ControlModifier | Qt::KeypadModifier, "delete", 1},
        {Qt::Key_Delete, Qt::ControlModifier | Qt::AltModifier, QString(), 1},
        {Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier, QString(), 1},
        {Qt::Key_Delete, Qt::NoModifier, QString(), 1},
        {Qt::Key_End, Qt::NoModifier, QString(), 2},
    };
    for (const Case &c : cases) {
        // Each case gets a new list, so a row moved by one key cannot affect the next.
        TableFixture list;
        list.select(1);
        ListKeys keys(&list.view);
        press(&list.view, c.key, c.modifiers);
        // An empty name means no signal at all. Putting it into the list would give one empty
        // entry, which is not equal to an empty list.
        const QStringList expected = c.signalled.isEmpty() ? QStringList() : QStringList{c.signalled};
        EXPECT_EQ(keys.names, expected) << "key " << c.key;
        EXPECT_EQ(list.view.currentIndex().row(), c.rowAfter) << "key " << c.key;
    }
}

// Listeners to the up signal still see the row that is being left, here 2, and the selection
// reaches 1 afterwards. Code that needs the old row depends on this order.
TEST(TableViewKeys, UpIsSignalledBeforeTheSelectionMoves)
{
    TableFixture list;
    list.select(2);
    int rowSeen = -1;
    QObject::connect(&list.view, &KPLTableView::upKeyDown, [&] { rowSeen = list.view.currentIndex().row(); });
    press(&list.view, Qt::Key_Up);
    EXPECT_EQ(rowSeen, 2);
    EXPECT_EQ(list.view.currentIndex().row(), 1);
}

TEST(TableViewKeys, CtrlDeleteWithoutASelectedRowSignalsNothing)
{
    TableFixture list;
    ListKeys keys(&list.view);
    press(&list.view, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_TRUE(keys.names.isEmpty());
}

TEST(TableViewKeys, TabKeepsTheFocusInTheList)
{
    QWidget window;
    auto *list = new KPLTableView(&window);
    // The second table gives Tab somewhere to go. Without it the focus would stay in the list even
    // if the key were passed on to Qt's focus handling.
    auto *other = new KPLTableView(&window);
    Q_UNUSED(other);
    window.show();
    // QApplication::focusWidget() is null while no window is active, so the window is made active
    // before the focus is set.
    QApplication::setActiveWindow(&window);
    list->setFocus();
    ListKeys keys(list);
    press(list, Qt::Key_Tab);
    EXPECT_EQ(keys.names, QStringList{"tab"});
    EXPECT_EQ(QApplication::focusWidget(), list);
}

namespace {

// Builds one expanded group with two rows under it: "Notes", a collapsed category with a child,
// and "a.md", an external file. In view order they are rows 0, 1 and 2. The item attached to a row
// decides how the view answers Return.
struct TreeFixture {
    QStandardItemModel model;
    KPLTreeOutlineView view;
    std::shared_ptr<KPLBaseTreeItem> category = std::make_shared<KPLBaseTreeItem>();
    KPLExternalCategoryItemPtr file = KPLExternalCategoryItem::initWithFullPath(QStringLiteral("/tmp/a.md"));
    QStandardItem *group = new QStandardItem("LIBRARY");
    QStandardItem *categoryRow = new QStandardItem("Notes");
    QStandardItem *fileRow = new QStandardItem("a.md");
    TreeFixture()
    {
        file->setCatType(50);
        category->setCatType(12);
        // The model stores plain pointers while the fixture's shared pointers own the items. Both
        // rows store the base type, so one type of variant serves a category and a file alike.
        categoryRow->setData(QVariant::fromValue<KPLBaseTreeItem *>(category.get()), KPLTreeOutlineView::kTreeItemRole);
        fileRow->setData(QVariant::fromValue<KPLBaseTreeItem *>(file.get()), KPLTreeOutlineView::kTreeItemRole);
        // The child makes the category expandable, so a toggle has a visible effect.
        categoryRow->appendRow(new QStandardItem("child"));
        group->appendRow(categoryRow);
        group->appendRow(fileRow);
        // From here the model owns the group and, through it, the rows below, so the fixture does
        // not delete them.
        model.appendRow(group);
        view.setModel(&model);
        view.resize(300, 300);
        view.expand(group->index());
    }
    void select(QStandardItem *item) { view.setCurrentIndex(item->index()); }
};

} // namespace

TEST(TreeOutlineKeys, ReturnTogglesACategoryButSignalsForAnExternalFile)
{
    // Return and the keypad's Enter must act alike. The first press on a category expands it and
    // the second collapses it, without a signal, while the file row has nothing to toggle and
    // sends "enter".
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        TreeFixture tree;
        TreeKeys keys(&tree.view);
        tree.select(tree.categoryRow);
        press(&tree.view, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_TRUE(tree.view.isExpanded(tree.categoryRow->index()));
        press(&tree.view, key);
        EXPECT_FALSE(tree.view.isExpanded(tree.categoryRow->index()));
        EXPECT_TRUE(keys.names.isEmpty());

        tree.select(tree.fileRow);
        press(&tree.view, key);
        EXPECT_EQ(keys.names, QStringList{"enter"});
    }
}

// A tree view normally expands a collapsed row on Right. Here the key is used to leave the tree,
// so it must signal and leave the category closed.
TEST(TreeOutlineKeys, TabAndRightSignalWithoutExpanding)
{
    TreeFixture tree;
    tree.select(tree.categoryRow);
    TreeKeys keys(&tree.view);
    press(&tree.view, Qt::Key_Right);
    press(&tree.view, Qt::Key_Tab);
    press(&tree.view, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(keys.names, (QStringList{"right", "tab", "backtab"}));
    EXPECT_FALSE(tree.view.isExpanded(tree.categoryRow->index()));
}

TEST(TreeOutlineKeys, ReturnWithoutSelectionIsLeftToTheView)
{
    TreeFixture tree;
    // Clearing the selection model also resets the current index, so the view has no row to toggle
    // or signal for.
    tree.view.selectionModel()->clear();
    TreeKeys keys(&tree.view);
    press(&tree.view, Qt::Key_Return);
    EXPECT_TRUE(keys.names.isEmpty());
    EXPECT_FALSE(tree.view.isExpanded(tree.categoryRow->index()));
}

// The first level is a heading without an arrow cell, and the category below it has one, indented
// past 15. A row number beyond the end, such as 99, gives an empty rectangle.
TEST(TreeOutlineDisclosure, OutermostRowsHaveNoDisclosureCell)
{
    TreeFixture tree;
    tree.view.show();
    EXPECT_TRUE(tree.view.frameOfOutlineCellAtRow(0).isEmpty()); // the group, though it has children
    EXPECT_FALSE(tree.view.frameOfOutlineCellAtRow(1).isEmpty());
    EXPECT_GT(tree.view.frameOfOutlineCellAtRow(1).x(), 15);
    EXPECT_TRUE(tree.view.frameOfOutlineCellAtRow(99).isEmpty());
}

TEST(TreeOutlineDisclosure, ArrowsFollowTheLookAtOnce)
{
    TreeFixture tree;
    tree.view.show();
    const QRect cell = tree.view.frameOfOutlineCellAtRow(1);
    auto arrowPixels = [&] {
        // Grabbing paints the cell at once, so the picture shows the current look without waiting
        // for an event. Pixels with a grey value above 200 count as light.
        QImage shot = tree.view.viewport()->grab(cell).toImage();
        int light = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                light += qGray(shot.pixel(x, y)) > 200 ? 1 : 0;
            }
        }
        return light;
    };
    EXPECT_EQ(tree.view.disclosureImageName(false), "icArrowRight");
    EXPECT_EQ(tree.view.disclosureImageName(true), "icArrowBottom");
    const int lightBefore = arrowPixels();
    tree.view.setIsDarkTheme(true);
    EXPECT_EQ(tree.view.disclosureImageName(false), "icArrowRightDark");
    EXPECT_EQ(tree.view.disclosureImageName(true), "icArrowBottomDark");
    // The dark arrow is pale: more light pixels in the same cell without any reload.
    EXPECT_NE(arrowPixels(), lightBefore);
}

// The fill is a faint grey at 0.15 opacity. Emphasis lowers the grey level in the dark look, from
// 0.91 to 0.88, but raises it in the light one, from 0.18 to 0.38.
TEST(RowSelection, FillColourByLookAndEmphasis)
{
    struct Case {
        bool dark, emphasized;
        double grey;
    };
    for (const Case &c : {Case{true, true, 0.88}, Case{true, false, 0.91}, Case{false, true, 0.38}, Case{false, false, 0.18}}) {
        const QColor colour = KPLTreeTableRowView::selectionColor(c.dark, c.emphasized);
        EXPECT_NEAR(colour.redF(), c.grey, 0.01);
        EXPECT_NEAR(colour.greenF(), c.grey, 0.01);
        EXPECT_NEAR(colour.alphaF(), 0.15, 0.01);
    }
}

TEST(RowSelection, OnlyASelectedRowDrawsAndOnlyInsideItsBounds)
{
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    KPLListTableRowView row;
    // The bounds cover y from 10 to 19, while the rectangle to draw is the whole image. The pixels
    // at 5 and 25 must therefore stay white and the one at 15 must change.
    row.bounds = QRect(0, 10, 40, 10);
    EXPECT_FALSE(row.drawSelectionInRect(&painter, QRect(0, 0, 40, 40)));
    row.selected = true;
    EXPECT_TRUE(row.drawSelectionInRect(&painter, QRect(0, 0, 40, 40)));
    // A row can be selected and still draw nothing when its style is None, and the return value
    // tells whether it drew.
    row.selectionHighlightStyle = KPLListTableRowView::SelectionHighlightStyle::None;
    EXPECT_FALSE(row.drawSelectionInRect(&painter, QRect(0, 0, 40, 40)));
    // Painting is ended before the pixels are read, so that the image is complete.
    painter.end();
    EXPECT_EQ(image.pixel(5, 5), QColor(Qt::white).rgb());
    EXPECT_NE(image.pixel(5, 15), QColor(Qt::white).rgb());
    EXPECT_EQ(image.pixel(5, 25), QColor(Qt::white).rgb());
}

TEST(GroupCell, ControlTaggedThreeShowsOnlyWhileTheMouseIsInside)
{
    KPLTreeGroupCellView cell;
    auto *control = new QWidget(&cell);
    // The cell finds the control by this property and not by a pointer, so a child without the
    // value 3 is not what this test covers.
    control->setProperty("tag", 3);
    control->hide();
    // A child counts as visible only when its parent is shown too, so the cell has to be shown
    // before the hover is checked.
    cell.show();
    EXPECT_TRUE(cell.hasTrackingArea());
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(&cell, &enter);
    EXPECT_TRUE(control->isVisible());
    EXPECT_TRUE(cell.mouseInside());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&cell, &leave);
    EXPECT_FALSE(control->isVisible());
    EXPECT_FALSE(cell.mouseInside());
}
