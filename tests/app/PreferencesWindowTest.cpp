// The preferences window: five toolbar panes in their order, one window for the run, panes made
// on first show and announced before every showing, a fixed size per pane, and the openers.
#include "app/AppDelegate.h"
#include "app/HigherLibraryMakers.h"
#include "app/KPLAbout.h"
#include "app/KPLBasePreferencesViewController.h"
#include "app/KPLPreferencesWindowController.h"
#include "app/KPLQuickNoteStatusItem.h"
#include "app/KPLShortcutRecorder.h"
#include "app/SharedWindows.h"
#include "platform/WindowPlacement.h"
#include "launch/VornComposition.h"
#include "core/MyPreferences.h"
#include "librarydb/KPLCatTreeItem.h"

#include "tests/app/AppDelegateTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QToolBar>
#include <QWheelEvent>

#include <functional>

namespace {

// A pane that counts what the window does to it.
class CountingPane : public KPLBasePreferencesViewController
{
public:
    // Nothing is built here. The size is kept until loadView() makes the widget, so a pane can be
    // constructed without counting as loaded.
    CountingPane(const QString &identifier, QSize size) : m_identifier(identifier), m_size(size) {}
    QString viewIdentifier() const override { return m_identifier; }
    QString toolbarItemLabel() const override { return m_identifier + QStringLiteral(" label"); }
    void viewWillAppear() override { ++willAppear; }
    void viewDidAppear() override { ++didAppear; }
    // Keeps the item it is handed, so that a test can compare it with the one given to the opener.
    void setCurrentCat(const std::shared_ptr<KPLCatTreeItem> &item) override { cat = item; }

    // Counts runs of loadView(), not showings: it stays at 1 when a pane is shown again with the
    // view it already has.
    int loads = 0;
    int willAppear = 0;
    int didAppear = 0;
    std::shared_ptr<KPLCatTreeItem> cat;

protected:
    // Makes a new widget without a parent at each call. The widget has no layout and so no size
    // hint of its own; the minimum size is what gives the pane its size.
    QWidget *loadView() override
    {
        ++loads;
        auto *view = new QWidget;
        view->setMinimumSize(m_size);
        return view;
    }

private:
    QString m_identifier;
    QSize m_size;
};

KPLPreferencesWindowController *realWindow(AppDelegate &delegate)
{
    return delegate.preferencesWindowController();
}

// Counts by object name among the top-level widgets, hidden ones included, so a second preferences
// window that was made but not shown would be counted as well.
int preferencesWindows()
{
    int count = 0;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        count += top->objectName() == KPLPreferencesWindowController::windowObjectName() ? 1 : 0;
    }
    return count;
}

TEST(PreferencesWindow, PreferencesShowsOneWindowOfFivePanesInOrder)
{
    AppDelegate delegate;
    // Opened twice on purpose: if each call built a window, the count below would be 2.
    delegate.openPreferences(nullptr);
    delegate.openPreferences(nullptr);
    KPLPreferencesWindowController *window = realWindow(delegate);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(preferencesWindows(), 1);
    EXPECT_TRUE(window->window()->isVisible());
    EXPECT_EQ(window->window()->windowTitle(), QStringLiteral("Preferences"));
    EXPECT_FALSE(window->isResizable());
    EXPECT_FALSE(window->window()->windowFlags() & Qt::WindowMaximizeButtonHint);

    QStringList identifiers, labels;
    for (QAction *item : window->toolbar()->actions()) {
        identifiers << item->objectName();
        // Qt takes a single "&" in an action's text as the mark of a shortcut letter, so a literal
        // one is doubled: "Library && Backup" is compared as "Library & Backup".
        labels << QString(item->text()).replace(QStringLiteral("&&"), QStringLiteral("&")); // as shown
    }
    EXPECT_EQ(identifiers, (QStringList{"GeneralPreferences", "ThemesPreferences", "PublishingPreferences",
                                        "BackupPreferences", "AdvancedPreferences"}));
    EXPECT_EQ(labels, (QStringList{"General", "Themes", "Publishing", "Library & Backup", "Extension"}));
    // Showing the window builds the view of the selected pane alone: pane 0 is loaded, panes 1 to
    // 4 are not.
    EXPECT_EQ(window->selectedIndex(), 0);
    EXPECT_TRUE(window->panes().at(0)->isViewLoaded());
    for (int index = 1; index < 5; ++index) {
        EXPECT_FALSE(window->panes().at(index)->isViewLoaded()) << index;
    }

    // trigger() sends the signal a click on the toolbar item sends. The stack must then show the
    // pane's own view, not merely report the new index.
    window->toolbar()->actions().at(3)->trigger();
    EXPECT_EQ(window->selectedIndex(), 3);
    EXPECT_EQ(window->stack()->currentWidget(), window->panes().at(3)->view());
    delegate.openPreferences(nullptr);
    EXPECT_EQ(window->selectedIndex(), 3) << "Preferences... keeps the selected pane";
}

