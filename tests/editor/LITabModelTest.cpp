#include "editor/tabs/LITabModel.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "tests/editor/TabTestSupport.h"

namespace {

// Items are the numbers 0..n-1, titled "Tab 0"...
LITabModel modelOf(int count)
{
    QList<LITabModel::Tab> tabs;
    for (int i = 0; i < count; ++i) {
        LITabModel::Tab tab;
        tab.item = i;
        tab.title = QStringLiteral("Tab %1").arg(i);
        tab.hasMenu = true;
        tab.state = 1; // a reload turns every tab off
        tab.current = true;
        tabs.append(tab);
    }
    LITabModel model;
    model.reload(tabs);
    return model;
}

// "1,0,-1" with a '*' after current tabs.
QString states(const LITabModel &model)
{
    QStringList parts;
    for (int i = 0; i < model.count(); ++i) {
        parts.append(QString::number(model.tab(i).state) + (model.tab(i).current ? QStringLiteral("*") : QString()));
    }
    return parts.join(QLatin1Char(','));
}

// Runs space-separated operations: sel:N, sel:none, show:N, set:N:S, confirm:N, restore:I.
void run(LITabModel &model, const QString &ops)
{
    for (const QString &op : ops.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList p = op.split(QLatin1Char(':'));
        const LITabItem item = p.value(1) == QLatin1String("none") ? LITabItem() : LITabItem(p.value(1).toInt());
        if (p[0] == QLatin1String("sel")) {
            model.setSelectedItem(item);
        } else if (p[0] == QLatin1String("show")) {
            model.showItemToVisible(item);
        } else if (p[0] == QLatin1String("set")) {
            model.setButtonStateWithItem(item, p.value(2).toLongLong());
        } else if (p[0] == QLatin1String("confirm")) {
            model.setTabState(p.value(1).toInt(), 1);
        } else if (p[0] == QLatin1String("restore")) {
            model.restoreSelectedButtonIndex(p.value(1) == QLatin1String("none") ? LITabModel::kNotFound
                                                                                  : p.value(1).toLongLong());
        } else {
            FAIL() << "unknown op " << op.toStdString();
        }
    }
}

} // namespace

TEST(TabModel, ReloadStartsEveryTabOffAndNotCurrent)
{
    const LITabModel model = modelOf(3);
    EXPECT_EQ(states(model), QStringLiteral("0,0,0"));
    EXPECT_FALSE(model.selectedItem().isValid());
    EXPECT_FALSE(model.fetchMixedItemState().isValid());
    EXPECT_EQ(model.selectedButtonIndex(), LITabModel::kNotFound);
}

TEST(TabModel, SelectionKeepsTheUnconfirmedTabUntilItIsConfirmed)
{
    struct Case {
        const char *ops;
        const char *states;
        int selected; // -1: none
        int mixed;    // -1: none
    };
    const Case cases[] = {
        {"sel:1", "0,1*,0", 1, -1},
        {"sel:1 sel:2", "0,0,1*", 2, -1},
        // An unconfirmed tab stays unconfirmed while others are selected, and when it is selected.
        {"set:0:-1 sel:2", "-1,0,1*", 2, 0},
        {"set:0:-1 sel:0", "-1*,0,0", 0, 0},
        {"set:0:-1 sel:0 sel:1", "-1,1*,0", 1, 0},
        // Giving a state turns the other confirmed tabs off but keeps the current mark.
        {"sel:2 set:1:1", "0,1,0*", 2, -1},
        {"set:0:-1 set:1:1", "-1,1,0", 0, 0},
        // Confirming the unconfirmed tab.
        {"set:0:-1 sel:2 confirm:0", "1,0,1*", 2, -1},
        {"set:0:-1 set:0:1", "1,0,0", 0, -1},
        // Showing changes only the current mark.
        {"sel:0 show:2", "1,0,0*", 2, -1},
        // No current tab: the first tab that is on or unconfirmed answers.
        {"set:2:1 set:1:-1", "0,-1,0", 1, 1},
        {"set:2:1", "0,0,1", 2, -1},
        // Selecting nothing leaves no tab current and every confirmed tab off.
        {"sel:1 sel:none", "0,0,0", -1, -1},
        {"sel:7", "0,0,0", -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ops);
        LITabModel model = modelOf(3);
        run(model, QString::fromLatin1(c.ops));
        EXPECT_EQ(states(model), QString::fromLatin1(c.states));
        EXPECT_EQ(model.selectedItem(), c.selected < 0 ? LITabItem() : LITabItem(c.selected));
        EXPECT_EQ(model.fetchMixedItemState(), c.mixed < 0 ? LITabItem() : LITabItem(c.mixed));
    }
}

