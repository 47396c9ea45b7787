// The Library & Backup preference pane: its refresh, the backup slots and interval, the checks
// before a library change, opening another library, moving this one, and the site folder.
#include "app/SharedServices.h"
#include "tests/kit/RecordingAlertPresenter.h"
#include "tests/app/AppDelegateTestSupport.h"
#include "tests/app/LibraryFolderSupport.h"
#include "tests/app/WindowDoubles.h"

#include "app/AppDelegate.h"
#include "app/KPLBackup.h"
#include "app/KPLBackupPreferencesViewController.h"
#include "app/KPLPreferencePopUpButton.h"
#include "app/QueuedFilePanel.h"
#include "core/MyPreferences.h"
#include "platform/Bookmark.h"
#include "platform/NotificationCenter.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <unicode/locid.h>

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cerrno>
#include <cstring>

namespace {

// Counts the library switches, the library windows shown again and the moves to the Trash.
class PaneDelegate : public AppDelegate
{
public:
    void clearupOldLibraryAndShowNewLibrary() override { ++switched; }
    void showTheLibraryWindowAgain(std::function<void()> shown) override
    {
        ++reopened;
        if (shown) {
            shown();
        }
    }
    bool moveFileOrDirToTrashWithPath(const QString &path, QString *reason = nullptr,
                                      QString *trashedPath = nullptr) override
    {
        trashed << path;
        return AppDelegate::moveFileOrDirToTrashWithPath(path, reason, trashedPath);
    }
    int switched = 0;
    int reopened = 0;
    QStringList trashed;
};

// Alerts as "title | message"; questions answered with `answer`.
using Alerts = RecordingAlertPresenter;

struct LibraryWindow : LibraryWindowDouble {
    using LibraryWindowDouble::LibraryWindowDouble;
    void requestClose() override
    {
        ++closeRequests;
        widget->close();
    }
    int closeRequests = 0;
};

class BackupPane : public ::testing::Test
{
protected:
    void SetUp() override
    {
        prefs = MyPreferences::sharedInstance();
        home = VornTest::homePath();
        lib = home + QStringLiteral("/lib");
        ASSERT_TRUE(makeLibraryFolder(lib));
        prefs->setBookmarkForMainLibrarySaveURL(Bookmark::dataForPath(lib));
        delegate.sharedServices()->setAlertPresenter(alerts);
        delegate.sharedServices()->setFilePanel(panel);
    }
    void TearDown() override { pane.reset(); }

    KPLBackupPreferencesViewController *open()
    {
        pane = std::make_unique<KPLBackupPreferencesViewController>();
        pane->view()->show();
        pane->viewWillAppear();
        return pane.get();
    }
    template <typename T> T *outlet(const QString &name) { return pane->view()->findChild<T *>(name); }
    QString text(const QString &name)
    {
        if (auto *field = outlet<QLineEdit>(name)) {
            return field->text();
        }
        return outlet<QLabel>(name)->text();
    }
    // Clicks a button whose action opens a panel that answers `path` ("" cancels).
    void chooseWith(const QString &button, const QString &path)
    {
        panel->queueOpenAnswer(path.isEmpty() ? QStringList() : QStringList{path});
        outlet<QPushButton>(button)->click();
        settle();
    }
    void runWithPanel(void (KPLBackupPreferencesViewController::*action)(QObject *), const QString &path)
    {
        panel->queueOpenAnswer(path.isEmpty() ? QStringList() : QStringList{path});
        (pane.get()->*action)(nullptr);
        settle();
    }
    void settle()
    {
        QCoreApplication::processEvents(); // the panel answers
        waitUntil([this] { return !pane->isMovingLibrary(); }, 60000);
        QCoreApplication::processEvents();
    }
    QString folder(const QString &name)
    {
        const QString path = home + QLatin1Char('/') + name;
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }

