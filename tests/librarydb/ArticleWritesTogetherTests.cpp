// Writes that must land together or not at all: a new document with its categories, and all the
// category and order writes of one reorder.
#include "tests/librarydb/LibraryFixture.h"

#include "librarydb/SqlConnection.h"

namespace {

// Makes the database refuse one kind of statement, as a full disk or a broken file would.
void refuse(const QString &dbPath, const char *trigger)
{
    SqlConnection c(dbPath);
    ASSERT_TRUE(c.open());
    ASSERT_TRUE(c.execBatch(trigger));
}

KPLDBArticle newArticle()
{
    KPLDBArticle a;
    a.setUuid(DocumentId::mint());
    a.setState(KPLArticleStateNormal);
    a.setSort(a.uuid());
    return a;
}

} // namespace

TEST_F(LibraryFixture, NewDocumentIsStoredWithItsCategoriesOrNotAtAll)
{
    const qint64 cat = addCat(QStringLiteral("Notes"));
    const KPLDBArticle filed = newArticle();
    ASSERT_TRUE(manager->insertItemDBArticleWithCatIIDS(filed, {cat}));
    EXPECT_EQ(manager->articleCatsIIDSByArticleUUID(filed.uuid()), QList<qint64>{cat});

    const KPLDBArticle loose = newArticle();
    ASSERT_TRUE(manager->insertItemDBArticleWithCatIIDS(loose, {}));
    EXPECT_TRUE(manager->itemDBArticleWithUUID(loose.uuid()));
    EXPECT_TRUE(manager->articleCatsIIDSByArticleUUID(loose.uuid()).isEmpty());

    // A refused link takes the article row back with it.
    refuse(dbPath(), "CREATE TRIGGER no_links BEFORE INSERT ON cat_article BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    const KPLDBArticle refused = newArticle();
    EXPECT_FALSE(manager->insertItemDBArticleWithCatIIDS(refused, {cat}));
    EXPECT_FALSE(manager->itemDBArticleWithUUID(refused.uuid()));
}

TEST_F(LibraryFixture, ReorderWritesCategoriesAndSortsTogetherOrNothing)
{
    const qint64 a = addCat(QStringLiteral("A"));
    const qint64 b = addCat(QStringLiteral("B"));
    const qint64 first = addArticle({a});
    const qint64 second = addArticle({a});
    ASSERT_TRUE(manager->updateDBArticlesOrder({{first, QList<qint64>{b}, 1002}, {second, std::nullopt, 1001}}));
    EXPECT_EQ(manager->articleCatsIIDSByArticleUUID(first), QList<qint64>{b});
    EXPECT_EQ(manager->itemDBArticleWithUUID(first)->sort(), 1002);
    EXPECT_EQ(manager->itemDBArticleWithUUID(second)->sort(), 1001);
    EXPECT_EQ(manager->articleCatsIIDSByArticleUUID(second), QList<qint64>{a});

    // The second sort write fails: the first document keeps its category and sort.
    refuse(dbPath(), "CREATE TRIGGER no_low_sort BEFORE UPDATE OF sort ON article WHEN NEW.sort < 1000 "
                     "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    EXPECT_FALSE(manager->updateDBArticlesOrder({{first, QList<qint64>{a}, 5000}, {second, std::nullopt, 1}}));
    EXPECT_EQ(manager->articleCatsIIDSByArticleUUID(first), QList<qint64>{b});
    EXPECT_EQ(manager->itemDBArticleWithUUID(first)->sort(), 1002);
    EXPECT_EQ(manager->itemDBArticleWithUUID(second)->sort(), 1001);
}
