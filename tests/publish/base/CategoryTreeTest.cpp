#include "publish/KPLPublishWodpressCategoryItem.h"

#include "tests/support/TestSupport.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

using Item = KPLPublishWodpressCategoryItem;
using Row = Item::FlatRow;

// "name(child,child)" for every tree, joined with spaces.
QString shape(const QList<Item::Ptr> &nodes)
{
    QStringList parts;
    for (const Item::Ptr &node : nodes) {
        QString text = node->name();
        if (!node->isLeaf()) {
            text += QLatin1Char('(') + shape(node->children()).replace(QLatin1Char(' '), QLatin1Char(',')) + QLatin1Char(')');
        }
        parts << text;
    }
    return parts.join(QLatin1Char(' '));
}

Row row(const char *id, const char *parent, const char *name)
{
    return {QString::fromLatin1(id), QString::fromLatin1(parent), QString::fromLatin1(name)};
}

} // namespace

TEST(CategoryTree, FlatRowsBecomeFiniteTreesWhateverTheirParentsSay)
{
    const struct {
        const char *what;
        QList<Row> rows;
        const char *shape;
    } cases[] = {
        {"nesting in list order", {row("1", "0", "A"), row("2", "1", "B"), row("3", "2", "C"), row("4", "", "D"), row("5", "1", "E")},
         "A(B(C),E) D"},
        {"children listed before parents", {row("3", "2", "C"), row("2", "1", "B"), row("1", "0", "A")}, "A(B(C))"},
        {"unknown parent starts a tree", {row("1", "99", "A"), row("2", "1", "B")}, "A(B)"},
        {"own parent", {row("1", "1", "A")}, "A"},
        {"two-row loop", {row("1", "2", "A"), row("2", "1", "B")}, "B(A)"},
        {"three-row loop below a top", {row("9", "0", "T"), row("1", "3", "A"), row("2", "1", "B"), row("3", "2", "C")},
         "T B(C(A))"},
        {"repeated id keeps the first row", {row("1", "0", "A"), row("1", "0", "A again"), row("2", "1", "B")}, "A(B)"},
        {"a row without an id can still have a parent", {row("", "1", "X"), row("1", "0", "A")}, "A(X)"},
        {"nothing", {}, ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(shape(Item::treeFromFlatList(c.rows)), QString::fromLatin1(c.shape)) << c.what;
    }
    const auto trees = Item::treeFromFlatList({row("7", "0", "A")});
    EXPECT_EQ(trees[0]->categoryId(), QStringLiteral("7"));
    EXPECT_FALSE(trees[0]->isChecked());
    EXPECT_EQ(&trees[0]->childNodes(), &trees[0]->children());
}

TEST(CategoryTree, AtMostTenThousandNodesAndDeepChainsStayCheap)
{
    QList<Row> chain;
    for (int i = 1; i <= Item::kMaxNodes + 500; ++i) {
        chain.append({QString::number(i), QString::number(i - 1), QStringLiteral("c%1").arg(i)});
    }
    chain.append({QStringLiteral("1"), QString::number(Item::kMaxNodes), QStringLiteral("loop back")});
    QElapsedTimer timer;
    timer.start();
    QList<Item::Ptr> trees = Item::treeFromFlatList(chain);
    ASSERT_EQ(trees.size(), 1);
    int depth = 0;
    for (Item::Ptr node = trees[0]; node; node = node->isLeaf() ? nullptr : node->children().first()) {
        ++depth;
    }
    EXPECT_EQ(depth, Item::kMaxNodes);
    trees.clear(); // taken apart without recursion
    EXPECT_LT(timer.elapsed(), 2000);
}
