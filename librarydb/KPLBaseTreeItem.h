#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class KPLBaseTreeItem;
class KPLCatTreeItem;
class KPLExternalCategoryItem;
using KPLTreeItemList = QList<std::shared_ptr<KPLBaseTreeItem>>;

// A node of a sidebar tree: a name, a kind, a document count and children. Coding and copying
// walk the property names of `mutableKeys`, so a subclass that adds properties extends that list
// and the two key accessors. Nodes live in shared pointers; a node owns its children.
class KPLBaseTreeItem : public std::enable_shared_from_this<KPLBaseTreeItem>
{
public:
    KPLBaseTreeItem() = default;
    virtual ~KPLBaseTreeItem() = default;
    KPLBaseTreeItem(const KPLBaseTreeItem &) = delete;
    KPLBaseTreeItem &operator=(const KPLBaseTreeItem &) = delete;

    // Virtual: a node may show a name kept elsewhere (an external folder shows its settings' name).
    virtual QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    qint64 catType() const { return m_catType; }
    void setCatType(qint64 catType) { m_catType = catType; }
    qint64 itemCount() const { return m_itemCount; }
    void setItemCount(qint64 itemCount) { m_itemCount = itemCount; }

    // The child list; made empty and kept the first time it is read while unset.
    KPLTreeItemList &children();
    // The list object itself, shared with every copy of this node. Virtual: a node may fill its
    // list the first time it is asked for (a folder of the disk lists its entries).
    virtual std::shared_ptr<KPLTreeItemList> childrenList();
    // Stores the given list object itself (no copy).
    void setChildren(std::shared_ptr<KPLTreeItemList> children) { m_children = std::move(children); }
    bool isLeaf() { return children().isEmpty(); }

    virtual QStringList mutableKeys() const;
    // Property access by name for the keys of `mutableKeys` other than "children".
    virtual QVariant valueForKey(const QString &key) const;
    virtual void setValueForKey(const QString &key, const QVariant &value);

    // The node as an archive object: a map holding each key of `mutableKeys` (numbers as 64-bit
    // integers, the children as a list of such maps).
    virtual QVariantMap encodeWithCoder();
    // Sets every key of `mutableKeys` from an archive object; children are decoded as nodes of
    // this node's own class; a missing number reads as 0. Parents stay unset.
    void initWithCoder(const QVariantMap &coder);

    // A shallow copy of this node's class: same values, and the very same children list.
    std::shared_ptr<KPLBaseTreeItem> copy();

    // The node as a library node or as a node of the external-folders tree; null for a node of
    // another class.
    virtual KPLCatTreeItem *asCatItem() { return nullptr; }
    virtual const KPLCatTreeItem *asCatItem() const { return nullptr; }
    virtual KPLExternalCategoryItem *asExternalCategory() { return nullptr; }
    virtual const KPLExternalCategoryItem *asExternalCategory() const { return nullptr; }

protected:
    virtual std::shared_ptr<KPLBaseTreeItem> newInstance() const;
    // True once a child list exists (read or set), without making one.
    bool hasChildrenList() const { return bool(m_children); }

private:
    QString m_name;
    std::shared_ptr<KPLTreeItemList> m_children;
    qint64 m_catType = 0;
    qint64 m_itemCount = 0;
};
