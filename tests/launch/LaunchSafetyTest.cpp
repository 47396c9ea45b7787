// The program as it starts, off-screen: the drafts the last run left, and a write past the
// process's file-size limit.
#include "tests/app/KPLDocumentTestSupport.h"
#include "tests/launch/ProgramOnALibrary.h"

#include "launch/VornLaunch.h"
#include "app/AppDelegate.h"
#include "app/KPLDocumentController.h"
#include "app/KPLUnsavedDrafts.h"
#include "app/KPLUnsavedTextQuestion.h"
#include "app/SharedServices.h"
#include "core/MyPreferences.h"
#include "editor/KPLEditorTabItem.h"
#include "editor/KPLEditorViewController.h"
#include "editor/KPLEditorWrapViewController.h"
#include "platform/Bookmark.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTextCursor>
#include <QTextDocument>

#include <sys/resource.h>
#include <unistd.h>

namespace {

QString libraryFolder()
{
    return VornTest::homePath() + QStringLiteral("/Vorn Library");
}

// Starts the whole program on a new library, as `vorn` does (one process, no log, no signals).
bool startProgram(VornLaunch &launch)
{
    return makeMainLibrary(libraryFolder()) && startTheProgram(launch);
}

} // namespace

TEST(LaunchSafety, SixtyDraftsOpenAsTabsOfOneWindow)
{
    // The drafts a session left: they would fill the screen as sixty windows.
    const QString drafts = [] {
        AppDelegate before;
        return before.unsavedDrafts()->folder();
    }();
    ASSERT_TRUE(QDir().mkpath(drafts));
    for (int i = 0; i < 60; ++i) {
        ASSERT_TRUE(VornTest::writeFile(drafts + QStringLiteral("/Draft %1.md").arg(i), "Draft text " + QByteArray::number(i)));
    }
    const int windowsBefore = 1; // the library window
    VornLaunch launch;
    ASSERT_TRUE(startProgram(launch));
    AppDelegate *app = launch.delegate();
    QList<KPLDocument *> open;
    for (KPLDocument *doc : KPLUnsavedTextQuestion::openDocuments(app->sharedServices()->documentController())) {
        if (doc->fileURL().isEmpty()) {
            open << doc;
        }
    }
    ASSERT_EQ(open.size(), 60);

    ASSERT_TRUE(VornTest::waitUntil([&] {
        return KPLBaseWindowControllerInterface::orderedWindowControllers().size() == windowsBefore + 1;
    }, 10000)) << KPLBaseWindowControllerInterface::orderedWindowControllers().size() << " main windows";
    VornTest::waitUntil([] { return false; }, 500);
    EXPECT_EQ(KPLBaseWindowControllerInterface::orderedWindowControllers().size(), windowsBefore + 1);
    KPLBaseWindowControllerInterface *window = open.first()->documentWindowControllers().value(0);
    ASSERT_TRUE(window);
    KPLEditorWrapViewController *area = window->editorWrapViewVC();
    ASSERT_TRUE(area);
    ASSERT_EQ(area->openTabCount(), 60);
    // The tabs hold the drafts in the order they were opened, the first one shown; each tab shows
    // its own document as it is chosen.
    const QList<KPLEditorTabItem *> tabs = area->editorViewsArr();
    for (int i = 0; i < 60; ++i) {
        EXPECT_EQ(tabs.at(i)->document(), open.at(i)) << i;
    }
    ASSERT_TRUE(VornTest::waitUntil([&] { return window->document() == open.at(0); }, 5000));
    area->gotoToNextTabAction(nullptr);
    EXPECT_EQ(window->document(), open.at(1));
    area->gotoToPrevTabAction(nullptr);
    area->gotoToPrevTabAction(nullptr);
    EXPECT_EQ(window->document(), open.at(59));
    EXPECT_EQ(window->document()->textStorageString(), QString::fromUtf8(VornTest::readFile(
        app->unsavedDrafts()->draftPath(open.at(59)))));
}

TEST(LaunchSafety, ALibraryDocumentSavedPastTheFileSizeLimitFailsAndKeepsItsText)
{
    // Past the limit (ulimit -f) the system sends SIGXFSZ, whose default ends the process: the
    // running program must live on, say the save failed and keep the text. The program runs in a
    // child process of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            VornLaunch launch;
            if (!startProgram(launch)) {
                _exit(2);
            }
            AppDelegate *app = launch.delegate();
            auto alerts = makeAnsweringAlerts();
            app->sharedServices()->setAlertPresenter(alerts);
            const QString path = libraryFolder() + QStringLiteral("/docs/17000000000001.md");
            KPLDocument *doc = nullptr;
            app->sharedServices()->documentController()->openDocumentWithContentsOfURL(
                QUrl::fromLocalFile(path), false, [&doc](KPLDocument *d, bool) { doc = d; });
            if (!doc) {
                _exit(3);
            }
            QTextCursor cursor(doc->textStorage());
            cursor.movePosition(QTextCursor::End);
            const QString typed = QString(QLatin1Char('w')).repeated(64 * 1024);
            cursor.insertText(typed);
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 16 * 1024;
            ::setrlimit(RLIMIT_FSIZE, &limit);
            doc->saveDocument(static_cast<QObject *>(nullptr));
            const bool keptText = doc->textStorageString().endsWith(typed) && doc->isDocumentEdited();
            const bool fileAsItWas = VornTest::readFile(path) == QByteArray("# Document 0\n");
            const bool told = !alerts->shown.isEmpty();
            _exit(keptText && fileAsItWas && told ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
}
