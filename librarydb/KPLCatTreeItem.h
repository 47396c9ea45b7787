#pragma once

#include "librarydb/KPLBaseTreeItem.h"

#include <memory>

class KPLDBCat;
class KPLCatTreeItem;
using KPLCatTreeItemPtr = std::shared_ptr<KPLCatTreeItem>;

// A node of the library tree: a database category, a fixed library item or a tag. The parent
// link is weak and is neither coded nor copied.
class KPLCatTreeItem : public KPLBaseTreeItem
{
public:
    KPLCatTreeItem() = default;

    qint64 uuid() const { return m_uuid; }
    void setUuid(qint64 uuid) { m_uuid = uuid; }
    QString libName() const { return m_libName; }
    void setLibName(const QString &libName) { m_libName = libName; }
    qint64 sort() const { return m_sort; }
    void setSort(qint64 sort) { m_sort = sort; }
    KPLCatTreeItemPtr parent() const { return m_parent.lock(); }
    void setParent(const KPLCatTreeItemPtr &parent) { m_parent = parent; }

    // The library children (children that are library nodes), ascending by `sort`; equal sorts
    // keep their order.
    QList<KPLCatTreeItemPtr> sortedChildren();
    // The library children in their own order.
    QList<KPLCatTreeItemPtr> childNodes();
    // Appends a node made from a database category; it takes this node's library name.
    KPLCatTreeItemPtr addChildrenWithDBCat(const KPLDBCat &cat);
    // True for a database category placed in a tree: it has a parent and its uuid is above 1000.
    bool isHaveDBParent() const;
    QString description() const;

    QStringList mutableKeys() const override;
    QVariant valueForKey(const QString &key) const override;
    void setValueForKey(const QString &key, const QVariant &value) override;

    KPLCatTreeItem *asCatItem() override { return this; }
    const KPLCatTreeItem *asCatItem() const override { return this; }

    // The library node held by a child-list entry, sharing its ownership, or null.
    static KPLCatTreeItemPtr fromItem(const std::shared_ptr<KPLBaseTreeItem> &item)
    {
        KPLCatTreeItem *node = item ? item->asCatItem() : nullptr;
        return node ? KPLCatTreeItemPtr(item, node) : nullptr;
    }

protected:
    std::shared_ptr<KPLBaseTreeItem> newInstance() const override;

private:
    qint64 m_uuid = 0;
    QString m_libName;
    qint64 m_sort = 0;
    std::weak_ptr<KPLCatTreeItem> m_parent;
};
