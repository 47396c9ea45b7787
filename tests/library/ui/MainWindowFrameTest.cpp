/*
 * Opens library and external windows through the fixture's open() and checks how the frame
 * controller ties the tree, list, editor area and info pane together. Tests call the controller's
 * toggles, press keys in a pane or change a preference, then read the result back from the
 * controller, the split view or counters on the area. MyPreferences::sharedInstance() is shared
 * state, so a test sets the preferences it depends on before acting. Results that arrive through
 * animation, timers, layout or background counting are awaited with waitUntil or processEvents,
 * and the others are asserted straight after the call.
 */
#include "tests/library/ui/FrameFixture.h"

#include "library/KPLDocumentInfoViewController.h"
#include "library/KPLDocumentExternalInfoViewController.h"
#include "library/KPLTreeOutlineView.h"

#include "editor/HGMarkdownHighlighter.h"
#include "editor/KPLMDTextView.h"
#include "tests/support/TestSupport.h"
#include "app/KPLEditorLinkClickable.h"
#include "app/StorageLocations.h"
#include "app/WindowStateStore.h"
#include "app/KPLWindow.h"
#include "core/LocalizedStrings.h"
#include "tests/library/ui/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <QLabel>
#include <QKeyEvent>
#include <QMainWindow>
#include <QTextCursor>

namespace {

using VornTest::press;

} // namespace

// A toggle depends on the state it starts from. In the first row a window in state 3 goes to 2 on
// "2", to 1 on a second "2" and back to 2 on the third, so repeating the two-pane toggle swaps
// between 2 and 1. Likewise "3" in state 3 gives 1, and "e" in state 1 gives 3.
TEST_F(FrameTest, PaneTogglesFollowTheirTransitionTables)
{
    struct Case {
        bool library;
        QString actions; // e: editor only, 2: two panes, 3: three panes, sN: set state N
        QString states;
    };
    // In a library window, setting state 7 or 0 ends in 3, while setting 1 or 2 again leaves it
    // unchanged. The last row is a window without a library: it has no state 2, so the two-pane
    // toggle gives 1 and setting state 2 gives 3.
    const QList<Case> cases = {
        {true, "2 2 2 3 3 e", "2 1 2 3 1 3"},
        {true, "e e 2 e", "1 3 2 1"},
        {true, "s3 s7 s0 s1 s1 s2 s2 s3", "3 3 3 1 1 2 2 3"},
        {false, "2 s2 s1 s1 s3 e 3", "1 3 1 1 3 1 3"},
    };
    for (const Case &c : cases) {
        FrameController *w = open(c.library, false);
        QStringList states;
        for (const QString &action : c.actions.split(' ')) {
            if (action == "e") {
                w->toggleShowPaneEditorOnly(nullptr);
            } else if (action == "2") {
                w->toggleShowPaneTwoPane(nullptr);
            } else if (action == "3") {
                w->toggleShowPaneThreePane(nullptr);
            } else {
                // mid(1) drops the leading "s", so "s7" passes 7. This sets a state directly,
                // where the toggles above choose one from the current state.
                w->setupPaneWithPaneState(action.mid(1).toInt());
            }
            // The state is recorded after each action, so a mismatch shows the step at which the
            // sequence went astray and not just a wrong final state.
            states << QString::number(w->paneState());
        }
        EXPECT_EQ(states.join(' '), c.states) << c.actions.toStdString();
    }
}

// The tree stays expanded here, yet a collapsed list alone is enough for state 1. The toggles
// start from that reported state, so they behave as they do when both panes are hidden.
TEST_F(FrameTest, TreeShownWithListCollapsedCountsAsEditorOnly)
{
    FrameController *w = open(true, false);
    w->splitViewController()->listItem()->setCollapsed(true);
    EXPECT_EQ(w->paneState(), 1);
    w->toggleShowPaneTwoPane(nullptr); // expands the list: three panes
    EXPECT_EQ(w->paneState(), 3);
    w->splitViewController()->listItem()->setCollapsed(true);
    // The state is already 1 because the list is collapsed, so the editor-only toggle leaves that
    // mode and brings back three panes, as "e" does from 1 in the transition table.
    w->toggleShowPaneEditorOnly(nullptr);
    EXPECT_EQ(w->paneState(), 3);
}

