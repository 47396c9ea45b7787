#pragma once

#include "librarydb/KPLBaseTreeItem.h"

#include <QAbstractItemModel>

#include <memory>
#include <vector>

// The content of a sidebar tree: top-level tree items and their children, as an item model. Each
// row's item answers its node under KPLTreeOutlineView::kTreeItemRole and its name as the display
// text. Children are read when first shown.
class KPLTreeController : public QAbstractItemModel
{
    Q_OBJECT
public:
    explicit KPLTreeController(QObject *parent = nullptr);
    ~KPLTreeController() override;

    const KPLTreeItemList &content() const { return m_content; }
    void setContent(const KPLTreeItemList &content);
    // Reads the items again (names, counts, children).
    void rearrangeObjects();

    // The row of a node; invalid when it is not shown.
    QModelIndex indexOfItem(const KPLBaseTreeItem *item) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    struct Node;
    Node *nodeOf(const QModelIndex &index) const;
    void fill(Node *node) const;

    KPLTreeItemList m_content;
    std::unique_ptr<Node> m_root;
};
