#include "tests/editor/TabTestSupport.h"

#include "editor/tabs/LITabCell.h"
#include "editor/tabs/LITabModel.h"
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <memory>

using TabTest::Pointer;
using TabTest::Source;

namespace {

class TabBar : public ::testing::Test
{
protected:
    void make(int count, int width = 800, Source::MenuMode menu = Source::OneAction)
    {
        NotificationCenter::defaultCenter().removeObserver(&observer);
        bar.reset();
        selections = 0;
        actions = 0;
        closed.clear();
        source = std::make_unique<Source>(count);
        source->menuMode = menu;
        bar = std::make_unique<LITabControl>();
        bar->resize(width, 30);
        bar->show();
        bar->setAction([this](LITabControl *) { ++actions; });
        bar->setDataSource(source.get());
        pointer = std::make_unique<Pointer>(bar.get());
        NotificationCenter &center = NotificationCenter::defaultCenter();
        center.addObserver(&observer, LITabControlSelectionDidChangeNotification, bar.get(),
                           [this](const Notification &) { ++selections; });
        center.addObserver(&observer, LITabControlCloseButtonDidClickedNotification, bar.get(),
                           [this](const Notification &n) {
                               EXPECT_EQ(n.object, bar.get());
                               closed.append(n.userInfo.value(QStringLiteral("data")));
                           });
        TabTest::settle();
    }

    void TearDown() override
    {
        TabTest::closePopups();
        NotificationCenter::defaultCenter().removeObserver(&observer);
    }

    LITabButton *tab(int index) const { return bar->tabButtons().value(index); }

    QString states() const
    {
        QStringList parts;
        for (LITabButton *button : bar->tabButtons()) {
            parts.append(QString::number(button->cell()->representedObject().toInt()) + QLatin1Char(':')
                         + QString::number(button->tabState()) + (button->cell()->isCurrentTab() ? QStringLiteral("*") : QString()));
        }
        return parts.join(QLatin1Char(' '));
    }

    // Drags tab `from` to place `to` in 5-px moves.
    void dragTab(int from, int to)
    {
        LITabButton *button = tab(from);
        const QPointF start = button->mapTo(bar.get(), Pointer::middle(button));
        const double distance = (to - from) * 213.0;
        pointer->press(bar.get(), start);
        const int moves = int(std::ceil(std::abs(distance) / 5.0));
        for (int i = 1; i <= moves; ++i) {
            pointer->moveTo(bar.get(), start + QPointF(i == moves ? distance : (distance < 0 ? -5.0 : 5.0) * i, 0));
        }
        pointer->release(bar.get(), start + QPointF(distance, 0));
    }

    std::unique_ptr<Source> source;
    std::unique_ptr<LITabControl> bar;
    std::unique_ptr<Pointer> pointer;
    QObject observer;
    int selections = 0;
    int actions = 0;
    QList<QVariant> closed;
};

} // namespace

TEST_F(TabBar, ShowsOneFixedWidthTabPerItemSharingBorderColumns)
{
    make(3);
    ASSERT_EQ(bar->tabButtons().size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(tab(i)->geometry(), QRect(213 * i, 0, 214, 30));
        EXPECT_EQ(tab(i)->title(), QStringLiteral("Tab %1").arg(i + 1));
    }
    // Each tab paints over the border column it shares with its right neighbour.
    const QObjectList children = bar->strip()->children();
    EXPECT_LT(children.indexOf(tab(1)), children.indexOf(tab(0)));
    EXPECT_LT(children.indexOf(tab(2)), children.indexOf(tab(1)));
    EXPECT_EQ(states(), QStringLiteral("1:0 2:0 3:0"));
}

TEST_F(TabBar, NoItemsMeansNoStripAndNothingSelected)
{
    make(0);
    EXPECT_EQ(bar->strip(), nullptr);
    EXPECT_EQ(bar->scrollView()->widget(), nullptr);
    EXPECT_TRUE(bar->addButton()->isHidden());
    EXPECT_FALSE(bar->selectedItem().isValid());
    EXPECT_EQ(bar->encodeRestorableState().value(QStringLiteral("selectedButtonIndex")).toLongLong(),
              LITabModel::kNotFound);
}

TEST_F(TabBar, MoreTabsButtonShowsWhenTheTabsDoNotFit)
{
    make(3, 700);
    EXPECT_TRUE(bar->addButton()->isHidden());
    make(4, 700);
    EXPECT_FALSE(bar->addButton()->isHidden());
    // Three tabs end at 640; the strip is 27 px narrower than the bar.
    make(3, 667);
    EXPECT_TRUE(bar->addButton()->isHidden());
    make(3, 666);
    EXPECT_FALSE(bar->addButton()->isHidden());
    source->items.removeLast();
    bar->reloadData();
    EXPECT_TRUE(bar->addButton()->isHidden());
}