    MyPreferences *prefs = nullptr;
    QString home, lib;
    PaneDelegate delegate;
    std::shared_ptr<Alerts> alerts = std::make_shared<Alerts>();
    std::shared_ptr<QueuedFilePanel> panel = std::make_shared<QueuedFilePanel>();
    std::unique_ptr<KPLBackupPreferencesViewController> pane;
};

TEST_F(BackupPane, RefreshShowsTheLibraryTheSlotsAndTheLastBackup)
{
    const QString b1 = folder(QStringLiteral("b1"));
    const QString gone = home + QStringLiteral("/unplugged");
    prefs->setBackupLocationBookmark1(Bookmark::dataForPath(b1));
    prefs->setBackupLocationBookmark3(Bookmark::dataForPath(gone));
    prefs->setBackupLastBackupDate(QDateTime(QDate(2026, 3, 4), QTime(17, 5)));
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), status); // a 12-hour clock
    prefs->setBackupPerMinutes(0);
    open();

    EXPECT_EQ(text(QStringLiteral("lbLibraryLocation")), QStringLiteral("Your library is stored at: ") + lib);
    EXPECT_EQ(text(QStringLiteral("tbBackupLocation1")), b1);
    EXPECT_EQ(text(QStringLiteral("tbBackupLocation3")), QString());
    EXPECT_EQ(text(QStringLiteral("tbMsg")), QStringLiteral("Backup Location 3 is not exsit, removed!"));
    EXPECT_EQ(prefs->backupLocationBookmark3(), Bookmark::dataForPath(gone)); // a disk may come back
    EXPECT_EQ(text(QStringLiteral("tbBackupLastDate")), QStringLiteral("Last Backup: 2026-3-4 5:05 PM"));
    // A stored 0 shows 30 minutes and stays 0 until the user picks.
    EXPECT_EQ(pane->puBackupForMinutes()->selectedTag(), 30);
    EXPECT_EQ(prefs->backupPerMinutes(), 0);
    ASSERT_TRUE(pane->puBackupForMinutes()->pickItemWithTag(15));
    EXPECT_EQ(prefs->backupPerMinutes(), 15);

    // No slot present: no date; a library folder without a library is shown as such.
    ASSERT_TRUE(QDir(b1).removeRecursively());
    ASSERT_TRUE(QDir(lib + QStringLiteral("/docs")).removeRecursively());
    pane->setupData();
    EXPECT_EQ(text(QStringLiteral("tbBackupLastDate")), QString());
    EXPECT_EQ(text(QStringLiteral("tbBackupLocation1")), b1); // the field keeps its text
    EXPECT_TRUE(text(QStringLiteral("lbLibraryLocation")).startsWith(QStringLiteral("The location ") + lib + QStringLiteral(" seems not")));
}

TEST_F(BackupPane, AppearingTwiceWithinASecondRefreshesOnce)
{
    open();
    prefs->setBackupLocationBookmark2(Bookmark::dataForPath(folder(QStringLiteral("b2"))));
    pane->viewWillAppear();
    EXPECT_EQ(text(QStringLiteral("tbBackupLocation2")), QString());
    waitUntil([] { return false; }, 1100);
    pane->viewWillAppear();
    EXPECT_EQ(text(QStringLiteral("tbBackupLocation2")), home + QStringLiteral("/b2"));
}

TEST_F(BackupPane, BackupFoldersAreCheckedBeforeTheyAreStored)
{
    open();
    const QString inside = lib + QStringLiteral("/docs/sub");
    ASSERT_TRUE(QDir().mkpath(inside));
    const QString foreign = folder(QStringLiteral("foreign"));
    ASSERT_TRUE(VornTest::writeFile(foreign + QStringLiteral("/docs/keep.txt"), "keep"));
    const QString parent = home;
    const QString refused = QStringLiteral("Error: | Backup Location can't be use Library Location, please choose another Location!");
    const struct {
        QString chosen;
        QString alert;
    } cases[] = {
        {lib, refused},
        {inside, refused},
        {parent, refused}, // it holds the library
        {foreign, QStringLiteral("Error: | ") + foreign + QStringLiteral(" can't be a backup location: the folder holds docs but no .vorn-backup marker")},
    };
    for (const auto &c : cases) {
        alerts->clear();
        chooseWith(QStringLiteral("tranChooseBackupPos1"), c.chosen);
        EXPECT_EQ(alerts->texts(QStringLiteral(" | ")), QStringList{c.alert}) << qPrintable(c.chosen);
        EXPECT_TRUE(prefs->backupLocationBookmark1().isEmpty()) << qPrintable(c.chosen);
    }

    // "lib2" beside "lib" is no part of it.
    alerts->clear();
    const QString beside = folder(QStringLiteral("lib2"));
    chooseWith(QStringLiteral("tranChooseBackupPos2"), beside);
    EXPECT_TRUE(alerts->alerts.isEmpty());
    EXPECT_EQ(Bookmark::path(prefs->backupLocationBookmark2()), beside);
    EXPECT_EQ(text(QStringLiteral("tbBackupLocation2")), beside);

    chooseWith(QStringLiteral("tranChooseBackupPos3"), QString()); // cancelled
    EXPECT_TRUE(prefs->backupLocationBookmark3().isEmpty());
    outlet<QPushButton>(QStringLiteral("tranRemoveBackup2"))->click();
    EXPECT_TRUE(prefs->backupLocationBookmark2().isEmpty());
    EXPECT_EQ(text(QStringLiteral("tbBackupLocation2")), QString());
}

