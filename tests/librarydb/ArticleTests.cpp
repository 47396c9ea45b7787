#include "tests/librarydb/LibraryFixture.h"

#include "librarydb/SqlStatement.h"

#include "platform/NotificationCenter.h"

namespace {

// (rid, id) of every tag link of an article, in link order.
QList<QPair<qint64, qint64>> tagLinkRows(const QString &db, qint64 article)
{
    SqlConnection c(db);
    EXPECT_TRUE(c.open());
    SqlStatement st(c, "SELECT rid, id FROM tag_article WHERE aid=? ORDER BY id");
    st.bind(1, article);
    QList<QPair<qint64, qint64>> rows;
    while (st.next()) {
        rows.append({st.int64(0), st.int64(1)});
    }
    return rows;
}

qint64 tagRowCount(const QString &db)
{
    SqlConnection c(db);
    EXPECT_TRUE(c.open());
    SqlStatement st(c, "SELECT count(*) FROM tag");
    return st.next() ? st.int64(0) : -1;
}

} // namespace

TEST_F(LibraryFixture, TagsKeepTheOrderTheyWereGiven)
{
    const qint64 a = addArticle({}, {QStringLiteral("zeta"), QStringLiteral("alpha"), QStringLiteral("mid")});
    EXPECT_EQ(manager->articleTagsNamesByArticleUUID(a),
              QStringList({QStringLiteral("zeta"), QStringLiteral("alpha"), QStringLiteral("mid")}));
    EXPECT_TRUE(manager->articleTagsNamesByArticleUUID(addArticle()).isEmpty());
}

TEST_F(LibraryFixture, GivingTheSameTagsChangesNoLink)
{
    const qint64 a = addArticle({}, {QStringLiteral("one"), QStringLiteral("two")});
    const auto before = tagLinkRows(dbPath(), a);
    ASSERT_TRUE(manager->updateDBArticleWithTagNames(a, {QStringLiteral("one"), QStringLiteral("two")}));
    EXPECT_EQ(tagLinkRows(dbPath(), a), before);
}

TEST_F(LibraryFixture, ATagGivenTwiceLinksTheDocumentOnce)
{
    struct Case {
        QStringList before;
        QStringList given;
        QStringList names;
    };
    const QList<Case> cases = {
        {{}, {QStringLiteral("neu"), QStringLiteral("neu")}, {QStringLiteral("neu")}},
        {{}, {QStringLiteral("Zed"), QStringLiteral("zed")}, {QStringLiteral("Zed")}},
        {{QStringLiteral("draft")}, {QStringLiteral("draft"), QStringLiteral("DRAFT")}, {QStringLiteral("draft")}},
        {{QStringLiteral("plan")}, {QStringLiteral("PLAN"), QStringLiteral("Plan")}, {QStringLiteral("plan")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.given.join(QLatin1Char(',')).toStdString());
        const qint64 a = addArticle({}, c.before);
        ASSERT_TRUE(manager->updateDBArticleWithTagNames(a, c.given));
        EXPECT_EQ(manager->articleTagsNamesByArticleUUID(a), c.names);
        for (const auto &item : manager->getAllItemsTagsCatTreeItem()) {
            if (item->name() == c.names.first()) {
                EXPECT_EQ(item->itemCount(), 1);
            }
        }
        ASSERT_TRUE(manager->updateDBArticleWithTagNames(a, {}));
    }
}

TEST_F(LibraryFixture, EmptyTagListUnlinksButKeepsTheTagRows)
{
    const qint64 a = addArticle({}, {QStringLiteral("lonely"), QStringLiteral("shared")});
    addArticle({}, {QStringLiteral("shared")});
    ASSERT_EQ(manager->getAllDbTags().size(), 2);

    ASSERT_TRUE(manager->updateDBArticleWithTagNames(a, {}));
    EXPECT_TRUE(manager->articleTagsNamesByArticleUUID(a).isEmpty());
    EXPECT_EQ(tagRowCount(dbPath()), 2);

    const auto items = manager->getAllItemsTagsCatTreeItem();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->name(), QStringLiteral("lonely"));
    EXPECT_EQ(items[0]->itemCount(), 0);
    EXPECT_EQ(items[0]->catType(), KPLCatTypeTag);
    EXPECT_EQ(items[0]->sort(), items[0]->uuid());
    EXPECT_EQ(items[1]->itemCount(), 1);

    const auto tags = manager->getAllDbTags();
    ASSERT_EQ(tags.size(), 1);
    EXPECT_EQ(tags[0].name(), QStringLiteral("shared"));
}

