#include "app/SharedServices.h"
#include "app/AppDelegate.h"
#include "tests/app/AppDelegateTestSupport.h"
#include "tests/app/LibraryFolderSupport.h"

#include "tests/kit/RecordingAlertPresenter.h"
#include "app/KPLBackup.h"
#include "app/KPLBasePreferencesViewController.h"
#include "app/KPLFirstRunWindowController.h"
#include "external/core/KPLExternalRecentDocumentManager.h"
#include "app/KPLHotKeyShortcutStore.h"
#include "app/KPLPreferencesWindowController.h"
#include "app/KPLQuickNoteStatusItem.h"
#include "core/LaunchLog.h"
#include "core/MyPreferences.h"
#include "platform/Bookmark.h"
#include "platform/NotificationCenter.h"
#include "platform/RecordingHotKeyCenter.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QWidget>

namespace {

// A library folder: docs/ and mainlib.db, as far as the validity test looks.
QString makeLibraryFolder(const QString &path, bool docs, bool db)
{
    if (docs) {
        QDir().mkpath(path + QStringLiteral("/docs"));
    }
    if (db) {
        VornTest::writeFile(path + QStringLiteral("/mainlib.db"), "");
    }
    return path;
}

bool firstRunWindowShown(AppDelegate &app)
{
    QWidget *window = app.firstRunWC()->window();
    return window && window->isVisible();
}

} // namespace

TEST(AppLaunch, ALibraryIsValidWithItsDocsFolderAndDatabase)
{
    const QString home = VornTest::homePath();
    const struct {
        QString path;
        bool valid;
    } cases[] = {
        {makeLibraryFolder(home + "/both", true, true), true},
        {makeLibraryFolder(home + "/no-db", true, false), false},
        {makeLibraryFolder(home + "/no-docs", false, true), false},
        {home + "/missing", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(AppDelegate::checkIsLibraryVaidWithURL(QUrl::fromLocalFile(c.path)), c.valid) << c.path.toStdString();
    }
    EXPECT_FALSE(AppDelegate::checkIsLibraryVaidWithURL(QUrl()));
}

TEST(AppLaunch, AFirstLaunchShowsOnlyTheFirstRunWindowAndStillMakesTheSilentUpdateCalls)
{
    MyPreferences::sharedInstance()->setIsAppInstalled(false);
    RecordingHotKeyCenter center;
    HotKeyCenter::setShared(&center);
    const QString search = KPLHotKeyShortcutStore::quickSearchKey();
    KPLHotKeyShortcutStore::store(MyPreferences::sharedInstance(), search,
                                  KeyCombination(Qt::Key_F6, Qt::ControlModifier | Qt::AltModifier));
    AppDelegate app;
    app.setQuickNote(std::make_shared<KPLQuickNoteStatusItem>(&app));
    int launchLogStarts = 0;
    app.setLaunchLogStarter([&] { ++launchLogStarts; });
    bool launched = false;
    app.applicationWillFinishLaunching();
    app.applicationDidFinishLaunching([&] { launched = true; });
    EXPECT_TRUE(launched);
    EXPECT_TRUE(app.isLaunchFinished());
    EXPECT_TRUE(firstRunWindowShown(app));
    EXPECT_FALSE(center.isRegistered(KPLHotKeyShortcutStore::identifierForKey(search)))
        << "the quick search's shortcut waits for the first run to end";
    app.setQuickNote(nullptr);
    HotKeyCenter::setShared(nullptr);
    KPLHotKeyShortcutStore::store(MyPreferences::sharedInstance(), search, {});
    EXPECT_EQ(launchLogStarts, 1);
    EXPECT_TRUE(app.updateFeedback()->automaticallyChecksForUpdates());
    EXPECT_EQ(app.updateFeedback()->logURLs(), QList<QUrl>{QUrl::fromLocalFile(LaunchLog::path())});
}

TEST(AppLaunch, AnInvalidLibraryInLibraryModeOpensTheLibrarySettingsInsteadOfAMainWindow)
{
    MyPreferences *prefs = MyPreferences::sharedInstance();
    prefs->setIsAppInstalled(true);
    prefs->setIsLauchExternalModeFirst(false);
    AppDelegate app;
    bool launched = false;
    app.applicationWillFinishLaunching();
    app.applicationDidFinishLaunching([&] { launched = true; });
    EXPECT_TRUE(launched);
    EXPECT_FALSE(firstRunWindowShown(app));
    KPLPreferencesWindowController *preferences = app.preferencesWindowController();
    ASSERT_NE(preferences, nullptr);
    EXPECT_TRUE(preferences->window()->isVisible());
    EXPECT_EQ(preferences->selectedIndex(), 3);
    EXPECT_EQ(preferences->selectedPane()->viewIdentifier(), QStringLiteral("BackupPreferences"));
}

// Open Library while the library folder is gone or emptied (its drive not mounted): no document
// is written where the library was; the library settings open, as at launch.
TEST(AppLaunch, OpenLibraryWithTheLibraryGoneOpensTheLibrarySettingsAndWritesNothing)
{
    const QString home = VornTest::homePath();
    const struct {
        const char *name;
        QString folder;
    } cases[] = {{"emptied", makeLibraryFolder(home + "/emptied-library", false, false)},
                 {"deleted", home + "/deleted-library/library"}};
    QDir().mkpath(cases[0].folder);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MyPreferences::sharedInstance()->setBookmarkForMainLibrarySaveURL(Bookmark::dataForPath(c.folder));
        AppDelegate app;
        FakeDocumentController documents;
        app.sharedServices()->setDocumentController(&documents);
        app.clearAndSetupLibrarySecurityScoped();
        app.showLibraryModeAction(nullptr);
        EXPECT_FALSE(QFileInfo::exists(c.folder + QStringLiteral("/docs")));
        EXPECT_TRUE(documents.opened.isEmpty());
        KPLPreferencesWindowController *preferences = app.preferencesWindowController();
        ASSERT_NE(preferences, nullptr);
        EXPECT_TRUE(preferences->window()->isVisible());
        EXPECT_EQ(preferences->selectedIndex(), 3);
    }
}

