// The scheduled library backup: the day's database copy, the mirrors into the backup folders, the
// refusals that keep other programs' files, the date written only after a complete backup, the
// timer and its re-arming.
#include "app/AppDelegate.h"
#include "tests/app/AppDelegateTestSupport.h"
#include "tests/app/LibraryFolderSupport.h"
#include "tests/kit/RecordingAlertPresenter.h"

#include "app/KPLBackup.h"
#include "app/SharedServices.h"
#include "core/MyPreferences.h"
#include "external/core/KPLExternalSettingData.h"
#include "librarydb/LibraryIdentity.h"
#include "librarydb/SqlConnection.h"
#include "platform/Bookmark.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>

#include <sqlite3.h>

namespace {

// Stored by SetUp as the last backup date. Being fixed and long past, it can't equal a date that a
// run writes, so a test sees from one comparison whether the run counted as complete.
const QDateTime kOldDate = QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6));

// Each backup folder is mirrored on a worker of its own, so failures are logged from several
// threads at once.
QMutex g_logMutex;
// Filled by recordLog only while a test has that handler installed. It is global and outlives a
// single test, so a test clears it before it starts recording.
QStringList g_log;

// Qt takes a message handler as a plain function pointer, which can't capture a fixture. That is
// why the recorded lines and their mutex live outside the class.
void recordLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    // Held until the function returns, so that two mirror workers never append to the list at the
    // same moment.
    QMutexLocker lock(&g_logMutex);
    g_log << message;
}

// Gives each test a library below the test home, an AppDelegate with a recording alert presenter,
// and a KPLBackup tied to that delegate. The backup finds its library and folders through the
// shared MyPreferences, not through arguments, so tests steer it by changing preferences. The
// starting library lists three documents, 17000000000001 to 17000000000003, and its docs folder
// holds four files in all.
class Backup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home = VornTest::homePath();
        lib = home + QStringLiteral("/lib");
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
        // half-built library.
        ASSERT_TRUE(makeLibraryFolder(lib));
        // This bookmark decides which library is backed up. A test that needs another library
        // changes the preference and keeps the same KPLBackup.
        prefs()->setBookmarkForMainLibrarySaveURL(Bookmark::dataForPath(lib));
        prefs()->setBackupLastBackupDate(kOldDate);
        // Must be in place before the first run, because tests count the alerts of every run from
        // the start.
        alerts = std::make_shared<RecordingAlertPresenter>();
        app.sharedServices()->setAlertPresenter(alerts);
        backup = std::make_shared<KPLBackup>(&app);
        // Lets the delegate reach this instance; the quitting test starts its backup only through
        // applicationWillTerminate.
        app.setBackup(backup);
    }

    static MyPreferences *prefs() { return MyPreferences::sharedInstance(); }

    // A new, empty backup folder set as slot `n`.
    QString slot(int n, const QString &name)
    {
        const QString folder = home + QLatin1Char('/') + name;
        // The folder is created before its bookmark is made. An existing folder is fine too, since
        // mkpath succeeds on it and leaves its content alone.
        QDir().mkpath(folder);
        setSlot(n, folder);
        return folder;
    }
    // Creates nothing, unlike slot(), so a test can point a slot at a missing folder, at the
    // library itself or inside it. Any `n` other than 1 or 2 sets slot 3.
    void setSlot(int n, const QString &folder)
    {
        const QByteArray data = Bookmark::dataForPath(folder);
        n == 1 ? prefs()->setBackupLocationBookmark1(data)
               : n == 2 ? prefs()->setBackupLocationBookmark2(data) : prefs()->setBackupLocationBookmark3(data);
    }

    // Starts a backup and waits here until its completion has been called, which lets tests treat
    // the asynchronous call as a plain function. The report is copied out because the callback
    // gets only a reference to it.
    KPLBackup::Report runBackup()
    {
        bool done = false;
        KPLBackup::Report report;
        backup->doBackupActionWithCompletion([&](const KPLBackup::Report &r) {
            report = r;
            done = true;
        });
        // EXPECT and not ASSERT: a fatal assertion needs a function returning void. After a
        // timeout the caller therefore gets a default report, whose empty mirror list trips the
        // caller's own checks.
        EXPECT_TRUE(waitUntil([&] { return done; }, 60000));
        return report;
    }

    // The name changes once per day: on 3 February 2001 it would end in mainlib-2001-02-03.db. Two
    // runs on the same day thus meet the same file, which is what "created" and "kept" tell apart.
    QString dailyPath() const
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
               + QStringLiteral("/com.fenwold.Vorn3/Data/Library/Caches/mainlib-%1.db")
                     .arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    }

    // Members are destroyed in reverse order, so the fixture gives up its hold on the backup and
    // the alerts before `app` goes. The backup was built with a pointer to `app`.
    QString home, lib;
    AppDelegate app;
    std::shared_ptr<RecordingAlertPresenter> alerts;
    std::shared_ptr<KPLBackup> backup;
};

// A document deleted through the program leaves the database first, then its file and media go
// to the desktop Trash.
void deleteForGood(AppDelegate &app, const QString &lib, qint64 id)
{
    // Removing the row is what marks this as a deletion: a file that disappears while its row
    // stays counts as lost, and its copy is kept. A failed ASSERT leaves only this helper, not the
    // calling test, but the test is still marked as failed.
    ASSERT_TRUE(KPLDBManager(lib + QStringLiteral("/mainlib.db")).deleteDBArticle(id)) << id;
    for (const QString &path : {lib + QStringLiteral("/docs/%1.md").arg(id), lib + QStringLiteral("/docs/media/%1").arg(id)}) {
        QString reason;
        // A document need not have a media folder, so a path that isn't there is passed over and
        // not treated as a failure.
        if (QFileInfo::exists(path)) {
            ASSERT_TRUE(app.moveFileOrDirToTrashWithPath(path, &reason)) << reason.toStdString();
        }
    }
}

