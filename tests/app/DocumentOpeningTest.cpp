// Where opened documents go: into a window of their own library, the front external-folders
// window, or a window of their own; files handed over by the system; the recent list.
#include "app/SharedServices.h"
#include "tests/app/WindowDoubles.h"

#include "app/AppDelegate.h"
#include "tests/app/AppDelegateTestSupport.h"
#include "tests/app/KPLDocumentTestSupport.h"

#include "app/KPLBrowserNotifications.h"
#include "app/KPLDocumentController.h"
#include "app/QueuedFilePanel.h"
#include "launch/VornComposition.h"
#include "core/MyPreferences.h"
#include "librarydb/LibrarySchema.h"
#include "platform/Bookmark.h"
#include "platform/NotificationCenter.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

#include <QAction>
#include <QDir>
#include <QFile>

namespace {

constexpr qint64 kId = 17000000000001;

class DocumentOpening : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home = VornTest::homePath();
        lib1 = makeLibrary(QStringLiteral("/lib1"));
        lib2 = makeLibrary(QStringLiteral("/lib2"));
        ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/plain")));
        MyPreferences::sharedInstance()->setBookmarkForMainLibrarySaveURL(Bookmark::dataForPath(lib1));
        app.sharedServices()->setDocumentController(&controller);
        app.clearAndSetupLibrarySecurityScoped();
        app.libraryURLStartAccessingSecurityScopedResourceByURL(QUrl::fromLocalFile(lib2));
        VornComposition::Overrides windows;
        windows.libraryWindow = [this]() -> QObject * {
            auto *window = new LibraryWindowDouble;
            made.emplace_back(window);
            return window;
        };
        windows.externalWindow = [this]() -> QObject * {
            auto *window = new WindowDouble(true);
            made.emplace_back(window);
            return window;
        };
        VornComposition::composeMainWindows(&app, windows);
        NotificationCenter::defaultCenter().addObserver(&observer, kKPLListViewControllerDidDoubleClicked,
                                                        [this](const Notification &n) { record(n); });
        NotificationCenter::defaultCenter().addObserver(&observer, kKPLExternalTreeViewControllerDoubleClickedFileNotification,
                                                        [this](const Notification &n) { record(n); });
    }
    void TearDown() override
    {
        NotificationCenter::defaultCenter().removeObserver(&observer);
    }

    QString makeLibrary(const QString &name)
    {
        const QString dir = home + name;
        EXPECT_TRUE(QDir().mkpath(dir + QStringLiteral("/docs")));
        EXPECT_TRUE(LibrarySchema::createDatabase(dir + QStringLiteral("/mainlib.db")));
        return dir;
    }
    QUrl file(const QString &path)
    {
        EXPECT_TRUE(VornTest::writeFile(path, "# text\n"));
        return QUrl::fromLocalFile(path);
    }
    QUrl article(const QString &lib, qint64 id) { return file(lib + QStringLiteral("/docs/%1.md").arg(id)); }

    void record(const Notification &n)
    {
        QStringList items;
        for (const QVariant &item : n.userInfo.value(QStringLiteral("items")).toList()) {
            const QVariantMap map = item.toMap();
            items << (map.contains(QStringLiteral("path")) ? map.value(QStringLiteral("path")).toString()
                                                           : map.value(QStringLiteral("artUUID")).toString());
        }
        posted.append({n.object, items});
    }

    // Opens through the controller as the program does (shown) and reports the document.
    KPLDocument *open(const QUrl &url, bool *wasOpen = nullptr)
    {
        KPLDocument *result = nullptr;
        controller.openDocumentWithContentsOfURL(url, true, [&](KPLDocument *doc, bool already) {
            result = doc;
            if (wasOpen) {
                *wasOpen = already;
            }
        });
        return result;
    }

    QString home, lib1, lib2;
    QObject observer;
    AppDelegate app;
    KPLDocumentController controller;
    std::vector<std::unique_ptr<QObject>> made;
    QList<std::pair<QObject *, QStringList>> posted;
};

TEST_F(DocumentOpening, AFileGoesToTheFrontWindowThatCanTakeIt)
{
    LibraryWindowDouble libraryWindow(QUrl::fromLocalFile(lib1));
    WindowDouble externalWindow(true);
    const QUrl libraryFile = article(lib1, kId);
    const QUrl notes = file(home + QStringLiteral("/plain/notes.md"));

    // Its own library's window in front: a tab there, no new window.
    externalWindow.makeKeyAndOrderFront(nullptr);
    libraryWindow.makeKeyAndOrderFront(nullptr);
    ASSERT_NE(open(libraryFile), nullptr);
    EXPECT_EQ(libraryWindow.tabs, QStringList{QString::number(kId)});
    EXPECT_TRUE(made.empty());

    // A plain file goes to the external-folders window, even behind a library window.
    ASSERT_NE(open(notes), nullptr);
    EXPECT_EQ(externalWindow.tabs, QStringList{notes.toLocalFile()});
    EXPECT_EQ(KPLBaseWindowControllerInterface::orderedWindowControllers().value(0), &externalWindow);

    // The library file again, now with the external window in front: the walk stops there, and
    // the document (already open) gets a library window of its own.
    bool wasOpen = false;
    ASSERT_NE(open(libraryFile, &wasOpen), nullptr);
    EXPECT_TRUE(wasOpen);
    EXPECT_EQ(libraryWindow.tabs.size(), 1);
    ASSERT_EQ(made.size(), 1u);
    auto *own = dynamic_cast<LibraryWindowDouble *>(made.front().get());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(QDir::cleanPath(own->library.toLocalFile()), lib1);
    EXPECT_TRUE(own->widget->isVisible());
}

