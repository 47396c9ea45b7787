/*
 * Checks the outline section of the info pane: how headings turn into styled rows, how its height
 * follows their number, the word count line, the display menu and which selections are reported. A
 * test hands over headings with setListContent, calls reloadListData and then reads the result
 * from rowStyle and from the table's model, which have to agree. Theme and display mode come from
 * the shared preferences, so the fixture sets both before and after each of its tests.
 */
#include "library/KPLDocumentExternalInfoViewController.h"

#include "app/KPLCustomTableRowView.h"
#include "app/KPLNoScrollScrollView.h"
#include "library/KPLDocumentInfoViewController.h"

#include "core/MyPreferences.h"
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTableView>
#include <QMouseEvent>

namespace {

// Records each matching notification in order until it is destroyed; the destructor removes the
// observer because the callback writes into this object.
struct OutlinePosted : QObject {
    QList<Notification> seen;
    OutlinePosted(const QString &name, const QObject *object)
    {
        NotificationCenter::defaultCenter().addObserver(this, name, object,
                                                        [this](const Notification &n) { seen << n; });
    }
    ~OutlinePosted() override { NotificationCenter::defaultCenter().removeObserver(this); }
};

// Builds a heading in Markdown form, with one hash per level, and a range as long as that text:
// level 2 at 20 with the text "h1" gives "## h1" and the range 20, 5.
DocOutlineItem heading(int level, int start, const QString &text)
{
    DocOutlineItem item;
    item.level = level;
    item.start = start;
    item.title = QString(level, u'#') + u' ' + text;
    item.range = TextRange{start, int(item.title.size())};
    return item;
}

QList<DocOutlineItem> sixLevels()
{
    QList<DocOutlineItem> items;
    for (int level = 1; level <= 6; ++level) {
        items << heading(level, level * 10, QStringLiteral("Heading %1").arg(level));
    }
    return items;
}

// A left click on row `row` of the table, as the user makes it.
void clickRow(QTableView *table, int row)
{
    // visualRect answers in the viewport's coordinates, so the events are sent to the viewport and
    // not to the table itself.
    const QPoint at = table->visualRect(table->model()->index(row, 0)).center();
    const QPointF global = table->viewport()->mapToGlobal(QPointF(at));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(table->viewport(), &press);
    // A release carries no held buttons, unlike the press, where the left button is both the cause
    // and still down.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(table->viewport(), &release);
}

// Asks for the menu on each call, so the titles match the display mode set at that moment.
QStringList menuTitles(const KPLDocumentExternalInfoViewController &section)
{
    QStringList titles;
    for (QAction *action : section.displayTypeMenu()->actions()) {
        titles << action->text();
    }
    return titles;
}

class DocumentOutlineSection : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The preferences are one shared object that outlives a test, so a dark theme or another
        // mode left behind would change the results of the next.
        prefs->setIsDarkThemes(false);
        prefs->setDocumentOutlineDisplayType(0);
    }
    void TearDown() override
    {
        prefs->setIsDarkThemes(false);
        prefs->setDocumentOutlineDisplayType(0);
    }
    MyPreferences *prefs = MyPreferences::sharedInstance();
};

TEST_F(DocumentOutlineSection, HeadingRowsAreGradedByLevel)
{
    KPLDocumentExternalInfoViewController section;
    section.setListContent(sixLevels());
    section.reloadListData();
    struct Case {
        int level, fontPx;
        bool bold;
    };
    // The size drops by one pixel a level from 14 and stops at 10, so levels 5 and 6 look alike in
    // size and differ by their indent. Only the first two levels are bold.
    const Case cases[] = {{1, 14, true}, {2, 13, true}, {3, 12, false}, {4, 11, false}, {5, 10, false}, {6, 10, false}};
    ASSERT_EQ(section.tableView()->model()->rowCount(), 6);
    for (const Case &c : cases) {
        const auto style = section.rowStyle(c.level - 1);
        EXPECT_EQ(style.title, QStringLiteral("Heading %1").arg(c.level));
        EXPECT_EQ(style.fontPx, c.fontPx) << c.level;
        EXPECT_EQ(style.bold, c.bold) << c.level;
        // The indent starts at 14 for level 1, not at zero, and reaches 84 for level 6.
        EXPECT_EQ(style.indent, c.level * 14) << c.level;
        // The table draws from the model's roles, so the font is checked there as well as in
        // rowStyle.
        const QFont shown = section.tableView()->model()->index(c.level - 1, 0).data(Qt::FontRole).value<QFont>();
        EXPECT_EQ(shown.pixelSize(), c.fontPx);
        EXPECT_EQ(shown.bold(), c.bold);
    }
}