TEST(TabModel, SelectingAnswersTheTabsToScrollIntoView)
{
    LITabModel model = modelOf(4);
    EXPECT_EQ(model.setSelectedItem(2), QList<int>{2});
    EXPECT_EQ(model.showItemToVisible(3), QList<int>{3});
    EXPECT_TRUE(model.setSelectedItem(9).isEmpty());
}

TEST(TabModel, TabMenuEnablesWhatTheTabCanClose)
{
    struct Case {
        int count;
        int tab;
        int mixed; // -1: none
        // Close, Close Other Tabs, Close Tabs to the Left, Close Tabs to the Right, Confirm Open
        const char *enabled;
    };
    const Case cases[] = {
        {1, 0, -1, "10000"},
        {1, 0, 0, "10001"},
        {3, 0, -1, "11010"},
        {3, 1, -1, "11110"},
        {3, 2, -1, "11100"},
        {3, 1, 1, "11111"},
        {3, 1, 2, "11110"}, // confirm belongs to the unconfirmed tab only
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " tabs, tab " << c.tab << ", mixed " << c.mixed);
        LITabModel model = modelOf(c.count);
        if (c.mixed >= 0) {
            model.setButtonStateWithItem(c.mixed, -1);
        }
        const QList<LITabModel::MenuEntry> menu = model.tabMenu(c.tab);
        QString enabled;
        QStringList titles;
        for (const LITabModel::MenuEntry &entry : menu) {
            if (entry.action != LITabModel::MenuAction::Separator) {
                enabled += entry.enabled ? QLatin1Char('1') : QLatin1Char('0');
                titles.append(entry.titleKey);
            }
        }
        EXPECT_EQ(enabled, QString::fromLatin1(c.enabled));
        EXPECT_EQ(titles, (QStringList{QStringLiteral("Close"), QStringLiteral("Close Other Tabs"),
                                       QStringLiteral("Close Tabs to the Left"), QStringLiteral("Close Tabs to the Right"),
                                       QStringLiteral("Confirm Open (Double Click)")}));
        ASSERT_EQ(menu.size(), 6);
        EXPECT_EQ(menu[4].action, LITabModel::MenuAction::Separator);
    }
}

TEST(TabModel, TabMenuClosesTheLeftTabsThenTheRightOnesInTabOrder)
{
    const LITabModel model = modelOf(5);
    const QList<LITabModel::MenuEntry> menu = model.tabMenu(2);
    ASSERT_EQ(menu.size(), 6);
    EXPECT_EQ(menu[0].representedObject, LITabItem(2));
    EXPECT_EQ(menu[1].representedObject, QVariant(QVariantList{0, 1, 3, 4}));
    EXPECT_EQ(menu[2].representedObject, QVariant(QVariantList{0, 1}));
    EXPECT_EQ(menu[3].representedObject, QVariant(QVariantList{3, 4}));
    EXPECT_EQ(menu[5].representedObject, LITabItem(2));
    EXPECT_TRUE(model.tabMenu(5).isEmpty());
}

TEST(TabModel, TabsListShowsEveryTitleAndIgnoresTagsOutsideTheTabs)
{
    LITabModel model = modelOf(3);
    model.setTitle(1, QString());
    EXPECT_EQ(model.tabsListTitles(), (QStringList{QStringLiteral("Tab 0"), QStringLiteral(" "), QStringLiteral("Tab 2")}));
    EXPECT_EQ(model.tabsListItem(2), LITabItem(2));
    EXPECT_FALSE(model.tabsListItem(3).isValid());
    EXPECT_FALSE(model.tabsListItem(-1).isValid());
}

