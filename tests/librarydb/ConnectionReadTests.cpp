#include "tests/librarydb/LibraryFixture.h"

#include "librarydb/SqlStatement.h"

#include <QFile>

namespace {

QList<qint64> catIds(const QList<KPLDBCat> &cats)
{
    QList<qint64> ids;
    for (const KPLDBCat &c : cats) {
        ids.append(c.uuid());
    }
    return ids;
}

QList<qint64> articleIds(const QList<KPLDBArticle> &articles)
{
    QList<qint64> ids;
    for (const KPLDBArticle &a : articles) {
        ids.append(a.uuid());
    }
    return ids;
}

} // namespace

// A site-like library: a top category with a sub-tree, an unrelated category and documents in
// them, one in the Trash.
class ConnectionReads : public LibraryFixture
{
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        top = addCat(QStringLiteral("Site"), 0, 1, KPLCatTypeSite);
        second = addCat(QStringLiteral("Second"), top, 2);
        first = addCat(QStringLiteral("First"), top, 1);
        deep = addCat(QStringLiteral("Deep"), first, 1);
        other = addCat(QStringLiteral("Other"));
        a1 = addArticle({top});
        a2 = addArticle({deep, other}, {QStringLiteral("t1"), QStringLiteral("t2")});
        a3 = addArticle({second});
        addArticle({first}, {}, KPLArticleStateTrash);
        addArticle({other});
        ASSERT_TRUE(db.open());
    }

    SqlConnection db{dbPath()};
    qint64 top = 0, first = 0, second = 0, deep = 0, other = 0;
    qint64 a1 = 0, a2 = 0, a3 = 0;
};

TEST_F(ConnectionReads, AnswerAsThePlainReadsAndANullConnectionFallsBack)
{
    for (SqlConnection *c : {&db, static_cast<SqlConnection *>(nullptr)}) {
        SCOPED_TRACE(c ? "own connection" : "null connection");
        bool ok = false;
        const auto cat = manager->itemDBCatWithUUID(deep, c, &ok);
        EXPECT_TRUE(ok);
        ASSERT_TRUE(cat);
        EXPECT_EQ(cat->name(), QStringLiteral("Deep"));
        EXPECT_EQ(cat->pid(), first);
        EXPECT_FALSE(manager->itemDBCatWithUUID(17000000000999, c, &ok));
        EXPECT_TRUE(ok);

        // Depth first, siblings by their sort value.
        EXPECT_EQ(catIds(manager->allDBCatChildItemsWidthCatUUID(top, c, &ok)), (QList<qint64>{first, deep, second}));
        EXPECT_TRUE(ok);
        EXPECT_EQ(catIds(manager->allDBCatChildItemsWidthCatUUID(top, c)), catIds(manager->allDBCatChildItemsWidthCatUUID(top)));

        EXPECT_EQ(sorted(articleIds(manager->getItemsDBArticleWithCatID(top, 0, c, &ok))), sorted({a1, a2, a3}));
        EXPECT_TRUE(ok);
        EXPECT_EQ(articleIds(manager->getItemsDBArticleWithCatID(top, 0, c)),
                  articleIds(manager->getItemsDBArticleWithCatID(top, 0)));

        const auto cats = manager->dicUUIDCatMaps(c, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(cats.size(), 5);
        EXPECT_EQ(cats.value(second).name(), QStringLiteral("Second"));

        const auto links = manager->dicArticleCatsMaps(c, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(links.value(a2).uuids, (QList<qint64>{deep, other}));
        EXPECT_EQ(links.value(a2).names, (QStringList{QStringLiteral("Deep"), QStringLiteral("Other")}));
        EXPECT_EQ(links.size(), manager->dicArticleCatsMaps().size());

        const auto tags = manager->dicArticleTagsMaps(c, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(tags.value(a2).names, (QStringList{QStringLiteral("t1"), QStringLiteral("t2")}));
    }
}

TEST_F(ConnectionReads, ReadTheFileNotTheCaches)
{
    // Fill the caches, then change the file behind the manager's back.
    ASSERT_EQ(manager->dicUUIDCatMaps().value(deep).name(), QStringLiteral("Deep"));
    ASSERT_EQ(manager->dicArticleCatsMaps().value(a1).uuids, QList<qint64>{top});
    SqlConnection writer(dbPath());
    ASSERT_TRUE(writer.open());
    SqlStatement rename(writer, "UPDATE cat SET name='Renamed', sort=9 WHERE uuid=?");
    rename.bind(1, first);
    ASSERT_TRUE(rename.exec());
    SqlStatement link(writer, "INSERT INTO cat_article (aid, rid) VALUES (?, ?)");
    link.bind(1, a1).bind(2, second);
    ASSERT_TRUE(link.exec());

    EXPECT_EQ(manager->dicUUIDCatMaps().value(first).name(), QStringLiteral("First")); // the cache
    EXPECT_EQ(manager->dicUUIDCatMaps(&db).value(first).name(), QStringLiteral("Renamed"));
    EXPECT_EQ(manager->itemDBCatWithUUID(first, &db)->name(), QStringLiteral("Renamed"));
    EXPECT_EQ(catIds(manager->allDBCatChildItemsWidthCatUUID(top, &db)), (QList<qint64>{second, first, deep}));
    EXPECT_EQ(manager->dicArticleCatsMaps(&db).value(a1).uuids, (QList<qint64>{top, second}));
}

TEST_F(ConnectionReads, ReadTransactionHoldsOneStateAndReleasesTheFileWhenCommitted)
{
    ASSERT_TRUE(db.beginDeferred());
    EXPECT_TRUE(db.inTransaction());
    const auto before = manager->dicUUIDCatMaps(&db);
    // While it is open, another connection's write can't land.
    KPLDBManager impatient(dbPath(), 50);
    KPLDBCat renamed = before.value(other);
    renamed.setName(QStringLiteral("Changed"));
    EXPECT_FALSE(impatient.saveItemDBCat(renamed));
    EXPECT_EQ(manager->itemDBCatWithUUID(other, &db)->name(), QStringLiteral("Other"));
    ASSERT_TRUE(db.commit());
    EXPECT_FALSE(db.inTransaction());

    EXPECT_TRUE(impatient.saveItemDBCat(renamed));
    EXPECT_EQ(manager->itemDBCatWithUUID(other, &db)->name(), QStringLiteral("Changed"));
}

TEST_F(ConnectionReads, AFileThatIsNoDatabaseReadsAsFailure)
{
    const QString bogus = libPath() + QStringLiteral("/bogus.db");
    QFile file(bogus);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    SqlConnection bad(bogus);
    bad.open();
    bool ok = true;
    EXPECT_TRUE(manager->dicUUIDCatMaps(&bad, &ok).isEmpty());
    EXPECT_FALSE(ok);
    ok = true;
    EXPECT_TRUE(manager->getItemsDBArticleWithCatID(top, 0, &bad, &ok).isEmpty());
    EXPECT_FALSE(ok);
    ok = true;
    EXPECT_TRUE(manager->dicArticleCatsMaps(&bad, &ok).isEmpty());
    EXPECT_FALSE(ok);
    ok = true;
    EXPECT_FALSE(manager->itemDBCatWithUUID(top, &bad, &ok));
    EXPECT_FALSE(ok);
}
