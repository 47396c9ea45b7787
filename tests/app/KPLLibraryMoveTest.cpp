// Moving the library to another folder: a complete, checked copy before anything goes to the
// Trash; refused targets; failures that leave the old library whole.
#include "tests/kit/AppDelegateHolder.h"
#include "tests/app/AppDelegateTestSupport.h"
#include "tests/app/LibraryFolderSupport.h"

#include "app/KPLLibraryMove.h"
#include "core/MyPreferences.h"
#include "platform/Bookmark.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>

namespace {

using Outcome = KPLLibraryMove::Result::Outcome;

class LibraryMove : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home = VornTest::homePath();
        lib = home + QStringLiteral("/lib");
        ASSERT_TRUE(makeLibraryFolder(lib));
        ASSERT_TRUE(VornTest::writeFile(lib + QStringLiteral("/.hidden"), "stays"));
        ASSERT_TRUE(VornTest::writeFile(lib + QStringLiteral("/notes.txt"), "stays"));
        docs = filesBelow(lib + QStringLiteral("/docs"));
    }

    KPLLibraryMove::Result move(const QString &to)
    {
        bool done = false;
        KPLLibraryMove::Result result;
        KPLLibraryMove::saveMainLibraryAs(app.get(), lib, to, [&](const KPLLibraryMove::Result &r) {
            result = r;
            done = true;
        });
        EXPECT_TRUE(waitUntil([&] { return done; }, 60000));
        return result;
    }

    QString trashed(const QString &name) const
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash/files/")
               + name;
    }

    void expectOldLibraryWhole()
    {
        EXPECT_EQ(filesBelow(lib + QStringLiteral("/docs")), docs);
        EXPECT_EQ(articleCount(lib + QStringLiteral("/mainlib.db")), 3);
        EXPECT_FALSE(QFileInfo::exists(trashed(QStringLiteral("docs"))));
        EXPECT_FALSE(QFileInfo::exists(trashed(QStringLiteral("mainlib.db"))));
    }

    QString home, lib;
    QMap<QString, QByteArray> docs;
    AppDelegateHolder app = AppDelegateHolder::made();
};

TEST_F(LibraryMove, IntoAnEmptyFolderTheOldEntriesGoToTheTrashAfterACompleteCopy)
{
    const QString target = home + QStringLiteral("/new");
    ASSERT_TRUE(QDir().mkpath(target));
    const KPLLibraryMove::Result result = move(target);
    ASSERT_EQ(result.outcome, Outcome::Moved) << result.errors.toStdString();
    EXPECT_TRUE(result.errors.isEmpty()) << result.errors.toStdString();
    EXPECT_EQ(Bookmark::resolve(result.bookmark), target);

    EXPECT_EQ(filesBelow(target + QStringLiteral("/docs")), docs);
    EXPECT_EQ(VornTest::readFile(target + QStringLiteral("/metadata/ImgUpload-1.data")), QByteArray("record"));
    EXPECT_EQ(integrity(target + QStringLiteral("/mainlib.db")), QStringLiteral("ok"));
    EXPECT_EQ(articleCount(target + QStringLiteral("/mainlib.db")), 3);
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/notes.txt")));

    for (const QString &name : {QStringLiteral("docs"), QStringLiteral("metadata"), QStringLiteral("mainlib.db")}) {
        EXPECT_FALSE(QFileInfo::exists(lib + QLatin1Char('/') + name)) << name.toStdString();
        EXPECT_TRUE(QFileInfo::exists(trashed(name))) << name.toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(lib + QStringLiteral("/.hidden")));
    EXPECT_TRUE(QFileInfo::exists(lib + QStringLiteral("/notes.txt")));
}

