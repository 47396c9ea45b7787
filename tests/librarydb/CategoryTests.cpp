#include "tests/librarydb/LibraryFixture.h"

#include "librarydb/SqlStatement.h"

#include "platform/NotificationCenter.h"

namespace {

KPLCatTreeItemPtr findNode(const QList<KPLCatTreeItemPtr> &nodes, qint64 uuid)
{
    for (const auto &n : nodes) {
        if (n->uuid() == uuid) {
            return n;
        }
        if (auto found = findNode(n->childNodes(), uuid)) {
            return found;
        }
    }
    return nullptr;
}

} // namespace

TEST_F(LibraryFixture, EmptyLibraryHasNoTreeNoDescendantsNoTop)
{
    EXPECT_TRUE(manager->getAllItemDBCatTree().isEmpty());
    EXPECT_TRUE(manager->allDBCatChildItemsWidthCatUUID(17000000000000).isEmpty());
    EXPECT_FALSE(manager->topCatByCatUUID(17000000000000));
}

TEST_F(LibraryFixture, TreeCountsEveryLinkOfNormalDocumentsInTheSubtree)
{
    const qint64 top = addCat(QStringLiteral("Top"));
    const qint64 sub = addCat(QStringLiteral("Sub"), top, 2);
    const qint64 leaf = addCat(QStringLiteral("Leaf"), sub, 1);
    const qint64 other = addCat(QStringLiteral("Other"), 0, 2);
    addArticle({top});
    addArticle({sub, leaf}); // counted once per link
    addArticle({leaf, leaf}); // the same category twice: two links
    addArticle({leaf}, {}, KPLArticleStateTrash);
    addArticle({other});

    const auto tree = manager->getAllItemDBCatTree();
    ASSERT_EQ(tree.size(), 2);
    EXPECT_EQ(findNode(tree, top)->itemCount(), 5);
    EXPECT_EQ(findNode(tree, sub)->itemCount(), 4);
    EXPECT_EQ(findNode(tree, leaf)->itemCount(), 3);
    EXPECT_EQ(findNode(tree, other)->itemCount(), 1);
    EXPECT_EQ(findNode(tree, leaf)->parent()->uuid(), sub);
    EXPECT_FALSE(findNode(tree, top)->parent());

    // The list of a category with its descendants holds each document once.
    EXPECT_EQ(manager->getItemsDBArticleWithCatID(top, 0).size(), 3);
    EXPECT_EQ(manager->getItemsDBArticleWithCatID(leaf, 0).size(), 2);
    EXPECT_EQ(manager->getItemsDBArticleOnlyInCatID(top).size(), 1);
}

TEST_F(LibraryFixture, CategoryWithAMissingParentIsListedButNotInTheTreeWhileALoopComesToTheTop)
{
    addCat(QStringLiteral("Top"));
    const qint64 orphan = addCat(QStringLiteral("Orphan"), 17000000000777);
    // A loop of parents that never reaches the top.
    SqlConnection c(dbPath());
    ASSERT_TRUE(c.open());
    ASSERT_TRUE(c.execBatch("INSERT INTO cat (uuid, pid, name, catType) VALUES (17000000000801, 17000000000802, 'a', 13);"
                            "INSERT INTO cat (uuid, pid, name, catType) VALUES (17000000000802, 17000000000801, 'b', 13);"));
    manager->updateDBCatWithSort(orphan, 1); // marks the list

    EXPECT_EQ(manager->getAllItemsDBCat().size(), 4);
    const auto tree = manager->getAllItemDBCatTree();
    ASSERT_EQ(tree.size(), 3); // "Top", then the loop's two members
    EXPECT_FALSE(findNode(tree, orphan));
    EXPECT_EQ(tree[1]->uuid(), 17000000000801);
    EXPECT_EQ(tree[2]->uuid(), 17000000000802);
    EXPECT_EQ(manager->allDBCatChildItemsWidthCatUUID(17000000000801).size(), 1);
}

namespace {

// Collects the library's log messages while it lives.
class LibraryLog
{
public:
    LibraryLog()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&LibraryLog::handle);
    }
    ~LibraryLog()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    QStringList containing(const QString &text) const { return m_messages.filter(text); }

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        if (s_current) {
            s_current->m_messages.append(message);
        }
    }
    static inline LibraryLog *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    QStringList m_messages;
};

} // namespace