TEST_F(TabBar, PressNearTheCloseImageClosesInsteadOfSelecting)
{
    struct Case {
        double left; // px left of the close image
        Source::MenuMode menu;
        bool closes;
    };
    const Case cases[] = {
        {2, Source::OneAction, true},
        {0, Source::OneAction, true},
        {3, Source::OneAction, false},
        {2, Source::EmptyMenu, false}, // a menu without actions selects instead
        {2, Source::NoMenu, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << " px left, menu " << int(c.menu));
        make(3, 800, c.menu);
        closed.clear();
        LITabButton *first = tab(0);
        const QRectF image = first->cell()->popupRectWithFrame(QRectF(first->rect()));
        pointer->click(first, QPointF(image.x() - c.left, 15));
        if (c.closes) {
            EXPECT_EQ(closed, QList<QVariant>{1});
            EXPECT_EQ(selections, 0);
            EXPECT_FALSE(bar->selectedItem().isValid());
            EXPECT_FALSE(first->showsMenu());
        } else {
            EXPECT_TRUE(closed.isEmpty());
            EXPECT_EQ(selections, 1);
            EXPECT_EQ(bar->selectedItem(), LITabItem(1));
        }
        selections = 0;
    }
}

TEST_F(TabBar, MoreTabsButtonNeverClosesAndOpensTheTabsList)
{
    make(10);
    int addActions = 0;
    bar->setAddAction([&](LITabControl *) { ++addActions; });
    LITabButton *more = bar->addButton();
    ASSERT_FALSE(more->isHidden());
    const QRectF image = more->cell()->popupRectWithFrame(QRectF(more->rect()));
    pointer->click(more, QPointF(image.x() - 2, 15));
    EXPECT_TRUE(closed.isEmpty());
    EXPECT_EQ(addActions, 1);
    ASSERT_TRUE(bar->tabsListMenu()->isVisible());
    QStringList titles;
    for (QAction *action : bar->tabsListMenu()->actions()) {
        titles.append(action->text());
    }
    EXPECT_EQ(titles.size(), 10);
    EXPECT_EQ(titles.value(9), QStringLiteral("Tab 10"));
    EXPECT_EQ(selections, 0);
}

TEST_F(TabBar, HoverShowsTheCloseImageOfTabsWithAMenu)
{
    make(3);
    pointer->moveTo(tab(0), Pointer::middle(tab(0)));
    EXPECT_TRUE(tab(0)->showsMenu());
    pointer->moveTo(tab(1), Pointer::middle(tab(1)));
    EXPECT_FALSE(tab(0)->showsMenu());
    EXPECT_TRUE(tab(1)->showsMenu());

    make(3, 800, Source::NoMenu);
    pointer->moveTo(tab(1), Pointer::middle(tab(1)));
    EXPECT_FALSE(tab(1)->showsMenu());
    // Without a close image the title has the tab's whole width.
    const QRectF title = tab(1)->cell()->titleRectForBounds(QRectF(tab(1)->rect()));
    EXPECT_EQ(title.width(), 214 + 12);
}

TEST_F(TabBar, ClickSelectsOnceAndPickingFromTheListSendsNoAction)
{
    make(10);
    pointer->click(tab(1), Pointer::middle(tab(1)));
    EXPECT_EQ(selections, 1);
    EXPECT_EQ(source->selectionCalls, 1);
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(bar->selectedItem(), LITabItem(2));
    EXPECT_EQ(tab(1)->tabState(), 1);

    bar->tabsListMenu()->actions().at(7)->trigger();
    TabTest::settle();
    EXPECT_EQ(selections, 2);
    EXPECT_EQ(source->selectionCalls, 2);
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(bar->selectedItem(), LITabItem(8));
    // The picked tab was scrolled into view.
    const int visibleX = bar->scrollView()->horizontalScrollBar()->value();
    EXPECT_GE(tab(7)->x(), visibleX);
    EXPECT_LE(tab(7)->x() + tab(7)->width(), visibleX + bar->scrollView()->viewport()->width());

    QAction outside;
    outside.setData(10);
    bar->tabsListMenuItemDidClicked(&outside);
    EXPECT_EQ(selections, 2);
}