TEST_F(BackupPane, TheMessageLineTellsTheFailuresOfTheLastBackup)
{
    auto backup = std::make_shared<KPLBackup>(&delegate);
    delegate.setBackup(backup);
    // A folder holding another program's documents is refused.
    const QString foreign = folder(QStringLiteral("foreign"));
    ASSERT_TRUE(QDir().mkpath(foreign + QStringLiteral("/docs")));
    prefs->setBackupLocationBookmark1(Bookmark::dataForPath(foreign));
    open();
    EXPECT_EQ(text(QStringLiteral("tbMsg")), QString());
    bool done = false;
    backup->doBackupActionWithCompletion([&done](const KPLBackup::Report &) { done = true; });
    ASSERT_TRUE(VornTest::waitUntil([&done] { return done; }, 60000));
    const QStringList failures = backup->lastBackupFailures();
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.first().startsWith(QStringLiteral("Backup to ") + foreign + QStringLiteral(" failed: ")))
        << failures.first().toStdString();
    EXPECT_EQ(text(QStringLiteral("tbMsg")), failures.first());
}

TEST_F(BackupPane, OKClosesTheLibraryWindowsAndTheChangeGoesOnAtOnce)
{
    open();
    LibraryWindow window(QUrl::fromLocalFile(lib));
    window.makeKeyAndOrderFront(nullptr);
    const QString question = QStringLiteral("Close the library windows? | The library can change only while no library window is "
                                            "open. Press OK to close the library windows and choose the new location.");

    alerts->answer = 1; // Cancel: nothing changes.
    for (auto action : {&KPLBackupPreferencesViewController::chooseMainLibraryLocation,
                        &KPLBackupPreferencesViewController::saveMainLibraryAs}) {
        alerts->clear();
        (pane.get()->*action)(nullptr);
        settle();
        EXPECT_EQ(alerts->texts(QStringLiteral(" | ")), QStringList{question});
    }
    EXPECT_TRUE(panel->openPanelsShown().isEmpty());
    EXPECT_EQ(window.closeRequests, 0);
    EXPECT_EQ(delegate.switched, 0);

    // OK closes the library windows and the folder panel follows at once. A change that ends
    // without a new library (the panel cancelled, a folder refused) shows the library again.
    alerts->answer = 0;
    const struct {
        void (KPLBackupPreferencesViewController::*action)(QObject *);
        QString chosen;
        QString alert;
    } ended[] = {
        {&KPLBackupPreferencesViewController::chooseMainLibraryLocation, QString(), QString()},
        {&KPLBackupPreferencesViewController::saveMainLibraryAs, QString(), QString()},
        {&KPLBackupPreferencesViewController::chooseMainLibraryLocation, lib + QStringLiteral("/docs"),
         QStringLiteral("Error: | This folder belongs to the current library. Please choose another folder.")},
        {&KPLBackupPreferencesViewController::saveMainLibraryAs, lib,  QString()},
    };
    int round = 0;
    for (const auto &e : ended) {
        ++round;
        window.makeKeyAndOrderFront(nullptr);
        alerts->clear();
        runWithPanel(e.action, e.chosen);
        QStringList expected{question};
        if (!e.alert.isEmpty()) {
            expected << e.alert;
        }
        EXPECT_EQ(alerts->texts(QStringLiteral(" | ")), expected) << round;
        EXPECT_EQ(window.closeRequests, round);
        EXPECT_EQ(panel->openPanelsShown().size(), round);
        EXPECT_EQ(delegate.reopened, round);
    }
    ASSERT_FALSE(panel->openPanelsShown().isEmpty());
    EXPECT_FALSE(panel->openPanelsShown().first().canCreateDirectories);
    EXPECT_TRUE(panel->openPanelsShown().first().canChooseDirectories);
    EXPECT_EQ(delegate.switched, 0);

    // A library chosen: the run switches to it, and the old window does not come back.
    const QString other = home + QStringLiteral("/other");
    ASSERT_TRUE(makeLibraryFolder(other, 1));
    window.makeKeyAndOrderFront(nullptr);
    runWithPanel(&KPLBackupPreferencesViewController::chooseMainLibraryLocation, other);
    EXPECT_EQ(window.closeRequests, round + 1);
    EXPECT_EQ(delegate.switched, 1);
    EXPECT_EQ(delegate.reopened, round);

    // No library window open: no question, and nothing to show again when the panel is cancelled.
    alerts->clear();
    runWithPanel(&KPLBackupPreferencesViewController::chooseMainLibraryLocation, QString());
    EXPECT_TRUE(alerts->alerts.isEmpty());
    EXPECT_EQ(delegate.reopened, round);
}