// Each toolbar item shows an image, also on a desktop whose icon theme has none of its own for it.
TEST(PreferencesWindow, EveryToolbarItemShowsAnImage)
{
    AppDelegate delegate;
    // The panes are composed before the window is first opened, the order kept by each test here
    // that composes them.
    VornComposition::composePanes(&delegate);
    delegate.openPreferences(nullptr);
    KPLPreferencesWindowController *window = realWindow(delegate);
    ASSERT_NE(window, nullptr);
    const QList<QAction *> items = window->toolbar()->actions();
    // Checked before the loop, which would pass without testing anything if the toolbar were
    // empty.
    ASSERT_EQ(items.size(), 5);
    for (QAction *item : items) {
        SCOPED_TRACE(item->objectName().toStdString());
        const QPixmap image = item->icon().pixmap(window->toolbar()->iconSize());
        ASSERT_FALSE(image.isNull());
        // Something is drawn, not a blank square.
        const QImage pixels = image.toImage();
        // Counts the pixels that are not fully transparent. For an image of 24 by 24 there are
        // 576, and 576 / 10 gives 57 in whole numbers, so at least 58 have to be drawn.
        int drawn = 0;
        for (int y = 0; y < pixels.height(); ++y) {
            for (int x = 0; x < pixels.width(); ++x) {
                drawn += qAlpha(pixels.pixel(x, y)) > 0 ? 1 : 0;
            }
        }
        EXPECT_GT(drawn, pixels.width() * pixels.height() / 10);
    }
}

TEST(PreferencesWindow, PanesLoadOnFirstShowAndHearOfEveryShowing)
{
    // The second pane is larger both ways, so a window that follows its pane has to change in
    // width and in height when the panes are switched.
    auto *first = new CountingPane(QStringLiteral("one"), QSize(500, 300));
    auto *second = new CountingPane(QStringLiteral("two"), QSize(700, 450));
    KPLPreferencesWindowController window({first, second}, QStringLiteral("Preferences"));

    // Selecting in a window not yet shown only records the choice; the load and the announcements
    // wait for showWindow().
    window.selectPaneAtIndex(1);
    EXPECT_EQ(second->loads, 0) << "a hidden window shows nothing yet";
    window.showWindow();
    EXPECT_EQ(second->loads, 1);
    EXPECT_EQ(second->willAppear, 1);
    EXPECT_EQ(second->didAppear, 1);
    EXPECT_EQ(first->loads, 0);
    const QSize large = window.window()->size();

    // In a visible window the switch takes effect at once: the first pane is loaded now, and the
    // window shrinks to it although it was just sized for 700 by 450.
    window.selectPaneAtIndex(0);
    EXPECT_EQ(first->loads, 1);
    const QSize small = window.window()->size();
    EXPECT_LT(small.width(), large.width());
    EXPECT_LT(small.height(), large.height());
    EXPECT_FALSE(window.isResizable());

    // The second pane is announced again by this switch and once more by showWindow() after the
    // hide. With the first showing that makes 1 + 1 + 1 = 3, while its view is still the one
    // loaded at the start.
    window.selectPaneAtIndex(1);
    window.window()->hide();
    window.showWindow();
    EXPECT_EQ(second->loads, 1);
    EXPECT_EQ(second->willAppear, 3);
    EXPECT_EQ(window.window()->size(), large);
    // There are two panes, so 7 is out of range: the call is ignored and the selection stays at 1.
    window.selectPaneAtIndex(7);
    EXPECT_EQ(window.selectedIndex(), 1);
}