TEST_F(LibraryFixture, ParentLoopMembersShowAtTheTopWithTheirChildrenAndAreLoggedOnce)
{
    const qint64 top = addCat(QStringLiteral("Top"), 0, 1);
    const qint64 a = 17000000000901, b = 17000000000902, c = 17000000000903, self = 17000000000904;
    const qint64 child = 17000000000905;
    SqlConnection db(dbPath());
    ASSERT_TRUE(db.open());
    // a -> b -> c -> a, a category that is its own parent, and a category below a.
    ASSERT_TRUE(db.execBatch("INSERT INTO cat (uuid, pid, name, catType, sort) VALUES "
                             "(17000000000901, 17000000000903, 'a', 13, 3),"
                             "(17000000000902, 17000000000901, 'b', 13, 2),"
                             "(17000000000903, 17000000000902, 'c', 13, 1),"
                             "(17000000000904, 17000000000904, 'self', 13, 4),"
                             "(17000000000905, 17000000000901, 'child', 13, 5);"));
    db.close();
    const qint64 inA = addArticle({a});
    addArticle({child});
    addArticle({b});
    Q_UNUSED(inA);
    manager->updateDBCatWithSort(top, 1); // marks the list

    LibraryLog log;
    bool ok = false;
    const auto tree = manager->getAllItemDBCatTree(&ok);
    EXPECT_TRUE(ok);
    QList<qint64> roots;
    for (const auto &node : tree) {
        roots.append(node->uuid());
        EXPECT_FALSE(node->parent());
    }
    EXPECT_EQ(roots, (QList<qint64>{top, a, b, c, self}));
    // Each member once, never below another member; what hangs below a member stays there.
    const auto nodeA = findNode(tree, a);
    ASSERT_TRUE(nodeA);
    ASSERT_EQ(nodeA->childNodes().size(), 1);
    EXPECT_EQ(nodeA->childNodes().first()->uuid(), child);
    EXPECT_TRUE(findNode(tree, self)->childNodes().isEmpty());
    // Counts follow what is shown: a has its own document and its child's, b only its own.
    EXPECT_EQ(nodeA->itemCount(), 2);
    EXPECT_EQ(findNode(tree, b)->itemCount(), 1);
    EXPECT_EQ(findNode(tree, c)->itemCount(), 0);
    EXPECT_EQ(manager->topCatByCatUUID(child)->uuid(), a);

    manager->updateDBCatWithSort(top, 2);
    manager->getAllItemDBCatTree();
    const QStringList logged = log.containing(QStringLiteral("own ancestors"));
    ASSERT_EQ(logged.size(), 1) << "logged once, not at every rebuild";
    for (qint64 id : {a, b, c, self}) {
        EXPECT_TRUE(logged.first().contains(QString::number(id)));
    }
}

TEST_F(LibraryFixture, DescendantsComeDepthFirstWithSiblingsBySort)
{
    const qint64 top = addCat(QStringLiteral("Top"));
    const qint64 b = addCat(QStringLiteral("B"), top, 2);
    const qint64 a = addCat(QStringLiteral("A"), top, 1);
    const qint64 a1 = addCat(QStringLiteral("A1"), a, 1);
    QStringList names;
    for (const auto &cat : manager->allDBCatChildItemsWidthCatUUID(top)) {
        names << cat.name();
    }
    EXPECT_EQ(names, QStringList({QStringLiteral("A"), QStringLiteral("A1"), QStringLiteral("B")}));
    Q_UNUSED(b);
    Q_UNUSED(a1);
}

TEST_F(LibraryFixture, AncestorsRunFromTheParentUpToTheTopCategory)
{
    const qint64 top = addCat(QStringLiteral("Top"));
    const qint64 mid = addCat(QStringLiteral("Mid"), top);
    const qint64 low = addCat(QStringLiteral("Low"), mid);
    EXPECT_EQ(manager->topCatByCatUUID(low)->uuid(), top);

    QList<KPLDBCat> parents;
    manager->allDBCatParentItemsWithCatUUID(low, nullptr, &parents);
    ASSERT_EQ(parents.size(), 2);
    EXPECT_EQ(parents[0].uuid(), mid);
    EXPECT_EQ(parents[1].uuid(), top);

    // Under the sidebar group the climb stops at the group.
    auto library = std::make_shared<KPLCatTreeItem>();
    library->setCatType(KPLCatTypeGroup);
    auto root = manager->topCatByCatUUID(low);
    root->setParent(library);
    parents.clear();
    manager->allDBCatParentItemsWithCatUUID(low, root, &parents);
    EXPECT_EQ(parents.size(), 2);
}

TEST_F(LibraryFixture, NewCategoryIsFoundByItsTopAtOnce)
{
    const qint64 top = addCat(QStringLiteral("Top"));
    EXPECT_EQ(manager->topCatByCatUUID(top)->uuid(), top);
    manager->getAllItemsDBCat(); // a list reload in between must not keep an old tree
    const qint64 sub = addCat(QStringLiteral("Sub"), top);
    manager->getAllItemsDBCat();
    auto found = manager->topCatByCatUUID(sub);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->uuid(), top);
}