TEST_F(DocumentOpening, TheFileNumberDecidesLibraryOrPlain)
{
    LibraryWindowDouble libraryWindow(QUrl::fromLocalFile(lib1));
    libraryWindow.makeKeyAndOrderFront(nullptr);
    struct Case {
        QString path;
        QString libraryTab; // empty: not a tab of the library window
        bool ownWindow;
    };
    const Case cases[] = {
        {lib1 + QStringLiteral("/docs/99999.md"), QString(), true},                 // too small: a plain file
        {lib1 + QStringLiteral("/docs/100000.md"), QStringLiteral("100000"), false}, // in the library
        {home + QStringLiteral("/plain/100000.md"), QString(), true},                // in no library
        {lib2 + QStringLiteral("/docs/100001.md"), QString(), true},                 // another library
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const size_t windowsBefore = made.size();
        libraryWindow.tabs.clear();
        libraryWindow.makeKeyAndOrderFront(nullptr);
        ASSERT_NE(open(file(c.path)), nullptr);
        EXPECT_EQ(libraryWindow.tabs, c.libraryTab.isEmpty() ? QStringList() : QStringList{c.libraryTab});
        EXPECT_EQ(made.size(), windowsBefore + (c.ownWindow ? 1 : 0));
    }
}

TEST_F(DocumentOpening, FilesOfTwoLibrariesGoToTheirOwnLibrarysWindow)
{
    // The other library's window is in front: it never receives ids of the first.
    LibraryWindowDouble lib1Window(QUrl::fromLocalFile(lib1));
    LibraryWindowDouble lib2Window(QUrl::fromLocalFile(lib2));
    lib1Window.makeKeyAndOrderFront(nullptr);
    lib2Window.makeKeyAndOrderFront(nullptr);
    lib1Window.treeReady = false;

    const QUrl a = article(lib1, kId);
    const QUrl b = article(lib1, kId + 1);
    const QUrl c = article(lib2, kId + 2);
    app.applicationOpenFiles({a.toLocalFile(), c.toLocalFile(), b.toLocalFile()});

    // Delivered once the receiving window's tree is ready, however late.
    ASSERT_TRUE(waitUntil([&] { return posted.size() == 1; }));
    EXPECT_EQ(posted.value(0).first, &lib2Window);
    EXPECT_EQ(posted.value(0).second, QStringList{QString::number(kId + 2)});
    lib1Window.treeReady = true;
    ASSERT_TRUE(waitUntil([&] { return posted.size() == 2; }));
    EXPECT_EQ(posted.value(1).first, &lib1Window);
    EXPECT_EQ(posted.value(1).second, (QStringList{QString::number(kId), QString::number(kId + 1)}));
    EXPECT_TRUE(made.empty());
}

TEST_F(DocumentOpening, ALibraryWithoutAWindowOpensOneForItsFiles)
{
    LibraryWindowDouble lib1Window(QUrl::fromLocalFile(lib1));
    lib1Window.makeKeyAndOrderFront(nullptr);
    const QUrl c = article(lib2, kId + 2);
    const QUrl d = article(lib2, kId + 3);
    app.applicationOpenFiles({c.toLocalFile(), d.toLocalFile()});

    ASSERT_TRUE(waitUntil([&] { return !posted.isEmpty(); }));
    ASSERT_EQ(made.size(), 1u);
    auto *own = dynamic_cast<LibraryWindowDouble *>(made.front().get());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(QDir::cleanPath(own->library.toLocalFile()), lib2);
    EXPECT_EQ(posted.value(0).first, own);
    EXPECT_EQ(posted.value(0).second, (QStringList{QString::number(kId + 2), QString::number(kId + 3)}));
    EXPECT_TRUE(lib1Window.tabs.isEmpty());
}

TEST_F(DocumentOpening, HandedOverPlainFilesJoinTheExternalWindowAndOddOnesAreSkipped)
{
    WindowDouble externalWindow(true);
    externalWindow.makeKeyAndOrderFront(nullptr);
    const QUrl notes = file(home + QStringLiteral("/plain/notes.md"));
    const QUrl upper = file(home + QStringLiteral("/plain/NOTES.MD"));
    const QUrl text = file(home + QStringLiteral("/plain/photo.png"));
    app.applicationOpenFiles({home + QStringLiteral("/plain/missing.md"), upper.toLocalFile(), text.toLocalFile(),
                              notes.toLocalFile()});
    ASSERT_TRUE(waitUntil([&] { return !posted.isEmpty(); }));
    EXPECT_EQ(posted.value(0).first, &externalWindow);
    EXPECT_EQ(posted.value(0).second, QStringList{notes.toLocalFile()});
    EXPECT_TRUE(made.empty());
}