// A document added to the library: its database row and its file.
void addDocument(const QString &lib, qint64 id, const QByteArray &text)
{
    // The id serves as uuid, sort value and file name. The uuid is the link between the two
    // halves: row 17000000000004 belongs to docs/17000000000004.md.
    KPLDBArticle article;
    article.setUuid(id);
    article.setSort(id);
    article.setState(KPLArticleStateNormal);
    ASSERT_TRUE(KPLDBManager(lib + QStringLiteral("/mainlib.db")).insertItemDBArticle(article));
    ASSERT_TRUE(VornTest::writeFile(lib + QStringLiteral("/docs/%1.md").arg(id), text));
}

// The document files below `docs` that do not belong to a document `db` lists, and the documents
// it lists without their file: both empty when the two agree.
QStringList disagreements(const QString &db, const QString &docs)
{
    // Rows are turned into file names, so that both directions can be compared as plain strings:
    // uuid 17000000000001 becomes "17000000000001.md".
    QSet<QString> listed;
    SqlConnection c(db);
    EXPECT_TRUE(c.open());
    sqlite3_stmt *stmt = nullptr;
    // If preparing fails, SQLite leaves stmt null. The step below then returns an error instead of
    // a row and finalizing does nothing, so the function goes on and lists every document file as
    // unlisted.
    EXPECT_EQ(sqlite3_prepare_v2(c.handle(), "SELECT uuid FROM article", -1, &stmt, nullptr), SQLITE_OK);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        listed.insert(QStringLiteral("%1.md").arg(sqlite3_column_int64(stmt, 0)));
    }
    // The statement has to go before the connection closes, since SQLite doesn't fully close a
    // connection that still has open statements.
    sqlite3_finalize(stmt);
    QStringList problems;
    // Looks only at the top level of `docs`, so files below docs/media are not taken for
    // documents.
    const QStringList files = QDir(docs).entryList({QStringLiteral("*.md")}, QDir::Files);
    for (const QString &file : files) {
        if (!listed.contains(file)) {
            problems << QStringLiteral("unlisted ") + file;
        }
    }
    for (const QString &file : std::as_const(listed)) {
        if (!files.contains(file)) {
            problems << QStringLiteral("missing ") + file;
        }
    }
    return problems;
}

// Runs two backups on one day into one folder. The first must create everything; the second must
// bring the mirror up to date while leaving the day's database copy alone.
TEST_F(Backup, FirstBackupMirrorsTheLibraryAndCopiesTheDatabaseOncePerDay)
{
    const QString b = slot(1, QStringLiteral("B"));
    KPLBackup::Report report = runBackup();
    EXPECT_EQ(report.dailyPath, dailyPath());
    EXPECT_EQ(report.dailyState, QStringLiteral("created"));
    ASSERT_EQ(report.mirrors.size(), 1);
    EXPECT_EQ(report.mirrors[0].state, QStringLiteral("ok")) << report.mirrors[0].reason.toStdString();
    EXPECT_TRUE(report.lastBackupDate.isValid());
    // The report and the preference must carry the same date, so a caller can rely on either one.
    EXPECT_EQ(prefs()->backupLastBackupDate(), report.lastBackupDate);

    EXPECT_EQ(filesBelow(b + QStringLiteral("/docs")), filesBelow(lib + QStringLiteral("/docs")));
    EXPECT_EQ(filesBelow(b + QStringLiteral("/metadata")), filesBelow(lib + QStringLiteral("/metadata")));
    EXPECT_TRUE(QFileInfo::exists(b + QStringLiteral("/.vorn-backup")));
    // Both copies are opened as databases, because a file that merely exists could still be torn
    // or empty. Three rows are the documents of the starting library.
    for (const QString &db : {b + QStringLiteral("/mainlib.db"), dailyPath()}) {
        EXPECT_EQ(integrity(db), QStringLiteral("ok")) << db.toStdString();
        EXPECT_EQ(articleCount(db), 3) << db.toStdString();
    }
    // No temporary file is left beside the copies.
    EXPECT_EQ(QDir(b).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral(".vorn-backup"), QStringLiteral("docs"), QStringLiteral("mainlib.db"),
                           QStringLiteral("metadata")}));

    // The next backup of the day keeps the day's copy and drops a deleted document from the mirror.
    deleteForGood(app, lib, 17000000000002);
    // A surviving document is edited as well, so the second run has to overwrite one file and
    // remove another. With the deletion alone, a mirror that never refreshed existing files would
    // pass.
    ASSERT_TRUE(VornTest::writeFile(lib + QStringLiteral("/docs/17000000000003.md"), "# Edited\n"));
    report = runBackup();
    EXPECT_EQ(report.dailyState, QStringLiteral("kept"));
    // value(0) yields a default entry when the list is empty, so a missing mirror shows up as a
    // wrong state and not as an index out of range.
    EXPECT_EQ(report.mirrors.value(0).state, QStringLiteral("ok"));
    EXPECT_EQ(filesBelow(b + QStringLiteral("/docs")), filesBelow(lib + QStringLiteral("/docs")));
}

