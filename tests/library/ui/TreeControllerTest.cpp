#include "library/KPLTreeController.h"
#include "library/KPLTreeOutlineView.h"

#include "librarydb/KPLCatTreeItem.h"
#include "tests/library/ui/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QTreeView>

namespace {

using VornTest::SignalCount;

// Counts the emissions of a signal.
KPLCatTreeItemPtr item(qint64 uuid, const QString &name, qint64 sort, qint64 kind = 12)
{
    auto node = std::make_shared<KPLCatTreeItem>();
    node->setUuid(uuid);
    node->setName(name);
    node->setSort(sort);
    node->setCatType(kind);
    return node;
}

// LIBRARY > Inbox, Trash, A (> A1, A2), B, as fresh objects each time.
KPLTreeItemList library(qint64 sortA = 5, qint64 sortB = 6)
{
    auto root = item(0, "Library", 0, 1);
    auto a = item(1001, "A", sortA);
    a->children() << item(1003, "A2", 2, 13) << item(1002, "A1", 1, 13);
    root->children() << item(1004, "B", sortB) << a << item(14, "Trash", 4, 14) << item(15, "Inbox", 1, 15);
    return {root};
}

QStringList names(QAbstractItemModel &model, const QModelIndex &parent = {})
{
    QStringList out;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        out << index.data().toString();
        if (model.rowCount(index) > 0) {
            out << "(" + names(model, index).join(' ') + ")";
        }
    }
    return out;
}

qint64 uuidAt(const QModelIndex &index)
{
    auto *node = dynamic_cast<KPLCatTreeItem *>(KPLTreeOutlineView::treeItemAt(index));
    return node ? node->uuid() : -1;
}

struct Shown {
    KPLTreeController model;
    QTreeView view;
    Shown()
    {
        model.setSortsChildrenBySort(true);
        model.setContent(library());
        view.setModel(&model);
        view.expandAll();
    }
    QModelIndex find(qint64 uuid, const QModelIndex &parent = {})
    {
        for (int row = 0; row < model.rowCount(parent); ++row) {
            const QModelIndex index = model.index(row, 0, parent);
            if (uuidAt(index) == uuid) {
                return index;
            }
            if (const QModelIndex inner = find(uuid, index); inner.isValid()) {
                return inner;
            }
        }
        return {};
    }
};

} // namespace

TEST(CategoryTreeModel, ChildrenShowBySortAndGroupRowsCanBeMadeUnselectable)
{
    Shown shown;
    EXPECT_EQ(names(shown.model).join(' '), "Library (Inbox Trash A (A1 A2) B)");
    const QModelIndex group = shown.model.index(0, 0);
    EXPECT_TRUE(shown.model.flags(group) & Qt::ItemIsSelectable);
    shown.model.setGroupRowsSelectable(false);
    EXPECT_FALSE(shown.model.flags(group) & Qt::ItemIsSelectable);
    EXPECT_TRUE(shown.model.flags(shown.find(15)) & Qt::ItemIsSelectable);
}

TEST(CategoryTreeModel, CountRefreshOnlyChangesDataAndMovesKeepEachViewsPlace)
{
    Shown shown;
    SignalCount resets(&shown.model, &QAbstractItemModel::modelReset);
    SignalCount layouts(&shown.model, &QAbstractItemModel::layoutChanged);
    SignalCount changes(&shown.model, &QAbstractItemModel::dataChanged);
    shown.view.collapse(shown.find(1001));
    shown.view.selectionModel()->setCurrentIndex(shown.find(1004), QItemSelectionModel::ClearAndSelect);

    // Counts: the same rows, only their data announced.
    KPLCatTreeItemPtr b = KPLCatTreeItem::fromItem(shown.model.index(0, 0).data(KPLTreeOutlineView::kTreeItemRole)
                                                       .value<KPLBaseTreeItem *>()
                                                       ->children()
                                                       .first());
    b->setItemCount(7);
    shown.model.rearrangeObjects();
    EXPECT_EQ(resets.count, 0);
    EXPECT_EQ(layouts.count, 0);
    EXPECT_GE(changes.count, 1);

    // A move: B above A; the selection follows B, A stays collapsed and A1 keeps its parent.
    b->setSort(3);
    shown.model.rearrangeObjects();
    EXPECT_EQ(resets.count, 0);
    EXPECT_EQ(layouts.count, 1);
    EXPECT_EQ(names(shown.model).join(' '), "Library (Inbox B Trash A (A1 A2))");
    EXPECT_EQ(uuidAt(shown.view.selectionModel()->selectedRows().value(0)), 1004);
    EXPECT_EQ(shown.view.currentIndex().row(), 1);
    EXPECT_FALSE(shown.view.isExpanded(shown.find(1001)));
    EXPECT_TRUE(shown.view.isExpanded(shown.model.index(0, 0)));
}

TEST(CategoryTreeModel, NewContentKeepsExpansionAndSelectionByUuidAndDropsWhatIsGone)
{
    Shown shown;
    shown.view.collapseAll();
    shown.view.expand(shown.model.index(0, 0));
    shown.view.expand(shown.find(1001));
    shown.view.selectionModel()->setCurrentIndex(shown.find(1003), QItemSelectionModel::ClearAndSelect);
    QPersistentModelIndex gone = shown.find(1002);
    SignalCount resets(&shown.model, &QAbstractItemModel::modelReset);

    // The library is read again: new objects for the same categories, A1 deleted.
    KPLTreeItemList fresh = library();
    auto a = KPLCatTreeItem::fromItem(fresh.first()->children().at(1));
    a->children().removeAt(1);
    shown.model.setContent(fresh);

    EXPECT_EQ(resets.count, 0);
    EXPECT_FALSE(gone.isValid());
    EXPECT_TRUE(shown.view.isExpanded(shown.find(1001)));
    EXPECT_FALSE(shown.view.isExpanded(shown.find(1004)));
    const QModelIndexList selected = shown.view.selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(uuidAt(selected.first()), 1003);
    EXPECT_EQ(KPLTreeOutlineView::treeItemAt(selected.first()), a->children().first().get());
}