TEST_F(TabBar, DoubleClickConfirmsAndOtherSelectionsKeepTheUnconfirmedTab)
{
    make(3);
    bar->setButtonStateWithItem(2, -1);
    pointer->click(tab(0), Pointer::middle(tab(0)));
    EXPECT_EQ(states(), QStringLiteral("1:1* 2:-1 3:0"));
    EXPECT_EQ(bar->fetchMixedItemState(), LITabItem(2));

    pointer->click(tab(1), Pointer::middle(tab(1)));
    EXPECT_EQ(states(), QStringLiteral("1:0 2:-1* 3:0"));
    pointer->doublePress(tab(1), Pointer::middle(tab(1)));
    pointer->release(tab(1), Pointer::middle(tab(1)));
    EXPECT_EQ(states(), QStringLiteral("1:0 2:1* 3:0"));
    EXPECT_FALSE(bar->fetchMixedItemState().isValid());
}

TEST_F(TabBar, DraggingReportsTheNewOrderAndKeepsTheStates)
{
    for (bool partial : {false, true}) {
        SCOPED_TRACE(partial ? "every exchange" : "final order");
        make(3);
        bar->setNotifiesOnPartialReorder(partial);
        bar->setButtonStateWithItem(2, -1);
        dragTab(0, 2);
        const QList<LITabItem> final{2, 3, 1};
        if (partial) {
            EXPECT_EQ(source->reports, (QList<QList<LITabItem>>{{2, 1, 3}, final}));
        } else {
            EXPECT_EQ(source->reports, QList<QList<LITabItem>>{final});
        }
        // The tab selected by the press stays current, the unconfirmed one unconfirmed.
        EXPECT_EQ(states(), QStringLiteral("2:-1 3:0 1:1*"));
        EXPECT_EQ(selections, 1);
        EXPECT_FALSE(tab(2)->isHidden());
        EXPECT_EQ(bar->strip()->findChildren<LITabButton *>().size(), 3); // the floating copy is gone
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    }
}

TEST_F(TabBar, DraggingPastTheEndsReportsNothingAndRebuildsNothing)
{
    make(3);
    const QList<LITabButton *> before = bar->tabButtons();
    dragTab(0, -1);
    dragTab(2, 4);
    EXPECT_TRUE(source->reports.isEmpty());
    EXPECT_EQ(bar->tabButtons(), before);
    EXPECT_EQ(before.at(0)->geometry(), QRect(0, 0, 214, 30));
    EXPECT_EQ(states(), QStringLiteral("1:0 2:0 3:1*"));
}

TEST_F(TabBar, NoDragWhenTheSourceRefusesReordering)
{
    make(3);
    source->canReorder = false;
    dragTab(0, 2);
    EXPECT_TRUE(source->reports.isEmpty());
    EXPECT_EQ(states(), QStringLiteral("1:1* 2:0 3:0"));
    EXPECT_EQ(bar->strip()->findChildren<LITabButton *>().size(), 3);
}

TEST_F(TabBar, ObserversMayRebuildTheTabsWhileATabHandlesItsPress)
{
    make(4);
    QObject closer;
    // Close requests and selections are answered at once, as an editor area does.
    NotificationCenter::defaultCenter().addObserver(&closer, LITabControlCloseButtonDidClickedNotification, bar.get(),
                                                    [this](const Notification &n) {
                                                        source->items.removeAll(n.userInfo.value(QStringLiteral("data")));
                                                        bar->reloadData();
                                                    });
    NotificationCenter::defaultCenter().addObserver(&closer, LITabControlSelectionDidChangeNotification, bar.get(),
                                                    [this](const Notification &) { bar->reloadData(); });
    LITabButton *first = tab(0);
    const QRectF image = first->cell()->popupRectWithFrame(QRectF(first->rect()));
    pointer->click(first, QPointF(image.x(), 15));
    EXPECT_EQ(source->items, (QList<LITabItem>{2, 3, 4}));
    ASSERT_EQ(bar->tabButtons().size(), 3);
    pointer->click(tab(1), Pointer::middle(tab(1)));
    EXPECT_EQ(selections, 1);

    // "Close Other Tabs" from the menu of the middle tab.
    LITabButton *middle = tab(1);
    pointer->press(middle, Pointer::middle(middle), Qt::RightButton);
    pointer->release(middle, Pointer::middle(middle));
    QMenu *menu = middle->contextMenu();
    ASSERT_NE(menu, nullptr);
    TabTest::closePopups();
    menu->actions().at(1)->trigger();
    TabTest::settle();
    EXPECT_EQ(source->items, QList<LITabItem>{3});
    NotificationCenter::defaultCenter().removeObserver(&closer);
}