TEST(TabModel, RestorableIndexCountsFromTheLastTab)
{
    struct Case {
        const char *ops;
        qint64 index;
        const char *after; // states after restoring that index
    };
    const Case cases[] = {
        {"sel:0", 3, "1*,0,0,0"},
        {"sel:3", 0, "0,0,0,1*"},
        // The first tab that is on, counted from the last: the rightmost one.
        {"set:1:1 confirm:2", 1, "0,0,1,0"},
        // An unconfirmed tab is not on; restoring confirms or clears it.
        {"set:1:-1", LITabModel::kNotFound, "0,0,0,0"},
        {"set:1:-1 set:2:1", 1, "0,0,1,0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ops);
        LITabModel model = modelOf(4);
        run(model, QString::fromLatin1(c.ops));
        const qint64 index = model.selectedButtonIndex();
        EXPECT_EQ(index, c.index);
        model.restoreSelectedButtonIndex(index);
        EXPECT_EQ(states(model), QString::fromLatin1(c.after));
    }
}

TEST(TabModel, RestoringAnIndexTurnsOnThatTabOnly)
{
    LITabModel model = modelOf(3);
    run(model, QStringLiteral("set:0:-1 sel:1 restore:2"));
    EXPECT_EQ(states(model), QStringLiteral("1,0*,0"));
    run(model, QStringLiteral("restore:none"));
    EXPECT_EQ(states(model), QStringLiteral("0,0*,0"));
    run(model, QStringLiteral("restore:-1"));
    EXPECT_EQ(states(model), QStringLiteral("0,0*,0"));
}

TEST(TabModel, TabsShareOneBorderColumn)
{
    EXPECT_EQ(LITabModel::tabOrigins({214, 214, 214}), (QList<double>{0, 213, 426}));
    EXPECT_EQ(LITabModel::tabsExtent({214, 214, 214}), 640);
    EXPECT_EQ(LITabModel::tabsExtent({}), 0);
    EXPECT_EQ(LITabModel::tabOrigins({100, 50, 10}), (QList<double>{0, 99, 148}));
}

TEST(TabModel, MoreTabsButtonShowsOnlyWhenTheTabsOverflow)
{
    const QList<QPair<double, double>> three{{0, 214}, {213, 214}, {426, 214}}; // right edge 640
    struct Case {
        double clipWidth;
        double visibleX;
        QList<QPair<double, double>> spans;
        bool hidden;
        bool left;
        bool right;
    };
    const Case cases[] = {
        {800, 0, {}, true, false, false},
        {640, 0, three, true, false, false}, // just fits
        {639, 0, three, false, false, true}, // one pixel short
        {300, 0, three, false, false, true},
        {300, 100, three, false, true, true},
        {300, 340, three, false, true, false}, // scrolled to the right end
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.clipWidth << " wide at " << c.visibleX);
        const LITabModel::Overflow o = LITabModel::overflow(c.clipWidth, c.visibleX, c.spans);
        EXPECT_EQ(o.moreTabsButtonHidden, c.hidden);
        EXPECT_EQ(o.scrollLeftEnabled, c.left);
        EXPECT_EQ(o.scrollRightEnabled, c.right);
    }
}

TEST(TabModel, CloseClickNeedsATabWithMenuActionsAndThePressInTheCloseArea)
{
    const QRectF frame(0, 0, 214, 30);
    const QRectF image = LITabModel::popupRectWithFrame(frame);
    EXPECT_EQ(image, QRectF(196, 10, 10, 10));
    struct Case {
        int tag;
        int actions;
        QPointF at;
        bool closes;
    };
    const Case cases[] = {
        {0, 1, {image.x() - 2, 15}, true},
        {0, 1, {image.x() - 3, 15}, false},
        {0, 1, {image.x() - 2, 0}, true},   // the whole height counts
        {0, 1, {image.x() - 2, 29.9}, true},
        {0, 1, {213.9, 15}, true},
        {0, 1, {214, 15}, false},           // past the right edge
        {0, 1, {image.x() - 2, 30}, false}, // below the tab
        {0, 0, {image.x(), 15}, false},     // an empty menu selects instead
        {999, 1, {image.x() - 2, 15}, false},
        {999, 1, {image.x() + 4, 15}, false}, // the more-tabs button never closes
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "tag " << c.tag << " actions " << c.actions << " at " << c.at.x() << ","
                                        << c.at.y());
        EXPECT_EQ(LITabModel::isCloseClick(c.tag, c.actions, frame, c.at), c.closes);
    }
}

