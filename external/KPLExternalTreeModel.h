#pragma once

#include "external/core/KPLExternalCategoryItem.h"

#include <QAbstractItemModel>
#include <QHash>

#include <functional>
#include <memory>
#include <vector>

// The external-folders tree as an item model: the group row, the added folders and, below them,
// what lies on disk. A folder's rows are read when the view first asks for them (fetchMore); until
// then whether it has any is answered by a look at its first entry, never by a scan.
//
// Every level is sorted here: the nodes' sort number first, then the key of the sort type (dates,
// or names compared by UTF-16 units). Refreshing never resets the model: `rearrangeObjects`
// compares each read level with its node's child list (rows of vanished nodes are removed, new
// nodes inserted) and then announces a new layout only when an order changed, moving the
// persistent indexes (the views' expansion and selection) with their nodes. One model is shared
// by every external window's view. Main thread only.
class KPLExternalTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    // The row's full path (a string).
    static constexpr int kFullPathRole = Qt::UserRole + 65;

    explicit KPLExternalTreeModel(QObject *parent = nullptr);
    ~KPLExternalTreeModel() override;

    // The model of the application delegate's external tree, made on first use, owned by the
    // application object; its content is read from the delegate at every rearrange.
    static KPLExternalTreeModel *sharedExternalTree();

    // Where the top-level nodes come from; read now and at every rearrange.
    void setContentSource(std::function<KPLTreeItemList()> source);

    // `KPLExternalSortType`: 1/0 creation date newest first, 2 oldest first, 3 name ascending,
    // 4 descending, 5 modification date newest first, 6 oldest first. Re-sorts at once.
    qint64 sortType() const { return m_sortType; }
    void setSortType(qint64 sortType);

    // Reads the child lists of every level shown so far again, then sorts.
    void rearrangeObjects();

    static KPLExternalCategoryItemPtr itemAt(const QModelIndex &index);
    QModelIndex indexOfItem(const KPLBaseTreeItem *item) const;
    // The row of the node with that full path among the levels read so far; invalid when none.
    QModelIndex indexOfPath(const QString &path) const;
    // True once the rows below `index` were read.
    bool isFetched(const QModelIndex &index) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    struct Node;
    Node *nodeOf(const QModelIndex &index) const;
    QModelIndex indexOfNode(const Node *node) const;
    KPLTreeItemList sourceListOf(Node *node) const;
    std::unique_ptr<Node> makeNode(const std::shared_ptr<KPLBaseTreeItem> &item, Node *parent);
    void forget(Node *node);
    void syncChildren(Node *node);
    // The new row order of every read level whose order changes (old rows, in new order).
    void planOrder(Node *node, std::vector<std::pair<Node *, std::vector<int>>> &plan) const;
    void sortAll();
    // The rows of `children` (their `row` numbers) in sorted order.
    std::vector<int> sortedOrder(const std::vector<std::unique_ptr<Node>> &children) const;

    std::function<KPLTreeItemList()> m_contentSource;
    std::unique_ptr<Node> m_root;
    QHash<const KPLBaseTreeItem *, Node *> m_nodes;
    qint64 m_sortType = 0;
};
