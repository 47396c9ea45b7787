// The program as it starts, off-screen, on a library of its own: a document the user opens or
// creates is written by the keys typed next, without a click into its text first.
#include "tests/launch/ProgramOnALibrary.h"

#include "app/AppDelegate.h"
#include "app/DynamicMenus.h"
#include "app/KPLDocument.h"
#include "app/KPLDocumentControllerInterface.h"
#include "app/KPLMainMenu.h"
#include "app/KPLUnsavedDrafts.h"
#include "app/QueuedFilePanel.h"
#include "app/SharedServices.h"
#include "core/MyPreferences.h"
#include "editor/KPLEditorViewController.h"
#include "editor/KPLMDTextView.h"
#include "launch/VornLaunch.h"
#include "library/KPLLibraryWindowController.h"
#include "platform/Bookmark.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QTest>

namespace {

// Runs the whole program inside the test process, brings up a document by one route (a menu
// command, the desktop's hand-over, a start argument or a kept draft) and checks that typed keys
// land in its text. SetUp only prepares the library; each test calls start() itself, so that notes
// and drafts can be on disk first. awaitKeysInTextOf() links opening to typing: it returns the
// text view only once focus, active window and document agree. Keys are sent to the focus rather
// than to a view, so a document that fails to take the focus fails the test.
class DocumentsTheUserOpens : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home = VornTest::homePath();
        lib = home + QStringLiteral("/Vorn Library");
        // A fatal failure in SetUp keeps the test body from running, so no program starts without
        // its library.
        ASSERT_TRUE(makeMainLibrary(lib));
    }

    void start(const QStringList &arguments = {})
    {
        ASSERT_TRUE(startTheProgram(launch, arguments));
    }

    // Writes the file under the home's notes folder, outside the library: "first.md" becomes
    // notes/first.md holding "Text of first.md". The check is an EXPECT because the fatal
    // assertions need a function that returns void.
    QString note(const QString &name)
    {
        const QString path = home + QStringLiteral("/notes/") + name;
        EXPECT_TRUE(VornTest::writeFile(path, "Text of " + name.toUtf8() + "\n"));
        return path;
    }

    static KPLLibraryWindowController *libraryWindow()
    {
        for (KPLBaseWindowControllerInterface *window : KPLBaseWindowControllerInterface::orderedWindowControllers()) {
            // The cast passes over windows of other kinds, and the editorVC() check passes over a
            // library window that has no editor yet.
            if (auto *library = dynamic_cast<KPLLibraryWindowController *>(window); library && library->editorVC()) {
                return library;
            }
        }
        return nullptr;
    }

    // The library window, shown and holding the keys in its own panes.
    static KPLLibraryWindowController *activeLibraryWindow()
    {
        KPLLibraryWindowController *window = nullptr;
        // The predicate stores what it finds, so the window is still null here if none appeared in
        // 30 seconds; callers assert on the result.
        VornTest::waitUntil([&] { return (window = libraryWindow()) != nullptr; }, 30000);
        if (window) {
            window->makeKeyAndOrderFront(nullptr);
            QApplication::setActiveWindow(window->windowWidget());
            VornTest::waitUntil([&] { return QApplication::activeWindow() == window->windowWidget(); }, 10000);
        }
        return window;
    }

    // The text view that shows `matches`'s document, once it holds the keys in the active window;
    // null (and what holds the keys instead) when it does not within the time.
    static KPLMDTextView *awaitKeysInTextOf(const std::function<bool(KPLDocument *)> &matches)
    {
        KPLMDTextView *text = nullptr;
        VornTest::waitUntil([&] {
            // Cleared on each poll, so that the answer rests on the focus as it is now.
            text = nullptr;
            QWidget *focus = QApplication::focusWidget();
            for (KPLBaseWindowControllerInterface *window : KPLBaseWindowControllerInterface::orderedWindowControllers()) {
                KPLEditorViewController *pane = window->currentEditorViewController();
                // The focus must be this pane's own text view and its window the active one; a
                // matching document that is merely visible does not count.
                if (pane && pane->doc() && matches(pane->doc()) && focus == pane->textView()
                    && QApplication::activeWindow() == window->windowWidget()) {
                    text = pane->textView();
                }
            }
            return text != nullptr;
        }, 10000);
        // Records a failure that names the widget holding the focus, then returns null; the
        // caller's ASSERT_TRUE is what ends the test.
        if (!text) {
            QWidget *focus = QApplication::focusWidget();
            ADD_FAILURE() << "the keys are in " << (focus ? focus->metaObject()->className() : "nothing") << " of "
                          << qPrintable(focus ? focus->window()->windowTitle() : QString());
        }
        return text;
    }
    // The path is captured by value because the returned function outlives the argument. An
    // untitled document has an empty URL and so matches no real path.
    static std::function<bool(KPLDocument *)> fileIs(const QString &path)
    {
        return [path](KPLDocument *doc) { return doc->fileURL().toLocalFile() == path; };
    }

    // Types as a person does: the keys go wherever the focus is.
    static void type(const QString &text) { QTest::keyClicks(nullptr, text); }

    QAction *menuItem(const QString &selector) const
    {
        return launch.delegate()->dynamicMenus()->mainMenu()->itemWithSelector(selector);
    }

    QString home, lib;
    // The test framework builds a new fixture for each test, so every test starts a program of its
    // own.
    VornLaunch launch;
};

} // namespace

