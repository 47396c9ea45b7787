#include "librarydb/KPLCatTreeItem.h"

#include "librarydb/KPLDBCat.h"

#include <algorithm>
#include <utility>

QList<KPLCatTreeItemPtr> KPLCatTreeItem::childNodes()
{
    QList<KPLCatTreeItemPtr> nodes;
    nodes.reserve(children().size());
    for (const auto &child : std::as_const(children())) {
        if (auto node = fromItem(child)) {
            nodes.append(node);
        }
    }
    return nodes;
}

QList<KPLCatTreeItemPtr> KPLCatTreeItem::sortedChildren()
{
    QList<KPLCatTreeItemPtr> nodes = childNodes();
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](const KPLCatTreeItemPtr &a, const KPLCatTreeItemPtr &b) { return a->sort() < b->sort(); });
    return nodes;
}

KPLCatTreeItemPtr KPLCatTreeItem::addChildrenWithDBCat(const KPLDBCat &cat)
{
    auto child = std::make_shared<KPLCatTreeItem>();
    child->setName(cat.name());
    child->setCatType(cat.catType());
    child->setUuid(cat.uuid());
    child->setLibName(m_libName);
    child->setSort(cat.sort());
    child->setParent(std::static_pointer_cast<KPLCatTreeItem>(shared_from_this()));
    child->setItemCount(0);
    children().append(child);
    return child;
}

bool KPLCatTreeItem::isHaveDBParent() const
{
    return !m_parent.expired() && m_uuid > 1000;
}

QString KPLCatTreeItem::description() const
{
    return QStringLiteral("{lib:%1, name:%2,uuid:%3 sort:%4 catType:%5 }")
        .arg(m_libName, name())
        .arg(m_uuid)
        .arg(m_sort)
        .arg(catType());
}

QStringList KPLCatTreeItem::mutableKeys() const
{
    return KPLBaseTreeItem::mutableKeys()
        << QStringLiteral("uuid") << QStringLiteral("libName") << QStringLiteral("sort");
}

QVariant KPLCatTreeItem::valueForKey(const QString &key) const
{
    if (key == QLatin1String("uuid")) {
        return m_uuid;
    }
    if (key == QLatin1String("libName")) {
        return m_libName;
    }
    if (key == QLatin1String("sort")) {
        return m_sort;
    }
    return KPLBaseTreeItem::valueForKey(key);
}

void KPLCatTreeItem::setValueForKey(const QString &key, const QVariant &value)
{
    if (key == QLatin1String("uuid")) {
        m_uuid = value.toLongLong();
    } else if (key == QLatin1String("libName")) {
        m_libName = value.toString();
    } else if (key == QLatin1String("sort")) {
        m_sort = value.toLongLong();
    } else {
        KPLBaseTreeItem::setValueForKey(key, value);
    }
}

std::shared_ptr<KPLBaseTreeItem> KPLCatTreeItem::newInstance() const
{
    return std::make_shared<KPLCatTreeItem>();
}
