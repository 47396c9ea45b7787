// The first-run window driven through the developer command, each run as a user with a fresh
// home: creating, adopting and copying a library, the drop line, and the alerts of folders that
// hold no library.
#include "core/LocalizedStrings.h"
#include "librarydb/KPLDBArticle.h"
#include "librarydb/KPLDBCat.h"
#include "librarydb/KPLDBManager.h"
#include "librarydb/LibrarySchema.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

class AppFirstRunCommand : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString path(const QString &name) const { return dir.filePath(name); }

    // Runs `app first-run ARGS` as the user of `home`; its standard output.
    QString firstRun(const QString &home, const QStringList &args, int expectedCode = 0)
    {
        const VornTest::ProgramRun run =
            VornTest::runProgram(QStringLiteral(VORN_DEV_PATH), QStringList{"app", "first-run"} + args,
                                 VornTest::homeEnvironment(path(home)), 120000);
        EXPECT_EQ(run.code, expectedCode) << run.err.toStdString();
        return QString::fromUtf8(run.out);
    }

    static void makeLibrary(const QString &lib)
    {
        ASSERT_TRUE(QDir().mkpath(lib + "/docs"));
        ASSERT_TRUE(LibrarySchema::createDatabase(lib + "/mainlib.db"));
        KPLDBArticle article;
        article.setUuid(17000000000001);
        ASSERT_TRUE(KPLDBManager(lib + "/mainlib.db").insertItemDBArticle(article));
        ASSERT_TRUE(VornTest::writeFile(lib + "/docs/17000000000001.md", "# Old\n"));
        ASSERT_TRUE(VornTest::writeFile(lib + "/metadata/ImgUpload-1.data", "record"));
    }

    QTemporaryDir dir;
};

TEST_F(AppFirstRunCommand, AnEmptyFolderBecomesANewLibraryWithTheCategoryVornAndTheThemes)
{
    const QString lib = path("lib");
    ASSERT_TRUE(QDir().mkpath(lib));
    EXPECT_EQ(firstRun("home", {lib}), QStringLiteral("library %1\nolder\ncreated\ninstalled 1\n").arg(lib));

    EXPECT_FALSE(QFileInfo::exists(lib + "/metadata"));
    const QStringList docs = QDir(lib + "/docs").entryList(QDir::Files);
    ASSERT_EQ(docs.size(), 1);
    KPLDBManager db(lib + "/mainlib.db");
    const QList<KPLDBCat> cats = db.getAllItemsDBCat();
    ASSERT_EQ(cats.size(), 1);
    EXPECT_EQ(cats[0].name(), "Vorn");
    EXPECT_EQ(db.articleCatsIIDSByArticleUUID(QFileInfo(docs[0]).completeBaseName().toLongLong()),
              QList<qint64>{cats[0].uuid()});
    const QString themes = path("home") + "/.local/share/com.fenwold.Vorn3/Data/Documents/themes";
    EXPECT_TRUE(QFileInfo(themes + "/EditorThemes/Paper.style").isFile()) << themes.toStdString();

    // Installed: the window no longer comes back.
    EXPECT_EQ(firstRun("home", {"--no-start"}), QStringLiteral("library %1\nolder\ninstalled 1\n").arg(lib));
}

TEST_F(AppFirstRunCommand, AFolderHoldingALibraryIsAdoptedAfterOKAndLeftAloneAfterCancel)
{
    const QString lib = path("lib");
    makeLibrary(lib);

    EXPECT_EQ(firstRun("declines", {lib, "--answer", "cancel", "--no-start"}), "library\nolder\ninstalled 0\n");
    EXPECT_EQ(firstRun("agrees", {lib, "--answer", "ok"}),
              QStringLiteral("library %1\nolder\nadopted\ninstalled 1\n").arg(lib));
    EXPECT_TRUE(KPLDBManager(lib + "/mainlib.db").getAllItemsDBCat().isEmpty());
    EXPECT_EQ(QDir(lib + "/docs").entryList(QDir::Files), QStringList{"17000000000001.md"});
}

TEST_F(AppFirstRunCommand, AnOlderLibraryIsCopiedAndAFolderWithoutItsDatabaseIsRefused)
{
    const QString older = path("older");
    makeLibrary(older);
    const QString lib = path("lib");
    ASSERT_TRUE(QDir().mkpath(lib));
    EXPECT_EQ(firstRun("copies", {lib, "--old", older}),
              QStringLiteral("library %1\nolder %2\ncopied\ninstalled 1\n").arg(lib, older));
    for (const char *item : {"docs/17000000000001.md", "metadata/ImgUpload-1.data"}) {
        EXPECT_EQ(VornTest::readFile(lib + "/" + item), VornTest::readFile(older + "/" + item)) << item;
    }
    EXPECT_TRUE(KPLDBManager(lib + "/mainlib.db").itemDBArticleWithUUID(17000000000001));

    const QString noDatabase = path("no-database");
    ASSERT_TRUE(QDir().mkpath(noDatabase + "/docs"));
    EXPECT_EQ(firstRun("refuses", {"--old", noDatabase, "--no-start"}),
              QStringLiteral("library\nolder\nalert %1\ninstalled 0\n")
                  .arg(KPLLocalizedString("FirstRun/tranChooseFolderNotHasLibrary")));
}

TEST_F(AppFirstRunCommand, AFolderDroppedAboveTheLineIsTheLibraryAndAtItTheOlderLibrary)
{
    const QString dropped = path("dropped");
    makeLibrary(dropped);
    const QString empty = path("empty");
    ASSERT_TRUE(QDir().mkpath(empty));
    EXPECT_EQ(firstRun("above", {"--drop", empty + ":291", "--no-start"}),
              QStringLiteral("library %1\nolder\ninstalled 0\n").arg(empty));
    EXPECT_EQ(firstRun("at", {"--drop", dropped + ":290", "--no-start"}),
              QStringLiteral("library\nolder %1\ninstalled 0\n").arg(dropped));
    EXPECT_EQ(firstRun("file", {"--drop", dropped + "/mainlib.db:400", "--no-start"}),
              QStringLiteral("library\nolder\nalert %1\ninstalled 0\n")
                  .arg(KPLLocalizedString("FirstRun/tranTheFolderYouDragNotHasLibrary")));
    firstRun("bad", {"--answer", "maybe"}, 2);
}

} // namespace
