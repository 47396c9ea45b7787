/*
 * Exercises a real document list controller with hand-built rows and checks keyboard focus,
 * selection, the context menu, settings, the dark look and the spacer height. Most tests fill the
 * list through ListFixture, then drive it with key presses, its selection model or
 * menuNeedsUpdate. Posted and menuLines turn the resulting notifications and menus into strings,
 * so one comparison covers both content and order. MyPreferences and NotificationCenter are shared
 * by the whole process, so the menu and settings tests set the preferences they rely on first, and
 * Posted listens to a single list. The spacer test needs a whole library frame, because the height
 * depends on the frame's panes.
 */
#include "tests/library/ui/FrameFixture.h"
#include "library/KPLLibraryListDataItem.h"
#include "library/KPLListModel.h"
#include "library/KPLListViewController.h"
#include "library/KPLTableView.h"

#include "tests/support/TestSupport.h"
#include "core/MyPreferences.h"
#include "librarydb/KPLCatTreeItem.h"
#include "librarydb/KPLDBArticle.h"
#include "librarydb/KPLDBCat.h"
#include "librarydb/KPLDBManager.h"
#include "librarydb/LibrarySchema.h"
#include "platform/NotificationCenter.h"
#include "tests/library/ui/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QTemporaryDir>

namespace {

using VornTest::press;

// The uuid set on the article is the number that the tests later expect in the posted "selection"
// and "open" lines.
std::shared_ptr<KPLLibraryListDataItem> docRow(qint64 uuid, const QString &title)
{
    auto art = std::make_shared<KPLDBArticle>();
    art->setUuid(uuid);
    auto row = std::make_shared<KPLLibraryListDataItem>();
    row->setArt(art);
    row->setTitle(title);
    return row;
}

// A group row gets no article, so it has no uuid to post; the tests expect the arrows, selection
// and menu to pass it by.
std::shared_ptr<KPLLibraryListDataItem> groupRow(const QString &title)
{
    auto row = std::make_shared<KPLLibraryListDataItem>();
    row->setIsGroup(true);
    row->setTitle(title);
    return row;
}

// A uuid of 0 means "use the type as the uuid". Only items that must match a database row, such as
// sub-category 20001, pass their own.
std::shared_ptr<KPLBaseTreeItem> treeItem(qint64 type, qint64 uuid = 0)
{
    auto item = std::make_shared<KPLCatTreeItem>();
    item->setCatType(type);
    item->setUuid(uuid ? uuid : type);
    return item;
}

// What the list posted: "selection ID" and "open ID,ID".
struct Posted : QObject {
    QStringList lines;
    explicit Posted(const QObject *list)
    {
        NotificationCenter &center = NotificationCenter::defaultCenter();
        // Passing the list as the sender keeps out notifications from other controllers. A missing
        // artUUID would show up as "selection 0", since an invalid QVariant converts to 0.
        center.addObserver(this, kKPLListViewControllerSelectionDidChanged, list, [this](const Notification &n) {
            lines << QStringLiteral("selection %1").arg(n.userInfo.value("artUUID").toLongLong());
        });
        center.addObserver(this, kKPLListViewControllerDidDoubleClicked, list, [this](const Notification &n) {
            QStringList ids;
            for (const QVariant &item : n.userInfo.value("items").toList()) {
                ids << QString::number(item.toMap().value("artUUID").toLongLong());
            }
            lines << QStringLiteral("open ") + ids.join(',');
        });
    }
    // The callbacks capture this, so they are removed before the object goes. The tests declare
    // Posted after the fixture, which means it is destroyed while the list still exists.
    ~Posted() override { NotificationCenter::defaultCenter().removeObserver(this); }
};

// The menu as text: "[x] Title", "[ ] Title (off)", "-".
QStringList menuLines(const QMenu *menu)
{
    QStringList out;
    for (const QAction *item : menu->actions()) {
        if (item->isSeparator()) {
            out << "-";
            continue;
        }
        out << QStringLiteral("%1 %2%3").arg(item->isChecked() ? "[x]" : "[ ]", item->text(),
                                             item->isEnabled() ? "" : " (off)");
    }
    return out;
}

struct ListFixture {
    KPLListViewController list;
    std::shared_ptr<KPLBaseTreeItem> selectedTreeItem;