// A library whose database can't be read would show as an empty library that the next commands
// write into: the program says so, naming the file, opens the library settings, and leaves the
// file as it was.
TEST(AppLaunch, AnUnreadableLibraryDatabaseIsReportedAndNeitherShownNorWritten)
{
    using Alerts = RecordingAlertPresenter;
    const struct {
        const char *name;
        QByteArray bytes;
    } databases[] = {{"not a database", QByteArray("this is no SQLite file, only text that looks nothing like one\n").repeated(80)},
                     {"empty", QByteArray()}};
    for (const auto &d : databases) {
        SCOPED_TRACE(d.name);
        const QString library = VornTest::homePath() + QStringLiteral("/library-") + QString::fromLatin1(d.name).replace(QLatin1Char(' '), QLatin1Char('-'));
        makeLibraryFolder(library, true, false);
        const QString database = library + QStringLiteral("/mainlib.db");
        ASSERT_TRUE(VornTest::writeFile(database, d.bytes));
        MyPreferences *prefs = MyPreferences::sharedInstance();
        prefs->setIsAppInstalled(true);
        prefs->setIsLauchExternalModeFirst(false);
        prefs->setBookmarkForMainLibrarySaveURL(Bookmark::dataForPath(library));
        AppDelegate app;
        auto alerts = std::make_shared<Alerts>();
        app.sharedServices()->setAlertPresenter(alerts);
        app.applicationWillFinishLaunching();
        app.applicationDidFinishLaunching({});

        ASSERT_EQ(alerts->count(), 1);
        EXPECT_TRUE(alerts->informativeTexts().first().startsWith(QStringLiteral("The library can't be read: ") + database))
            << alerts->informativeTexts().first().toStdString();
        KPLPreferencesWindowController *preferences = app.preferencesWindowController();
        ASSERT_NE(preferences, nullptr);
        EXPECT_TRUE(preferences->window()->isVisible());
        EXPECT_EQ(preferences->selectedPane()->viewIdentifier(), QStringLiteral("BackupPreferences"));
        QFile file(database);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), d.bytes);
    }
}

TEST(AppLaunch, OnlyTheDesktopsDarkOrLightChoiceChangesTheDarkSetting)
{
    MyPreferences *prefs = MyPreferences::sharedInstance();
    AppDelegate app;
    const struct {
        bool before;
        int scheme;
        bool after;
    } cases[] = {
        {false, 1, true}, {true, 2, false}, {true, 1, true}, {true, 0, true}, {false, 0, false}, {false, 7, false},
    };
    for (const auto &c : cases) {
        prefs->setIsDarkThemes(c.before);
        app.desktopColorSchemeDidChange(c.scheme);
        EXPECT_EQ(prefs->isDarkThemes(), c.after) << c.before << " " << c.scheme;
    }
}

