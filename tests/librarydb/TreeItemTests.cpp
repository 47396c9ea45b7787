#include "librarydb/DocumentId.h"
#include "librarydb/KPLCatTreeItem.h"
#include "librarydb/KPLDBCat.h"

#include "platform/Archive.h"

#include <gtest/gtest.h>

namespace {

KPLCatTreeItemPtr node(const QString &name, qint64 uuid, qint64 sort)
{
    auto n = std::make_shared<KPLCatTreeItem>();
    n->setName(name);
    n->setUuid(uuid);
    n->setSort(sort);
    return n;
}

} // namespace

TEST(TreeItems, NewNodeIsAnEmptyLeafWithOneChildrenList)
{
    KPLCatTreeItem item;
    EXPECT_EQ(item.itemCount(), 0);
    EXPECT_EQ(item.catType(), 0);
    EXPECT_TRUE(item.name().isEmpty());
    EXPECT_TRUE(item.isLeaf());
    EXPECT_EQ(&item.children(), &item.children());
}

TEST(TreeItems, CopyIsShallowAndSharesTheChildrenList)
{
    auto source = node(QStringLiteral("Top"), 17000000000000, 3);
    source->setLibName(QStringLiteral("main"));
    auto parent = node(QStringLiteral("LIBRARY"), 0, 0);
    source->setParent(parent);
    source->children() << node(QStringLiteral("a"), 2, 1) << node(QStringLiteral("b"), 3, 2);

    auto copy = KPLCatTreeItem::fromItem(source->copy());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->name(), QStringLiteral("Top"));
    EXPECT_EQ(copy->uuid(), 17000000000000);
    EXPECT_EQ(copy->libName(), QStringLiteral("main"));
    EXPECT_EQ(copy->sort(), 3);
    EXPECT_EQ(&copy->children(), &source->children());
    EXPECT_FALSE(copy->parent());

    source->children() << node(QStringLiteral("c"), 4, 3);
    EXPECT_EQ(copy->children().size(), 3);
}

TEST(TreeItems, KeyedArchiveRoundTripKeepsValuesAndDropsParents)
{
    const qint64 id = DocumentId::mint();
    auto top = node(QStringLiteral("Top"), id, 3);
    top->setLibName(QStringLiteral("main"));
    top->setCatType(12);
    top->setItemCount(7);
    auto child = top->addChildrenWithDBCat([] {
        KPLDBCat cat;
        cat.setName(QStringLiteral("Child"));
        cat.setUuid(17000000000009);
        cat.setSort(2);
        cat.setCatType(13);
        return cat;
    }());
    child->setItemCount(4);

    QString error;
    const QByteArray bytes = Archive::keyedDataWithRootObject(top->encodeWithCoder(), &error);
    ASSERT_FALSE(bytes.isEmpty()) << error.toStdString();
    const auto root = Archive::keyedRootObject(bytes, &error);
    ASSERT_TRUE(root) << error.toStdString();
    EXPECT_EQ(root->toMap().keys(), QStringList({QStringLiteral("catType"), QStringLiteral("children"),
                                                 QStringLiteral("itemCount"), QStringLiteral("libName"),
                                                 QStringLiteral("name"), QStringLiteral("sort"),
                                                 QStringLiteral("uuid")}));

    auto back = std::make_shared<KPLCatTreeItem>();
    back->initWithCoder(root->toMap());
    EXPECT_EQ(back->uuid(), id);
    EXPECT_EQ(back->sort(), 3);
    EXPECT_EQ(back->libName(), QStringLiteral("main"));
    EXPECT_EQ(back->catType(), 12);
    EXPECT_EQ(back->itemCount(), 7);
    EXPECT_FALSE(back->parent());
    ASSERT_EQ(back->children().size(), 1);
    auto backChild = KPLCatTreeItem::fromItem(back->children().first());
    ASSERT_TRUE(backChild);
    EXPECT_EQ(backChild->name(), QStringLiteral("Child"));
    EXPECT_EQ(backChild->uuid(), 17000000000009);
    EXPECT_EQ(backChild->libName(), QStringLiteral("main"));
    EXPECT_EQ(backChild->itemCount(), 4);
    EXPECT_FALSE(backChild->parent());
}

TEST(TreeItems, MissingNumbersDecodeAsZero)
{
    KPLCatTreeItem item;
    item.setUuid(5);
    item.initWithCoder({{QStringLiteral("name"), QStringLiteral("x")}});
    EXPECT_EQ(item.uuid(), 0);
    EXPECT_EQ(item.name(), QStringLiteral("x"));
    EXPECT_TRUE(item.isLeaf());
}

TEST(TreeItems, SortedChildrenOrderBySortAndLeaveTheListAlone)
{
    auto top = node(QStringLiteral("Top"), 1001, 0);
    top->children() << node(QStringLiteral("ten"), 2, 10) << node(QStringLiteral("one"), 3, 1)
                    << node(QStringLiteral("four"), 4, 4) << node(QStringLiteral("one-b"), 5, 1);
    QStringList names;
    for (const auto &c : top->sortedChildren()) {
        names << c->name();
    }
    EXPECT_EQ(names, QStringList({QStringLiteral("one"), QStringLiteral("one-b"), QStringLiteral("four"),
                                  QStringLiteral("ten")}));
    EXPECT_EQ(top->children().first()->name(), QStringLiteral("ten"));
}

TEST(TreeItems, OnlyDatabaseCategoriesWithAParentHaveADatabaseParent)
{
    auto library = node(QStringLiteral("LIBRARY"), 0, 0);
    library->setLibName(QStringLiteral("main"));
    KPLDBCat cat;
    cat.setUuid(1000);
    auto at1000 = library->addChildrenWithDBCat(cat);
    cat.setUuid(1001);
    auto at1001 = library->addChildrenWithDBCat(cat);
    EXPECT_FALSE(at1000->isHaveDBParent());
    EXPECT_TRUE(at1001->isHaveDBParent());
    EXPECT_EQ(at1001->libName(), QStringLiteral("main"));
    EXPECT_EQ(at1001->parent(), library);
    EXPECT_FALSE(node(QStringLiteral("alone"), 5000, 0)->isHaveDBParent());
}

TEST(TreeItems, DescriptionNamesTheNode)
{
    auto n = node(QStringLiteral("Notes"), 17000000000000, 2);
    n->setLibName(QStringLiteral("main"));
    n->setCatType(12);
    EXPECT_EQ(n->description(), QStringLiteral("{lib:main, name:Notes,uuid:17000000000000 sort:2 catType:12 }"));
}