// On a small screen (or at a large scale) a pane taller than the screen scrolls in a window that
// stays on the screen.
TEST(PreferencesWindow, APaneTallerThanTheScreenScrollsInAWindowThatFitsIt)
{
    // The available geometry leaves out desktop panels. The pane is made twice as tall, say 2000
    // for a height of 1000, so it can't fit on whatever screen the test runs on.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    auto *tall = new CountingPane(QStringLiteral("tall"), QSize(500, screen.height() * 2));
    KPLPreferencesWindowController window({tall}, QStringLiteral("Preferences"));
    window.showWindow();
    // Lets pending layout and resize events run, so that the sizes read below are the settled
    // ones.
    QApplication::processEvents();
    // height() does not include the window frame, so the content has to be lower than the screen,
    // not just equal to it.
    EXPECT_LT(window.window()->height(), screen.height());
    auto *scroll = window.window()->findChild<QScrollArea *>();
    ASSERT_TRUE(scroll);
    // A scroll bar's maximum is 0 when the content fits the viewport; above 0 it is the distance
    // that can be scrolled.
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the rest of the pane is out of reach";
}

// The program's own five panes, opened first in turn and then each of the others: the window
// takes the shown pane's size, so every button of the pane lies in view, none behind a scroll bar.
TEST(PreferencesWindow, EveryButtonOfEveryPaneLiesInViewWhicheverPaneCameFirst)
{
    // Each round makes a new delegate, so the window starts with pane `first`. A window kept from
    // the round before would have its panes loaded already and could hide a size that depends on
    // which came first.
    for (int first = 0; first < 5; ++first) {
        SCOPED_TRACE(first);
        AppDelegate delegate;
        VornComposition::composePanes(&delegate);
        ASSERT_TRUE(delegate.sharedWindows()->openPreferencesPane(first));
        KPLPreferencesWindowController *window = realWindow(delegate);
        ASSERT_NE(window, nullptr);
        auto *scroll = window->window()->findChild<QScrollArea *>();
        ASSERT_NE(scroll, nullptr);
        // The first pane leads and the others follow in toolbar order: with first = 2 the order is
        // 2, 0, 1, 3, 4.
        QList<int> order{first};
        for (int index = 0; index < 5; ++index) {
            if (index != first) {
                order << index;
            }
        }
        for (const int index : order) {
            SCOPED_TRACE(window->panes().at(index)->viewIdentifier().toStdString());
            window->selectPaneAtIndex(index);
            QApplication::processEvents();
            QWidget *pane = window->panes().at(index)->view();
            // The toolbar takes its height from the same room as the pane. With 700 of room and a
            // toolbar of 60, a pane of 650 needs 710 and is skipped, while one of 640 is just
            // checked.
            const QSize room = WindowPlacement::roomOnScreen(window->window());
            if (pane->sizeHint().height() + window->toolbar()->height() > room.height()
                || pane->sizeHint().width() > room.width()) {
                continue; // a pane larger than the screen scrolls, as it must
            }
            EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
            EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
            const QRect view = scroll->viewport()->rect();
            int buttons = 0;
            for (QAbstractButton *button : pane->findChildren<QAbstractButton *>()) {
                // Asks whether the button would show if the pane did. It leaves out buttons hidden
                // on purpose but keeps those scrolled or clipped out of view, which are the ones
                // to be found.
                if (!button->isVisibleTo(pane)) {
                    continue;
                }
                ++buttons;
                // The button's rectangle is moved into the viewport's coordinates, those of
                // `view`. contains() then asks for the whole button, so one that is partly cut off
                // fails too.
                const QRect at(button->mapTo(scroll->viewport(), QPoint(0, 0)), button->size());
                EXPECT_TRUE(view.contains(at)) << button->objectName().toStdString() << " "
                                               << button->text().toStdString();
            }
            // A pane in which no button was found would otherwise pass unchecked.
            EXPECT_GT(buttons, 0);
        }
    }
}