TEST_F(LibraryFixture, TagNamesMatchIgnoringAsciiCaseButNeverAsPatterns)
{
    const qint64 a = addArticle({}, {QStringLiteral("Work"), QStringLiteral("to-do"), QStringLiteral("100%")});
    const qint64 b = addArticle({}, {QStringLiteral("WORK"), QStringLiteral("to_do"), QStringLiteral("100x"),
                                     QStringLiteral("%")});
    // "WORK" reuses "Work", whose stored name stays; the others are tags of their own.
    EXPECT_EQ(manager->articleTagsNamesByArticleUUID(b),
              QStringList({QStringLiteral("Work"), QStringLiteral("to_do"), QStringLiteral("100x"),
                           QStringLiteral("%")}));
    EXPECT_EQ(tagRowCount(dbPath()), 6);
    EXPECT_EQ(tagLinkRows(dbPath(), a).first().first, tagLinkRows(dbPath(), b).first().first);

    // Non-ASCII letters compare exactly.
    const qint64 c = addArticle({}, {QStringLiteral("Über")});
    ASSERT_TRUE(manager->updateDBArticleWithTagNames(c, {QStringLiteral("über")}));
    EXPECT_EQ(manager->articleTagsNamesByArticleUUID(c), QStringList{QStringLiteral("über")});
    EXPECT_EQ(tagRowCount(dbPath()), 8);
}

TEST_F(LibraryFixture, TagListsAndMapsFollowTheLinks)
{
    const qint64 cat = addCat(QStringLiteral("Notes"));
    const qint64 a = addArticle({cat}, {QStringLiteral("x"), QStringLiteral("y")});
    const qint64 b = addArticle({}, {QStringLiteral("y")});
    const qint64 yId = manager->dicArticleTagsMaps().value(b).uuids.value(0);
    EXPECT_EQ(uuidsOf(manager->getItemsDBArticleWithTagID(yId, 0)), sorted({a, b}));

    const auto tags = manager->dicArticleTagsMaps();
    EXPECT_EQ(tags.value(a).names, QStringList({QStringLiteral("x"), QStringLiteral("y")}));
    const auto cats = manager->dicArticleCatsMaps();
    EXPECT_EQ(cats.value(a).uuids, QList<qint64>{cat});
    EXPECT_EQ(cats.value(a).names, QStringList{QStringLiteral("Notes")});
    EXPECT_FALSE(cats.contains(b));

    ASSERT_TRUE(manager->updateDBArticleWithCatIIDS(b, {cat}));
    EXPECT_EQ(manager->dicArticleCatsMaps().value(b).uuids, QList<qint64>{cat});
}

TEST_F(LibraryFixture, CategorySetOfADocument)
{
    const qint64 c1 = addCat(QStringLiteral("One"));
    const qint64 c2 = addCat(QStringLiteral("Two"), 0, 2);
    const qint64 c3 = addCat(QStringLiteral("Three"), 0, 3);
    const qint64 a = addArticle({c1, c2});

    QObject observer;
    int posted = 0;
    NotificationCenter::defaultCenter().addObserver(&observer, kKPLLibraryArticleCategoryDidChangeNotification,
                                                    [&](const Notification &) { ++posted; });
    ASSERT_TRUE(manager->updateDBArticleWithCatIIDS(a, {c2, c3}));
    EXPECT_EQ(sorted(manager->articleCatsIIDSByArticleUUID(a)), sorted({c2, c3}));
    EXPECT_EQ(posted, 1);

    // An empty set makes it uncategorized.
    ASSERT_TRUE(manager->updateDBArticleWithCatIIDS(a, {}));
    EXPECT_TRUE(manager->articleCatsIIDSByArticleUUID(a).isEmpty());
    EXPECT_EQ(uuidsOf(manager->getUnCatsItemsDBArticleWithSort(0)), QList<qint64>{a});
    EXPECT_EQ(manager->getUnCatsItemsDBArticleCount(), 1);
}

