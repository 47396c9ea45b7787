/*
 * Checks how the rows of a library list are sorted and how they are split into category groups.
 * The rows are built in memory, so no library or database is needed. The helpers `row` and `cat`
 * make the input, and `ids` and `layout` shrink a result to short values that can be compared in
 * one go. Sorting changes the given list in place, while grouping returns a new list in which
 * group rows stand between document rows.
 */
#include "library/KPLLibraryListArrangement.h"

#include "librarydb/KPLDBArticle.h"
#include "librarydb/KPLLibraryTypes.h"

#include <gtest/gtest.h>

namespace {

// Without categories the row counts as lying directly in the listed category. The dates and the
// sort value go on the article, the title and the categories on the row.
KPLLibraryListDataItemPtr row(qint64 uuid, const QString &title, qint64 dateArt, qint64 dateModif, qint64 sort,
                              const QList<qint64> &cats = {})
{
    auto art = std::make_shared<KPLDBArticle>();
    art->setUuid(uuid);
    art->setDateArt(dateArt);
    art->setDateModif(dateModif);
    art->setSort(sort);
    auto item = std::make_shared<KPLLibraryListDataItem>();
    item->setArt(art);
    item->setTitle(title);
    item->setCatsIIDS(cats);
    return item;
}

KPLDBCat cat(qint64 uuid, const QString &name)
{
    KPLDBCat c;
    c.setUuid(uuid);
    c.setName(name);
    return c;
}

// "doc ID" per document row, "group ID NAME" per group row.
QStringList layout(const QList<KPLLibraryListDataItemPtr> &rows)
{
    // A document row with the group 0 stands directly in the listed category, before any group.
    // isGroup() is asked first because a group row has no article to read an id from.
    QStringList out;
    for (const auto &r : rows) {
        if (r->isGroup())
            out << QStringLiteral("group %1 %2").arg(r->groupCatUUID()).arg(r->title());
        else
            out << QStringLiteral("doc %1 in %2").arg(r->art()->uuid()).arg(r->groupCatUUID());
    }
    return out;
}

// Reads the article of every row, so it is only for lists without group rows.
QList<qint64> ids(const QList<KPLLibraryListDataItemPtr> &rows)
{
    QList<qint64> out;
    for (const auto &r : rows)
        out << r->art()->uuid();
    return out;
}

} // namespace

TEST(LibraryListArrangement, EveryOrderSortsByItsKeyAndDirection)
{
    // id, title, added, modified, custom sort: every key gives a different order.
    const auto build = [] {
        // Built anew for each case, because sortRows reorders the list it is given and the cases
        // for unknown orders rely on the order 1, 2, 3.
        return QList<KPLLibraryListDataItemPtr>{row(1, "apple", 300, 100, 20), row(2, "Zebra", 100, 300, 30),
                                                row(3, "Banana", 200, 200, 10)};
    };
    // The custom order puts the largest sort value first: 30, 20, 10 gives the rows 2, 1, 3. The
    // added dates 300, 100, 200 give 1, 3, 2 when the newest comes first.
    const struct {
        quint64 order;
        QList<qint64> expected;
    } cases[] = {
        {KPLListOrderTypeDateAddDesc, {1, 3, 2}},
        {KPLListOrderTypeDateAddAsc, {2, 3, 1}},
        {KPLListOrderTypeCustom, {2, 1, 3}},
        // Titles compare by code units: every capital sorts before every small letter.
        {KPLListOrderTypeTitleAsc, {3, 2, 1}},
        {KPLListOrderTypeTitleDesc, {1, 2, 3}},
        {KPLListOrderTypeDateModifDesc, {2, 3, 1}},
        {KPLListOrderTypeDateModifAsc, {1, 3, 2}},
        // An unknown order keeps the rows as built.
        {7, {1, 2, 3}},
        {99, {1, 2, 3}},
    };
    for (const auto &c : cases) {
        auto rows = build();
        KPLLibraryListArrangement::sortRows(rows, c.order);
        EXPECT_EQ(ids(rows), c.expected) << "order " << c.order;
        EXPECT_EQ(KPLLibraryListArrangement::hasSortKey(c.order), c.order <= 6);
    }
}

TEST(LibraryListArrangement, GroupedListPutsDirectRowsFirstThenEveryDescendantInTreeOrder)
{
    // Category 2001 with descendants 2002 > 2003 and 2004, 2005 empty.
    const QList<KPLDBCat> descendants{cat(2002, "Sub"), cat(2003, "SubSub"), cat(2004, "Other"), cat(2005, "Empty")};
    const QList<KPLLibraryListDataItemPtr> rows{
        row(10, "a", 100, 0, 0, {2001}),        // direct
        row(11, "b", 400, 0, 0, {2002, 2004}),  // under two descendants
        row(12, "c", 300, 0, 0, {2001, 2003}),  // own category and a descendant: the descendant only
        row(13, "d", 200, 0, 0, {2002}),
        row(14, "e", 500, 0, 0, {}),            // direct, newest
    };
    const auto grouped = KPLLibraryListArrangement::groupedRows(rows, descendants, KPLListOrderTypeDateAddDesc);
    // The order applies within each section: 14 (500) before 10 (100) at the top, 11 (400) before
    // 13 (200) under Sub. Groups follow the order of the descendants passed in, and an empty one
    // keeps its heading.
    EXPECT_EQ(layout(grouped), QStringList({"doc 14 in 0", "doc 10 in 0", "group 2002 Sub", "doc 11 in 2002",
                                            "doc 13 in 2002", "group 2003 SubSub", "doc 12 in 2003",
                                            "group 2004 Other", "doc 11 in 2004", "group 2005 Empty"}));
    for (const auto &r : grouped) {
        if (r->isGroup()) {
            EXPECT_FALSE(r->art());
        }
    }
}

TEST(LibraryListArrangement, ARowUnderTwoGroupsIsTwoRowsThatKeepTheirOwnGroup)
{
    auto shared = row(11, "Shared", 400, 500, 7, {2002, 2004});
    shared->setUrl(QUrl::fromLocalFile("/lib/docs/11.md"));
    shared->setContent("summary");
    const auto grouped = KPLLibraryListArrangement::groupedRows({shared}, {cat(2002, "One"), cat(2004, "Two")},
                                                                KPLListOrderTypeCustom);
    // Two headings and two documents: the document rows are at 1 and 3, each after its own group.
    ASSERT_EQ(grouped.size(), 4);
    const auto &first = grouped[1];
    const auto &second = grouped[3];
    // The group id is stored on the row itself, so one shared object could not stand in both
    // groups. Each place needs its own copy, and every other field must be carried over to it.
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(first->groupCatUUID(), 2002);
    EXPECT_EQ(second->groupCatUUID(), 2004);
    for (const auto &occurrence : {first, second}) {
        EXPECT_EQ(occurrence->art()->uuid(), 11);
        EXPECT_EQ(occurrence->title(), "Shared");
        EXPECT_EQ(occurrence->content(), "summary");
        EXPECT_EQ(occurrence->url(), shared->url());
        EXPECT_EQ(occurrence->sort(), 7);
    }
}
