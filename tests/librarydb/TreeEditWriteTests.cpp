// The tree's editing writes: a category move, a document drop and a category deletion each store
// everything or nothing.
#include "tests/librarydb/LibraryFixture.h"

#include "librarydb/SqlStatement.h"

#include <QStringList>

namespace {

QStringList rows(SqlConnection &c, const char *sql)
{
    QStringList out;
    SqlStatement st(c, sql);
    while (st.next()) {
        out.append(QStringLiteral("%1 %2 %3 %4").arg(st.text(0), st.text(1), st.text(2), st.text(3)));
    }
    EXPECT_FALSE(st.failed()) << sql;
    return out;
}

} // namespace

class TreeEditWrites : public LibraryFixture
{
protected:
    // Every stored category, document state and link, to tell "nothing changed".
    QStringList snapshot()
    {
        SqlConnection c(dbPath());
        EXPECT_TRUE(c.open());
        return rows(c, "SELECT 'cat', uuid, pid, catType || ':' || sort FROM cat ORDER BY uuid")
               + rows(c, "SELECT 'doc', uuid, state, '' FROM article ORDER BY uuid")
               + rows(c, "SELECT 'link', aid, rid, '' FROM cat_article ORDER BY aid, rid");
    }

    // Makes every statement `body` of `event` abort inside SQLite.
    void abortOn(const char *event, const QString &when)
    {
        SqlConnection c(dbPath());
        ASSERT_TRUE(c.open());
        const QByteArray sql = QStringLiteral("CREATE TRIGGER refuse BEFORE %1 WHEN %2 BEGIN "
                                              "SELECT RAISE(ABORT, 'refused by trigger'); END;")
                                   .arg(QLatin1String(event), when)
                                   .toUtf8();
        ASSERT_TRUE(c.execBatch(sql.constData()));
    }

    KPLDBCat cat(qint64 uuid)
    {
        const auto found = manager->itemDBCatWithUUID(uuid);
        EXPECT_TRUE(found.has_value()) << uuid;
        return found.value_or(KPLDBCat());
    }

    QList<qint64> catsOf(qint64 article) { return sorted(manager->articleCatsIIDSByArticleUUID(article)); }
};

TEST_F(TreeEditWrites, moveReparentsRetypesAndRenumbersInGivenOrder)
{
    const qint64 c = addCat(QStringLiteral("C"));
    const qint64 a = addCat(QStringLiteral("A"), c, 1);
    const qint64 b = addCat(QStringLiteral("B"), c, 2);
    const qint64 d = addCat(QStringLiteral("D"), c, 3);
    const qint64 site = addCat(QStringLiteral("S"), 0, 6, KPLCatTypeSite);

    QString error;
    ASSERT_TRUE(manager->moveDBCats({b}, c, KPLCatTypeSubCategory, {b, a, d}, &error)) << qPrintable(error);
    EXPECT_EQ(cat(b).sort(), 80);
    EXPECT_EQ(cat(a).sort(), 81);
    EXPECT_EQ(cat(d).sort(), 82);

    // A site dropped into a category becomes a sub-category there; fixed ids keep their order.
    ASSERT_TRUE(manager->moveDBCats({site}, a, KPLCatTypeSubCategory, {site}));
    EXPECT_EQ(cat(site).pid(), a);
    EXPECT_EQ(cat(site).catType(), KPLCatTypeSubCategory);
    ASSERT_TRUE(manager->moveDBCats({site}, 0, KPLCatTypeGeneral, {15, 14, c, site}));
    EXPECT_EQ(cat(site).pid(), 0);
    EXPECT_EQ(cat(site).catType(), KPLCatTypeGeneral);
    EXPECT_EQ(cat(c).sort(), 80);
    EXPECT_EQ(cat(site).sort(), 81);
}

