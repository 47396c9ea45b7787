#include "librarydb/KPLDBManager.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

struct CommandResult {
    int code;
    QString out;
    QString err;
};

CommandResult vornDev(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(VORN_DEV_PATH), QStringList{QStringLiteral("lib")} + args);
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

TEST(LibCommand, CreateMakesTheFoldersAndExactlyTheSchema)
{
    QTemporaryDir tmp;
    const QString dir = tmp.filePath(QStringLiteral("lib"));
    ASSERT_EQ(vornDev({QStringLiteral("create"), dir}).code, 0);
    EXPECT_TRUE(QFileInfo(dir + QStringLiteral("/docs")).isDir());
    EXPECT_TRUE(QFileInfo(dir + QStringLiteral("/metadata")).isDir());
    EXPECT_EQ(vornDev({QStringLiteral("create"), dir}).code, 2); // never over an existing library

    const QString sqlite = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (sqlite.isEmpty()) {
        GTEST_SKIP() << "sqlite3 command not installed";
    }
    QProcess p;
    p.start(sqlite, {dir + QStringLiteral("/mainlib.db"), QStringLiteral(".schema")});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString schema = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_EQ(schema,
              QStringLiteral(
                  "CREATE TABLE cat (id INTEGER primary key autoincrement, pid INTEGER, uuid INTEGER, name TEXT, "
                  "docName TEXT, catType INTEGER, sort INTEGER, sortType INTEGER, siteURL TEXT, siteSkinName TEXT, "
                  "siteLastBuildDate INTEGER, siteBuildPath TEXT, siteFavicon TEXT, siteLogo TEXT, siteDateFormat "
                  "TEXT, sitePageSize INTEGER, siteListTextNum INTEGER, siteName TEXT, siteDes TEXT, siteShareCode "
                  "TEXT, siteHeader TEXT, siteOther TEXT, siteMainMenuData TEXT, siteExtDef TEXT, siteExtValue TEXT, "
                  "sitePostExtDef TEXT, siteEnableLaTeX INTEGER, siteEnableChart INTEGER);\n"
                  "CREATE TABLE sqlite_sequence(name,seq);\n"
                  "CREATE UNIQUE INDEX cat_uuid_idx ON cat (uuid);\n"
                  "CREATE TABLE article (id INTEGER primary key autoincrement, uuid INTEGER, type INTEGER, state "
                  "INTEGER, sort INTEGER, dateAdd INTEGER, dateModif INTEGER, dateArt INTEGER, docName TEXT, "
                  "otherMedia TEXT, buildResource TEXT, postExtValue TEXT);\n"
                  "CREATE UNIQUE INDEX article_uuid_idx ON article (uuid);\n"
                  "CREATE TABLE cat_article (id INTEGER primary key autoincrement, rid INTEGER, aid INTEGER);\n"
                  "CREATE TABLE tag (id INTEGER primary key autoincrement, name TEXT);\n"
                  "CREATE TABLE tag_article (id INTEGER primary key autoincrement, rid INTEGER, aid INTEGER);\n"));
}