// A line the General pane shows once "Daily quick note" is ticked (where the desktop has no
// notification area) makes the pane taller: the window grows with it, and shrinks when it goes,
// so the pane never scrolls.
TEST(PreferencesWindow, TheWindowFitsThePaneAgainWhenALineAppearsInIt)
{
    // With the note off and no notification area the line is absent at first, so the click on the
    // box is what brings it.
    MyPreferences::sharedInstance()->setIsEnableDailyQuickNote(false);
    KPLQuickNoteStatusItem::setSystemTrayAvailableForTesting(false);
    AppDelegate delegate;
    VornComposition::composePanes(&delegate);
    ASSERT_TRUE(delegate.sharedWindows()->openPreferencesPane(0));
    KPLPreferencesWindowController *window = realWindow(delegate);
    ASSERT_NE(window, nullptr);
    auto *scroll = window->window()->findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    QWidget *pane = window->panes().at(0)->view();
    auto *box = pane->findChild<QCheckBox *>(QStringLiteral("tranEnableQuickNote"));
    auto *note = pane->findChild<QLabel *>(QStringLiteral("tranQuickNoteNoTrayNote"));
    ASSERT_TRUE(box && note);
    QApplication::processEvents();
    // Measured once the first layout has settled, since the window must come back to exactly this
    // height at the end.
    const int before = window->window()->height();
    // True when no scroll bar shows and the window has room for the toolbar and the pane: with 60
    // and 500 it must be at least 560 high. The size hint is read at each call, so it follows the
    // line as it comes and goes.
    const auto fits = [&] {
        return !scroll->verticalScrollBar()->isVisible() && !scroll->horizontalScrollBar()->isVisible()
            && window->window()->height() >= window->toolbar()->height() + pane->sizeHint().height();
    };
    ASSERT_TRUE(fits());

    box->click();
    ASSERT_TRUE(note->isVisibleTo(pane));
    // Polled, because the resize may come on a later turn of the event loop than the click. The
    // height must also have grown, as a window that had spare room could fit without changing.
    EXPECT_TRUE(VornTest::waitUntil([&] { return fits() && window->window()->height() > before; }, 5000))
        << window->window()->height() << " for a pane of " << pane->sizeHint().height();
    // The taller window is not enough: the new line itself must lie wholly inside the viewport.
    const QRect shown(note->mapTo(scroll->viewport(), QPoint(0, 0)), note->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(shown));

    box->click();
    // Equal to the old height, not merely large enough; otherwise a window that grows and never
    // shrinks would pass.
    EXPECT_TRUE(VornTest::waitUntil([&] { return fits() && window->window()->height() == before; }, 5000))
        << window->window()->height() << " not " << before;
    // The setting is static and outlives this test, so the override is dropped for the tests that
    // follow.
    KPLQuickNoteStatusItem::setSystemTrayAvailableForTesting(std::nullopt);
}