// One run serves three slots: a usable folder, one with someone else's docs folder, and one inside
// the library. Slots are judged separately, so the good one is mirrored in full, but the date is
// written only when all of them succeed.
TEST_F(Backup, FoldersThatAreNotOursAreLeftAloneAndTheDateStaysUnchanged)
{
    const QString good = slot(1, QStringLiteral("good"));
    const QString foreign = slot(2, QStringLiteral("foreign"));
    // A docs folder without the .vorn-backup marker is what makes this folder foreign. The refusal
    // has to name it, and the file has to survive unchanged.
    ASSERT_TRUE(VornTest::writeFile(foreign + QStringLiteral("/docs/keep.txt"), "mine"));
    // A backup folder inside the library would make the library a part of its own backup.
    setSlot(3, lib + QStringLiteral("/sub"));
    QDir().mkpath(lib + QStringLiteral("/sub"));
    g_log.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordLog);
    const KPLBackup::Report report = runBackup();
    // The old handler is put back before the first assertion. A failing ASSERT leaves the test at
    // once and would otherwise leave recordLog installed for the tests that follow.
    qInstallMessageHandler(previous);

    // The mirrors come in slot order: index 0 is slot 1, index 1 is slot 2 and index 2 is slot 3.
    ASSERT_EQ(report.mirrors.size(), 3);
    EXPECT_EQ(report.mirrors[0].state, QStringLiteral("ok"));
    EXPECT_EQ(report.mirrors[1].state, QStringLiteral("refused"));
    EXPECT_TRUE(report.mirrors[1].reason.contains(QStringLiteral("docs"))) << report.mirrors[1].reason.toStdString();
    EXPECT_EQ(report.mirrors[2].state, QStringLiteral("refused"));
    EXPECT_EQ(VornTest::readFile(foreign + QStringLiteral("/docs/keep.txt")), QByteArray("mine"));
    EXPECT_FALSE(QFileInfo::exists(foreign + QStringLiteral("/mainlib.db")));
    EXPECT_FALSE(QFileInfo::exists(lib + QStringLiteral("/sub/docs")));
    EXPECT_TRUE(QFileInfo::exists(good + QStringLiteral("/docs/17000000000001.md")));
    // One slot failing is enough to keep the date.
    EXPECT_FALSE(report.lastBackupDate.isValid());
    EXPECT_EQ(prefs()->backupLastBackupDate(), kOldDate);
    // filter() keeps the lines that contain the text, so this asks for exactly one failure line
    // for the foreign folder, whatever else was logged meanwhile.
    EXPECT_TRUE(g_log.filter(QStringLiteral("Backup to %1 failed: ").arg(foreign)).size() == 1) << g_log.join(QLatin1Char('\n')).toStdString();
}

// Points slot 1 at one unusable folder after another. A folder that is there but must not be used
// is "refused"; one that can't be found is "failed". The date needs no reset between cases, since
// none of them may write it.
TEST_F(Backup, RefusedAndMissingFoldersOneByOne)
{
    struct Case {
        const char *name;
        QString folder;
        const char *state;
    };
    QDir().mkpath(home + QStringLiteral("/other"));
    const QList<Case> cases{
        {"the library itself", lib, "refused"},
        {"a folder holding the library", home, "refused"},
        {"a database without the marker", home + QStringLiteral("/other"), "refused"},
        {"a folder that is gone", home + QStringLiteral("/unplugged"), "failed"},
    };
    // The list above holds only paths, so the database can be written after it, but it must be
    // there before the loop reaches its case.
    ASSERT_TRUE(VornTest::writeFile(home + QStringLiteral("/other/mainlib.db"), "not ours"));
    for (const Case &c : cases) {
        setSlot(1, c.folder);
        const KPLBackup::Report report = runBackup();
        ASSERT_EQ(report.mirrors.size(), 1) << c.name;
        EXPECT_EQ(report.mirrors[0].state, QString::fromLatin1(c.state)) << c.name;
        EXPECT_EQ(prefs()->backupLastBackupDate(), kOldDate) << c.name;
    }
    EXPECT_EQ(VornTest::readFile(home + QStringLiteral("/other/mainlib.db")), QByteArray("not ours"));
    // A missing folder must not be created, or the copy would land on whatever disk holds the
    // parent path.
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/unplugged")));
    // A nested docs folder would be the trace of the library having been mirrored into itself.
    EXPECT_FALSE(QFileInfo::exists(lib + QStringLiteral("/docs/docs")));
}

TEST_F(Backup, ALibraryWhoseFoldersAreLinksIsBackedUpAsRealFolders)
{
    // The library's folders live elsewhere, and one of its documents is a link of its own.
    const QString elsewhere = home + QStringLiteral("/drive");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    for (const QString &name : {QStringLiteral("docs"), QStringLiteral("metadata")}) {
        // The folder has to move away first, because the link then takes over its old name.
        ASSERT_TRUE(QDir().rename(lib + QLatin1Char('/') + name, elsewhere + QLatin1Char('/') + name));
        ASSERT_TRUE(QFile::link(elsewhere + QLatin1Char('/') + name, lib + QLatin1Char('/') + name));
    }
    // The target is relative, so the link resolves beside itself. Copied into the backup, it leads
    // to the backup's own 17000000000001.md and not back to the library, as the symLinkTarget
    // check in the loop confirms.
    ASSERT_TRUE(QFile::link(QStringLiteral("17000000000001.md"), elsewhere + QStringLiteral("/docs/alias.md")));
    // An earlier backup left a link where the folder belongs.
    const QString b = slot(1, QStringLiteral("B"));
    ASSERT_TRUE(VornTest::writeFile(b + QStringLiteral("/.vorn-backup"), "ours"));
    // Writing through this link would change the library's own files, so the backup has to replace
    // it with a real folder. The marker written just before declares the folder to be a backup
    // already.
    ASSERT_TRUE(QFile::link(elsewhere + QStringLiteral("/docs"), b + QStringLiteral("/docs")));

    // The first round has to replace the link; the second has to work on the real folders that the
    // first one left.
    for (int round = 0; round < 2; ++round) {
        const KPLBackup::Report report = runBackup();
        ASSERT_EQ(report.mirrors.size(), 1);
        EXPECT_EQ(report.mirrors[0].state, QStringLiteral("ok")) << report.mirrors[0].reason.toStdString();
        for (const QString &name : {QStringLiteral("docs"), QStringLiteral("metadata")}) {
            const QFileInfo copy(b + QLatin1Char('/') + name);
            EXPECT_TRUE(copy.isDir() && !copy.isSymLink()) << name.toStdString();
            EXPECT_EQ(filesBelow(copy.filePath()), filesBelow(elsewhere + QLatin1Char('/') + name)) << name.toStdString();
        }
        EXPECT_EQ(QFileInfo(b + QStringLiteral("/docs/alias.md")).symLinkTarget(), b + QStringLiteral("/docs/17000000000001.md"));
        // The source must come through untouched: the four files of the starting docs folder and
        // alias.md make five.
        EXPECT_EQ(filesBelow(elsewhere + QStringLiteral("/docs")).size(), 5);
    }
}

