#include "KPLTreeController.h"

#include "KPLTreeOutlineView.h"

struct KPLTreeController::Node {
    std::shared_ptr<KPLBaseTreeItem> item;
    Node *parent = nullptr;
    int row = 0;
    bool filled = false;
    std::vector<std::unique_ptr<Node>> children;
};

KPLTreeController::KPLTreeController(QObject *parent) : QAbstractItemModel(parent), m_root(std::make_unique<Node>()) {}

KPLTreeController::~KPLTreeController() = default;

void KPLTreeController::setContent(const KPLTreeItemList &content)
{
    m_content = content;
    rearrangeObjects();
}

void KPLTreeController::rearrangeObjects()
{
    beginResetModel();
    m_root = std::make_unique<Node>();
    int row = 0;
    for (const auto &item : m_content) {
        auto node = std::make_unique<Node>();
        node->item = item;
        node->parent = m_root.get();
        node->row = row++;
        m_root->children.push_back(std::move(node));
    }
    m_root->filled = true;
    endResetModel();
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
    int row = 0;
    for (const auto &child : node->item->children()) {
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