    ListFixture()
    {
        // The lambda reads the member at each call, so a test can assign selectedTreeItem and the
        // next menuNeedsUpdate sees the new item. It captures this, so the fixture must stay where
        // it was constructed.
        list.setSelectedTreeItemProvider([this] { return selectedTreeItem; });
        list.resize(300, 500);
        list.show();
        // Qt gives a widget keyboard focus only inside the active window; without this the
        // hasFocus checks could fail.
        QApplication::setActiveWindow(&list);
    }
    void fill(const QList<KPLListDataItemPtr> &rows)
    {
        // listContent() is assigned to directly, so reloadData() has to follow for the model and
        // view to take up the new rows.
        list.listContent() = rows;
        list.reloadData();
    }
    // Returns -1 when nothing is selected, and the first reported row when several are.
    int selectedRow() const
    {
        const QModelIndexList rows = list.tableView()->selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : rows.first().row();
    }
    // Goes straight to the selection model, without mouse or key events, and replaces any earlier
    // selection. Keyboard focus is not moved, which is why callers set it themselves.
    void select(int row)
    {
        list.tableView()->selectionModel()->setCurrentIndex(list.model()->index(row),
                                                           QItemSelectionModel::ClearAndSelect);
    }
};

} // namespace

TEST(DocumentList, ArrowsMoveBetweenSearchFieldAndRowsAndReturnOpens)
{
    ListFixture f;
    f.fill({groupRow("Sub"), docRow(101, "one"), docRow(102, "two"), groupRow("Other")});
    KPLTableView *table = f.list.tableView();
    QLineEdit *search = f.list.tbSearchTextField();
    Posted posted(&f.list);

    search->setFocus();
    press(search, Qt::Key_Down);
    EXPECT_TRUE(table->hasFocus());
    EXPECT_EQ(f.selectedRow(), 1) << "the first document row, not the group row above it";
    // Comparing the whole list also proves that the step posted just one selection, with nothing
    // for the group row at 0.
    EXPECT_EQ(posted.lines, QStringList{"selection 101"});

    press(table, Qt::Key_Up);
    EXPECT_TRUE(search->hasFocus()) << "Up on the first document row goes to the search field";

    // Focus has just gone to the search field, so both the row and the table focus are set again
    // before trying Down.
    f.select(1);
    table->setFocus();
    press(table, Qt::Key_Down);
    EXPECT_TRUE(table->hasFocus());
    EXPECT_EQ(f.selectedRow(), 2);
    press(table, Qt::Key_Down);
    EXPECT_TRUE(search->hasFocus()) << "Down on the last document row goes to the search field";

    search->setFocus();
    press(search, Qt::Key_Up);
    EXPECT_EQ(f.selectedRow(), 2) << "Up in the field selects the last document row";
    // Drops the selection lines gathered so far, leaving only what Return posts.
    posted.lines.clear();
    press(table, Qt::Key_Return);
    EXPECT_EQ(posted.lines, QStringList{"open 102"});

    // The arrows pass over group rows, and stay on the first document row below a group row.
    f.fill({docRow(101, "one"), groupRow("Sub"), docRow(102, "two")});
    f.select(0);
    table->setFocus();
    press(table, Qt::Key_Down);
    // From row 0, Down skips the group at row 1 and lands on row 2.
    EXPECT_EQ(f.selectedRow(), 2);
    f.fill({groupRow("Sub"), docRow(101, "one"), docRow(102, "two"), groupRow("Other")});
    f.select(1);
    table->setFocus();
    press(table, Qt::Key_Up);
    // Only a group row lies above row 1, so Up has no document to move to and the selection stays.
    EXPECT_EQ(f.selectedRow(), 1);

    // A group row can't be selected, so clicking it posts nothing.
    posted.lines.clear();
    f.select(0);
    EXPECT_TRUE(posted.lines.isEmpty());

    // With an empty list both arrows in the table go to the field, and the field's arrows select nothing.
    f.fill({});
    table->setFocus();
    press(table, Qt::Key_Up);
    EXPECT_TRUE(search->hasFocus());
    press(search, Qt::Key_Down);
    EXPECT_TRUE(table->hasFocus());
    EXPECT_EQ(f.selectedRow(), -1);
    press(table, Qt::Key_Down);
    EXPECT_TRUE(search->hasFocus());
}

