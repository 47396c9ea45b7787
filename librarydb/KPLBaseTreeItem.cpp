#include "librarydb/KPLBaseTreeItem.h"

#include <utility>

static const QString kChildrenKey = QStringLiteral("children");

KPLTreeItemList &KPLBaseTreeItem::children()
{
    return *childrenList();
}

std::shared_ptr<KPLTreeItemList> KPLBaseTreeItem::childrenList()
{
    if (!m_children) {
        m_children = std::make_shared<KPLTreeItemList>();
    }
    return m_children;
}

QStringList KPLBaseTreeItem::mutableKeys() const
{
    return {QStringLiteral("name"), QStringLiteral("itemCount"), kChildrenKey, QStringLiteral("catType")};
}

QVariant KPLBaseTreeItem::valueForKey(const QString &key) const
{
    if (key == QLatin1String("name")) {
        return m_name;
    }
    if (key == QLatin1String("itemCount")) {
        return m_itemCount;
    }
    if (key == QLatin1String("catType")) {
        return m_catType;
    }
    return QVariant();
}

void KPLBaseTreeItem::setValueForKey(const QString &key, const QVariant &value)
{
    if (key == QLatin1String("name")) {
        m_name = value.toString();
    } else if (key == QLatin1String("itemCount")) {
        m_itemCount = value.toLongLong();
    } else if (key == QLatin1String("catType")) {
        m_catType = value.toLongLong();
    }
}

QVariantMap KPLBaseTreeItem::encodeWithCoder()
{
    QVariantMap coder;
    for (const QString &key : mutableKeys()) {
        if (key == kChildrenKey) {
            QVariantList list;
            for (const auto &child : std::as_const(children())) {
                list.append(child ? QVariant(child->encodeWithCoder()) : QVariant());
            }
            coder.insert(key, list);
        } else {
            coder.insert(key, valueForKey(key));
        }
    }
    return coder;
}

void KPLBaseTreeItem::initWithCoder(const QVariantMap &coder)
{
    for (const QString &key : mutableKeys()) {
        const QVariant value = coder.value(key);
        if (key == kChildrenKey) {
            auto list = std::make_shared<KPLTreeItemList>();
            for (const QVariant &entry : value.toList()) {
                auto child = newInstance();
                child->initWithCoder(entry.toMap());
                list->append(child);
            }
            m_children = list;
        } else {
            setValueForKey(key, value);
        }
    }
}

std::shared_ptr<KPLBaseTreeItem> KPLBaseTreeItem::copy()
{
    auto node = newInstance();
    for (const QString &key : mutableKeys()) {
        if (key == kChildrenKey) {
            node->setChildren(childrenList());
        } else {
            node->setValueForKey(key, valueForKey(key));
        }
    }
    return node;
}

std::shared_ptr<KPLBaseTreeItem> KPLBaseTreeItem::newInstance() const
{
    return std::make_shared<KPLBaseTreeItem>();
}