TEST_F(BackupPane, OpeningAnotherLibraryChecksTheFolderThenSwitches)
{
    open();
    const QString backupFolder = folder(QStringLiteral("backups"));
    prefs->setBackupLocationBookmark1(Bookmark::dataForPath(backupFolder));
    const QString noLibrary = folder(QStringLiteral("empty"));
    const struct {
        QString chosen;
        QString alert;
    } refusals[] = {
        {lib + QStringLiteral("/docs"), QStringLiteral("This folder belongs to the current library. Please choose another folder.")},
        {backupFolder, QStringLiteral("This folder is a backup location. Please choose another folder.")},
        {noLibrary, QStringLiteral("This folder holds no library (a docs folder and mainlib.db). Please choose a library folder.")},
    };
    for (const auto &r : refusals) {
        alerts->clear();
        runWithPanel(&KPLBackupPreferencesViewController::chooseMainLibraryLocation, r.chosen);
        EXPECT_EQ(alerts->texts(QStringLiteral(" | ")), QStringList{QStringLiteral("Error: | ") + r.alert}) << qPrintable(r.chosen);
    }
    EXPECT_EQ(delegate.switched, 0);
    EXPECT_EQ(prefs->bookmarkForMainLibrarySaveURL(), Bookmark::dataForPath(lib));

    const QString other = home + QStringLiteral("/other");
    ASSERT_TRUE(makeLibraryFolder(other, 1));
    alerts->clear();
    runWithPanel(&KPLBackupPreferencesViewController::chooseMainLibraryLocation, other);
    EXPECT_TRUE(alerts->alerts.isEmpty());
    EXPECT_EQ(delegate.switched, 1);
    EXPECT_EQ(prefs->bookmarkForMainLibrarySaveURL(), Bookmark::dataForPath(other));
    EXPECT_EQ(text(QStringLiteral("lbLibraryLocation")), QStringLiteral("Your library is stored at: ") + other);
}

TEST_F(BackupPane, MovingTheLibrarySwitchesOnlyAfterACompleteCopy)
{
    open();
    // A folder that already has `docs`: nothing is copied there, nothing is trashed.
    const QString clash = folder(QStringLiteral("clash"));
    ASSERT_TRUE(QDir().mkpath(clash + QStringLiteral("/docs")));
    runWithPanel(&KPLBackupPreferencesViewController::saveMainLibraryAs, clash);
    ASSERT_EQ(alerts->count(), 1);
    EXPECT_TRUE(alerts->texts(QStringLiteral(" | ")).first().startsWith(QStringLiteral("Error: | docs already exists in ")));
    EXPECT_FALSE(QFileInfo::exists(clash + QStringLiteral("/mainlib.db")));
    EXPECT_TRUE(delegate.trashed.isEmpty());
    EXPECT_EQ(delegate.switched, 0);
    EXPECT_EQ(prefs->bookmarkForMainLibrarySaveURL(), Bookmark::dataForPath(lib));

    // Inside the library's own docs: refused; the same folder: nothing at all.
    alerts->clear();
    const QString sub = lib + QStringLiteral("/docs/sub");
    ASSERT_TRUE(QDir().mkpath(sub));
    runWithPanel(&KPLBackupPreferencesViewController::saveMainLibraryAs, sub);
    EXPECT_EQ(alerts->texts(QStringLiteral(" | ")),
              QStringList{QStringLiteral("Error: | This folder belongs to the current library. Please choose another folder.")});
    alerts->clear();
    runWithPanel(&KPLBackupPreferencesViewController::saveMainLibraryAs, lib);
    EXPECT_TRUE(alerts->alerts.isEmpty());

    const QString target = folder(QStringLiteral("moved"));
    runWithPanel(&KPLBackupPreferencesViewController::saveMainLibraryAs, target);
    EXPECT_TRUE(alerts->alerts.isEmpty()) << qPrintable(alerts->texts(QStringLiteral(" | ")).join(QLatin1Char('\n')));
    EXPECT_EQ(delegate.switched, 1);
    EXPECT_EQ(prefs->bookmarkForMainLibrarySaveURL(), Bookmark::dataForPath(target));
    EXPECT_TRUE(AppDelegate::checkIsLibraryVaidWithURL(QUrl::fromLocalFile(target)));
    EXPECT_EQ(articleCount(target + QStringLiteral("/mainlib.db")), 3);
    QStringList expected{lib + QStringLiteral("/docs"), lib + QStringLiteral("/mainlib.db"), lib + QStringLiteral("/metadata")};
    QStringList trashed = delegate.trashed;
    trashed.sort();
    EXPECT_EQ(trashed, expected);
    EXPECT_FALSE(QFileInfo::exists(lib + QStringLiteral("/docs")));
}