TEST(DocumentList, TheContextMenuFollowsTheTreeSelectionAndTheClickedRow)
{
    QTemporaryDir lib;
    const QString db = lib.filePath("mainlib.db");
    // The schema must exist in the file before the manager opens it and the categories are
    // inserted.
    ASSERT_TRUE(LibrarySchema::createDatabase(db));
    auto manager = std::make_shared<KPLDBManager>(db);
    KPLDBCat top;
    top.setUuid(20000);
    top.setName("Top");
    top.setCatType(12);
    top.setSortType(KPLListOrderTypeTitleDesc);
    ASSERT_TRUE(manager->insertItemDBCat(top));
    KPLDBCat sub;
    sub.setUuid(20001);
    sub.setName("Sub");
    sub.setCatType(13);
    // The parent id ties the sub-category to category 20000. No sort type is set on the
    // sub-category itself, so the order checked further down has to come from the parent.
    sub.setPid(20000);
    ASSERT_TRUE(manager->insertItemDBCat(sub));

    ListFixture f;
    f.list.setDBManager(manager);
    f.fill({groupRow("Sub"), docRow(101, "one"), docRow(102, "two")});
    MyPreferences *prefs = MyPreferences::sharedInstance();
    // The library default differs from the order stored on the top category, so the test can tell
    // which of the two a menu used. The inbox menu shows this default as checked.
    prefs->setLibraryDefaultSortType(KPLListOrderTypeDateModifDesc);
    prefs->setIsGroupLibDocumentsList(true);
    const QStringList head = {"[ ] Open In New Tab",   "[ ] Open in New Window", "-",
                              "[ ] Copy Note Link",    "[ ] Export as PDF...",   "[ ] Export as Epub...",
                              "[ ] Export as Markdown...", "-", "[ ] Move to Trash", "-"};

    f.selectedTreeItem = treeItem(KPLCatTypeInbox);
    ASSERT_TRUE(f.list.menuNeedsUpdate(1));
    const QStringList inboxOrders = {"[ ] Newest on Top", "[x] Last Modified on Top", "-"};
    EXPECT_EQ(menuLines(f.list.contextMenu()), head + inboxOrders);

    f.selectedTreeItem = treeItem(KPLCatTypeSubCategory, 20001);
    ASSERT_TRUE(f.list.menuNeedsUpdate(2));
    // Cuts off the ten shared entries in head. The nine left include the group switch and the
    // seven sort orders; value(0) yields an empty string rather than asserting if the menu is too
    // short.
    QStringList categoryMenu = menuLines(f.list.contextMenu()).mid(head.size());
    EXPECT_EQ(categoryMenu.value(0), "[x] Group By Categories");
    EXPECT_EQ(categoryMenu.size(), 2 + 7);
    EXPECT_EQ(f.list.sortMenuItemsArr().size(), 7);
    QStringList marked;
    for (const QAction *item : f.list.sortMenuItemsArr()) {
        if (item->isChecked()) {
            marked << QString::number(item->data().toLongLong());
        }
    }
    // Matching the full list also checks that exactly one order is ticked.
    EXPECT_EQ(marked, QStringList{"4"}) << "a sub-category shows the order of its top category";

    f.selectedTreeItem = treeItem(KPLCatTypeTrash);
    ASSERT_TRUE(f.list.menuNeedsUpdate(1));
    EXPECT_EQ(menuLines(f.list.contextMenu()),
              QStringList({"[ ] Put Back", "[ ] Delete", "[ ] Empty Trash"}));
    // Depends on the trash menu built just before: row -1 leaves its three entries in place,
    // whereas the group row below empties the menu.
    ASSERT_TRUE(f.list.menuNeedsUpdate(-1)) << "a click below the rows keeps the last menu";
    EXPECT_EQ(f.list.contextMenu()->actions().size(), 3);

    EXPECT_FALSE(f.list.menuNeedsUpdate(0)) << "a group row shows no menu";
    EXPECT_TRUE(f.list.contextMenu()->actions().isEmpty());
}

TEST(DocumentList, OpenInNewTabOpensTheClickedRowOrTheSelectedRowsInOrder)
{
    ListFixture f;
    f.fill({docRow(101, "one"), groupRow("Sub"), docRow(102, "two"), docRow(103, "three")});
    Posted posted(&f.list);
    QItemSelectionModel *selection = f.list.tableView()->selectionModel();
    // Row 3 is selected before row 0, and plain Select adds to the selection. The expected
    // "101,103" therefore shows that documents open in row order, not in the order they were
    // picked.
    selection->select(f.list.model()->index(3), QItemSelectionModel::Select);
    selection->select(f.list.model()->index(0), QItemSelectionModel::Select);
    posted.lines.clear();

    // Row 3 is part of the selection, so the action covers both selected rows. The menu is updated
    // again before the second trigger because its target depends on the clicked row.
    f.list.menuNeedsUpdate(3);
    f.list.contextMenu()->actions().first()->trigger();
    f.list.menuNeedsUpdate(2); // not selected: only the clicked row
    f.list.contextMenu()->actions().first()->trigger();
    EXPECT_EQ(posted.lines, QStringList({"open 101,103", "open 102"}));
}