// Headings as the editor reports them: the whole element, its line break (and a setext
// heading's underline) included.
TEST_F(DocumentOutlineSection, AHeadingRowShowsOnlyTheHeadingText)
{
    struct Case {
        int level;
        QString element;
        QString shown;
    };
    // Closing hashes are dropped only when a space stands before them, which is why "Learn C#"
    // keeps its last character. The cases also cover a heading without a line break, one with a
    // Windows line break, and both setext underlines.
    const Case cases[] = {
        {1, QStringLiteral("# Plain\n"), QStringLiteral("Plain")},
        {2, QStringLiteral("## Closed ##\n"), QStringLiteral("Closed")},
        {1, QStringLiteral("# Closed at the end #"), QStringLiteral("Closed at the end")},
        {2, QStringLiteral("## Learn C#\n"), QStringLiteral("Learn C#")},
        {3, QStringLiteral("### Windows ###\r\n"), QStringLiteral("Windows")},
        {1, QStringLiteral("Setext Title\n============\n"), QStringLiteral("Setext Title")},
        {2, QStringLiteral("Second Level\n----\n"), QStringLiteral("Second Level")},
    };
    QList<DocOutlineItem> items;
    for (const Case &c : cases) {
        DocOutlineItem item;
        item.level = c.level;
        item.start = int(items.size()) * 40;
        item.title = c.element;
        item.range = TextRange{item.start, int(c.element.size())};
        items << item;
    }
    KPLDocumentExternalInfoViewController section;
    section.setListContent(items);
    section.reloadListData();
    for (int row = 0; row < int(std::size(cases)); ++row) {
        EXPECT_EQ(section.rowStyle(row).title, cases[row].shown) << cases[row].element.toStdString();
        EXPECT_EQ(section.tableView()->model()->index(row, 0).data(Qt::DisplayRole).toString(), cases[row].shown);
    }
}

TEST_F(DocumentOutlineSection, HeightFollowsTheRowsAndIsAnnounced)
{
    KPLDocumentExternalInfoViewController section;
    OutlinePosted height(kKPLLibraryInfoPanelHeightDidChangedNotification, &section);
    // An empty outline still takes 70; each heading adds 22, so ten make 290.
    EXPECT_EQ(section.viewContentHeight(), 70.0);
    QList<DocOutlineItem> ten;
    for (int i = 0; i < 10; ++i) {
        ten << heading(2, i * 20, QStringLiteral("h%1").arg(i));
    }
    section.setListContent(ten);
    section.reloadListData();
    EXPECT_EQ(section.viewContentHeight(), 290.0);
    // One notification for each reload that changes the height, even though ten rows were added at
    // once.
    EXPECT_EQ(height.seen.size(), 1);
    // Emptying the list has to shrink the section back to its base height and say so, or the pane
    // would keep a gap.
    section.setListContent({});
    section.reloadListData();
    EXPECT_EQ(section.viewContentHeight(), 70.0);
    EXPECT_EQ(section.tableView()->model()->rowCount(), 0);
    EXPECT_EQ(height.seen.size(), 2);
}

TEST_F(DocumentOutlineSection, DeeperHeadingsMoveTowardMiddleGreyInBothThemes)
{
    struct Case {
        bool dark;
        int level;
        double grey;
    };
    // The greys move by 0.07 a level: light goes up from 0.24, so level 3 is 0.24 + 2 * 0.07 =
    // 0.38 and level 6 is 0.59; dark goes down from 0.92, so level 3 is 0.78.
    const Case cases[] = {{false, 1, 0.24}, {false, 3, 0.38}, {false, 6, 0.59}, {true, 1, 0.92}, {true, 3, 0.78}};
    KPLDocumentExternalInfoViewController section;
    section.setListContent(sixLevels());
    section.reloadListData();
    for (const Case &c : cases) {
        prefs->setIsDarkThemes(c.dark); // the settings change re-colours every row
        const QColor colour = section.rowStyle(c.level - 1).colour;
        // The tolerance allows for the rounding inside QColor and is far below the step of 0.07,
        // so the colour of a neighbouring level would not pass.
        EXPECT_NEAR(colour.redF(), c.grey, 0.005) << c.dark << " " << c.level;
        EXPECT_EQ(colour.redF(), colour.blueF());
        const QColor shown =
            section.tableView()->model()->index(c.level - 1, 0).data(Qt::ForegroundRole).value<QBrush>().color();
        EXPECT_EQ(shown, colour);
    }
}

