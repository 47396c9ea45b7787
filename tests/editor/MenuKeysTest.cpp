/*
 * Checks that the main menu's items and their keys act on the text view that holds the focus. The
 * fixture puts one view into a shown window, installs the menu and registers a controller for that
 * window. A test then sends key events to the view or triggers a menu action, and compares the
 * view's text and the action's state with what one single run of the command should leave.
 */
#include "app/DynamicMenus.h"
#include "editor/KPLMDTextView.h"

#include "app/AppDelegate.h"
#include "app/KPLDocument.h"
#include "app/KPLMainMenu.h"
#include "platform/ActionDispatcher.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QTextCursor>

namespace {

// Every query answers null or false and every command does nothing, so the window has a controller
// but no document or editor behind it.
struct Controller : KPLBaseWindowControllerInterface {
    KPLDocument *document() const override { return nullptr; }
    bool isExternalWindow() const override { return false; }
    void updateTabsTitlesAndRearrangeData() override {}
    void updateTheListContentData() override {}
    bool isShowInfoPopoverInOpen() const override { return false; }
    KPLEditorViewController *currentEditorViewController() const override { return nullptr; }
    void renderEditorPreviewWebViewIfNeeded() override {}
    void makeKeyAndOrderFront(QObject *) override {}
    void parseAllTextHihlightNow() override {}
};

// A main window with the main menu installed and an editor holding the focus.
struct MenuKeysFixture : ::testing::Test {
    // Members are destroyed in reverse order: the window takes its child view with it while `doc`,
    // whose text storage the view shows, is still alive.
    AppDelegate delegate;
    KPLDocument doc;
    QMainWindow window;
    Controller controller;
    KPLMDTextView *view = new KPLMDTextView(&window);

    void SetUp() override
    {
        delegate.setupMainMenu();
        view->setTextStorage(doc.textStorage());
        window.setCentralWidget(view);
        KPLBaseWindowControllerInterface::setControllerForWindow(&window, &controller);
        window.resize(500, 400);
        window.show();
        QApplication::setActiveWindow(&window);
        view->setFocus();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), view);
        ASSERT_FALSE(window.menuBar()->actions().isEmpty());
    }
    // The controller dies before the window, so its registration has to be gone by then.
    void TearDown() override { KPLBaseWindowControllerInterface::setControllerForWindow(&window, nullptr); }

    // A key as the desktop delivers it: shortcuts first, then the focused view.
    void press(int key, Qt::KeyboardModifiers modifiers)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(view, &event);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers);
        QApplication::sendEvent(view, &release);
        QApplication::processEvents();
    }
};

TEST_F(MenuKeysFixture, CtrlZInTheEditorUndoesOneStep)
{
    QTextCursor cursor(view->document());
    cursor.insertText(QStringLiteral("one"));
    // Going back to the start keeps the two insertions apart as undo steps. Undoing both would
    // leave an empty text, undoing none "Xone".
    cursor.movePosition(QTextCursor::Start);
    cursor.insertText(QStringLiteral("X"));
    ASSERT_EQ(view->toPlainText(), QStringLiteral("Xone"));
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(view->toPlainText(), QStringLiteral("one"));
}

TEST_F(MenuKeysFixture, AMenuKeyActsOnceOnTheEditor)
{
    view->setPlainText(QStringLiteral("word"));
    view->selectAll(nullptr);
    view->toggleStrong(nullptr);
    const QString once = view->toPlainText();
    // Without a visible change by the direct call, the comparison below would also pass for a key
    // that does nothing.
    ASSERT_NE(once, QStringLiteral("word"));

    view->setPlainText(QStringLiteral("word"));
    view->selectAll(nullptr);
    press(Qt::Key_B, Qt::ControlModifier);
    // The direct call gives the expected text; a key handled by both menu and view would toggle
    // twice.
    EXPECT_EQ(view->toPlainText(), once);
}

// Edit > Delete removes the selected text in one undo step; with nothing selected it is off.
TEST_F(MenuKeysFixture, EditDeleteRemovesTheSelectionInOneUndoStep)
{
    QAction *item = delegate.dynamicMenus()->mainMenu()->itemWithTag(2010);
    ASSERT_NE(item, nullptr);
    view->setPlainText(QStringLiteral("one two"));
    QTextCursor cursor(view->document());
    cursor.setPosition(4);
    view->setTextCursor(cursor);
    EXPECT_FALSE(ActionDispatcher::validate(item));

    cursor.setPosition(0);
    // Anchor 0 and position 4 select "one " with its space, which leaves "two".
    cursor.setPosition(4, QTextCursor::KeepAnchor);
    view->setTextCursor(cursor);
    ASSERT_TRUE(ActionDispatcher::validate(item));
    // A marker text on the clipboard tells deleting from cutting.
    QApplication::clipboard()->setText(QStringLiteral("kept"));
    item->trigger();
    EXPECT_EQ(view->toPlainText(), QStringLiteral("two"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("kept")) << "Delete leaves the clipboard alone";
    view->undo(nullptr);
    EXPECT_EQ(view->toPlainText(), QStringLiteral("one two"));
}

// Text copied while the editor already holds the focus can be pasted with the key of
// Edit > Paste as Plain Text at once: the key follows what the clipboard holds now.
TEST_F(MenuKeysFixture, PasteAsPlainTextKeyPastesTextCopiedAfterTheFocusCame)
{
    QAction *item = delegate.dynamicMenus()->mainMenu()->itemWithTag(2008);
    ASSERT_NE(item, nullptr);
    QApplication::clipboard()->clear();
    // Dropping and regaining the focus with an empty clipboard brings the item to its disabled
    // state first.
    view->clearFocus();
    view->setFocus();
    QApplication::processEvents();
    ASSERT_FALSE(item->isEnabled()) << "nothing to paste yet";

    // The focus stays where it is from here on, so only the clipboard's change can enable the
    // item.
    QApplication::clipboard()->setText(QStringLiteral("copied words"));
    QApplication::processEvents();
    press(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(view->toPlainText(), QStringLiteral("copied words"));

    QApplication::clipboard()->clear();
    QApplication::processEvents();
    EXPECT_FALSE(item->isEnabled()) << "an emptied clipboard turns the key off again";
}

} // namespace