TEST(DocumentList, SettingsChangeTheDateFormatAndStyleButAnEmptyFormatIsNotTakenOver)
{
    MyPreferences *prefs = MyPreferences::sharedInstance();
    // Set before the fixture is built, so the list starts out with an empty format and display
    // type 0.
    prefs->setDocumentListDateformat(QString());
    prefs->setDocumentListDisplayType(0);
    ListFixture f;
    f.fill({docRow(101, "one")});
    EXPECT_EQ(f.list.rowTextOptions().dateFormat, "") << "empty at load: the fallback pattern applies";
    prefs->setDocumentListDateformat("yyyy");
    // No reload is called in between: the live list has to pick up the changed preference by
    // itself.
    EXPECT_EQ(f.list.dateFormat(), "yyyy");
    prefs->setDocumentListDateformat(QString());
    EXPECT_EQ(f.list.dateFormat(), "yyyy") << "an empty format is not taken over";
    prefs->setDocumentListDisplayType(2);
    // Display type 2 gives rows 32 high and leaves out the date line.
    EXPECT_EQ(f.list.model()->data(f.list.model()->index(0), Qt::SizeHintRole).toSize().height(), 32);
    EXPECT_TRUE(f.list.rowText(0).dateLine().isEmpty());
    // The preferences object outlives this test, so the display type is put back for those that
    // follow.
    prefs->setDocumentListDisplayType(0);
}

TEST(DocumentList, TheDarkLookChangesRowColoursAndTheBackground)
{
    ListFixture f;
    // Sets the light look explicitly, so the comparison doesn't depend on the look the list starts
    // with. The options and the background are copied before the switch to dark.
    f.list.updateUIWithDarkMode(false);
    const KPLListRowText::Options light = f.list.rowTextOptions();
    const QColor lightBackground = f.list.tableView()->palette().color(QPalette::Base);
    f.list.updateUIWithDarkMode(true);
    const KPLListRowText::Options dark = f.list.rowTextOptions();
    EXPECT_TRUE(f.list.isDarkTheme());
    EXPECT_NE(light.titleColor, dark.titleColor);
    EXPECT_NE(light.dateColor, dark.dateColor);
    EXPECT_LT(f.list.tableView()->palette().color(QPalette::Base).lightness(), lightBackground.lightness());
    EXPECT_FALSE(f.list.btnAddDocument()->icon().isNull());
}

namespace {

// A library frame holding the real list.
class ListFrame : public KPLBaseWindowController
{
public:
    void updateTabsTitlesAndRearrangeData() override {}
    void updateTheListContentData() override {}
    // Null until windowDidLoad has run, so loadWindow() must come before any use.
    KPLListViewController *list = nullptr;
    void windowDidLoad() override
    {
        // The base class runs first; the panes are then added in the order tree, list, editor
        // area, and setupBaseUI() comes last, once all three are registered.
        KPLBaseWindowController::windowDidLoad();
        auto *tree = new KPLBaseTreeViewController;
        setTreeViewVC(tree);
        splitViewController()->addSplitViewItem(tree, KPLSplitViewItem::Behavior::Sidebar);
        list = new KPLListViewController;
        // Links the list to this frame, whose pane and full-screen state the spacer is expected to
        // follow.
        list->setWinCtl(this);
        setListViewVC(list);
        splitViewController()->addSplitViewItem(list, KPLSplitViewItem::Behavior::ContentList);
        auto *area = new StandInArea;
        setEditorWrapViewVC(area);
        splitViewController()->addSplitViewItem(area, KPLSplitViewItem::Behavior::Default);
        setupBaseUI();
    }
    QVariantMap theWindowStates() override { return {}; }
};

} // namespace

TEST(DocumentList, TheSpacerAboveTheListShowsOnlyWhileTheTreeIsCollapsed)
{
    AppDelegateHolder app = AppDelegateHolder::made();
    ListFrame frame;
    frame.loadWindow();
    frame.window()->resize(900, 540);
    frame.makeKeyAndOrderFront(nullptr);
    QApplication::processEvents();
    // Starts from a known three-pane state, so the later toggle is sure to be the step that
    // collapses the tree.
    frame.setupPaneWithPaneState(KPLPaneStateThreePanes);
    frame.list->updateListViewConstraint();
    EXPECT_EQ(frame.list->spacerHeight(), 0);
    frame.toggleShowPaneTwoPane(nullptr);
    // Stops here if the toggle had no effect, as the spacer height below would then say nothing
    // about the collapsed tree.
    ASSERT_TRUE(frame.isLibraryTwoPaneMode());
    frame.list->updateListViewConstraint();
    EXPECT_EQ(frame.list->spacerHeight(), 14);
    frame.window()->showFullScreen();
    frame.list->updateListViewConstraint();
    // Not every platform grants full screen. The expected height follows the state actually
    // reached: 0 in full screen, otherwise still 14.
    EXPECT_EQ(frame.list->spacerHeight(), frame.isInFullScreen() ? 0 : 14);
}