// A file the user picks in Open... or Open Recent opens whatever the case of its extension.
TEST_F(DocumentOpening, AFilePickedByTheUserOpensWhateverTheCaseOfItsExtension)
{
    WindowDouble externalWindow(true);
    externalWindow.makeKeyAndOrderFront(nullptr);
    auto panel = std::make_shared<QueuedFilePanel>();
    app.sharedServices()->setFilePanel(panel);
    const QUrl upper = file(home + QStringLiteral("/plain/README.MD"));
    QAction recent;
    recent.setData(upper.toLocalFile());
    const struct {
        const char *route;
        std::function<void()> pick;
    } routes[] = {{"Open...",
                   [&] {
                       panel->queueOpenAnswer({upper.toLocalFile()});
                       app.openDocument(nullptr);
                   }},
                  {"Open Recent", [&] { app.openRecentDocument(&recent); }}};
    for (const auto &r : routes) {
        SCOPED_TRACE(r.route);
        posted.clear();
        r.pick();
        ASSERT_TRUE(waitUntil([&] { return !posted.isEmpty(); }));
        EXPECT_EQ(posted.value(0).first, &externalWindow);
        EXPECT_EQ(posted.value(0).second, QStringList{upper.toLocalFile()});
    }
}

TEST_F(DocumentOpening, WithoutAnExternalWindowTheReadMeOpensFirst)
{
    const QUrl notes = file(home + QStringLiteral("/plain/notes.md"));
    app.applicationOpenFiles({notes.toLocalFile()});
    ASSERT_TRUE(waitUntil([&] { return !posted.isEmpty(); }));
    ASSERT_EQ(made.size(), 1u);
    auto *window = static_cast<WindowDouble *>(made.front().get());
    EXPECT_EQ(posted.value(0).first, window);
    ASSERT_NE(window->document(), nullptr);
    EXPECT_EQ(window->document()->fileURL().fileName(), QStringLiteral("README.md"));
    // The read-me was written from the welcome resource.
    const QString readMe = app.applicationSupportURL().toLocalFile() + QStringLiteral("/README.md");
    EXPECT_EQ(VornTest::readFile(readMe).left(18), QByteArray("# Welcome to Vorn!"));
}

TEST_F(DocumentOpening, AnUntitledDocumentOpensInAnEditorOnlyWindow)
{
    app.newUntitledDocument();
    ASSERT_EQ(made.size(), 1u);
    auto *window = static_cast<WindowDouble *>(made.front().get());
    EXPECT_TRUE(window->external);
    EXPECT_TRUE(window->editorOnly);
    ASSERT_NE(window->document(), nullptr);
    EXPECT_TRUE(window->document()->fileURL().isEmpty());
    EXPECT_EQ(window->document()->displayName(), QStringLiteral("Untitled"));
}

TEST_F(DocumentOpening, TheRecentListKeepsTenOutsideFilesNewestFirst)
{
    const QUrl libraryFile = article(lib1, kId);
    ASSERT_NE(open(libraryFile), nullptr);
    QStringList expected;
    for (int i = 0; i < 12; ++i) {
        const QUrl url = file(home + QStringLiteral("/plain/n%1.md").arg(i));
        ASSERT_NE(open(url), nullptr);
        expected.prepend(url.toLocalFile());
    }
    // Opening one again moves it to the front.
    controller.noteNewRecentDocumentURL(QUrl::fromLocalFile(expected.value(5)));
    expected.move(5, 0);
    expected = expected.mid(0, 10);
    EXPECT_EQ(controller.recentDocumentPaths(), expected);

    // Kept in its file for the next run.
    KPLDocumentController next;
    EXPECT_EQ(next.recentDocumentPaths(), expected);
}

// Open Recent on a file moved or deleted since it was opened: the user is told which, and the
// entry leaves the list (also in its file).
TEST_F(DocumentOpening, OpenRecentOfAFileThatIsGoneSaysSoAndDropsIt)
{
    auto alerts = makeAnsweringAlerts();
    app.sharedServices()->setAlertPresenter(alerts);
    const QUrl kept = file(home + QStringLiteral("/plain/kept notes.md"));
    const QUrl gone = file(home + QStringLiteral("/plain/gone é.md"));
    ASSERT_NE(open(kept), nullptr);
    ASSERT_NE(open(gone), nullptr);
    ASSERT_TRUE(QFile::remove(gone.toLocalFile()));

    QAction item;
    item.setData(gone.toLocalFile());
    app.openRecentDocument(&item);
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_TRUE(alerts->shown[0].alert.informativeText.contains(gone.toLocalFile()))
        << qPrintable(alerts->shown[0].alert.informativeText);
    EXPECT_EQ(controller.recentDocumentPaths(), QStringList{kept.toLocalFile()});
    EXPECT_EQ(KPLDocumentController().recentDocumentPaths(), QStringList{kept.toLocalFile()});
}

} // namespace