TEST_F(LibraryFixture, DeletingACategoryRemovesItsSubtreeAndLinksButKeepsDocuments)
{
    const qint64 top = addCat(QStringLiteral("Top"));
    const qint64 sub = addCat(QStringLiteral("Sub"), top);
    const qint64 leaf = addCat(QStringLiteral("Leaf"), sub);
    const qint64 keep = addCat(QStringLiteral("Keep"));
    const qint64 a1 = addArticle({leaf});
    const qint64 a2 = addArticle({top, keep});
    EXPECT_EQ(manager->getAllItemsDBCat().size(), 4);

    ASSERT_TRUE(manager->deleteDBCatAndAllChildItem(top));
    const auto cats = manager->getAllItemsDBCat();
    ASSERT_EQ(cats.size(), 1);
    EXPECT_EQ(cats[0].uuid(), keep);
    EXPECT_TRUE(manager->articleCatsIIDSByArticleUUID(a1).isEmpty());
    EXPECT_EQ(manager->articleCatsIIDSByArticleUUID(a2), QList<qint64>{keep});
    EXPECT_EQ(manager->getAllItemsDBArticleCount(), 2);
    EXPECT_EQ(manager->getUnCatsItemsDBArticleCount(), 1);
    EXPECT_FALSE(manager->dicUUIDCatMaps().contains(sub));
}

TEST_F(LibraryFixture, HtmlNamesAreUniqueWithinOneSite)
{
    const qint64 site = addCat(QStringLiteral("Site"), 0, 1, KPLCatTypeSite);
    const qint64 posts = addCat(QStringLiteral("Posts"), site);
    const qint64 notes = addCat(QStringLiteral("Notes"), site);
    const qint64 otherSite = addCat(QStringLiteral("Elsewhere"), 0, 2, KPLCatTypeSite);

    const qint64 first = addArticle({posts});
    KPLDBArticle a = *manager->itemDBArticleWithUUID(first);
    a.setDocName(QStringLiteral("hello.html"));
    ASSERT_TRUE(manager->saveItemDBArticle(a));
    EXPECT_FALSE(manager->checkDBCatDocNameIsExist(QStringLiteral("hello.html"), posts)); // itself only

    const qint64 second = addArticle({notes});
    KPLDBArticle b = *manager->itemDBArticleWithUUID(second);
    b.setDocName(QStringLiteral("Hello.HTML"));
    ASSERT_TRUE(manager->saveItemDBArticle(b));
    EXPECT_TRUE(manager->checkDBCatDocNameIsExist(QStringLiteral("Hello.HTML"), notes));

    // Another site does not count; a category display name in any letter case does.
    EXPECT_FALSE(manager->checkDBCatDocNameIsExist(QStringLiteral("hello.html"), otherSite));
    KPLDBCat cat = *manager->itemDBCatWithUUID(posts);
    cat.setDocName(QStringLiteral("notes"));
    ASSERT_TRUE(manager->saveItemDBCat(cat));
    EXPECT_TRUE(manager->checkDBCatDocNameIsExist(QStringLiteral("notes"), posts));

    // Wildcard characters are plain characters.
    cat.setDocName(QStringLiteral("to_do"));
    ASSERT_TRUE(manager->saveItemDBCat(cat));
    KPLDBCat n = *manager->itemDBCatWithUUID(notes);
    n.setDocName(QStringLiteral("to-do"));
    ASSERT_TRUE(manager->saveItemDBCat(n));
    EXPECT_FALSE(manager->checkDBCatDocNameIsExist(QStringLiteral("to_do"), posts));
    EXPECT_FALSE(manager->checkDBCatDocNameIsExist(QStringLiteral("%"), posts));
}

TEST_F(LibraryFixture, ReparentingMovesTheNodeAndAnnouncesTheChange)
{
    const qint64 a = addCat(QStringLiteral("A"));
    const qint64 b = addCat(QStringLiteral("B"), 0, 2);
    const qint64 child = addCat(QStringLiteral("Child"), a);
    auto tree = manager->getAllItemDBCatTree();
    auto nodeA = findNode(tree, a);
    auto nodeB = findNode(tree, b);
    auto nodeChild = findNode(tree, child);

    QObject observer;
    int posted = 0;
    NotificationCenter::defaultCenter().addObserver(&observer, kKPLLibraryArticleCategoryDidChangeNotification,
                                                    [&](const Notification &) { ++posted; });
    ASSERT_TRUE(manager->updateCatTreeParent(nodeChild, nodeB));
    EXPECT_EQ(posted, 1);
    EXPECT_TRUE(nodeA->children().isEmpty());
    EXPECT_EQ(nodeB->childNodes(), QList<KPLCatTreeItemPtr>{nodeChild});
    EXPECT_EQ(nodeChild->parent(), nodeB);
    EXPECT_EQ(manager->topCatByCatUUID(child)->uuid(), b);

    bool isHas = false;
    KPLDBManager::checkCatIsHasChildWithCat(nodeB, nodeChild, &isHas);
    EXPECT_TRUE(isHas);
    isHas = false;
    KPLDBManager::checkCatIsHasChildWithCat(nodeA, nodeChild, &isHas);
    EXPECT_FALSE(isHas);
}