TEST(AppLaunch, TurningInactiveWritesTheRecentListsAndTheEditorPositions)
{
    AppDelegate app;
    KPLExternalRecentDocumentManager *external = app.externalRecentDocumentManager();
    ASSERT_NE(external, nullptr);
    const QString externalFile = external->saveDir() + QLatin1Char('/') + KPLExternalRecentDocumentManager::fileName();
    QFile::remove(externalFile);
    external->addItem(VornTest::homePath() + QStringLiteral("/b.md"));
    app.applicationWillFinishLaunching();
    KPLLibraryRecentDocumentManagerInterface *recent = app.libraryRecentDocumentManager();
    ASSERT_NE(recent, nullptr);
    recent->addItem({{QStringLiteral("libName"), QStringLiteral("main")}, {QStringLiteral("uuid"), 17000000000001LL}});
    const QUrl doc = QUrl::fromLocalFile(VornTest::homePath() + QStringLiteral("/a.md"));
    app.addTextViewStateData(doc, KPLTextViewStateData(QRectF(0, 40, 300, 200), TextRange{12, 3}, TextRange{5, 90}));
    const QDir support(app.applicationSupportURL().toLocalFile());
    const QString file = support.filePath(QStringLiteral("libraryRecentDocumentItemsV201.data"));
    const QString positions = support.filePath(QStringLiteral("textViewStateData.data"));
    ASSERT_FALSE(QFileInfo::exists(file));
    ASSERT_FALSE(QFileInfo::exists(positions));
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_TRUE(QFileInfo::exists(externalFile));
    EXPECT_FALSE(external->isHaveUnsaveChange());

    // The next run reads the position back (a run older).
    AppDelegate next;
    next.readTextViewStateDataFromDisk();
    const std::optional<KPLTextViewStateData> read = next.getTextViewStateByURL(doc);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->selectedRange.location, 12);
    EXPECT_EQ(read->activeNumber, 1);
}

TEST(AppLaunch, QuittingSavesOnceThenRunsTheLastBackupAndStopsFolderAccess)
{
    const QString lib = VornTest::homePath() + QStringLiteral("/quit-lib");
    ASSERT_TRUE(makeLibraryFolder(lib));
    MyPreferences *prefs = MyPreferences::sharedInstance();
    prefs->setBookmarkForMainLibrarySaveURL(Bookmark::dataForPath(lib));
    const QDateTime old(QDate(2001, 2, 3), QTime(4, 5, 6));
    prefs->setBackupLastBackupDate(old);
    const QString backupFolder = VornTest::homePath() + QStringLiteral("/quit-backup");
    ASSERT_TRUE(QDir().mkpath(backupFolder));
    prefs->setBackupLocationBookmark1(Bookmark::dataForPath(backupFolder));
    AppDelegate app;
    auto backup = std::make_shared<KPLBackup>(&app);
    app.setBackup(backup);
    KPLExternalRecentDocumentManager *external = app.externalRecentDocumentManager();
    ASSERT_NE(external, nullptr);
    external->addItem(VornTest::homePath() + QStringLiteral("/c.md"));
    backup->setupBackupTimer();
    int backups = 0;
    QObject observer;
    NotificationCenter::defaultCenter().addObserver(&observer, KPLBackupDidFinishNotification,
                                                    [&backups](const Notification &) { ++backups; });
    app.applicationWillTerminate();
    app.applicationWillTerminate(); // the event loop's end after a quit asks again
    EXPECT_TRUE(app.hasTerminated());
    EXPECT_EQ(backup->timerIntervalSeconds(), 0) << "the backup timer still runs";
    EXPECT_EQ(backups, 1);
    EXPECT_NE(prefs->backupLastBackupDate(), old) << "the last backup did not complete before the quit went on";
    EXPECT_TRUE(QFileInfo::exists(backupFolder + QStringLiteral("/mainlib.db")));
    prefs->setBackupLocationBookmark1(QByteArray());
    EXPECT_FALSE(external->isHaveUnsaveChange()); // a quit by signal never turned the application inactive first
    // The window list is written even with no window open: the next start then restores the last
    // window of its kind.
    const std::optional<QVariantList> records = app.fetchAppStateData();
    ASSERT_TRUE(records.has_value());
    EXPECT_TRUE(records->isEmpty());
}

TEST(AppLaunch, ReopeningWithoutVisibleWindowsShowsTheMainWindowsThroughTheQuickNote)
{
    AppDelegate app;
    app.setQuickNote(std::make_shared<KPLQuickNoteStatusItem>(&app));
    // A window the quick note hid when it came forward over another application.
    QWidget window;
    window.show();
    QApplication::setActiveWindow(nullptr);
    ASSERT_TRUE(waitUntil([] { return QGuiApplication::applicationState() != Qt::ApplicationActive; }));
    app.quickNote()->focusToAppAndMoveOutAllWindows();
    ASSERT_FALSE(window.isVisible());
    EXPECT_TRUE(app.applicationShouldHandleReopen(true));
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(app.applicationShouldHandleReopen(false));
    EXPECT_TRUE(window.isVisible()) << "the quick note shows the windows it hid";
    EXPECT_FALSE(app.applicationShouldOpenUntitledFile());
}
