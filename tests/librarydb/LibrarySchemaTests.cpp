#include "tests/librarydb/LibraryFixture.h"

#include "librarydb/SqlStatement.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

// (type, name) of every schema object, in creation order.
QStringList schemaObjects(const QString &dbPath)
{
    SqlConnection c(dbPath);
    EXPECT_TRUE(c.open());
    SqlStatement st(c, "SELECT type, name, tbl_name FROM sqlite_master ORDER BY rowid");
    QStringList out;
    while (st.next()) {
        out << st.text(0) + QLatin1Char(' ') + st.text(1) + QLatin1Char(' ') + st.text(2);
    }
    return out;
}

QString columnsOf(const QString &dbPath, const char *table)
{
    SqlConnection c(dbPath);
    EXPECT_TRUE(c.open());
    SqlStatement st(c, QByteArray("PRAGMA table_info(") + table + ")");
    QStringList cols;
    while (st.next()) {
        cols << st.text("name") + QLatin1Char(' ') + st.text("type") + (st.int64("pk") ? QStringLiteral(" pk") : QString())
                    + (st.int64("notnull") ? QStringLiteral(" notnull") : QString())
                    + (st.text("dflt_value").isNull() ? QString() : QStringLiteral(" default"));
    }
    return cols.join(QStringLiteral(", "));
}

} // namespace

TEST(LibrarySchema, NewDatabaseHoldsExactlyTheFiveTablesAndTwoUniqueIndexes)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("mainlib.db"));
    ASSERT_TRUE(LibrarySchema::createDatabase(db));

    EXPECT_EQ(schemaObjects(db),
              QStringList({QStringLiteral("table cat cat"), QStringLiteral("table sqlite_sequence sqlite_sequence"),
                           QStringLiteral("index cat_uuid_idx cat"), QStringLiteral("table article article"),
                           QStringLiteral("index article_uuid_idx article"),
                           QStringLiteral("table cat_article cat_article"), QStringLiteral("table tag tag"),
                           QStringLiteral("table tag_article tag_article")}));

    EXPECT_EQ(columnsOf(db, "cat"),
              QStringLiteral("id INTEGER pk, pid INTEGER, uuid INTEGER, name TEXT, docName TEXT, catType INTEGER, "
                             "sort INTEGER, sortType INTEGER, siteURL TEXT, siteSkinName TEXT, "
                             "siteLastBuildDate INTEGER, siteBuildPath TEXT, siteFavicon TEXT, siteLogo TEXT, "
                             "siteDateFormat TEXT, sitePageSize INTEGER, siteListTextNum INTEGER, siteName TEXT, "
                             "siteDes TEXT, siteShareCode TEXT, siteHeader TEXT, siteOther TEXT, "
                             "siteMainMenuData TEXT, siteExtDef TEXT, siteExtValue TEXT, sitePostExtDef TEXT, "
                             "siteEnableLaTeX INTEGER, siteEnableChart INTEGER"));
    EXPECT_EQ(columnsOf(db, "article"),
              QStringLiteral("id INTEGER pk, uuid INTEGER, type INTEGER, state INTEGER, sort INTEGER, "
                             "dateAdd INTEGER, dateModif INTEGER, dateArt INTEGER, docName TEXT, otherMedia TEXT, "
                             "buildResource TEXT, postExtValue TEXT"));
    EXPECT_EQ(columnsOf(db, "cat_article"), QStringLiteral("id INTEGER pk, rid INTEGER, aid INTEGER"));
    EXPECT_EQ(columnsOf(db, "tag"), QStringLiteral("id INTEGER pk, name TEXT"));
    EXPECT_EQ(columnsOf(db, "tag_article"), QStringLiteral("id INTEGER pk, rid INTEGER, aid INTEGER"));

    SqlConnection c(db);
    ASSERT_TRUE(c.open());
    SqlStatement unique(c, "SELECT name FROM pragma_index_list('cat') WHERE \"unique\" = 1 "
                           "UNION ALL SELECT name FROM pragma_index_list('article') WHERE \"unique\" = 1");
    QStringList names;
    while (unique.next()) {
        names << unique.text(0);
    }
    EXPECT_EQ(names, QStringList({QStringLiteral("cat_uuid_idx"), QStringLiteral("article_uuid_idx")}));
}

TEST(LibrarySchema, ExistingFileIsNeverTouched)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("mainlib.db"));
    QFile f(db);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a database");
    f.close();

    EXPECT_FALSE(LibrarySchema::createDatabase(db));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("not a database"));
}

TEST(LibrarySchema, FailedCreationLeavesNoFile)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("missing-folder/mainlib.db"));
    EXPECT_FALSE(LibrarySchema::createDatabase(db));
    EXPECT_FALSE(QFile::exists(db));
}

TEST_F(LibraryFixture, OpeningALibraryAddsOnlyTheLinkIndexes)
{
    SqlConnection c(dbPath());
    ASSERT_TRUE(c.open());
    SqlStatement st(c, "SELECT name, tbl_name FROM sqlite_master WHERE type='index' ORDER BY name");
    QStringList indexes;
    while (st.next()) {
        indexes << st.text(0) + QLatin1Char(' ') + st.text(1);
    }
    EXPECT_EQ(indexes, QStringList({QStringLiteral("article_uuid_idx article"),
                                    QStringLiteral("cat_article_aid_idx cat_article"),
                                    QStringLiteral("cat_article_rid_idx cat_article"),
                                    QStringLiteral("cat_uuid_idx cat"),
                                    QStringLiteral("tag_article_aid_idx tag_article"),
                                    QStringLiteral("tag_article_rid_idx tag_article")}));
    SqlStatement tables(c, "SELECT count(*) FROM sqlite_master WHERE type='table'");
    ASSERT_TRUE(tables.next());
    EXPECT_EQ(tables.int64(0), 6); // five tables and sqlite_sequence
}

TEST_F(LibraryFixture, SecondRowWithAnExistingUuidIsRefused)
{
    const qint64 cat = addCat(QStringLiteral("Notes"));
    KPLDBCat again;
    again.setUuid(cat);
    again.setName(QStringLiteral("Other"));
    EXPECT_FALSE(manager->insertItemDBCat(again));

    const qint64 article = addArticle();
    KPLDBArticle twin;
    twin.setUuid(article);
    EXPECT_FALSE(manager->insertItemDBArticle(twin));
    EXPECT_EQ(manager->getAllItemsDBCat().size(), 1);
}