TEST_F(TabBar, TabMenuClosesOthersInTabOrderAndConfirmsWithoutPosting)
{
    make(5);
    bar->setButtonStateWithItem(3, -1);
    auto openMenu = [&](int index) {
        pointer->press(tab(index), Pointer::middle(tab(index)), Qt::RightButton);
        pointer->release(tab(index), Pointer::middle(tab(index)));
        QMenu *menu = tab(index)->contextMenu();
        TabTest::closePopups();
        return menu;
    };
    QMenu *menu = openMenu(2);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 6);
    EXPECT_EQ(menu->actions().at(1)->text(), QStringLiteral("Close Other Tabs"));
    menu->actions().at(1)->trigger();
    EXPECT_EQ(closed, (QList<QVariant>{1, 2, 4, 5}));
    EXPECT_EQ(selections, 0);

    closed.clear();
    menu->actions().at(5)->trigger();
    EXPECT_TRUE(closed.isEmpty());
    EXPECT_EQ(tab(2)->tabState(), 1);
    EXPECT_FALSE(bar->fetchMixedItemState().isValid());

    // A left press is no menu request.
    QMouseEvent left(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                     Qt::ControlModifier);
    EXPECT_EQ(tab(0)->menuForEvent(&left), nullptr);
}

TEST_F(TabBar, RestorableStateNamesTheScrollAndTheTabThatIsOn)
{
    make(10);
    bar->tabsListMenu()->actions().at(7)->trigger();
    const QVariantMap saved = bar->encodeRestorableState();
    const double scroll = saved.value(QStringLiteral("scrollOrigin")).toDouble();
    EXPECT_GT(scroll, 0);
    EXPECT_EQ(saved.value(QStringLiteral("selectedButtonIndex")).toLongLong(), 2);

    bar->scrollView()->horizontalScrollBar()->setValue(0);
    bar->setButtonStateWithItem(5, -1);
    bar->restoreState(saved);
    EXPECT_EQ(bar->scrollView()->horizontalScrollBar()->value(), int(scroll));
    EXPECT_EQ(tab(7)->tabState(), 1);
    EXPECT_EQ(tab(4)->tabState(), 0); // restoring confirms or clears the unconfirmed tab

    bar->restoreState({{QStringLiteral("scrollOrigin"), 0.0}, {QStringLiteral("selectedButtonIndex"), LITabModel::kNotFound}});
    for (LITabButton *button : bar->tabButtons()) {
        EXPECT_EQ(button->tabState(), 0);
    }
}

TEST_F(TabBar, DarkLookRecoloursTheTabsButNotTheScrollButtons)
{
    make(3);
    const QColor scrollTitle = bar->scrollLeftButton()->titleColor();
    bar->updateUIWithDarkMode(true);
    for (LITabButton *button : bar->tabButtons()) {
        EXPECT_TRUE(button->cell()->isDarkTheme());
        EXPECT_EQ(button->titleColor(), LITabCell::defaultTitleColor(true));
        EXPECT_EQ(button->borderColor(), LITabCell::defaultBorderColor(true));
    }
    EXPECT_EQ(bar->addButton()->titleHighlightColor(), LITabCell::defaultTitleHighlightColor(true));
    EXPECT_EQ(bar->scrollLeftButton()->titleColor(), scrollTitle);
    EXPECT_FALSE(bar->scrollLeftButton()->cell()->isDarkTheme());
    // New tabs are made dark too.
    bar->reloadData();
    EXPECT_TRUE(tab(0)->cell()->isDarkTheme());
}

TEST_F(TabBar, RefreshingTitlesKeepsTheStatesAndShowsTheSelection)
{
    make(10);
    bar->setButtonStateWithItem(2, -1);
    bar->setSelectedItem(9);
    bar->scrollView()->horizontalScrollBar()->setValue(0);
    source->titles.insert(9, QStringLiteral("Renamed"));
    bar->rearrangeDataAndKeepSelectionMoveToVisible();
    EXPECT_EQ(tab(8)->title(), QStringLiteral("Renamed"));
    EXPECT_EQ(bar->tabsListMenu()->actions().at(8)->text(), QStringLiteral("Tab 9")); // list not rebuilt
    EXPECT_EQ(tab(1)->tabState(), -1);
    EXPECT_EQ(bar->selectedItem(), LITabItem(9));
    bar->scrollView()->horizontalScrollBar()->setValue(0);
    TabTest::settle(); // the selection scrolls into view on a later turn
    EXPECT_GT(bar->scrollView()->horizontalScrollBar()->value(), 0);

    bar->rearrangeData();
    EXPECT_EQ(bar->tabsListMenu()->actions().at(8)->text(), QStringLiteral("Renamed"));
}