// Most of the library goes at once and the backup must still follow, because the rows went with
// the files. This is the counterpart of the tests where files vanish and their rows stay.
TEST_F(Backup, DocumentsDeletedThroughTheProgramAreDeletedFromTheBackupToo)
{
    addDocument(lib, 17000000000004, "# Document 3\n");
    const QString b = slot(1, QStringLiteral("B"));
    ASSERT_EQ(runBackup().mirrors.value(0).state, QStringLiteral("ok"));
    // The four files of the starting docs folder plus the added document.
    ASSERT_EQ(filesBelow(b + QStringLiteral("/docs")).size(), 5);

    // Three of the four documents go for good; the one left is edited, and one is written anew.
    for (const qint64 id : {17000000000001, 17000000000002, 17000000000004}) {
        deleteForGood(app, lib, id);
    }
    ASSERT_TRUE(VornTest::writeFile(lib + QStringLiteral("/docs/17000000000003.md"), "# Edited\n"));
    addDocument(lib, 17000000000005, "# New\n");

    const KPLBackup::Report report = runBackup();
    ASSERT_EQ(report.mirrors.size(), 1);
    EXPECT_EQ(report.mirrors[0].state, QStringLiteral("ok")) << report.mirrors[0].reason.toStdString();
    EXPECT_TRUE(report.lastBackupDate.isValid());
    EXPECT_EQ(filesBelow(b + QStringLiteral("/docs")), filesBelow(lib + QStringLiteral("/docs")));
    // Four rows, less the three deleted, plus the new one, make two.
    EXPECT_EQ(articleCount(b + QStringLiteral("/mainlib.db")), 2);
    EXPECT_EQ(disagreements(b + QStringLiteral("/mainlib.db"), b + QStringLiteral("/docs")), QStringList());
    EXPECT_TRUE(alerts->alerts.isEmpty());
}


TEST_F(Backup, ADocumentThatIsALinkOutOfTheLibraryIsLeftOutOfTheBackupAndReported)
{
    const QString secret = home + QStringLiteral("/secret.txt");
    ASSERT_TRUE(VornTest::writeFile(secret, "# Secret title\nsecret content\n"));
    const QString linked = lib + QStringLiteral("/docs/17000000000002.md");
    ASSERT_TRUE(QFile::remove(linked));
    // Resolved from lib/docs, the first ".." leads to lib and the second to the home folder, so
    // the link ends at secret.txt, outside the library.
    ASSERT_TRUE(QFile::link(QStringLiteral("../../secret.txt"), linked));
    const QString b = slot(1, QStringLiteral("B"));

    const KPLBackup::Report report = runBackup();
    ASSERT_EQ(report.mirrors.size(), 1);
    // The state is "failed" and not "refused": only the offending document is left out, and the
    // other two are still copied.
    EXPECT_EQ(report.mirrors[0].state, QStringLiteral("failed"));
    EXPECT_EQ(report.mirrors[0].reason, QStringLiteral("docs/17000000000002.md: it is a link to a file outside the library"));
    const QFileInfo copy(b + QStringLiteral("/docs/17000000000002.md"));
    // exists() follows links and is false for a dangling one, so isSymLink() is asked too. Neither
    // the content nor the link itself may reach the backup.
    EXPECT_FALSE(copy.exists() || copy.isSymLink());
    EXPECT_TRUE(QFileInfo::exists(b + QStringLiteral("/docs/17000000000001.md")));
    EXPECT_TRUE(QFileInfo::exists(b + QStringLiteral("/docs/17000000000003.md")));
    EXPECT_EQ(prefs()->backupLastBackupDate(), kOldDate) << "a backup that left something out is not complete";
}