TEST_F(DocumentOutlineSection, WordCountLineShowsBothCounts)
{
    KPLDocumentExternalInfoViewController section;
    // Before any counts arrive the line shows zeros and is not left blank.
    EXPECT_EQ(section.wordsCharactersText(), QStringLiteral("Words: 0      Characters: 0"));
    section.updateWords(1234, 56789);
    EXPECT_EQ(section.wordsCharactersText(), QStringLiteral("Words: 1234      Characters: 56789"));
}

TEST_F(DocumentOutlineSection, DisplayMenuOffersTheOtherTwoModes)
{
    struct Case {
        int type;
        QStringList titles;
    };
    // The current mode is left out of the menu. A stored value outside 0 to 2, such as 7, gives
    // the same menu as 0.
    const Case cases[] = {{0, {"Fixed to Left", "Fixed to Right"}},
                          {1, {"Overlay", "Fixed to Right"}},
                          {2, {"Overlay", "Fixed to Left"}},
                          {7, {"Fixed to Left", "Fixed to Right"}}};
    KPLDocumentExternalInfoViewController section;
    for (const Case &c : cases) {
        prefs->setDocumentOutlineDisplayType(c.type);
        EXPECT_EQ(menuTitles(section), c.titles) << c.type;
    }
    prefs->setDocumentOutlineDisplayType(0);
    // Relies on the order checked above: in mode 0 the first action is Fixed to Left, which stores
    // 1.
    section.displayTypeMenu()->actions().first()->trigger(); // Fixed to Left
    EXPECT_EQ(prefs->documentOutlineDisplayType(), 1);
    EXPECT_EQ(menuTitles(section), (QStringList{"Overlay", "Fixed to Right"}));
}

TEST_F(DocumentOutlineSection, OnlyAUserSelectionReportsTheHeading)
{
    KPLDocumentExternalInfoViewController section;
    // The section needs a real size and has to be shown, otherwise the rows have no positions to
    // click and the table can't hold the focus.
    section.resize(270, 300);
    section.setListContent(sixLevels());
    section.reloadListData();
    section.show();
    section.activateWindow();
    QApplication::processEvents();
    OutlinePosted clicks(kKPLDocumentExternalInfoViewControllerTitleDidClicked, &section);

    section.tableView()->clearFocus();
    // Keeping the outline in step with the text selects rows too; if such a selection were
    // reported, it would look like a click on the heading.
    section.tableView()->selectRow(1); // not focused: a selection made by code
    section.reloadListData();
    EXPECT_TRUE(clicks.seen.isEmpty());

    // With the focus in the table, the selection made by the next click counts as the user's.
    section.tableView()->setFocus();
    clickRow(section.tableView(), 2);
    ASSERT_EQ(clicks.seen.size(), 1);
    EXPECT_EQ(clicks.seen[0].userInfo.value("row").toInt(), 2);
    // The report carries the whole heading as a map, here level 3 starting at 30, so a receiver
    // needs no access to the list.
    EXPECT_EQ(clicks.seen[0].userInfo.value("data").toMap(), sixLevels()[2].toVariantMap());

    clickRow(section.tableView(), 2);
    // A second click on the selected row changes no selection, so nothing more is reported; the
    // click on row 4 is.
    EXPECT_EQ(clicks.seen.size(), 1);
    clickRow(section.tableView(), 4);
    ASSERT_EQ(clicks.seen.size(), 2);
    EXPECT_EQ(clicks.seen[1].userInfo.value("row").toInt(), 4);
}

} // namespace

// The headings draw their selection as a light tint, and their table stands in a scroll view that
// never scrolls by itself, so the wheel over the headings scrolls the info pane.
TEST(OutlineSectionViews, HeadingsDrawALightSelectionInAScrollViewThatLeavesTheWheelToThePane)
{
    KPLDocumentExternalInfoViewController section(MyPreferences::sharedInstance());
    EXPECT_NE(dynamic_cast<KPLCustomTableRowView *>(section.tableView()->itemDelegate()), nullptr);
    KPLNoScrollScrollView *scroll = nullptr;
    // The scroll view is not the table's direct parent by contract, so the search climbs until it
    // finds one or runs out of parents.
    for (QWidget *above = section.tableView()->parentWidget(); above && !scroll; above = above->parentWidget()) {
        scroll = qobject_cast<KPLNoScrollScrollView *>(above);
    }
    ASSERT_NE(scroll, nullptr);
    EXPECT_FALSE(scroll->isScrollViewCanScroll());
}