// The reported state is the target of a change, not its progress. Callers can therefore toggle
// again during an animation, while the hidden flag of a pane is settled only when the animation
// has finished.
TEST_F(FrameTest, AnimatedToggleChangesTheStateAtOnceAndHidesThePaneAfterwards)
{
    MyPreferences::sharedInstance()->setIsEnableAnimation(true);
    FrameController *w = open(true);
    w->toggleShowPaneTwoPane(nullptr);
    EXPECT_EQ(w->paneState(), 2);
    EXPECT_TRUE(w->splitViewController()->isAnimating());
    EXPECT_TRUE(waitUntil([&] { return !w->splitViewController()->isAnimating(); }));
    EXPECT_TRUE(w->tree->isHidden());
    // This goes from state 2 to 1 and starts hiding the list. The next toggle arrives before that
    // ends and must win, giving 3.
    w->toggleShowPaneTwoPane(nullptr);
    w->toggleShowPaneThreePane(nullptr); // interrupts the running change
    EXPECT_EQ(w->paneState(), 3);
    EXPECT_TRUE(waitUntil([&] { return !w->splitViewController()->isAnimating(); }));
    EXPECT_FALSE(w->tree->isHidden());
    EXPECT_FALSE(w->list->isHidden());
    // Not being hidden is too weak a check after an interruption, since a pane could be left at a
    // sliver. The width shows that the tree really opened again.
    EXPECT_GT(w->tree->width(), 50);
}

// Widths are stored in the preferences under "splitView/" followed by the autosave name. The
// second window has to use the same name to find them.
TEST_F(FrameTest, PaneWidthsComeBackUnderTheAutosaveName)
{
    QList<int> widths;
    {
        FrameController *w = open(true);
        w->splitViewController()->setAutosaveName("libSplitView");
        w->splitViewController()->setSizes({150, 300, 450});
        // The widths are read back and not taken from the request, so the later comparison still
        // holds if the split adjusts 150, 300 and 450 to its own width.
        widths = w->splitViewController()->sizes();
        w->splitViewController()->saveWidths();
        // The first window is dropped before the second is opened, so the widths compared below
        // come from the preferences and not from a live split view.
        frame.reset();
    }
    EXPECT_FALSE(MyPreferences::sharedInstance()->dataForKey("splitView/libSplitView").isEmpty());
    FrameController *w = open(true);
    w->splitViewController()->setAutosaveName("libSplitView");
    EXPECT_EQ(w->splitViewController()->sizes(), widths);
}