TEST_F(Backup, ALibraryThatLostDocumentsItListsNeverShrinksTheBackup)
{
    const QString b = slot(1, QStringLiteral("B"));
    ASSERT_EQ(runBackup().mirrors.value(0).state, QStringLiteral("ok"));
    // Taken after a good run and compared after each refusal, so any change to the backup folder
    // shows, be it in a document, the database or the marker.
    const QMap<QString, QByteArray> backedUp = filesBelow(b);
    // The good run above wrote a new date, so the old one is put back for the refusals to be
    // measured against.
    prefs()->setBackupLastBackupDate(kOldDate);
    // A document written since: the refused backup takes neither its file nor its database row.
    addDocument(lib, 17000000000004, "# Written since\n");

    struct Case {
        const char *name;
        QStringList removed; // below the library, moved aside (not through the program)
        const char *reason;
    };
    // The first case leaves an empty docs folder, the second leaves none. Both must be recognised
    // by the rows that are still in the database.
    const QList<Case> cases{
        {"an empty docs folder while the database lists documents",
         {QStringLiteral("docs/17000000000001.md"), QStringLiteral("docs/17000000000002.md"),
          QStringLiteral("docs/17000000000003.md"), QStringLiteral("docs/17000000000004.md"), QStringLiteral("docs/media")},
         "the library's documents are missing"},
        {"no docs folder while the database lists documents", {QStringLiteral("docs")},
         "the library's documents are missing"},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a folder of its own, aside-1 and then aside-2, so that the moves never
        // collide.
        const QString aside = home + QStringLiteral("/aside-%1").arg(++round);
        for (const QString &name : c.removed) {
            // A rename needs the parent of its target: for "docs/17000000000001.md" this makes
            // aside-1/docs, for "docs" just aside-2.
            QDir().mkpath(QFileInfo(aside + QLatin1Char('/') + name).path());
            ASSERT_TRUE(QDir().rename(lib + QLatin1Char('/') + name, aside + QLatin1Char('/') + name));
        }
        const KPLBackup::Report report = runBackup();
        ASSERT_EQ(report.mirrors.size(), 1);
        EXPECT_EQ(report.mirrors[0].state, QStringLiteral("refused"));
        EXPECT_TRUE(report.mirrors[0].reason.contains(QLatin1String(c.reason))) << report.mirrors[0].reason.toStdString();
        EXPECT_TRUE(backup->lastBackupFailures().join(QString()).contains(QLatin1String(c.reason)));
        // Documents, database and metadata of the backup stay as they were, and agree.
        EXPECT_EQ(filesBelow(b), backedUp);
        EXPECT_EQ(prefs()->backupLastBackupDate(), kOldDate);
        for (const QString &name : c.removed) {
            // The next case starts again from a complete library.
            ASSERT_TRUE(QDir().rename(aside + QLatin1Char('/') + name, lib + QLatin1Char('/') + name));
        }
    }
    EXPECT_EQ(disagreements(b + QStringLiteral("/mainlib.db"), b + QStringLiteral("/docs")), QStringList());
}

// Follows the number of alerts through changing causes: three runs with one lost document give
// one, two runs without the docs folder give a second, and the first cause returning after a good
// run gives a third.
TEST_F(Backup, TheUserIsToldOfARefusalOncePerFolderAndCause)
{
    const QString b = slot(1, QStringLiteral("B"));
    ASSERT_EQ(runBackup().mirrors.value(0).state, QStringLiteral("ok"));
    const QString lost = lib + QStringLiteral("/docs/17000000000002.md");
    const QString aside = home + QStringLiteral("/17000000000002.md");
    // Moved without the program, so the database still lists the document.
    ASSERT_TRUE(QDir().rename(lost, aside));

    // The first backup that meets a lost document tells of it at once; the next ones that meet
    // the same lost documents only log it and list it in the preferences.
    for (int run = 0; run < 3; ++run) {
        EXPECT_EQ(runBackup().mirrors.value(0).state, QStringLiteral("failed"));
        EXPECT_TRUE(backup->lastBackupFailures().join(QString()).contains(QLatin1String("(17000000000002.md)")));
    }
    ASSERT_EQ(alerts->alerts.size(), 1);
    EXPECT_EQ(alerts->alerts[0].messageText, QStringLiteral("Backup Incomplete"));
    EXPECT_TRUE(alerts->informativeTexts()[0].contains(QStringLiteral("The backup to %1 is incomplete: docs: the library still lists documents whose files are missing (17000000000002.md)").arg(b)))
        << alerts->informativeTexts()[0].toStdString();

    // Another cause in the same folder is told; so is the first one again after a good backup.
    const QString docs = lib + QStringLiteral("/docs");
    ASSERT_TRUE(QDir().rename(docs, home + QStringLiteral("/docs-aside")));
    EXPECT_EQ(runBackup().mirrors.value(0).state, QStringLiteral("refused"));
    EXPECT_EQ(runBackup().mirrors.value(0).state, QStringLiteral("refused"));
    ASSERT_EQ(alerts->alerts.size(), 2);
    EXPECT_EQ(alerts->alerts[1].messageText, QStringLiteral("Backup Refused"));
    EXPECT_TRUE(alerts->informativeTexts()[1].contains(QStringLiteral("the library's documents are missing")));
    // docs has to come back before the document does, because the document's place is inside it.
    ASSERT_TRUE(QDir().rename(home + QStringLiteral("/docs-aside"), docs));
    ASSERT_TRUE(QDir().rename(aside, lost));
    // The good run in between is what makes the known cause worth telling again.
    EXPECT_EQ(runBackup().mirrors.value(0).state, QStringLiteral("ok"));
    ASSERT_TRUE(QDir().rename(lost, aside));
    EXPECT_EQ(runBackup().mirrors.value(0).state, QStringLiteral("failed"));
    EXPECT_EQ(alerts->alerts.size(), 3);
}