TEST_F(TreeEditWrites, moveIntoItselfOrBelowItselfOrOfOrIntoAMissingCategoryIsRefusedWhole)
{
    const qint64 top = addCat(QStringLiteral("Top"));
    const qint64 other = addCat(QStringLiteral("Other"), 0, 2);
    const qint64 mid = addCat(QStringLiteral("Mid"), top);
    const qint64 leaf = addCat(QStringLiteral("Leaf"), mid);
    const qint64 missing = 4242;

    struct Case {
        const char *name;
        QList<qint64> moved;
        qint64 parent;
    };
    const Case cases[] = {
        {"onto itself", {top}, top},
        {"into its child", {top}, mid},
        {"into its grandchild, after a legal row", {other, top}, leaf},
        {"a category that is not stored", {other, missing}, 0},
        // Deleted meanwhile (another window, a stale tree): its new children would hang from nothing.
        {"into a category that is not stored", {other}, missing},
    };
    const QStringList before = snapshot();
    for (const Case &c : cases) {
        QString error;
        EXPECT_FALSE(manager->moveDBCats(c.moved, c.parent, KPLCatTypeSubCategory, c.moved, &error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
        EXPECT_EQ(snapshot(), before) << c.name;
    }
}

TEST_F(TreeEditWrites, moveWhoseOneRowFailsChangesNothing)
{
    const qint64 c = addCat(QStringLiteral("C"));
    const qint64 a = addCat(QStringLiteral("A"), c, 1);
    const qint64 b = addCat(QStringLiteral("B"), 0, 2);
    const qint64 d = addCat(QStringLiteral("D"), c, 3);
    abortOn("UPDATE ON cat", QStringLiteral("NEW.uuid = %1 AND NEW.sort <> OLD.sort").arg(d));

    const QStringList before = snapshot();
    QString error;
    EXPECT_FALSE(manager->moveDBCats({b}, c, KPLCatTypeSubCategory, {a, b, d}, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("refused by trigger"))) << qPrintable(error);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(cat(b).pid(), 0) << "the manager's caches still show the stored parent";
}

TEST_F(TreeEditWrites, droppedDocumentsFollowTargetStateAndOperation)
{
    const qint64 x = addCat(QStringLiteral("X"));
    const qint64 y = addCat(QStringLiteral("Y"), 0, 2);
    using Op = KPLDocumentDropOperation;
    struct Case {
        const char *name;
        QList<qint64> cats; // of the dropped document before the drop
        int state;
        qint64 target; // 0 stands for X
        Op op;
        qint64 listCategory;
        QList<qint64> catsAfter;
        int stateAfter;
    };
    const Case cases[] = {
        {"from Inbox, move adds", {}, 1, 0, Op::Move, 0, {x}, 1},
        {"move from the listed category", {y}, 1, 0, Op::Move, y, {x}, 1},
        {"move onto the listed category keeps it", {x}, 1, 0, Op::Move, x, {x}, 1},
        {"copy keeps the listed category", {y}, 1, 0, Op::Copy, y, {x, y}, 1},
        {"remove takes the target away", {x, y}, 1, 0, Op::Remove, y, {y}, 1},
        {"remove of an absent target", {y}, 1, 0, Op::Remove, 0, {y}, 1},
        {"onto the Trash keeps categories", {x, y}, 1, KPLCatTypeTrash, Op::Remove, 0, {x, y}, 0},
        {"a Trash document is restored into the target", {y}, 0, 0, Op::Remove, 0, {x, y}, 1},
    };
    for (const Case &c : cases) {
        const qint64 doc = addArticle(c.cats, {}, c.state);
        KPLDocumentDrop drop;
        drop.documents = {{0, 1}, {doc, c.state}, {777, 1}}; // a group row and a vanished document
        drop.target = c.target ? c.target : x;
        drop.operation = c.op;
        drop.listCategory = c.listCategory;
        const auto result = manager->dropDBArticles(drop);
        ASSERT_TRUE(result.has_value()) << c.name;
        EXPECT_EQ(result->dropped, 1) << c.name;
        EXPECT_EQ(catsOf(doc), sorted(c.catsAfter)) << c.name;
        EXPECT_EQ(manager->itemDBArticleWithUUID(doc)->state(), c.stateAfter) << c.name;
    }
}

TEST_F(TreeEditWrites, dropWhoseOneDocumentFailsChangesNothing)
{
    const qint64 x = addCat(QStringLiteral("X"));
    const qint64 first = addArticle();
    const qint64 second = addArticle();
    const qint64 third = addArticle();
    abortOn("INSERT ON cat_article", QStringLiteral("NEW.aid = %1").arg(third));

    const QStringList before = snapshot();
    KPLDocumentDrop drop;
    drop.documents = {{first, 1}, {second, 1}, {third, 1}};
    drop.target = x;
    QString error;
    EXPECT_FALSE(manager->dropDBArticles(drop, &error).has_value());
    EXPECT_TRUE(error.contains(QStringLiteral("refused by trigger"))) << qPrintable(error);
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(catsOf(first).isEmpty());

    drop.target = 99999; // a category deleted meanwhile
    EXPECT_FALSE(manager->dropDBArticles(drop, &error).has_value());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(snapshot(), before);
}

TEST_F(TreeEditWrites, deletionRemovesSubtreeAndLinksButKeepsDocuments)
{
    const qint64 top = addCat(QStringLiteral("Top"));
    const qint64 mid = addCat(QStringLiteral("Mid"), top);
    const qint64 leaf = addCat(QStringLiteral("Leaf"), mid);
    const qint64 keep = addCat(QStringLiteral("Keep"), 0, 2);
    const qint64 onlyLeaf = addArticle({leaf});
    const qint64 both = addArticle({mid, keep});

    QString error;
    ASSERT_TRUE(manager->deleteDBCatAndAllChildItem(top, &error)) << qPrintable(error);
    for (qint64 gone : {top, mid, leaf}) {
        EXPECT_FALSE(manager->itemDBCatWithUUID(gone).has_value());
    }
    EXPECT_TRUE(manager->itemDBCatWithUUID(keep).has_value());
    EXPECT_TRUE(catsOf(onlyLeaf).isEmpty());
    EXPECT_EQ(catsOf(both), QList<qint64>{keep});
    EXPECT_EQ(uuidsOf(manager->getAllItemsDBArticleWithSort(0)), sorted({onlyLeaf, both}));
    EXPECT_EQ(uuidsOf(manager->getUnCatsItemsDBArticleWithSort(0)), QList<qint64>{onlyLeaf});
}

TEST_F(TreeEditWrites, deletionWhoseLinkRemovalFailsChangesNothing)
{
    const qint64 top = addCat(QStringLiteral("Top"));
    const qint64 sub = addCat(QStringLiteral("Sub"), top);
    addArticle({sub});
    abortOn("DELETE ON cat_article", QStringLiteral("OLD.rid = %1").arg(sub));

    const QStringList before = snapshot();
    QString error;
    EXPECT_FALSE(manager->deleteDBCatAndAllChildItem(top, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("refused by trigger"))) << qPrintable(error);
    EXPECT_EQ(snapshot(), before);
}