TEST(LibCommand, CategoriesArticlesTreeAndCounts)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    ASSERT_EQ(vornDev({QStringLiteral("create"), dir}).code, 0);

    const CommandResult top = vornDev({QStringLiteral("add-cat"), dir, QStringLiteral("Top Notes")});
    ASSERT_EQ(top.code, 0) << top.err.toStdString();
    const QString topId = top.out.trimmed();
    const CommandResult sub = vornDev({QStringLiteral("add-cat"), dir, QStringLiteral("Sub"), QStringLiteral("--parent"), topId});
    ASSERT_EQ(sub.code, 0) << sub.err.toStdString();
    const QString subId = sub.out.trimmed();
    const CommandResult site = vornDev({QStringLiteral("add-cat"), dir, QStringLiteral("Site"), QStringLiteral("--type"),
                              QStringLiteral("11")});
    ASSERT_EQ(site.code, 0);

    const CommandResult a1 = vornDev({QStringLiteral("add-article"), dir, QStringLiteral("--cat"), subId, QStringLiteral("--cat"),
                            topId, QStringLiteral("--tag"), QStringLiteral("x"), QStringLiteral("--tag"),
                            QStringLiteral("y")});
    ASSERT_EQ(a1.code, 0) << a1.err.toStdString();
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/docs/") + a1.out.trimmed() + QStringLiteral(".md")));
    ASSERT_EQ(vornDev({QStringLiteral("add-article"), dir}).code, 0);

    const CommandResult tree = vornDev({QStringLiteral("tree"), dir});
    ASSERT_EQ(tree.code, 0);
    EXPECT_EQ(tree.out, QStringLiteral("Top Notes %1 2\n  Sub %2 1\nSite %3 0\n").arg(topId, subId, site.out.trimmed()));

    const CommandResult counts = vornDev({QStringLiteral("counts"), dir});
    EXPECT_EQ(counts.out, QStringLiteral("inbox 2\nuncategorized 1\ntrash 0\n"));

    KPLDBManager manager(dir + QStringLiteral("/mainlib.db"));
    EXPECT_EQ(manager.articleTagsNamesByArticleUUID(a1.out.trimmed().toLongLong()),
              QStringList({QStringLiteral("x"), QStringLiteral("y")}));
}

TEST(LibCommand, BadUseIsRefusedWithExitCodeTwo)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    EXPECT_EQ(vornDev({QStringLiteral("tree"), dir}).code, 2); // not a library
    ASSERT_EQ(vornDev({QStringLiteral("create"), dir}).code, 0);
    EXPECT_EQ(vornDev({QStringLiteral("add-cat"), dir, QStringLiteral("x"), QStringLiteral("--parent"),
                       QStringLiteral("12345")}).code, 2);
    EXPECT_EQ(vornDev({QStringLiteral("add-cat"), dir, QStringLiteral("x"), QStringLiteral("--type"),
                       QStringLiteral("14")}).code, 2);
    EXPECT_EQ(vornDev({QStringLiteral("add-article"), dir, QStringLiteral("--cat"), QStringLiteral("99")}).code, 2);
    EXPECT_TRUE(QDir(dir + QStringLiteral("/docs")).isEmpty());
    EXPECT_EQ(vornDev({QStringLiteral("nope")}).code, 2);
}

TEST(LibCommand, UnreadableLibraryDatabaseIsReportedWithExitCodeTwo)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    const QString db = dir + QStringLiteral("/mainlib.db");
    ASSERT_EQ(vornDev({QStringLiteral("create"), dir}).code, 0);
    ASSERT_EQ(vornDev({QStringLiteral("add-cat"), dir, QStringLiteral("Notes")}).code, 0);
    QFile file(db);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray healthy = file.readAll();
    file.close();
    ASSERT_GT(healthy.size(), 3 * 4096);

    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"text", QByteArrayLiteral("just some text\n")},
        {"empty file", QByteArray()},
        {"truncated", healthy.left(2 * 4096 + 10)},
        {"another schema", QByteArray()}, // filled below
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(c.bytes), c.bytes.size());
        file.close();
        if (QByteArray(c.name) == "another schema") {
            SqlConnection other(db);
            ASSERT_TRUE(other.open());
            ASSERT_TRUE(other.execBatch("CREATE TABLE notes (id INTEGER, body TEXT);"));
        }
        for (const QString &command : {QStringLiteral("counts"), QStringLiteral("tree"), QStringLiteral("tree-data")}) {
            const CommandResult r = vornDev({command, dir});
            EXPECT_EQ(r.code, 2) << command.toStdString();
            EXPECT_TRUE(r.out.isEmpty()) << command.toStdString();
            EXPECT_TRUE(r.err.endsWith(QStringLiteral("vorn-dev: the library can't be read: %1\n").arg(db)))
                << command.toStdString() << ": " << r.err.toStdString();
        }
    }
}