// Left and Right follow the same order as Tab and Shift+Tab, but do not enter the search field in
// these cases. Without a library there is no list, so Tab and Right in the tree lead straight to
// the editor.
TEST_F(FrameTest, KeysMoveTheFocusBetweenPanes)
{
    struct Case {
        bool library;
        QString pane;
        int key;
        QString focus;
    };
    // Tab goes search field, tree, list, editor; Shift+Tab back.
    const QList<Case> cases = {
        {true, "search", Qt::Key_Tab, "tree"},   {true, "tree", Qt::Key_Tab, "list"},
        {true, "list", Qt::Key_Tab, "editor"},   {true, "list", Qt::Key_Backtab, "tree"},
        {true, "tree", Qt::Key_Backtab, "search"}, {true, "tree", Qt::Key_Right, "list"},
        {true, "list", Qt::Key_Left, "tree"},    {true, "list", Qt::Key_Right, "editor"},
        {false, "tree", Qt::Key_Tab, "editor"},  {false, "tree", Qt::Key_Right, "editor"},
    };
    for (const Case &c : cases) {
        FrameController *w = open(c.library);
        // The casts give the branches one common pointer type. The cases without a library name
        // only the tree, so the list pointer is not followed for them.
        QWidget *target = c.pane == "tree"   ? static_cast<QWidget *>(w->tree->outlineView())
                          : c.pane == "list" ? static_cast<QWidget *>(w->list->tableView())
                                             : static_cast<QWidget *>(w->list->tbSearchTextField());
        target->setFocus();
        // Qt reports Shift+Tab as Key_Backtab with the Shift modifier set, so the press carries
        // both.
        press(target, c.key, c.key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        QWidget *focus = QApplication::focusWidget();
        // The list is tested for null before its children are compared, because a window without a
        // library has none. "other" makes a focus that went astray visible in the failure message.
        const QString where = focus == w->tree->outlineView()                     ? "tree"
                              : w->list && focus == w->list->tableView()         ? "list"
                              : w->list && focus == w->list->tbSearchTextField() ? "search"
                              : focus == w->area->pane->textView()               ? "editor"
                                                                                 : "other";
        EXPECT_EQ(where, c.focus) << c.pane.toStdString() << " key " << c.key;
    }
}

// Moving right into the list must leave something selected there. With no current row the first
// one, row 0, is taken.
TEST_F(FrameTest, RightInTheTreeSelectsTheFirstRowWhenNoneWas)
{
    FrameController *w = open(true);
    press(w->tree->outlineView(), Qt::Key_Right);
    EXPECT_EQ(w->list->tableView()->currentIndex().row(), 0);
}

TEST_F(FrameTest, KeyNotificationsOfAnotherWindowAreIgnored)
{
    FrameController *w = open(true);
    // These two views belong to no frame, so their key presses must not be taken for presses in
    // the window's own list and tree, where Left and Tab would move the focus.
    KPLTableView strayList;
    KPLTreeOutlineView strayTree;
    w->list->tableView()->setFocus();
    press(&strayList, Qt::Key_Left);
    press(&strayTree, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w->list->tableView());
}

// Entering the editor from the list treats a caret at position 0 as not yet placed. "Title" has
// five characters, so the caret ends at 5, just before the line break.
TEST_F(FrameTest, FocusEditorMovesACaretAtTheStartToTheEndOfTheFirstLine)
{
    FrameController *w = open(true);
    w->area->pane->textView()->setPlainText("Title\nbody");
    w->area->pane->textView()->moveCursor(QTextCursor::Start);
    press(w->list->tableView(), Qt::Key_Tab);
    EXPECT_EQ(w->area->pane->textView()->selectedRange().location, 5);
}

// The panes have separate measures for full screen. The tree's top margin is 18 inside and 30
// outside, and the list's two-pane spacer is 0 inside and 14 outside, so leaving full screen must
// lay both out again.
TEST_F(FrameTest, EscapeLeavesFullScreenAndThePanesFollow)
{
    FrameController *w = open(true);
    // Opening the window may already have updated the insets, so the count is compared with this
    // starting value and not with zero.
    const int insets = w->area->insetUpdates;
    w->toggleFullScreen(nullptr);
    // Qt delivers a change of window state as an event, so the panes are checked after the pending
    // events have run.
    QApplication::processEvents();
    ASSERT_TRUE(w->isInFullScreen());
    EXPECT_EQ(w->tree->treeViewTopMargin(), 18);
    EXPECT_GT(w->area->insetUpdates, insets);
    // In two panes the list shows its spacer, out of full screen only.
    w->toggleShowPaneTwoPane(nullptr);
    ASSERT_TRUE(w->isLibraryTwoPaneMode());
    EXPECT_EQ(w->list->spacerHeight(), 0);

    w->area->pane->textView()->setFocus();
    press(w->area->pane->textView(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(w->isInFullScreen());
    EXPECT_EQ(w->tree->treeViewTopMargin(), 30);
    EXPECT_EQ(w->list->spacerHeight(), 14) << "the list was laid out again";

    // Escape must act one way only: a second press may neither enter full screen again nor close
    // the window.
    press(w->area->pane->textView(), Qt::Key_Escape); // not in full screen: nothing
    EXPECT_FALSE(w->isInFullScreen());
    EXPECT_TRUE(w->window()->isVisible());
}

// The window level is 3 while floating and 0 otherwise, and the stay-on-top flag changes with it.
// Qt hides a visible window when its flags are changed, so the controller has to show it again
// after each switch, which the visibility checks cover.
TEST_F(FrameTest, FloatingKeepsTheWindowOnTopAndShown)
{
    FrameController *w = open(false);
    w->toggleFloating(nullptr);
    EXPECT_EQ(w->windowLevel(), 3);
    EXPECT_TRUE(w->window()->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(w->window()->isVisible());
    w->toggleFloating(nullptr);
    EXPECT_EQ(w->windowLevel(), 0);
    EXPECT_FALSE(w->window()->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(w->window()->isVisible());
}

// With a selection the copy converts just that part, and without one it converts the whole text.
// The result is read as plain text from the clipboard, so it is the HTML source itself.
TEST_F(FrameTest, CopyHtmlTakesTheSelectionElseTheWholeText)
{
    FrameController *w = open(false);
    KPLMDTextView *view = w->area->pane->textView();
    view->setPlainText("# Head\n\nsome *words*\nnext line");
    // The line break setting is fixed first because the second check below expects a bare newline
    // after the emphasis, which a <br> tag would displace.
    MyPreferences::sharedInstance()->setIsTranslateNewlineToBRtags(false);
    w->copyHtml(nullptr);
    const QString whole = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(whole.contains("<h1")) << whole.toStdString();
    EXPECT_TRUE(whole.contains("<em>words</em>\nnext line")) << whole.toStdString();

    QTextCursor cursor = view->textCursor();
    // Positions 8 to 20 cover "some *words*": the heading takes 0 to 5 and the two line breaks 6
    // and 7. The heading is outside, so no h1 may appear in the copy.
    cursor.setPosition(8);
    cursor.setPosition(20, QTextCursor::KeepAnchor);
    // textCursor() returns a copy, so the selection takes effect in the view only when the cursor
    // is set back.
    view->setTextCursor(cursor);
    w->copyHtml(nullptr);
    const QString selected = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(selected.contains("<em>words</em>")) << selected.toStdString();
    EXPECT_FALSE(selected.contains("<h1")) << selected.toStdString();

    MyPreferences::sharedInstance()->setIsTranslateNewlineToBRtags(true);
    // Moving without keeping the anchor drops the selection, so the whole text is copied again. It
    // holds a single line break inside a paragraph, which now becomes a <br> tag.
    view->moveCursor(QTextCursor::Start);
    w->copyHtml(nullptr);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains("<br")) << QGuiApplication::clipboard()->text().toStdString();
}

// One change of theme must update the area exactly once, and setting the same value again must not
// update it at all. The count is taken after opening because that may already have applied a
// theme.
TEST_F(FrameTest, ThemeSwitchReachesEveryPaneAndOtherSettingsTouchNone)
{
    FrameController *w = open(true);
    const QColor lightWindow = w->window()->palette().color(QPalette::Window);
    const int areaUpdates = w->area->themeUpdates;
    MyPreferences::sharedInstance()->setIsDarkThemes(true);
    EXPECT_TRUE(w->isDarkMode());
    EXPECT_TRUE(w->tree->isDarkTheme());
    EXPECT_TRUE(w->tree->outlineView()->isDarkTheme());
    EXPECT_TRUE(w->list->isDarkTheme());
    EXPECT_TRUE(w->area->dark);
    EXPECT_LT(w->window()->palette().color(QPalette::Window).lightness(), lightWindow.lightness());
    EXPECT_EQ(w->area->themeUpdates, areaUpdates + 1);

    // An unrelated preference and an unchanged theme are both set before the count is read, so a
    // refresh caused by either would show.
    MyPreferences::sharedInstance()->setIsEnableAnimation(true);
    MyPreferences::sharedInstance()->setIsDarkThemes(true);
    EXPECT_EQ(w->area->themeUpdates, areaUpdates + 1);
}

// Display type 2 docks the pane at the right edge of the editor area, 1 at its left edge, and 0
// shows it in a popup. The same info widget moves between these places, so it has one parent at a
// time and the area must let go of it before the popup takes it.
TEST_F(FrameTest, InfoPaneDocksBesideTheEditorOrShowsInAPopup)
{
    MyPreferences *prefs = MyPreferences::sharedInstance();
    prefs->setDocumentOutlineDisplayType(2);
    FrameController *w = open(false);
    w->toggleShowOrHideOutlineView(nullptr);
    KPLDocumentInfoViewController *info = w->docInfoVC();
    EXPECT_EQ(info->winCtl(), w);
    ASSERT_TRUE(w->isShowInfoPopoverInOpen());
    QApplication::processEvents();
    // Both rectangles are mapped to window coordinates, because the pane and the area have
    // different parents and their own positions could not be compared.
    const QRect right(info->mapTo(w->window(), QPoint(0, 0)), info->size());
    const QRect area(w->area->mapTo(w->window(), QPoint(0, 0)), w->area->size());
    EXPECT_EQ(right.width(), 270);
    EXPECT_EQ(right.right(), area.right());
    w->toggleShowOrHideOutlineView(nullptr);
    EXPECT_FALSE(w->isShowInfoPopoverInOpen());

    prefs->setDocumentOutlineDisplayType(1); // a new display type shows the pane 0.2 s later
    EXPECT_TRUE(waitUntil([&] { return w->isShowInfoPopoverInOpen(); }));
    QApplication::processEvents();
    EXPECT_EQ(info->mapTo(w->window(), QPoint(0, 0)).x(), area.left());

    prefs->setDocumentOutlineDisplayType(0);
    // The popup pointer can still be null while the delayed switch is pending, so it is tested
    // before its visibility is asked.
    ASSERT_TRUE(waitUntil([&] { return w->showInfoPanelPopover() && w->showInfoPanelPopover()->isVisible(); }));
    QFrame *popup = w->showInfoPanelPopover();
    EXPECT_EQ(popup->height(), 520);
    // The popup is a top-level widget with a screen position, so that is mapped back into the
    // window before its distance from the top, at least 58, is checked.
    EXPECT_GE(w->window()->mapFromGlobal(popup->pos()).y(), 58);
    EXPECT_FALSE(info->isHidden());
    EXPECT_EQ(info->parentWidget(), popup);
    EXPECT_EQ(w->area->docked, nullptr);

    prefs->setDocumentOutlineDisplayType(2); // closes the popup, docks the pane
    // Closing happens at once but docking comes later, so only the second is awaited. The popup is
    // still read here, so switching the type must hide the frame and not destroy it at once.
    EXPECT_FALSE(popup->isVisible());
    EXPECT_TRUE(waitUntil([&] { return w->area->docked == info; }));
}

// The open flag covers the popup as well as the docked pane, and the toggle changes it without
// delay, so nothing is awaited.
TEST_F(FrameTest, InfoPopupTogglesClosed)
{
    MyPreferences::sharedInstance()->setDocumentOutlineDisplayType(0);
    FrameController *w = open(true);
    w->toggleShowOrHideOutlineView(nullptr);
    ASSERT_TRUE(w->isShowInfoPopoverInOpen());
    w->toggleShowOrHideOutlineView(nullptr);
    EXPECT_FALSE(w->isShowInfoPopoverInOpen());
}

// Control held during a close means closing a tab, but with one tab left the window closes instead
// and the tab count stays 1. Control with Shift, or no modifier, closes the window whatever the
// number of tabs. The close-tab command follows the tab count alone.
TEST_F(FrameTest, CloseKeysCloseATabOrTheWindowAndSaveItsState)
{
    struct Case {
        int tabs;
        Qt::KeyboardModifiers modifiers;
        bool viaCloseTabCommand;
        bool windowOpen;
        int tabsAfter;
    };
    const QList<Case> cases = {
        {2, Qt::ControlModifier, false, true, 1},
        {1, Qt::ControlModifier, false, false, 1},
        {2, Qt::ControlModifier | Qt::ShiftModifier, false, false, 2},
        {2, Qt::NoModifier, false, false, 2}, // the window's own close button
        {2, Qt::NoModifier, true, true, 1},
        {1, Qt::NoModifier, true, false, 1},
    };
    const QString saved = owners().storage->applicationSupportURL().toLocalFile() + "/externalLastWindowState.data";
    for (const Case &c : cases) {
        // A file left by an earlier case would look like a save by this one, so it is removed
        // before the window opens.
        QFile::remove(saved);
        FrameController *w = open(false);
        w->area->tabs = c.tabs;
        // performClose() takes the held modifiers from this query, so the test supplies them here
        // in place of a real keyboard.
        KPLBaseWindowController::setKeyboardModifiersQuery([&] { return c.modifiers; });
        if (c.viaCloseTabCommand) {
            w->closeCurrentTab(nullptr);
        } else {
            w->performClose(nullptr);
        }
        EXPECT_EQ(w->window()->isVisible(), c.windowOpen) << c.tabs << " " << int(c.modifiers);
        EXPECT_EQ(w->area->tabs, c.tabsAfter);
        // The state is saved only when the window really closes. Closing one of two tabs must
        // leave no file behind.
        EXPECT_EQ(QFile::exists(saved), !c.windowOpen);
        if (!c.windowOpen) {
            EXPECT_EQ(owners().windowStates->lastWindowState(WindowStateStore::Kind::External).value("paneState").toInt(), 3);
        }
    }
}

// The highlighter repaints when the link setting changes, and a repeated notification must cost no
// further pass. Passes are counted through its passPainted signal.
TEST_F(FrameTest, EditorLinkNotificationsSwitchTheHighlighterOnlyWhenItDiffers)
{
    FrameController *w = open(false);
    HGMarkdownHighlighter *highlighter = w->area->pane->highlighter();
    ASSERT_NE(highlighter, nullptr);
    w->area->pane->textView()->setPlainText("a [link](https://example.com)");
    highlighter->parseAndHighlightNow();
    // The first parse has to finish before counting starts, or its late painting would be taken
    // for an effect of the notifications.
    ASSERT_TRUE(waitUntil([&] { return !highlighter->hasPendingParse(); }));
    int passes = 0;
    QObject::connect(highlighter, &HGMarkdownHighlighter::passPainted, [&] { ++passes; });

    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.post(kKPLTheEditorLinkEnableClickableNotification);
    EXPECT_TRUE(highlighter->isEnableLinkClickable());
    // One change may paint more than once, so the count is remembered and compared with later
    // values, not fixed to a number.
    const int afterEnable = passes;
    EXPECT_GT(afterEnable, 0);
    center.post(kKPLTheEditorLinkEnableClickableNotification);
    EXPECT_EQ(passes, afterEnable);

    center.post(kKPLTheEditorLinkDisableClickableNotification);
    EXPECT_FALSE(highlighter->isEnableLinkClickable());
    const int afterDisable = passes;
    EXPECT_GT(afterDisable, afterEnable);
    center.post(kKPLTheEditorLinkDisableClickableNotification);
    EXPECT_EQ(passes, afterDisable);
}

// A deeply nested widget such as the outline view must lead back to its controller. The status
// message appears in the tree's label, and hiding it empties the text.
TEST_F(FrameTest, WindowIsTheControllersAndKeepsItsMinimumSize)
{
    FrameController *w = open(true);
    EXPECT_EQ(KPLBaseWindowControllerInterface::forWidget(w->tree->outlineView()), w);
    EXPECT_GE(w->window()->minimumWidth(), 550);
    EXPECT_GE(w->window()->minimumHeight(), 300);
    w->showMessageInfo("Building...");
    EXPECT_EQ(w->tree->lbMsg()->text(), "Building...");
    w->hideMessageInfo();
    EXPECT_EQ(w->tree->lbMsg()->text(), "");
}

// Outline and count notifications carry the document they belong to. The pane must take those of
// its window's document and drop the rest.
TEST_F(FrameTest, InfoPaneFollowsOnlyTheWindowsCurrentDocument)
{
    MyPreferences::sharedInstance()->setDocumentOutlineDisplayType(2);
    FrameController *w = open(false);
    const QString path = VornTest::homePath() + QStringLiteral("/info/current.md");
    ASSERT_TRUE(VornTest::writeFile(path, QByteArrayLiteral("# One\n\nthree small words\n\n## Two\n")));
    // The test owns the document and the editor pane gets a plain pointer to it, so the pane has
    // to release it before the test ends.
    auto doc = std::make_unique<KPLDocument>();
    QString error;
    ASSERT_TRUE(doc->readFromURL(QUrl::fromLocalFile(path), KPLDocument::markdownTypeName(), &error));
    doc->addWindowController(w);
    w->area->pane->setDoc(doc.get());
    w->toggleShowOrHideOutlineView(nullptr);
    KPLDocumentInfoViewController *info = w->docInfoVC();
    w->area->pane->postInfoPanelOutlineDataDidChangedNotification();
    w->area->pane->postInfoPanelWordCountDidChangedNotification();
    // A count started before the document arrived may finish first; the document's own follows it.
    EXPECT_TRUE(waitUntil([&] {
        // The five words are One, three, small, words and Two, without the heading marks. The 33
        // characters include the marks, spaces and line breaks: 5 + 2 + 17 + 2 + 6 + 1.
        return info->docExtInfoVC()->wordsCharactersText() == QStringLiteral("Words: 5      Characters: 33");
    })) << info->docExtInfoVC()->wordsCharactersText().toStdString();
    ASSERT_TRUE(waitUntil([&] { return info->docExtInfoVC()->listContent().size() == 2; }));
    // Two outline entries at 22 each add 44 to the fixed 70 and 60, so the column is 174 high.
    ASSERT_TRUE(waitUntil([&] { return info->columnHeight() == 2 * 22 + 70 + 60; }));

    QObject other;
    // The notification names another object as its document and brings an empty outline. If it
    // were accepted, the list would drop from 2 entries to 0.
    NotificationCenter::defaultCenter().post(kKPLInfoPanelOutlineDataDidChangedNotification, nullptr,
                                             {{"doc", QVariant::fromValue(&other)},
                                              {"data", QVariant::fromValue(QList<DocOutlineItem>{})}});
    EXPECT_EQ(info->docExtInfoVC()->listContent().size(), 2);
    w->area->pane->setDoc(nullptr);
}

// The window is titled as the tab of its document: a file by its name, a document without a file
// as "Untitled" (never the program's name).
TEST_F(FrameTest, TheWindowIsTitledAsTheTabOfItsDocument)
{
    // One window shows both documents in turn, so the title of the first must not remain for the
    // second. The file's title leaves out its .md extension.
    FrameController *w = open(false);
    const QString path = VornTest::homePath() + QStringLiteral("/titles/shopping list.md");
    ASSERT_TRUE(VornTest::writeFile(path, QByteArrayLiteral("# Groceries\n")));
    const struct {
        QString file;
        QString title;
    } cases[] = {
        {path, QStringLiteral("shopping list")},
        {QString(), KPLLocalizedString(QStringLiteral("Untitled"))},
    };
    for (const auto &c : cases) {
        auto doc = std::make_unique<KPLDocument>();
        if (!c.file.isEmpty()) {
            QString error;
            ASSERT_TRUE(doc->readFromURL(QUrl::fromLocalFile(c.file), KPLDocument::markdownTypeName(), &error));
        }
        w->setDocument(doc.get());
        EXPECT_EQ(w->window()->windowTitle(), c.title) << c.file.toStdString();
        // The document is destroyed at the end of this round, so the window must let go of it
        // first.
        w->setDocument(nullptr);
    }
}

// Panes collapsed to fit a window made narrow step by step (as a drag does) come back, once the
// window is wide again, at the widths they had before the window squeezed them.
TEST_F(FrameTest, PanesCollapsedToFitComeBackAtTheirWidthsFromBefore)
{
    MyPreferences::sharedInstance()->setDocumentOutlineDisplayType(1);
    FrameController *w = open(true);
    w->window()->resize(1400, 540);
    w->toggleShowOrHideOutlineView(nullptr); // the editor area needs room for the docked info pane
    ASSERT_TRUE(waitUntil([&] { return w->window()->width() == 1400; }, 5));
    QApplication::processEvents();
    KPLSplitViewController *split = w->splitViewController();
    // The editor area gets what is left after 300, 360 and the two handles, so the three widths
    // add up to the window's 1400 and need no rescaling.
    const QList<int> chosen{300, 360, 1400 - 300 - 360 - 2 * split->handleWidth()};
    split->setSizes(chosen);
    QApplication::processEvents();
    const QList<int> before = split->sizes();
    const auto narrowest = [](const QWidget *pane) { return std::max(pane->minimumWidth(), pane->minimumSizeHint().width()); };
    // Both panes need 40 pixels to spare above their minimum. They can then be squeezed for a
    // while before they collapse, which makes a squeezed width differ clearly from the chosen one.
    ASSERT_GT(before[0], narrowest(split->widget(0)) + 40);
    ASSERT_GT(before[1], narrowest(split->widget(1)) + 40);
    const int room = std::max(KPLWindow::kMinimumWidth, narrowest(w->area) + 10);
    // The widths run 1400, 1340, 1280 and so on, and the loop ends when a step would reach room.
    // Each step is laid out before the next, so the split passes through the squeezed widths that
    // it must not remember.
    for (int width = 1400; width > room; width = std::max(room, width - 60)) {
        w->window()->resize(width, 540);
        ASSERT_TRUE(waitUntil([&] { return w->window()->width() == width; }, 5));
        QApplication::processEvents();
    }
    ASSERT_TRUE(split->catItem()->isCollapsed());
    ASSERT_TRUE(split->listItem()->isCollapsed());

    w->window()->resize(1400, 540);
    ASSERT_TRUE(waitUntil([&] { return w->window()->width() == 1400; }, 5));
    QApplication::processEvents();
    split->listItem()->setCollapsed(false, false);
    split->catItem()->setCollapsed(false, false);
    QApplication::processEvents();
    // Two pixels of tolerance allow for rounding when the split shares out its width.
    EXPECT_NEAR(split->sizes()[0], before[0], 2);
    EXPECT_NEAR(split->sizes()[1], before[1], 2);
    MyPreferences::sharedInstance()->setDocumentOutlineDisplayType(0);
}

// A window made narrower than its shown panes need: the tree gives way first, then the list, and
// the editor area keeps the width its editor and the docked info pane need.
TEST_F(FrameTest, PanesThatDoNotFitCollapseBeforeTheEditorAreaGetsTooNarrow)
{
    MyPreferences::sharedInstance()->setDocumentOutlineDisplayType(1);
    FrameController *w = open(true);
    w->window()->resize(1400, 540);
    w->toggleShowOrHideOutlineView(nullptr);
    ASSERT_TRUE(w->isShowInfoPopoverInOpen());
    QApplication::processEvents();
    const auto narrowest = [](const QWidget *pane) { return std::max(pane->minimumWidth(), pane->minimumSizeHint().width()); };
    const int areaNeeds = narrowest(w->area);
    const int listNeeds = narrowest(w->list);
    // The docked info pane takes 270, so the area's minimum must include that on top of the
    // editor's own. Otherwise the panes would collapse too late.
    ASSERT_GE(areaNeeds, 270 + w->area->pane->minimumSizeHint().width());
    ASSERT_EQ(w->paneState(), 3);
    struct Case {
        int width;
        qint64 state;
    };
    // Room for the list beside the area but not for the tree too, then not even for the list.
    const int room = std::max(KPLWindow::kMinimumWidth, areaNeeds + 10);
    // If the area needed 700 and the list 200, the window would shrink to 920, which fits both but
    // not the tree, and then to 710, which fits the area alone. The wider case comes first because
    // the second continues from its result.
    for (const Case c : {Case{areaNeeds + listNeeds + 20, 2}, Case{room, 1}}) {
        SCOPED_TRACE(c.width);
        w->window()->resize(c.width, 540);
        ASSERT_TRUE(waitUntil([&] { return w->window()->width() == c.width; }, 5));
        QApplication::processEvents();
        EXPECT_EQ(w->paneState(), c.state);
        EXPECT_TRUE(w->splitViewController()->catItem()->isCollapsed());
        EXPECT_GE(w->area->width(), areaNeeds);
    }
    MyPreferences::sharedInstance()->setDocumentOutlineDisplayType(0);
}