namespace {

class EditDelegate : public LITabDelegate
{
public:
    std::optional<bool> controlTextShouldEndEditing(LITabControl *, QLineEdit *) override { return mayEnd; }
    std::optional<bool> controlDoCommandBySelector(LITabControl *, QLineEdit *, const QString &selector) override
    {
        commands.append(selector);
        return swallowCommands;
    }
    std::optional<bool> mayEnd;
    std::optional<bool> swallowCommands;
    QStringList commands;
};

void type(QLineEdit *field, const QString &text)
{
    field->selectAll();
    QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QCoreApplication::sendEvent(field, &erase);
    if (!text.isEmpty()) {
        QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
        QCoreApplication::sendEvent(field, &typed);
    }
}

void pressReturn(QLineEdit *field)
{
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(field, &enter);
}

} // namespace

TEST_F(TabBar, TitleEditHandsANonEmptyTitleToTheSource)
{
    make(3);
    QObject listener;
    QStringList posted;
    for (const QString &name : {NSControlTextDidBeginEditingNotification, NSControlTextDidChangeNotification,
                                NSControlTextDidEndEditingNotification}) {
        NotificationCenter::defaultCenter().addObserver(&listener, name, bar.get(),
                                                        [&posted](const Notification &n) { posted.append(n.name); });
    }
    bar->editItem(2);
    QLineEdit *field = bar->editingField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("Tab 2"));
    EXPECT_EQ(field->parentWidget(), tab(1));
    type(field, QStringLiteral("Notes"));
    pressReturn(field);
    EXPECT_EQ(bar->editingField(), nullptr);
    EXPECT_EQ(tab(1)->title(), QStringLiteral("Notes"));
    EXPECT_EQ(source->titles.value(2), QStringLiteral("Notes"));
    EXPECT_EQ(source->setTitleCalls, 1);
    EXPECT_EQ(posted.first(), NSControlTextDidBeginEditingNotification);
    EXPECT_EQ(posted.last(), NSControlTextDidEndEditingNotification);
    EXPECT_EQ(posted.count(NSControlTextDidBeginEditingNotification), 1);

    // An empty title is discarded.
    bar->editItem(2);
    type(bar->editingField(), QString());
    pressReturn(bar->editingField());
    EXPECT_EQ(tab(1)->title(), QStringLiteral("Notes"));
    EXPECT_EQ(source->setTitleCalls, 1);
    NotificationCenter::defaultCenter().removeObserver(&listener);
}

TEST_F(TabBar, TitleEditAsksTheSourceAndTheDelegate)
{
    make(3);
    source->canEdit = false;
    bar->editItem(1);
    EXPECT_EQ(bar->editingField(), nullptr);
    bar->editItem(42); // no such tab
    EXPECT_EQ(bar->editingField(), nullptr);

    source->canEdit.reset();
    EditDelegate delegate;
    bar->setDelegate(&delegate);
    delegate.mayEnd = false;
    bar->editItem(1);
    QLineEdit *field = bar->editingField();
    ASSERT_NE(field, nullptr);
    type(field, QStringLiteral("Kept open"));
    pressReturn(field);
    EXPECT_EQ(bar->editingField(), field);
    EXPECT_EQ(delegate.commands, QStringList{QStringLiteral("insertNewline:")});

    delegate.mayEnd.reset();
    delegate.swallowCommands = true;
    pressReturn(field);
    EXPECT_EQ(bar->editingField(), field); // the delegate handled the key

    // Editing another tab ends the open edit first.
    delegate.swallowCommands.reset();
    bar->editItem(3);
    EXPECT_EQ(tab(0)->title(), QStringLiteral("Kept open"));
    ASSERT_NE(bar->editingField(), nullptr);
    EXPECT_EQ(bar->editingField()->parentWidget(), tab(2));
    bar->setDelegate(nullptr);
}

TEST_F(TabBar, PlainWheelScrollsTheStripSideways)
{
    make(10);
    QScrollBar *strip = bar->scrollView()->horizontalScrollBar();
    QWidget *viewport = bar->scrollView()->viewport();
    QWheelEvent down(QPointF(50, 15), viewport->mapToGlobal(QPointF(50, 15)), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &down);
    EXPECT_EQ(strip->value(), 40);
    EXPECT_TRUE(bar->scrollLeftButton()->isEnabled());
    QWheelEvent up(QPointF(50, 15), viewport->mapToGlobal(QPointF(50, 15)), QPoint(), QPoint(0, 240), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &up);
    EXPECT_EQ(strip->value(), 0);
    EXPECT_FALSE(bar->scrollLeftButton()->isEnabled());
}
