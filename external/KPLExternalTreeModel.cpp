#include "external/KPLExternalTreeModel.h"

#include "app/AppOwners.h"
#include "external/core/ExternalFolders.h"
#include "library/KPLTreeOutlineView.h"
#include "librarydb/KPLLibraryTypes.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QSet>

#include <dirent.h>

#include <algorithm>
#include <optional>

struct KPLExternalTreeModel::Node {
    std::shared_ptr<KPLBaseTreeItem> item;
    KPLExternalCategoryItem *external = nullptr;
    Node *parent = nullptr;
    int row = 0;
    bool fetched = false;
    // Whether the folder has a visible entry, looked at once while its rows are not read.
    mutable std::optional<bool> peeked;
    std::vector<std::unique_ptr<Node>> children;
};

namespace {

// True when the folder holds an entry whose name does not start with a dot: one readdir, no scan.
bool folderHasVisibleEntry(const QString &path)
{
    if (!QDir::isAbsolutePath(path)) {
        return false;
    }
    DIR *dir = ::opendir(QFile::encodeName(path).constData());
    if (!dir) {
        return false;
    }
    bool found = false;
    while (dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.') {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// What one row sorts by.
struct SortKey {
    qint64 sortNumber = 0;
    qint64 date = std::numeric_limits<qint64>::min();
    QString name;
};

} // namespace

KPLExternalTreeModel::KPLExternalTreeModel(QObject *parent) : QAbstractItemModel(parent), m_root(std::make_unique<Node>())
{
    m_root->fetched = true;
}

KPLExternalTreeModel::~KPLExternalTreeModel() = default;

KPLExternalTreeModel *KPLExternalTreeModel::sharedExternalTree()
{
    static QPointer<KPLExternalTreeModel> shared;
    if (!shared) {
        shared = new KPLExternalTreeModel(QCoreApplication::instance());
        shared->setContentSource([] {
            ExternalFolders *folders = AppOwners::ofRunningApplication().externalFolders;
            return folders ? folders->externalTreeData() : KPLTreeItemList();
        });
    }
    return shared;
}

void KPLExternalTreeModel::setContentSource(std::function<KPLTreeItemList()> source)
{
    m_contentSource = std::move(source);
    rearrangeObjects();
}

void KPLExternalTreeModel::setSortType(qint64 sortType)
{
    if (m_sortType != sortType) {
        m_sortType = sortType;
        sortAll();
    }
}

void KPLExternalTreeModel::rearrangeObjects()
{
    syncChildren(m_root.get());
    sortAll();
}

KPLExternalCategoryItemPtr KPLExternalTreeModel::itemAt(const QModelIndex &index)
{
    if (!index.isValid()) {
        return nullptr;
    }
    auto *node = static_cast<Node *>(index.internalPointer());
    return KPLExternalCategoryItem::fromItem(node->item);
}

QModelIndex KPLExternalTreeModel::indexOfItem(const KPLBaseTreeItem *item) const
{
    const Node *node = m_nodes.value(item);
    return node ? indexOfNode(node) : QModelIndex();
}

QModelIndex KPLExternalTreeModel::indexOfPath(const QString &path) const
{
    // Only into the group and the folders whose path is a folder above the path.
    std::function<const Node *(const Node *)> find = [&](const Node *level) -> const Node * {
        for (const auto &child : level->children) {
            const QString childPath = child->external ? child->external->fullPath() : QString();
            if (childPath == path) {
                return child.get();
            }
            const bool group = child->item->catType() == KPLCatTypeGroup;
            if (group || (!childPath.isEmpty() && path.startsWith(childPath + QLatin1Char('/')))) {
                if (const Node *found = find(child.get())) {
                    return found;
                }
            }
        }
        return nullptr;
    };
    return path.isEmpty() ? QModelIndex() : indexOfNode(find(m_root.get()));
}

bool KPLExternalTreeModel::isFetched(const QModelIndex &index) const
{
    const Node *node = nodeOf(index);
    return node && node->fetched;
}

KPLExternalTreeModel::Node *KPLExternalTreeModel::nodeOf(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<Node *>(index.internalPointer()) : m_root.get();
}

QModelIndex KPLExternalTreeModel::indexOfNode(const Node *node) const
{
    if (!node || node == m_root.get()) {
        return {};
    }
    return createIndex(node->row, 0, const_cast<Node *>(node));
}

QModelIndex KPLExternalTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    const Node *node = nodeOf(parent);
    if (!node || column != 0 || row < 0 || row >= int(node->children.size())) {
        return {};
    }
    return createIndex(row, column, node->children[size_t(row)].get());
}

QModelIndex KPLExternalTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid()) {
        return {};
    }
    return indexOfNode(static_cast<Node *>(child.internalPointer())->parent);
}

