#include "library/KPLTreeController.h"

#include <QMimeData>

#include "library/KPLTreeOutlineView.h"

#include "librarydb/KPLCatTreeItem.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>

#include <algorithm>
#include <functional>

struct KPLTreeController::Node {
    std::shared_ptr<KPLBaseTreeItem> item;
    Node *parent = nullptr;
    int row = 0;
    bool filled = false;
    std::vector<std::unique_ptr<Node>> children;
};

namespace {

// What identifies an item across refreshes: a library item's uuid, any other item's address.
using ItemKey = std::pair<int, qint64>;

ItemKey keyOf(const KPLBaseTreeItem *item)
{
    if (const KPLCatTreeItem *cat = item ? item->asCatItem() : nullptr) {
        return {1, cat->uuid()};
    }
    return {0, qint64(reinterpret_cast<quintptr>(item))};
}

qint64 sortOf(const std::shared_ptr<KPLBaseTreeItem> &item)
{
    const KPLCatTreeItem *cat = item ? item->asCatItem() : nullptr;
    return cat ? cat->sort() : 0;
}

} // namespace

KPLTreeController::KPLTreeController(QObject *parent) : QAbstractItemModel(parent), m_root(std::make_unique<Node>())
{
    m_root->filled = true;
}

KPLTreeController::~KPLTreeController() = default;

KPLTreeController *KPLTreeController::sharedLibraryTree()
{
    static QPointer<KPLTreeController> shared;
    if (!shared) {
        shared = new KPLTreeController(QCoreApplication::instance());
        shared->setSortsChildrenBySort(true);
        shared->setGroupRowsSelectable(false);
    }
    return shared;
}

void KPLTreeController::setSortsChildrenBySort(bool sort)
{
    if (m_sortBySort != sort) {
        m_sortBySort = sort;
        rearrangeObjects();
    }
}

void KPLTreeController::setContent(const KPLTreeItemList &content)
{
    m_content = content;
    rearrangeObjects();
}

KPLTreeItemList KPLTreeController::childItemsOf(const std::shared_ptr<KPLBaseTreeItem> &item) const
{
    KPLTreeItemList items = item ? item->children() : m_content;
    if (m_sortBySort) {
        std::stable_sort(items.begin(), items.end(),
                         [](const auto &a, const auto &b) { return sortOf(a) < sortOf(b); });
    }
    return items;
}

std::unique_ptr<KPLTreeController::Node>
KPLTreeController::buildRoot(const std::function<bool(const KPLBaseTreeItem *)> &wasFilled) const
{
    auto root = std::make_unique<Node>();
    std::vector<Node *> pending{root.get()};
    while (!pending.empty()) {
        Node *node = pending.back();
        pending.pop_back();
        node->filled = true;
        appendChildNodes(node);
        // Only the levels a view has read are read again; the others stay lazy.
        for (const auto &child : node->children) {
            if (wasFilled(child->item.get())) {
                pending.push_back(child.get());
            }
        }
    }
    return root;
}

void KPLTreeController::rearrangeObjects()
{
    QHash<ItemKey, Node *> oldNodes;
    std::vector<Node *> pending{m_root.get()};
    while (!pending.empty()) {
        Node *node = pending.back();
        pending.pop_back();
        for (const auto &child : node->children) {
            oldNodes.insert(keyOf(child->item.get()), child.get());
            if (child->filled) {
                pending.push_back(child.get());
            }
        }
    }
    std::unique_ptr<Node> root = buildRoot([&oldNodes](const KPLBaseTreeItem *item) {
        Node *old = oldNodes.value(keyOf(item));
        return old && old->filled;
    });

    // Same items in the same places: only the shown data may have changed.
    std::function<bool(const Node *, const Node *)> sameShape = [&](const Node *a, const Node *b) {
        if (a->filled != b->filled || a->children.size() != b->children.size()) {
            return false;
        }
        for (size_t i = 0; i < a->children.size(); ++i) {
            if (a->children[i]->item != b->children[i]->item || !sameShape(a->children[i].get(), b->children[i].get())) {
                return false;
            }
        }
        return true;
    };
    if (sameShape(m_root.get(), root.get())) {
        announceDataChanged(m_root.get());
        return;
    }

    emit layoutAboutToBeChanged();
    QHash<ItemKey, Node *> newNodes;
    pending = {root.get()};
    while (!pending.empty()) {
        Node *node = pending.back();
        pending.pop_back();
        for (const auto &child : node->children) {
            newNodes.insert(keyOf(child->item.get()), child.get());
            pending.push_back(child.get());
        }
    }
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex &index : from) {
        Node *old = static_cast<Node *>(index.internalPointer());
        Node *now = old ? newNodes.value(keyOf(old->item.get())) : nullptr;
        to.append(now ? createIndex(now->row, index.column(), now) : QModelIndex());
    }
    changePersistentIndexList(from, to);
    m_root = std::move(root);
    emit layoutChanged();
}