TEST_F(Backup, ADocumentLostBehindTheLibrarysBackKeepsItsCopyWhileEverythingElseIsMirrored)
{
    const QString b = slot(1, QStringLiteral("B"));
    ASSERT_EQ(runBackup().mirrors.value(0).state, QStringLiteral("ok"));
    const QByteArray kept = VornTest::readFile(b + QStringLiteral("/docs/17000000000001.md"));
    prefs()->setBackupLastBackupDate(kOldDate);

    // Two listed documents lose their files behind the library's back; meanwhile one is edited and
    // one is written anew.
    for (const QString &name : {QStringLiteral("17000000000001.md"), QStringLiteral("17000000000002.md")}) {
        ASSERT_TRUE(QDir().rename(lib + QStringLiteral("/docs/") + name, home + QLatin1Char('/') + name));
    }
    ASSERT_TRUE(VornTest::writeFile(lib + QStringLiteral("/docs/17000000000003.md"), "# Edited\n"));
    addDocument(lib, 17000000000004, "# Written since\n");

    // The second run shows that the kept copies also survive a backup that starts from an already
    // incomplete one.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const KPLBackup::Report report = runBackup();
        ASSERT_EQ(report.mirrors.size(), 1);
        EXPECT_EQ(report.mirrors[0].state, QStringLiteral("failed"));
        const QString named = QStringLiteral("the library still lists documents whose files are missing "
                                             "(17000000000001.md, 17000000000002.md); the backup keeps its copies");
        EXPECT_TRUE(report.mirrors[0].reason.contains(named)) << report.mirrors[0].reason.toStdString();
        // Told at every run in the preferences and the log, so the user keeps seeing which are missing.
        EXPECT_TRUE(backup->lastBackupFailures().join(QString()).contains(named));
        // The copies of the lost files stay; everything written since reached the backup.
        EXPECT_EQ(VornTest::readFile(b + QStringLiteral("/docs/17000000000001.md")), kept);
        EXPECT_TRUE(QFileInfo::exists(b + QStringLiteral("/docs/17000000000002.md")));
        EXPECT_EQ(VornTest::readFile(b + QStringLiteral("/docs/17000000000003.md")), QByteArray("# Edited\n"));
        EXPECT_EQ(VornTest::readFile(b + QStringLiteral("/docs/17000000000004.md")), QByteArray("# Written since\n"));
        // The three original rows plus the new one. The lost documents keep their rows, and with
        // their kept copies the backup still agrees with itself.
        EXPECT_EQ(articleCount(b + QStringLiteral("/mainlib.db")), 4);
        EXPECT_EQ(disagreements(b + QStringLiteral("/mainlib.db"), b + QStringLiteral("/docs")), QStringList());
        EXPECT_EQ(prefs()->backupLastBackupDate(), kOldDate) << "a backup that misses documents is not complete";
    }
}

TEST_F(Backup, ABackupFolderOfAnotherLibraryIsRefusedOnceAndTold)
{
    const QString b = slot(1, QStringLiteral("B"));
    ASSERT_EQ(runBackup().mirrors.value(0).state, QStringLiteral("ok"));
    EXPECT_TRUE(VornTest::readFile(b + QStringLiteral("/.vorn-backup")).contains("library: "));
    const QMap<QString, QByteArray> backedUp = filesBelow(b);

    // Another library, with documents of its own, is set up to back up into the same folder.
    const QString other = home + QStringLiteral("/other-lib");
    ASSERT_TRUE(makeLibraryFolder(other, 1));
    // The same id as a document of the first library: mirroring would overwrite that library's
    // copy with unrelated text.
    ASSERT_TRUE(VornTest::writeFile(other + QStringLiteral("/docs/17000000000001.md"), "# Another library\n"));
    prefs()->setBookmarkForMainLibrarySaveURL(Bookmark::dataForPath(other));
    for (int run = 0; run < 2; ++run) {
        const KPLBackup::Report report = runBackup();
        ASSERT_EQ(report.mirrors.size(), 1);
        EXPECT_EQ(report.mirrors[0].state, QStringLiteral("refused"));
        EXPECT_EQ(report.mirrors[0].reason, QStringLiteral("the folder holds the backup of another library"));
        EXPECT_EQ(filesBelow(b), backedUp) << "the first library's backup stays as it was";
    }
    ASSERT_EQ(alerts->alerts.size(), 1);
    EXPECT_EQ(alerts->alerts[0].messageText, QStringLiteral("Backup Refused"));
    QString reason;
    // The same verdict can be had without running a backup, here as a value and not only as text.
    EXPECT_EQ(KPLBackup::refusalForBackupFolder(other, b, &reason), KPLBackup::FolderRefusal::OtherLibrary);

    // The first library still backs up into it; a marker of an older backup, which names no
    // library, is taken over by the first library that backs up into it.
    prefs()->setBookmarkForMainLibrarySaveURL(Bookmark::dataForPath(lib));
    EXPECT_EQ(runBackup().mirrors.value(0).state, QStringLiteral("ok"));
    const QString older = slot(1, QStringLiteral("older"));
    // This marker lacks the "library: " entry, so it can't contradict the library that backs up
    // now.
    ASSERT_TRUE(VornTest::writeFile(older + QStringLiteral("/.vorn-backup"), "This folder holds the backup of a Vorn library.\n"));
    EXPECT_EQ(runBackup().mirrors.value(0).state, QStringLiteral("ok"));
    // Both folders now belong to the same library, so the rewritten marker must match the other
    // one exactly.
    EXPECT_EQ(VornTest::readFile(older + QStringLiteral("/.vorn-backup")), VornTest::readFile(b + QStringLiteral("/.vorn-backup")));
}