int KPLExternalTreeModel::rowCount(const QModelIndex &parent) const
{
    const Node *node = nodeOf(parent);
    return node ? int(node->children.size()) : 0;
}

int KPLExternalTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

bool KPLExternalTreeModel::hasChildren(const QModelIndex &parent) const
{
    const Node *node = nodeOf(parent);
    if (!node) {
        return false;
    }
    if (node->fetched) {
        return !node->children.empty();
    }
    if (node->item->catType() == KPLCatTypeFile) {
        return false;
    }
    if (node->item->catType() == KPLCatTypeGroup || !node->external) {
        return true;
    }
    if (!node->peeked) {
        node->peeked = folderHasVisibleEntry(node->external->fullPath());
    }
    return *node->peeked;
}

bool KPLExternalTreeModel::canFetchMore(const QModelIndex &parent) const
{
    const Node *node = nodeOf(parent);
    return node && !node->fetched && node->item->catType() != KPLCatTypeFile;
}

void KPLExternalTreeModel::fetchMore(const QModelIndex &parent)
{
    Node *node = nodeOf(parent);
    if (!node || node->fetched || node->item->catType() == KPLCatTypeFile) {
        return;
    }
    node->fetched = true;
    const KPLTreeItemList items = sourceListOf(node);
    if (items.isEmpty()) {
        return;
    }
    std::vector<std::unique_ptr<Node>> made;
    made.reserve(size_t(items.size()));
    for (const auto &item : items) {
        made.push_back(makeNode(item, node));
    }
    for (size_t i = 0; i < made.size(); ++i) {
        made[i]->row = int(i);
    }
    std::vector<std::unique_ptr<Node>> ordered;
    ordered.reserve(made.size());
    for (int old : sortedOrder(made)) {
        ordered.push_back(std::move(made[size_t(old)]));
    }
    beginInsertRows(parent, 0, int(ordered.size()) - 1);
    node->children = std::move(ordered);
    for (size_t i = 0; i < node->children.size(); ++i) {
        node->children[i]->row = int(i);
    }
    endInsertRows();
}

QVariant KPLExternalTreeModel::data(const QModelIndex &index, int role) const
{
    const Node *node = index.isValid() ? nodeOf(index) : nullptr;
    if (!node) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return node->item->catType() == KPLCatTypeGroup ? node->item->name().toUpper() : node->item->name();
    case KPLTreeOutlineView::kTreeItemRole:
        return QVariant::fromValue(node->item.get());
    case kFullPathRole:
        return node->external ? node->external->fullPath() : QString();
    default:
        return {};
    }
}

Qt::ItemFlags KPLExternalTreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid()) {
        return Qt::ItemIsDropEnabled;
    }
    const Node *node = nodeOf(index);
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsDropEnabled;
    if (node->item->catType() != KPLCatTypeGroup) {
        flags |= Qt::ItemIsSelectable;
    }
    if (node->item->catType() == KPLCatTypeFile) {
        flags |= Qt::ItemNeverHasChildren;
    }
    return flags;
}

KPLTreeItemList KPLExternalTreeModel::sourceListOf(Node *node) const
{
    if (node == m_root.get()) {
        return m_contentSource ? m_contentSource() : KPLTreeItemList();
    }
    // A folder's first request lists it; the group's list was set by the delegate.
    const std::shared_ptr<KPLTreeItemList> list = node->item->childrenList();
    return list ? *list : KPLTreeItemList();
}

std::unique_ptr<KPLExternalTreeModel::Node> KPLExternalTreeModel::makeNode(const std::shared_ptr<KPLBaseTreeItem> &item,
                                                                          Node *parent)
{
    auto node = std::make_unique<Node>();
    node->item = item;
    node->external = item ? item->asExternalCategory() : nullptr;
    node->parent = parent;
    m_nodes.insert(item.get(), node.get());
    return node;
}

void KPLExternalTreeModel::forget(Node *node)
{
    for (const auto &child : node->children) {
        forget(child.get());
    }
    if (m_nodes.value(node->item.get()) == node) {
        m_nodes.remove(node->item.get());
    }
}