void KPLTreeController::announceDataChanged(Node *node)
{
    if (!node->children.empty()) {
        emit dataChanged(createIndex(0, 0, node->children.front().get()),
                         createIndex(int(node->children.size()) - 1, 0, node->children.back().get()),
                         {Qt::DisplayRole, KPLTreeOutlineView::kTreeItemRole});
    }
    for (const auto &child : node->children) {
        if (child->filled) {
            announceDataChanged(child.get());
        }
    }
}

KPLTreeController::Node *KPLTreeController::nodeOf(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<Node *>(index.internalPointer()) : m_root.get();
}

void KPLTreeController::fill(Node *node) const
{
    if (node->filled) {
        return;
    }
    node->filled = true;
    if (!node->item) {
        return;
    }
    appendChildNodes(node);
}

void KPLTreeController::appendChildNodes(Node *node) const
{
    int row = 0;
    for (const auto &child : childItemsOf(node->item)) {
        auto childNode = std::make_unique<Node>();
        childNode->item = child;
        childNode->parent = node;
        childNode->row = row++;
        node->children.push_back(std::move(childNode));
    }
}

QModelIndex KPLTreeController::index(int row, int column, const QModelIndex &parent) const
{
    Node *node = nodeOf(parent);
    fill(node);
    if (column != 0 || row < 0 || row >= int(node->children.size())) {
        return {};
    }
    return createIndex(row, 0, node->children[size_t(row)].get());
}

QModelIndex KPLTreeController::parent(const QModelIndex &child) const
{
    Node *node = nodeOf(child);
    if (!child.isValid() || !node->parent || node->parent == m_root.get()) {
        return {};
    }
    return createIndex(node->parent->row, 0, node->parent);
}

int KPLTreeController::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0) {
        return 0;
    }
    Node *node = nodeOf(parent);
    fill(node);
    return int(node->children.size());
}

int KPLTreeController::columnCount(const QModelIndex &) const
{
    return 1;
}

bool KPLTreeController::hasChildren(const QModelIndex &parent) const
{
    return rowCount(parent) > 0;
}

QVariant KPLTreeController::data(const QModelIndex &index, int role) const
{
    Node *node = index.isValid() ? nodeOf(index) : nullptr;
    if (!node || !node->item) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return node->item->name();
    case KPLTreeOutlineView::kTreeItemRole:
        return QVariant::fromValue<KPLBaseTreeItem *>(node->item.get());
    default:
        return {};
    }
}

Qt::ItemFlags KPLTreeController::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractItemModel::flags(index);
    Node *node = index.isValid() ? nodeOf(index) : nullptr;
    if (!m_groupRowsSelectable && node && node->item && node->item->catType() == 1) {
        flags &= ~Qt::ItemIsSelectable;
    }
    if (!m_rowDragType.isEmpty() && node && node->item) {
        flags |= Qt::ItemIsDropEnabled;
        const qint64 kind = node->item->catType();
        if (kind != 1 && kind != 14 && kind != 15 && kind != 18 && kind != 19) {
            flags |= Qt::ItemIsDragEnabled;
        }
    }
    return flags;
}

void KPLTreeController::setRowDragType(const QString &type, const QStringList &acceptedTypes)
{
    m_rowDragType = type;
    m_acceptedTypes = acceptedTypes;
}

QStringList KPLTreeController::mimeTypes() const
{
    return m_rowDragType.isEmpty() ? QStringList() : QStringList{m_rowDragType} + m_acceptedTypes;
}

QMimeData *KPLTreeController::mimeData(const QModelIndexList &indexes) const
{
    if (m_rowDragType.isEmpty() || indexes.isEmpty()) {
        return nullptr;
    }
    // Only a marker: the rows stay with the tree the drag started in.
    auto *data = new QMimeData;
    data->setData(m_rowDragType, QByteArray());
    return data;
}

Qt::DropActions KPLTreeController::supportedDragActions() const
{
    return m_rowDragType.isEmpty() ? Qt::IgnoreAction : Qt::MoveAction;
}

Qt::DropActions KPLTreeController::supportedDropActions() const
{
    return m_rowDragType.isEmpty() ? Qt::IgnoreAction : Qt::CopyAction | Qt::MoveAction;
}

QModelIndex KPLTreeController::indexOfItem(const KPLBaseTreeItem *item) const
{
    std::vector<QModelIndex> pending{QModelIndex()};
    while (!pending.empty()) {
        const QModelIndex parent = pending.back();
        pending.pop_back();
        Node *node = nodeOf(parent);
        if (!node->filled) {
            continue; // never shown
        }
        for (const auto &child : node->children) {
            const QModelIndex childIndex = createIndex(child->row, 0, child.get());
            if (child->item.get() == item) {
                return childIndex;
            }
            pending.push_back(childIndex);
        }
    }
    return {};
}