TEST_F(Backup, TheProgramsOwnFilesReplaceALinkInsteadOfWritingThroughIt)
{
    const QString b = slot(1, QStringLiteral("B"));
    const QString watched = home + QStringLiteral("/watched");
    ASSERT_TRUE(QDir().mkpath(watched + QStringLiteral("/.VornMetaData")));
    const struct {
        const char *name;
        QString file;
    } cases[] = {
        {"the library's identity", lib + QStringLiteral("/metadata/library-id")},
        {"the backup folder's marker", b + QStringLiteral("/.vorn-backup")},
        {"a watched folder's settings", watched + QStringLiteral("/.VornMetaData/setting.json")},
    };
    // Each is a link to a file of the user's elsewhere.
    QStringList outside;
    // Files are numbered by the list's size before each append, giving profile-0 to profile-2, so
    // an index into `outside` is also the index of its case. The case name in the content makes
    // each file distinct.
    for (const auto &c : cases) {
        outside << home + QStringLiteral("/profile-%1").arg(outside.size());
        ASSERT_TRUE(VornTest::writeFile(outside.last(), QByteArray("export PATH=mine\n") + c.name));
        ASSERT_TRUE(QFile::link(outside.last(), c.file)) << c.name;
    }

    // The backup writes the identity and the marker; the watched folder's settings are written by
    // saveData() below.
    const KPLBackup::Report report = runBackup();
    ASSERT_EQ(report.mirrors.size(), 1);
    EXPECT_EQ(report.mirrors[0].state, QStringLiteral("ok")) << report.mirrors[0].reason.toStdString();
    KPLExternalSettingData settings(QUrl::fromLocalFile(watched));
    settings.setName(QStringLiteral("Watched"));
    EXPECT_TRUE(settings.saveData());

    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto &c = cases[i];
        EXPECT_EQ(VornTest::readFile(outside[qsizetype(i)]), QByteArray("export PATH=mine\n") + c.name) << c.name;
        const QFileInfo own(c.file);
        // isFile() follows links and would be true for an untouched one, so the link check is what
        // proves the replacement.
        EXPECT_TRUE(own.isFile() && !own.isSymLink()) << c.name;
    }
    const QString id = LibraryIdentity::read(lib);
    EXPECT_FALSE(id.isEmpty());
    EXPECT_TRUE(VornTest::readFile(b + QStringLiteral("/.vorn-backup")).contains("library: " + id.toLatin1()));
    // A fresh object has to read the name from disk, which shows that the new file holds the
    // settings.
    EXPECT_EQ(KPLExternalSettingData(QUrl::fromLocalFile(watched)).name(), QStringLiteral("Watched"));
}

TEST_F(Backup, ALibraryThatCantHoldItsIdentityIsBackedUpAsBefore)
{
    const QString b = slot(1, QStringLiteral("B"));
    const QString metadata = lib + QStringLiteral("/metadata");
    // Execute permission still lets the folders be entered and their files read, while without
    // write permission nothing can be created in them.
    const QFileDevice::Permissions readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                              | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    const QFileDevice::Permissions writable = readOnly | QFileDevice::WriteOwner;
    ASSERT_TRUE(QFile::setPermissions(lib, readOnly) && QFile::setPermissions(metadata, readOnly));
    // Runs even when an assertion ends the test early, so the folders don't stay write-protected.
    const auto restore = qScopeGuard([&] { QFile::setPermissions(lib, writable) && QFile::setPermissions(metadata, writable); });
    const QMap<QString, QByteArray> library = filesBelow(lib);

    // Twice on the library that can't be written: the identity kept for it names it both times.
    QString id;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        KPLBackup::Report report;
        {
            VornTest::FileModesHold modes;
            report = runBackup();
        }
        ASSERT_EQ(report.mirrors.size(), 1);
        EXPECT_EQ(report.mirrors[0].state, QStringLiteral("ok")) << report.mirrors[0].reason.toStdString();
        EXPECT_TRUE(report.lastBackupDate.isValid());
        EXPECT_EQ(filesBelow(b + QStringLiteral("/docs")), filesBelow(lib + QStringLiteral("/docs")));
        EXPECT_EQ(articleCount(b + QStringLiteral("/mainlib.db")), 3);
        EXPECT_EQ(filesBelow(lib), library) << "nothing was written into the library";
        // The identity is taken after the first run and held against the second. A new one each
        // time would make the marker name another library, and the next backup would be refused.
        id = run == 0 ? LibraryIdentity::read(lib) : id;
        ASSERT_FALSE(id.isEmpty());
        EXPECT_EQ(LibraryIdentity::read(lib), id);
        EXPECT_TRUE(VornTest::readFile(b + QStringLiteral("/.vorn-backup")).contains("library: " + id.toLatin1()));
    }

    // Once the library can be written, the same identity moves into it and the backup goes on.
    ASSERT_TRUE(QFile::setPermissions(lib, writable) && QFile::setPermissions(metadata, writable));
    EXPECT_EQ(runBackup().mirrors.value(0).state, QStringLiteral("ok"));
    // Trimmed because only the identity matters, not white space around it in the file.
    EXPECT_EQ(VornTest::readFile(metadata + QStringLiteral("/library-id")).trimmed(), id.toLatin1());
    EXPECT_EQ(LibraryIdentity::read(lib), id);
}

// An empty list of mirrors must not pass for "all mirrors succeeded".
TEST_F(Backup, ARunWithoutABackupFolderLeavesTheLastBackupDate)
{
    const KPLBackup::Report report = runBackup();
    EXPECT_TRUE(report.mirrors.isEmpty());
    EXPECT_FALSE(report.lastBackupDate.isValid());
    EXPECT_EQ(prefs()->backupLastBackupDate(), kOldDate) << "nothing was mirrored";
}

TEST_F(Backup, AnInvalidLibraryIsNotBackedUp)
{
    slot(1, QStringLiteral("B"));
    // Without its database the folder is no valid library. The run has to stop before it makes
    // either the day's copy or the mirror.
    ASSERT_TRUE(QFile::remove(lib + QStringLiteral("/mainlib.db")));
    const KPLBackup::Report report = runBackup();
    EXPECT_TRUE(report.invalidLibrary);
    EXPECT_FALSE(QFileInfo::exists(dailyPath()));
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/B/docs")));
    EXPECT_EQ(prefs()->backupLastBackupDate(), kOldDate);
}

// Starts a second run while the first still holds the folder. The second must give up the slot and
// not wait or write beside the first, whose result must still arrive.
TEST_F(Backup, ATickFindingTheFolderStillBusySkipsIt)
{
    const QString b = slot(1, QStringLiteral("B"));
    bool firstDone = false;
    backup->doBackupActionWithCompletion([&](const KPLBackup::Report &) { firstDone = true; });
    const KPLBackup::Report second = runBackup();
    EXPECT_EQ(second.mirrors.value(0).state, QStringLiteral("skipped"));
    // The first run's callback writes to a local variable, so the test may not end before it has
    // been called.
    EXPECT_TRUE(waitUntil([&] { return firstDone; }, 60000));
    EXPECT_TRUE(QFileInfo::exists(b + QStringLiteral("/mainlib.db")));
}