TEST_F(DocumentsTheUserOpens, ANewUntitledDocumentIsWrittenByTheKeysTypedAtOnce)
{
    start();
    KPLLibraryWindowController *library = activeLibraryWindow();
    ASSERT_TRUE(library);

    ASSERT_TRUE(KPLMainMenu::trigger(menuItem(QStringLiteral("newUntitledDocument:"))));
    // The person types as soon as the new window is in front, not once its text looks ready.
    ASSERT_TRUE(VornTest::waitUntil([&] {
        QWidget *active = QApplication::activeWindow();
        return active && active != library->windowWidget();
    }, 10000));
    // Typed before the wait for the text view on purpose: keys pressed while the window is still
    // settling must arrive too.
    type(QStringLiteral("First words"));
    KPLMDTextView *text = awaitKeysInTextOf([](KPLDocument *doc) { return doc->fileURL().isEmpty(); });
    ASSERT_TRUE(text);
    // Compares the whole text, so a lost first key ("irst words") fails just as no text at all
    // would.
    EXPECT_TRUE(VornTest::waitUntil([&] { return text->string() == QStringLiteral("First words"); }, 10000))
        << qPrintable(text->string());
}

TEST_F(DocumentsTheUserOpens, AFileOpenedFromTheLibraryWindowComesToTheFrontWithTheKeys)
{
    const QString first = note(QStringLiteral("first.md"));
    const QString picked = note(QStringLiteral("picked.md"));
    const QString recent = note(QStringLiteral("recent.md"));
    const QString handed = note(QStringLiteral("handed.md"));
    start();
    auto panel = std::make_shared<QueuedFilePanel>();
    // Set before any open command runs, so that File > Open... takes its answer from the queue
    // instead of a dialog.
    launch.delegate()->sharedServices()->setFilePanel(panel);
    // A folders window is open, behind the library window.
    launch.delegate()->openStartArguments({first, recent}, {});
    // Two files are handed over and the last one must end up with the keys; this also settles the
    // focus before the cases begin.
    ASSERT_TRUE(awaitKeysInTextOf(fileIs(recent)));

    const auto openRecent = [&] {
        QAction *openRecentItem = launch.delegate()->dynamicMenus()->mainMenu()->itemWithTag(1020);
        QMenu *menu = openRecentItem ? openRecentItem->menu() : nullptr;
        ASSERT_TRUE(menu);
        // Sent by hand because the menu is never really opened here, and its items are filled in
        // when it is about to show.
        emit menu->aboutToShow();
        for (QAction *item : menu->actions()) {
            if (item->data().toString() == recent) {
                item->trigger();
                return;
            }
        }
        ADD_FAILURE() << "no Open Recent item for " << qPrintable(recent);
    };
    // The routes differ in more than the command: recent.md is already open when its turn comes,
    // while picked.md and handed.md are opened for the first time.
    const struct {
        const char *how;
        QString file;
        std::function<void()> open;
    } cases[] = {
        {"File > Open...", picked,
         [&] {
             panel->queueOpenAnswer({picked});
             ASSERT_TRUE(KPLMainMenu::trigger(menuItem(QStringLiteral("openDocument:"))));
         }},
        {"Open Recent", recent, openRecent},
        {"handed over by the desktop", handed, [&] { launch.delegate()->openStartArguments({handed}, {}); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        // Each round goes back to the library window, so that the keys have to move again and are
        // not simply left over from the round before.
        KPLLibraryWindowController *library = activeLibraryWindow();
        ASSERT_TRUE(library);
        c.open();
        KPLMDTextView *text = awaitKeysInTextOf(fileIs(c.file));
        ASSERT_TRUE(text);
        // The list is read front to back, so its first entry must no longer be the library window.
        EXPECT_NE(KPLBaseWindowControllerInterface::orderedWindowControllers().value(0), library);
        type(QStringLiteral("Typed. "));
        // Looks for the typed words anywhere, since the file brings text of its own and the
        // caret's place is not under test.
        EXPECT_TRUE(text->string().contains(QStringLiteral("Typed. "))) << qPrintable(text->string());
    }
}

TEST_F(DocumentsTheUserOpens, AFileHandedOverAtTheFirstStartTakesTheKeys)
{
    const QString handed = note(QStringLiteral("handed.md"));
    start({handed});
    KPLMDTextView *text = awaitKeysInTextOf(fileIs(handed));
    ASSERT_TRUE(text);
    type(QStringLiteral("Typed. "));
    EXPECT_TRUE(text->string().contains(QStringLiteral("Typed. "))) << qPrintable(text->string());
}

TEST_F(DocumentsTheUserOpens, TheUntitledDraftReopenedAtAStartTakesTheKeys)
{
    // A short-lived delegate is asked only for the drafts folder and is destroyed when the lambda
    // returns, before start() brings up the program.
    const QString drafts = [] {
        AppDelegate before;
        return before.unsavedDrafts()->folder();
    }();
    // The draft has to exist before the start, which is when it is reopened.
    ASSERT_TRUE(VornTest::writeFile(drafts + QStringLiteral("/Untitled.md"), "Kept words."));
    start();
    // The reopened draft still counts as untitled: its file URL is empty although its text came
    // from a file in the drafts folder.
    KPLMDTextView *text = awaitKeysInTextOf([](KPLDocument *doc) { return doc->fileURL().isEmpty(); });
    ASSERT_TRUE(text);
    type(QStringLiteral(" More"));
    EXPECT_TRUE(text->string().contains(QStringLiteral(" More"))) << qPrintable(text->string());
}