// The wheel turned over a drop-down of Preferences is left to the pane around it (which scrolls,
// when it can) and does not give the drop-down the focus; the drop-down's choice changes on the
// wheel only while it holds the keyboard focus.
TEST(PreferencesWindow, TheWheelChangesADropDownOnlyWhileItHoldsTheFocus)
{
    AppDelegate delegate;
    VornComposition::composePanes(&delegate);
    for (const int index : {0, 1, 3}) {
        ASSERT_TRUE(delegate.sharedWindows()->openPreferencesPane(index));
        KPLPreferencesWindowController *window = realWindow(delegate);
        ASSERT_NE(window, nullptr);
        QWidget *top = window->window();
        top->activateWindow();
        // A widget gets the keyboard focus only in the active window, and the hasFocus() check
        // below depends on it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(top));
        int dropDowns = 0;
        for (QComboBox *dropDown : window->panes().at(index)->view()->findChildren<QComboBox *>()) {
            // Skips drop-downs that can't show a change: hidden ones, disabled ones and those with
            // fewer than two items.
            if (!dropDown->isVisibleTo(top) || !dropDown->isEnabled() || dropDown->count() < 2) {
                continue;
            }
            SCOPED_TRACE(dropDown->objectName().toStdString());
            ++dropDowns;
            // Turned downwards from the first item, or upwards from the last.
            dropDown->setCurrentIndex(0);
            // Turns the wheel one usual notch, 120 eighths of a degree or 15 degrees, towards the
            // user, which moves a combo box to a later item. Returns whether the event came back
            // accepted.
            const auto turnWheel = [&] {
                const QPointF at = dropDown->rect().center();
                QWheelEvent wheel(at, dropDown->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                                  Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(dropDown, &wheel);
                return wheel.isAccepted();
            };
            // Takes the focus away from the drop-down first, since the one tested before may have
            // left it anywhere in the window.
            top->setFocus();
            EXPECT_FALSE(turnWheel()) << "the pane gets the wheel";
            EXPECT_EQ(dropDown->currentIndex(), 0);
            // Compared with the whole value, because Qt::WheelFocus contains the bits of
            // Qt::StrongFocus: a drop-down with strong focus gives a result that is not zero and
            // is still right here.
            EXPECT_NE(dropDown->focusPolicy() & Qt::WheelFocus, Qt::WheelFocus) << "the wheel would take the focus";

            // The same turn from the same item 0, now with the focus: the drop-down must keep the
            // event and move on.
            dropDown->setFocus();
            ASSERT_TRUE(dropDown->hasFocus());
            EXPECT_TRUE(turnWheel());
            EXPECT_GT(dropDown->currentIndex(), 0);
        }
        EXPECT_GT(dropDowns, 0) << index;
    }
}

TEST(PreferencesWindow, OpenersSelectTheirPaneUnlessASheetIsOpen)
{
    AppDelegate delegate;
    auto *extension = new CountingPane(QStringLiteral("AdvancedPreferences"), QSize(400, 300));
    // Set before the first opener, so that the window is built with this pane at index 4. The
    // maker hands out the same object each time and so serves a single window.
    delegate.higherLibraryMakers()->setPreferencePaneMaker(4, [extension] { return extension; });

    // This opener leads to pane 1, the one identified as "ThemesPreferences" in the first test.
    delegate.openShortcutPreferences(nullptr);
    KPLPreferencesWindowController *window = realWindow(delegate);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->selectedIndex(), 1);
    EXPECT_EQ(window->panes().at(4), extension);

    auto item = std::make_shared<KPLCatTreeItem>();
    delegate.openExtensionPreferencesWithCatTree(item);
    EXPECT_EQ(window->selectedIndex(), 4);
    EXPECT_EQ(extension->cat, item);

    // A window-modal dialog whose parent is the preferences window counts as a sheet. open()
    // returns at once, unlike exec(), so the openers can be tried while it is up.
    QDialog sheet(window->window());
    sheet.setWindowModality(Qt::WindowModal);
    sheet.open();
    EXPECT_TRUE(delegate.checkPreferencesCurrentViewControllerIsSheet());
    delegate.openPublishingPreferences(nullptr);
    delegate.openGeneralPreferences(nullptr);
    EXPECT_EQ(window->selectedIndex(), 4) << "a pane with an open sheet stays";

    // The calls refused above must work again once the sheet is closed, so the refusal leaves
    // nothing behind.
    sheet.close();
    EXPECT_FALSE(delegate.checkPreferencesCurrentViewControllerIsSheet());
    delegate.openPublishingPreferences(nullptr);
    EXPECT_EQ(window->selectedIndex(), 2);
    delegate.openGeneralPreferences(nullptr);
    EXPECT_EQ(window->selectedIndex(), 0);
}