TEST_F(Backup, QuittingRunsOneLastBackupAndWaitsForIt)
{
    const QString b = slot(1, QStringLiteral("B"));
    backup->setupBackupTimer();
    app.applicationWillTerminate();
    // No event loop ran: the mirror and the date are there when quitting returns.
    EXPECT_EQ(filesBelow(b + QStringLiteral("/docs")), filesBelow(lib + QStringLiteral("/docs")));
    EXPECT_NE(prefs()->backupLastBackupDate(), kOldDate);
    // An interval of 0 shows that no timer is left running after quitting.
    EXPECT_EQ(backup->timerIntervalSeconds(), 0);
}

// Another process holds a write transaction whose pages already reached the database file; it
// ends with a rollback while the backup waits.
TEST_F(Backup, CopiesHoldOnlyCommittedRowsWhileAnotherProcessWrites)
{
    const QString b = slot(1, QStringLiteral("B"));
    const QString db = lib + QStringLiteral("/mainlib.db");
    {
        // The block ends this connection before the other process opens the file. The one
        // committed row is what each copy must hold in the end.
        SqlConnection c(db);
        ASSERT_TRUE(c.open());
        ASSERT_TRUE(c.execBatch("CREATE TABLE filler (x BLOB); INSERT INTO filler VALUES ('committed')"));
    }
    const qint64 before = QFileInfo(db).size();
    // 400 rows of 4000 bytes come to 1600000 bytes, far more than a cache of 5 pages can hold, so
    // SQLite writes uncommitted pages to the file early. "holding" is printed only after the last
    // insert, and the sleep keeps the transaction open while the backup starts.
    const QString script = QStringLiteral(
        "import sqlite3, sys, time\n"
        "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
        "c.execute('PRAGMA cache_size=5')\n"
        "c.execute('BEGIN IMMEDIATE')\n"
        "for i in range(400):\n"
        "    c.execute('INSERT INTO filler VALUES (?)', (b'u' * 4000,))\n"
        "print('holding', flush=True)\n"
        "time.sleep(2)\n"
        "c.execute('ROLLBACK')\n");
    QProcess writer;
    writer.start(QStringLiteral("python3"), {QStringLiteral("-c"), script, db});
    ASSERT_TRUE(writer.waitForReadyRead(20000)) << writer.readAllStandardError().toStdString();
    // A check on the setup: had the file not grown, even a plain file copy would pass and the test
    // would prove nothing.
    ASSERT_GT(QFileInfo(db).size(), before) << "the uncommitted pages did not reach the file";

    const KPLBackup::Report report = runBackup();
    // waitForFinished() returns false for a process that has already ended, so the state is asked
    // first.
    ASSERT_TRUE(writer.state() == QProcess::NotRunning || writer.waitForFinished(20000));
    EXPECT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
    EXPECT_EQ(report.dailyState, QStringLiteral("created")) << report.dailyReason.toStdString();
    EXPECT_EQ(report.mirrors.value(0).state, QStringLiteral("ok")) << report.mirrors.value(0).reason.toStdString();
    for (const QString &copy : {b + QStringLiteral("/mainlib.db"), dailyPath()}) {
        EXPECT_EQ(integrity(copy), QStringLiteral("ok")) << copy.toStdString();
        SqlConnection c(copy);
        ASSERT_TRUE(c.open());
        sqlite3_stmt *stmt = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(c.handle(), "SELECT count(*) FROM filler", -1, &stmt, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
        // Only 'committed' may be there. A larger count would mean that rows from the rolled-back
        // transaction had reached the copy.
        EXPECT_EQ(sqlite3_column_int(stmt, 0), 1) << copy.toStdString();
        sqlite3_finalize(stmt);
    }
}

TEST(BackupTimer, IntervalFromTheSetting)
{
    // Pairs of minutes and expected seconds: 0 and negative values fall back to 30 minutes, 15
    // gives 15 * 60 = 900, 240 gives 14400, and 1000000 is capped at 35791 minutes, which is
    // 2147460 seconds.
    const QList<QPair<qint64, qint64>> table{{0, 1800}, {-5, 1800}, {15, 900}, {240, 14400}, {1000000, 35791 * 60}};
    for (const auto &[minutes, seconds] : table) {
        EXPECT_EQ(KPLBackup::intervalSecondsForMinutes(minutes), seconds) << minutes;
    }
}

TEST(BackupTimer, OnlyANewIntervalReArmsTheTimer)
{
    AppDelegate app;
    MyPreferences *prefs = MyPreferences::sharedInstance();
    // Set before the timer is set up, so that its first interval is known: 15 * 60 = 900 seconds.
    prefs->setBackupPerMinutes(15);
    const auto backup = std::make_shared<KPLBackup>(&app);
    app.setBackup(backup);
    backup->setupBackupTimer();
    EXPECT_EQ(backup->timerIntervalSeconds(), 900);
    // Neither a change to an unrelated preference nor writing the same interval again may restart
    // the timer, since each restart would put off the next backup.
    prefs->setIsSmartypants(!prefs->isSmartypants());
    prefs->setBackupPerMinutes(15);
    EXPECT_EQ(backup->rearmedCount(), 0);
    prefs->setBackupPerMinutes(20);
    // The first arming by setupBackupTimer() is not counted, so this is the change from 15 to 20
    // minutes alone.
    EXPECT_EQ(backup->rearmedCount(), 1);
    EXPECT_EQ(backup->timerIntervalSeconds(), 1200);
}

} // namespace
