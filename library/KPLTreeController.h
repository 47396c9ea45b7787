#pragma once

#include "librarydb/KPLBaseTreeItem.h"

#include <QAbstractItemModel>

#include <memory>
#include <vector>

// The content of a sidebar tree: top-level tree items and their children, as an item model. Each
// row's item answers its node under KPLTreeOutlineView::kTreeItemRole and its name as the display
// text. Children are read when first shown.
//
// Refreshing never resets the model: `rearrangeObjects` reads the items again and, when the rows
// kept their places, only announces changed data (names, counts); otherwise it announces a new
// layout, moving every persistent index (the views' expansion, selection and current row) to the
// row of the same item. Library items are matched by their uuid, so a rebuilt content (new item
// objects for the same categories) keeps the views' places too.
class KPLTreeController : public QAbstractItemModel
{
    Q_OBJECT
public:
    explicit KPLTreeController(QObject *parent = nullptr);
    ~KPLTreeController() override;

    // The one model of the library's category tree, shared by every library window of the process
    // (each view keeps its own expansion and selection); children sorted by `sort`. Made on first
    // use, owned by the application object.
    static KPLTreeController *sharedLibraryTree();

    const KPLTreeItemList &content() const { return m_content; }
    // Shows new top-level items; rows of items that stay (by identity or library uuid) keep their
    // persistent indexes.
    void setContent(const KPLTreeItemList &content);
    // Reads the items again (names, counts, children).
    void rearrangeObjects();

    // Children shown ascending by the library items' `sort` (equal sorts keep their order).
    bool sortsChildrenBySort() const { return m_sortBySort; }
    void setSortsChildrenBySort(bool sort);

    // Rows of the group kind (1) can't be selected.
    void setGroupRowsSelectable(bool selectable) { m_groupRowsSelectable = selectable; }

    // Lets category rows (library items of no fixed kind) be dragged: a drag carries empty data
    // under `type`; every row takes drops of `type` and of `acceptedTypes`. Off when empty.
    void setRowDragType(const QString &type, const QStringList &acceptedTypes);

    // The row of a node; invalid when it is not shown.
    QModelIndex indexOfItem(const KPLBaseTreeItem *item) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;

private:
    struct Node;
    Node *nodeOf(const QModelIndex &index) const;
    void fill(Node *node) const;
    // Appends a node for each child item of the node's item, in row order.
    void appendChildNodes(Node *node) const;
    KPLTreeItemList childItemsOf(const std::shared_ptr<KPLBaseTreeItem> &item) const;
    std::unique_ptr<Node> buildRoot(const std::function<bool(const KPLBaseTreeItem *)> &wasFilled) const;
    void announceDataChanged(Node *node);

    KPLTreeItemList m_content;
    std::unique_ptr<Node> m_root;
    bool m_sortBySort = false;
    bool m_groupRowsSelectable = true;
    QString m_rowDragType;
    QStringList m_acceptedTypes;
};