void KPLExternalTreeModel::syncChildren(Node *node)
{
    if (!node->fetched) {
        node->peeked.reset();
        return;
    }
    const KPLTreeItemList items = sourceListOf(node);
    QSet<const KPLBaseTreeItem *> present;
    present.reserve(items.size());
    for (const auto &item : items) {
        present.insert(item.get());
    }
    const QModelIndex parentIndex = indexOfNode(node);
    // Vanished nodes leave in runs, from the last row up.
    int end = int(node->children.size()) - 1;
    while (end >= 0) {
        if (present.contains(node->children[size_t(end)]->item.get())) {
            --end;
            continue;
        }
        int start = end;
        while (start > 0 && !present.contains(node->children[size_t(start - 1)]->item.get())) {
            --start;
        }
        beginRemoveRows(parentIndex, start, end);
        for (int i = start; i <= end; ++i) {
            forget(node->children[size_t(i)].get());
        }
        node->children.erase(node->children.begin() + start, node->children.begin() + end + 1);
        for (size_t i = size_t(start); i < node->children.size(); ++i) {
            node->children[i]->row = int(i);
        }
        endRemoveRows();
        end = start - 1;
    }
    // New nodes join at the end; sorting places them.
    QSet<const KPLBaseTreeItem *> shown;
    shown.reserve(qsizetype(node->children.size()));
    for (const auto &child : node->children) {
        shown.insert(child->item.get());
    }
    std::vector<std::unique_ptr<Node>> added;
    for (const auto &item : items) {
        if (!shown.contains(item.get())) {
            shown.insert(item.get());
            added.push_back(makeNode(item, node));
        }
    }
    if (!added.empty()) {
        const int first = int(node->children.size());
        beginInsertRows(parentIndex, first, first + int(added.size()) - 1);
        for (auto &child : added) {
            child->row = int(node->children.size());
            node->children.push_back(std::move(child));
        }
        endInsertRows();
    }
    for (const auto &child : node->children) {
        syncChildren(child.get());
    }
}

std::vector<int> KPLExternalTreeModel::sortedOrder(const std::vector<std::unique_ptr<Node>> &children) const
{
    // Keys read once per row, not once per comparison.
        const bool byName = m_sortType == 3 || m_sortType == 4;
        const bool byModification = m_sortType == 5 || m_sortType == 6;
        const bool ascending = m_sortType == 2 || m_sortType == 3 || m_sortType == 6;
        std::vector<std::pair<SortKey, int>> keyed;
        keyed.reserve(children.size());
        for (const auto &child : children) {
            SortKey key;
            if (child->external) {
                key.sortNumber = child->external->sortNumber();
            }
            if (byName) {
                key.name = child->item->name();
            } else if (child->external) {
                const QDateTime d = byModification ? child->external->modificationDate() : child->external->creationDate();
                if (d.isValid()) {
                    key.date = d.toMSecsSinceEpoch();
                }
            }
            keyed.emplace_back(std::move(key), child->row);
        }
        std::stable_sort(keyed.begin(), keyed.end(), [&](const auto &l, const auto &r) {
            if (l.first.sortNumber != r.first.sortNumber) {
                return l.first.sortNumber < r.first.sortNumber;
            }
            if (byName) {
                return ascending ? l.first.name < r.first.name : r.first.name < l.first.name;
            }
            return ascending ? l.first.date < r.first.date : r.first.date < l.first.date;
        });
        std::vector<int> order;
        order.reserve(keyed.size());
        for (const auto &k : keyed) {
            order.push_back(k.second);
        }
        return order;
}

void KPLExternalTreeModel::planOrder(Node *node, std::vector<std::pair<Node *, std::vector<int>>> &plan) const
{
    if (node->children.size() > 1) {
        std::vector<int> order = sortedOrder(node->children);
        bool moved = false;
        for (size_t i = 0; i < order.size() && !moved; ++i) {
            moved = order[i] != int(i);
        }
        if (moved) {
            plan.emplace_back(node, std::move(order));
        }
    }
    for (const auto &child : node->children) {
        if (child->fetched) {
            planOrder(child.get(), plan);
        }
    }
}

void KPLExternalTreeModel::sortAll()
{
    std::vector<std::pair<Node *, std::vector<int>>> plan;
    planOrder(m_root.get(), plan);
    if (plan.empty()) {
        return;
    }
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList persistent = persistentIndexList();
    for (auto &[node, order] : plan) {
        std::vector<std::unique_ptr<Node>> ordered;
        ordered.reserve(order.size());
        for (int old : order) {
            ordered.push_back(std::move(node->children[size_t(old)]));
        }
        node->children = std::move(ordered);
        for (size_t i = 0; i < node->children.size(); ++i) {
            node->children[i]->row = int(i);
        }
    }
    QModelIndexList to;
    to.reserve(persistent.size());
    for (const QModelIndex &index : persistent) {
        auto *node = static_cast<Node *>(index.internalPointer());
        to.append(createIndex(node->row, index.column(), node));
    }
    changePersistentIndexList(persistent, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
