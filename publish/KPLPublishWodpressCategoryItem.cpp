#include "publish/KPLPublishWodpressCategoryItem.h"

#include <QHash>

#include <vector>

KPLPublishWodpressCategoryItem::~KPLPublishWodpressCategoryItem()
{
    // Deep trees are taken apart without recursion.
    std::vector<Ptr> pending(m_children.begin(), m_children.end());
    m_children.clear();
    while (!pending.empty()) {
        Ptr node = std::move(pending.back());
        pending.pop_back();
        if (node && node.use_count() == 1) {
            for (Ptr &child : node->m_children) {
                pending.push_back(std::move(child));
            }
            node->m_children.clear();
        }
    }
}

QList<KPLPublishWodpressCategoryItem::Ptr> KPLPublishWodpressCategoryItem::treeFromFlatList(const QList<FlatRow> &rows)
{
    // The rows taken: the first of each id, at most kMaxNodes.
    QList<const FlatRow *> kept;
    QHash<QString, int> indexOfId;
    for (const FlatRow &row : rows) {
        if (kept.size() >= kMaxNodes) {
            break;
        }
        if (!row.id.isEmpty()) {
            if (indexOfId.contains(row.id)) {
                continue;
            }
            indexOfId.insert(row.id, int(kept.size()));
        }
        kept.append(&row);
    }

    // Each row's parent among the kept rows, -1 for a tree's top.
    const int count = int(kept.size());
    std::vector<int> parent(size_t(count), -1);
    for (int i = 0; i < count; ++i) {
        const QString &p = kept[i]->parentId;
        if (p.isEmpty() || p == QLatin1String("0") || p == kept[i]->id) {
            continue;
        }
        parent[size_t(i)] = indexOfId.value(p, -1);
    }

    // Cut loops: walk up from each row; meeting a row of the current walk again is a loop, cut at
    // that row. Rows known to reach a top end the walk early, so the work stays linear.
    enum : char { Unknown, OnPath, Reaches };
    std::vector<char> state(size_t(count), Unknown);
    std::vector<int> path;
    for (int i = 0; i < count; ++i) {
        path.clear();
        int node = i;
        while (node >= 0 && state[size_t(node)] == Unknown) {
            state[size_t(node)] = OnPath;
            path.push_back(node);
            const int up = parent[size_t(node)];
            if (up >= 0 && state[size_t(up)] == OnPath) {
                parent[size_t(node)] = -1; // the loop closes here
                break;
            }
            node = up;
        }
        for (const int n : path) {
            state[size_t(n)] = Reaches;
        }
    }

    std::vector<Ptr> nodes(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        auto item = std::make_shared<KPLPublishWodpressCategoryItem>();
        item->m_name = kept[i]->name;
        item->m_categoryId = kept[i]->id;
        nodes[size_t(i)] = std::move(item);
    }
    QList<Ptr> roots;
    for (int i = 0; i < count; ++i) {
        if (parent[size_t(i)] < 0) {
            roots.append(nodes[size_t(i)]);
        } else {
            nodes[size_t(parent[size_t(i)])]->m_children.append(nodes[size_t(i)]);
        }
    }
    return roots;
}