TEST_F(BackupPane, AMoveThatFailsPartWayLeavesNothingBehindAndSaysTheSystemsReasonOnce)
{
    open();
    // The library's last entry is too large for the disk that is left.
    ASSERT_TRUE(VornTest::writeFile(lib + QStringLiteral("/metadata/large.data"), QByteArray(3 << 20, 'm')));
    const QString target = folder(QStringLiteral("stick"));
    {
        VornTest::FullDisk full(2 << 20);
        runWithPanel(&KPLBackupPreferencesViewController::saveMainLibraryAs, target);
    }
    ASSERT_EQ(alerts->count(), 1);
    const QString alert = alerts->texts(QStringLiteral(" | ")).first();
    EXPECT_TRUE(alert.startsWith(QStringLiteral("Error: | Could not copy ") + lib + QStringLiteral("/metadata/large.data: ")))
        << alert.toStdString();
    EXPECT_EQ(alert.count(QString::fromLocal8Bit(std::strerror(EFBIG))), 1) << alert.toStdString();
    EXPECT_EQ(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), QStringList());
    EXPECT_TRUE(delegate.trashed.isEmpty());
    EXPECT_EQ(delegate.switched, 0);
    EXPECT_EQ(prefs->bookmarkForMainLibrarySaveURL(), Bookmark::dataForPath(lib));

    // With room on the disk, the same folder takes the library.
    alerts->clear();
    runWithPanel(&KPLBackupPreferencesViewController::saveMainLibraryAs, target);
    EXPECT_TRUE(alerts->alerts.isEmpty()) << qPrintable(alerts->texts(QStringLiteral(" | ")).join(QLatin1Char('\n')));
    EXPECT_EQ(delegate.switched, 1);
    EXPECT_EQ(VornTest::readFile(target + QStringLiteral("/metadata/large.data")).size(), 3 << 20);
}

TEST_F(BackupPane, TheSiteFolderMovesOnlyIntoAnEmptyFolder)
{
    open();
    const QString current = delegate.libraryModeBuildSiteURLByLibURL().toLocalFile();
    ASSERT_TRUE(VornTest::writeFile(current + QStringLiteral("/blog/index.html"), "site"));
    ASSERT_TRUE(VornTest::writeFile(current + QStringLiteral("/.hidden"), "stays"));

    const QString taken = folder(QStringLiteral("taken"));
    ASSERT_TRUE(VornTest::writeFile(taken + QStringLiteral("/.anything"), "x"));
    chooseWith(QStringLiteral("tranMoveToOtherLocationSite"), taken);
    EXPECT_EQ(alerts->texts(QStringLiteral(" | ")), QStringList{QStringLiteral("Error: | Please choose a empty folder for build site location!")});
    EXPECT_TRUE(prefs->bookmarkForMainLibraryBuildSiteURL().isEmpty());

    alerts->clear();
    const QString sites = folder(QStringLiteral("sites"));
    ASSERT_TRUE(VornTest::writeFile(sites + QStringLiteral("/.DS_Store"), "x"));
    chooseWith(QStringLiteral("tranMoveToOtherLocationSite"), sites);
    EXPECT_TRUE(alerts->alerts.isEmpty());
    EXPECT_EQ(Bookmark::path(prefs->bookmarkForMainLibraryBuildSiteURL()), sites);
    EXPECT_TRUE(QFileInfo(sites + QStringLiteral("/blog/index.html")).isFile());
    EXPECT_TRUE(QFileInfo(current + QStringLiteral("/.hidden")).isFile());
    EXPECT_EQ(text(QStringLiteral("lbBuildSitesBaseLocation")), QStringLiteral("Your Static WebSite Now Store At: ") + sites + QStringLiteral(" ."));
}

} // namespace