TEST(TabModel, TitleGivesWayToTheCloseImage)
{
    const QRectF frame(0, 0, 214, 30);
    // Centred vertically on a whole pixel; 6 px wider on either side for the title's own inset.
    EXPECT_EQ(LITabModel::titleRectForBounds(frame, 15, false), QRectF(-6, 7, 226, 15));
    EXPECT_EQ(LITabModel::titleRectForBounds(frame, 15, true), QRectF(12, 7, 190, 15));
    EXPECT_EQ(LITabModel::editingRectForBounds(frame, 15, true), QRectF(12, 6, 190, 15));
    EXPECT_EQ(LITabModel::cellSize(QSizeF(40, 15), true), QSizeF(96, 15));
    EXPECT_EQ(LITabModel::cellSize(QSizeF(40, 15), false), QSizeF(76, 15));
}

namespace {

struct DragRun {
    QList<int> order;
    int exchanges = 0;
    bool moved = false;
};

// Presses tab `pressed` at its middle and moves through the strip x positions.
DragRun drag(LITabModel &model, int pressed, const QList<double> &xs)
{
    QList<double> widths(model.count(), 214.0);
    const double start = LITabModel::tabOrigins(widths).at(pressed) + 107;
    model.beginDrag(pressed, start, widths);
    DragRun run;
    for (double x : xs) {
        run.exchanges += model.dragTo(x) ? 1 : 0;
    }
    run.order = model.dragOrder();
    const LITabModel::DragResult result = model.endDrag();
    run.moved = result.moved;
    EXPECT_EQ(result.order, run.order);
    EXPECT_FALSE(model.isDragging());
    return run;
}

} // namespace

TEST(TabModel, DragExchangesAtMostOnePlacePerMove)
{
    struct Case {
        const char *name;
        int pressed;
        QList<double> xs; // strip x of each move event
        QList<int> order;
        int exchanges;
        bool moved;
    };
    // Tab middles are at 107, 320, 533, 746.
    const Case cases[] = {
        {"right by one place", 0, {200, 215, 300}, {1, 0, 2, 3}, 1, true},
        {"middle must pass the neighbour's edge", 0, {200, 214}, {0, 1, 2, 3}, 0, false},
        {"to the third place step by step", 0, {215, 428, 533}, {1, 2, 0, 3}, 2, true},
        {"across two neighbours in one move", 0, {600}, {1, 0, 2, 3}, 1, true},
        {"the next move catches up", 0, {600, 601}, {1, 2, 0, 3}, 2, true},
        {"leftmost further left", 0, {50, -300}, {0, 1, 2, 3}, 0, false},
        {"rightmost further right", 3, {800, 1200}, {0, 1, 2, 3}, 0, false},
        {"left by one place", 2, {400, 320}, {0, 2, 1, 3}, 1, true},
        {"away and back still counts as moved", 1, {430, 300}, {0, 1, 2, 3}, 2, true},
        {"no movement exchanges nothing", 1, {320, 320}, {0, 1, 2, 3}, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LITabModel model = modelOf(4);
        const DragRun run = drag(model, c.pressed, c.xs);
        EXPECT_EQ(run.order, c.order);
        EXPECT_EQ(run.exchanges, c.exchanges);
        EXPECT_EQ(run.moved, c.moved);
    }
}

TEST(TabModel, DragFloatsTheCopyWithThePointerAndRemembersTheStates)
{
    LITabModel model = modelOf(3);
    run(model, QStringLiteral("set:2:-1 sel:0"));
    model.beginDrag(0, 107, {214, 214, 214});
    EXPECT_TRUE(model.isDragging());
    EXPECT_EQ(model.dragCopyX(), 0);
    model.dragTo(140);
    EXPECT_EQ(model.dragCopyX(), 33);
    EXPECT_EQ(model.dragMoveCount(), 1);
    model.dragTo(250);
    const LITabModel::DragResult result = model.endDrag();
    EXPECT_TRUE(result.moved);
    EXPECT_EQ(result.order, (QList<int>{1, 0, 2}));
    EXPECT_EQ(result.mixedItem, LITabItem(2));
    EXPECT_EQ(result.selectedItem, LITabItem(0));
    // The tabs themselves are not touched until the owner reloads.
    EXPECT_EQ(states(model), QStringLiteral("1*,0,-1"));
}

TEST(TabModel, DragOfAnUnknownTabDoesNothing)
{
    LITabModel model = modelOf(2);
    model.beginDrag(5, 0, {214, 214});
    EXPECT_FALSE(model.isDragging());
    EXPECT_FALSE(model.dragTo(500));
    EXPECT_FALSE(model.endDrag().moved);
    model.beginDrag(0, 0, {214}); // widths that do not match the tabs
    EXPECT_FALSE(model.isDragging());
}
