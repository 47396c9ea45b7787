#include "tests/librarydb/LibraryFixture.h"

// The documents filed directly in a category, read on a caller's connection inside its read
// transaction: its own documents only, not those of its sub-categories nor the Trash; without a
// connection the same answer comes from a connection of the manager's own.
TEST_F(LibraryFixture, DocumentsDirectlyInACategoryReadOnACallersConnection)
{
    const qint64 top = addCat(QStringLiteral("Top"));
    const qint64 sub = addCat(QStringLiteral("Sub"), top);
    const qint64 own = addArticle({top});
    const qint64 both = addArticle({top, sub});
    addArticle({sub});
    addArticle({top}, {}, KPLArticleStateTrash);

    SqlConnection db(dbPath());
    ASSERT_TRUE(db.open());
    ASSERT_TRUE(db.beginDeferred());
    bool ok = false;
    EXPECT_EQ(uuidsOf(manager->getItemsDBArticleOnlyInCatID(top, &db, &ok)), sorted({own, both}));
    EXPECT_TRUE(ok);
    EXPECT_TRUE(db.commit());
    EXPECT_EQ(uuidsOf(manager->getItemsDBArticleOnlyInCatID(top, static_cast<SqlConnection *>(nullptr))),
              sorted({own, both}));
}