// The keys a person presses to close such a window, delivered as the window system delivers them
// (window shortcuts included), to the window that has the focus.
TEST(PreferencesWindow, PreferencesAndAboutCloseWithEscapeAndCtrlW)
{
    AppDelegate delegate;
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{Qt::Key_Escape, Qt::NoModifier}, {Qt::Key_W, Qt::ControlModifier}};
    const std::function<QWidget *()> openers[] = {
        [&] {
            delegate.openPreferences(nullptr);
            return realWindow(delegate)->window();
        },
        [&] {
            delegate.showAboutVorn(nullptr);
            return delegate.aboutWC()->window();
        },
    };
    for (const auto &open : openers) {
        // The window is opened again for each key, because the key before has closed it: two
        // windows and two keys make four closings.
        for (const auto &k : keys) {
            QWidget *window = open();
            SCOPED_TRACE(window->objectName().toStdString());
            window->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(window));
            // Keys go to the focused widget, as a person's would. When nothing has the focus the
            // window itself gets them.
            QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : window;
            QTest::keyClick(focus, k.key, k.modifiers);
            EXPECT_FALSE(window->isVisible()) << QKeySequence(k.key | k.modifiers).toString().toStdString();
        }
    }

    // A shortcut field takes Escape while it records (it stops recording); then the window's.
    QWidget *preferences = openers[0]();
    auto *recorder = preferences->findChild<KPLShortcutRecorder *>();
    ASSERT_NE(recorder, nullptr);
    preferences->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(preferences));
    recorder->setFocus();
    recorder->beginRecording();
    QTest::keyClick(recorder, Qt::Key_Escape);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_TRUE(preferences->isVisible());
    // The field no longer records, so the same key in the same widget now reaches the window and
    // closes it.
    QTest::keyClick(recorder, Qt::Key_Escape);
    EXPECT_FALSE(preferences->isVisible());
}

// Escape in a list that dropped down closes the list and leaves the window open; then the
// window's own Escape closes it.
TEST(PreferencesWindow, EscapeInAnOpenDropDownClosesTheDropDownOnly)
{
    AppDelegate delegate;
    delegate.openPreferences(nullptr);
    QWidget *preferences = realWindow(delegate)->window();
    preferences->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(preferences));
    // The test's own drop-down, a child of the window, so nothing depends on what a pane holds. A
    // child added to a visible window stays hidden until show() is called.
    auto *fonts = new QComboBox(preferences);
    fonts->addItems({QStringLiteral("Sans"), QStringLiteral("Serif"), QStringLiteral("Mono")});
    fonts->show();
    fonts->setFocus();
    fonts->showPopup();
    QWidget *list = QApplication::activePopupWidget();
    ASSERT_NE(list, nullptr);
    QWidget *focus = QApplication::focusWidget();
    // Makes sure the key is typed into the open list. If the focus were elsewhere, Escape would
    // not test the list at all.
    ASSERT_TRUE(focus && list->isAncestorOf(focus));
    QTest::keyClick(focus, Qt::Key_Escape);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_TRUE(preferences->isVisible());

    // Typed into the closed drop-down, which has no use for Escape and lets it pass on to the
    // window.
    QTest::keyClick(fonts, Qt::Key_Escape);
    EXPECT_FALSE(preferences->isVisible());
}

} // namespace