TEST_F(LibraryFixture, TrashedDocumentIsOnlyInTheTrashAndKeepsItsLinks)
{
    const qint64 cat = addCat(QStringLiteral("Notes"));
    const qint64 a = addArticle({cat}, {QStringLiteral("t")});
    const qint64 loose = addArticle();
    ASSERT_TRUE(manager->updateDBArticleWithState(a, KPLArticleStateTrash));

    EXPECT_EQ(uuidsOf(manager->getTrashItemsDBArticleWithSort(0)), QList<qint64>{a});
    EXPECT_EQ(manager->getTrashItemsDBArticleCount(), 1);
    EXPECT_EQ(uuidsOf(manager->getAllItemsDBArticleWithSort(0)), QList<qint64>{loose});
    EXPECT_EQ(manager->getAllItemsDBArticleCount(), 1);
    EXPECT_TRUE(manager->getItemsDBArticleWithCatID(cat, 0).isEmpty());
    EXPECT_EQ(manager->getAllItemDBCatTree().first()->itemCount(), 0);
    EXPECT_TRUE(manager->getAllDbTags().isEmpty());
    EXPECT_TRUE(manager->getItemsDBArticleWithArtUUIDs({a, loose}, nullptr).size() == 1);
    EXPECT_EQ(manager->articleCatsIIDSByArticleUUID(a), QList<qint64>{cat});

    ASSERT_TRUE(manager->updateDBArticleWithState(a, KPLArticleStateNormal));
    EXPECT_EQ(manager->getItemsDBArticleWithCatID(cat, 0).size(), 1);
    EXPECT_EQ(manager->getAllItemDBCatTree().first()->itemCount(), 1);
    EXPECT_EQ(manager->getAllDbTags().size(), 1);
    EXPECT_EQ(manager->getTrashItemsDBArticleCount(), 0);
}

TEST_F(LibraryFixture, ListByIdsHandlesEmptyAndLongLists)
{
    EXPECT_TRUE(manager->getItemsDBArticleWithArtUUIDs({}, nullptr).isEmpty());
    const qint64 a = addArticle();
    QList<qint64> many;
    for (qint64 i = 0; i < 12000; ++i) {
        many.append(17000000000000 + i);
    }
    many.append(a);
    many.append(a);
    EXPECT_EQ(uuidsOf(manager->getItemsDBArticleWithArtUUIDs(many, nullptr)), QList<qint64>{a});
}

TEST_F(LibraryFixture, DeletingADocumentRemovesItsRowAndCategoryLinks)
{
    const qint64 cat = addCat(QStringLiteral("Notes"));
    const qint64 a = addArticle({cat}, {QStringLiteral("t")});
    ASSERT_TRUE(manager->deleteDBArticle(a));
    EXPECT_FALSE(manager->itemDBArticleWithUUID(a));
    EXPECT_TRUE(manager->articleCatsIIDSByArticleUUID(a).isEmpty());
    EXPECT_EQ(manager->getAllItemsTagsCatTreeItem().first()->itemCount(), 0);
}

TEST_F(LibraryFixture, QueueConnectionFormsRunOnTheCallersConnection)
{
    const qint64 cat = addCat(QStringLiteral("Notes"));
    addArticle({cat});
    addArticle({}, {}, KPLArticleStateTrash);
    SqlConnection queue(manager->dbURL());
    ASSERT_TRUE(queue.open());
    EXPECT_EQ(manager->getAllItemsDBArticleCountWithDB(&queue), 1);
    EXPECT_EQ(manager->getTrashItemsDBArticleCountWithDB(&queue), 1);
    EXPECT_EQ(manager->getUnCatsItemsDBArticleCountWithDB(&queue), 0);
    EXPECT_EQ(manager->getAllItemDBCatTreeWithDB(&queue).first()->itemCount(), 1);

    KPLDBArticle stray;
    stray.setUuid(146143050846);
    stray.setState(KPLArticleStateNormal);
    EXPECT_FALSE(manager->insertItemDBArticle(stray, nullptr));
    EXPECT_FALSE(manager->itemDBArticleWithUUID(stray.uuid(), nullptr));
    EXPECT_TRUE(manager->insertItemDBArticle(stray, &queue));
    EXPECT_TRUE(manager->itemDBArticleWithUUID(stray.uuid(), &queue));
}