TEST_F(LibraryMove, AnIncompleteCopyTrashesNothing)
{
    // A folder that already has `docs` (never merged into) ...
    const QString withDocs = home + QStringLiteral("/withDocs");
    ASSERT_TRUE(VornTest::writeFile(withDocs + QStringLiteral("/docs/theirs.md"), "theirs"));
    KPLLibraryMove::Result result = move(withDocs);
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_TRUE(result.errors.contains(QStringLiteral("docs"))) << result.errors.toStdString();
    EXPECT_EQ(filesBelow(withDocs + QStringLiteral("/docs")).keys(), QStringList{QStringLiteral("theirs.md")});
    EXPECT_FALSE(QFileInfo::exists(withDocs + QStringLiteral("/mainlib.db"))); // nothing is copied beside theirs
    expectOldLibraryWhole();

    // ... and a library holding something that can't be copied.
    const QByteArray fifo = QFile::encodeName(lib + QStringLiteral("/docs/pipe"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    docs = filesBelow(lib + QStringLiteral("/docs"));
    const QString empty = home + QStringLiteral("/empty");
    ASSERT_TRUE(QDir().mkpath(empty));
    result = move(empty);
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_TRUE(result.errors.contains(QStringLiteral("pipe"))) << result.errors.toStdString();
    EXPECT_TRUE(QDir(empty).isEmpty()) << "what was copied before the failure is removed";
    expectOldLibraryWhole();
}

TEST_F(LibraryMove, TargetsThatMayNotHoldTheLibrary)
{
    const QString backupFolder = home + QStringLiteral("/backup");
    ASSERT_TRUE(QDir().mkpath(backupFolder + QStringLiteral("/inner")));
    MyPreferences::sharedInstance()->setBackupLocationBookmark2(Bookmark::dataForPath(backupFolder));
    const QString other = home + QStringLiteral("/otherLib");
    ASSERT_TRUE(makeLibraryFolder(other, 1));
    ASSERT_TRUE(QDir().mkpath(lib + QStringLiteral("/docs/sub")));
    docs = filesBelow(lib + QStringLiteral("/docs"));

    const QString subKey = QStringLiteral("Preferences/Backup/tranCannotSetCurrentLibSubURL");
    const QString backupKey = QStringLiteral("Preferences/Backup/tranURLAlreadySetedToBackupLocation");
    const QList<QPair<QString, QString>> refused{
        {lib + QStringLiteral("/docs"), subKey},
        {lib + QStringLiteral("/docs/sub"), subKey},
        {lib + QStringLiteral("/metadata"), subKey},
        {backupFolder, backupKey},
        {backupFolder + QStringLiteral("/inner"), backupKey},
        {other, QStringLiteral("Preferences/Backup/tranTheChooseLocationAlreadyHasLibrary")},
    };
    for (const auto &[folder, key] : refused) {
        const KPLLibraryMove::Result result = move(folder);
        EXPECT_EQ(result.outcome, Outcome::Refused) << folder.toStdString();
        EXPECT_EQ(result.refusalKey, key) << folder.toStdString();
    }
    EXPECT_EQ(move(lib).outcome, Outcome::Unchanged);
    EXPECT_EQ(move(lib + QStringLiteral("/")).outcome, Outcome::Unchanged);
    expectOldLibraryWhole();

    // A folder beside the library, or another folder inside it, may hold it.
    EXPECT_TRUE(KPLLibraryMove::refusalForLibraryFolder(home + QStringLiteral("/lib2"), lib, {backupFolder}).isEmpty());
    EXPECT_TRUE(KPLLibraryMove::refusalForLibraryFolder(lib + QStringLiteral("/sub"), lib, {backupFolder}).isEmpty());
    EXPECT_TRUE(KPLLibraryMove::refusalForLibraryFolder(lib + QStringLiteral("/docsx"), lib, {backupFolder}).isEmpty());
}

// A library folder that is gone or holds no library is never reported as moved: nothing is
// copied, nothing goes to the Trash.
TEST_F(LibraryMove, AFolderWithoutALibraryIsNotMoved)
{
    const QString onlyDocs = home + QStringLiteral("/onlyDocs");
    ASSERT_TRUE(VornTest::writeFile(onlyDocs + QStringLiteral("/docs/1.md"), "# One"));
    const QString onlyDatabase = home + QStringLiteral("/onlyDatabase");
    ASSERT_TRUE(VornTest::writeFile(onlyDatabase + QStringLiteral("/mainlib.db"), "not much"));
    const QString plain = home + QStringLiteral("/plain");
    ASSERT_TRUE(QDir().mkpath(plain));
    const QString target = home + QStringLiteral("/target");
    ASSERT_TRUE(QDir().mkpath(target));

    for (const QString &old : {home + QStringLiteral("/gone"), plain, onlyDocs, onlyDatabase}) {
        lib = old;
        const QMap<QString, QByteArray> before = filesBelow(old);
        const KPLLibraryMove::Result result = move(target);
        EXPECT_EQ(result.outcome, Outcome::Failed) << old.toStdString();
        EXPECT_TRUE(result.errors.contains(old)) << result.errors.toStdString();
        EXPECT_EQ(filesBelow(old), before) << old.toStdString();
        EXPECT_TRUE(QDir(target).isEmpty()) << old.toStdString();

        bool done = false;
        bool moved = true;
        QString errors;
        KPLLibraryMove::moveTheLibraryFromOldURL(app.get(), QUrl::fromLocalFile(old), QUrl::fromLocalFile(target),
                                                 [&](bool success, const QString &why) {
                                                     moved = success;
                                                     errors = why;
                                                     done = true;
                                                 });
        ASSERT_TRUE(waitUntil([&] { return done; }, 60000));
        EXPECT_FALSE(moved) << old.toStdString();
        EXPECT_TRUE(errors.contains(old)) << errors.toStdString();
        EXPECT_TRUE(QDir(target).isEmpty()) << old.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(trashed(QStringLiteral("docs"))));
    EXPECT_FALSE(QFileInfo::exists(trashed(QStringLiteral("mainlib.db"))));
}

} // namespace
