#include "site/KPLLibraryExtensionItemManager.h"

#include "librarydb/KPLDBManager.h"
#include "platform/NotificationCenter.h"

#include <QSet>

KPLLibraryExtensionItemManager::KPLLibraryExtensionItemManager(std::shared_ptr<KPLDBManager> dbManager, qint64 uuid)
    : m_dbManager(std::move(dbManager)), m_uuid(uuid)
{
}

QList<KPLLibraryExtensionItemPtr> &KPLLibraryExtensionItemManager::items()
{
    if (!m_items) {
        fetchItems();
        if (!m_items) {
            m_items.emplace();
        }
    }
    return *m_items;
}

void KPLLibraryExtensionItemManager::fetchItems()
{
    if (!m_dbManager || m_uuid == 0) {
        return;
    }
    const std::optional<KPLDBCat> cat = m_dbManager->itemDBCatWithUUID(m_uuid);
    if (!cat) {
        return;
    }
    const QString text = columnText(*cat);
    if (text.isEmpty()) {
        return;
    }
    if (auto items = KPLLibraryExtensionItem::itemsFromDefinitionJson(text.toUtf8())) {
        m_items = std::move(*items);
    }
}

bool KPLLibraryExtensionItemManager::addItem(const KPLLibraryExtensionItemPtr &item)
{
    if (!item) {
        return true;
    }
    QList<KPLLibraryExtensionItemPtr> &list = items();
    list.removeAll(item);
    list.append(item);
    return saveItems();
}

bool KPLLibraryExtensionItemManager::addItems(const QList<KPLLibraryExtensionItemPtr> &newItems)
{
    QList<KPLLibraryExtensionItemPtr> &list = items();
    QSet<const KPLLibraryExtensionItem *> adding;
    for (const KPLLibraryExtensionItemPtr &item : newItems) {
        adding.insert(item.get());
    }
    list.removeIf([&adding](const KPLLibraryExtensionItemPtr &item) { return adding.contains(item.get()); });
    adding.clear();
    for (const KPLLibraryExtensionItemPtr &item : newItems) {
        if (item && !adding.contains(item.get())) {
            adding.insert(item.get());
            list.append(item);
        }
    }
    return saveItems();
}

bool KPLLibraryExtensionItemManager::removeItem(const KPLLibraryExtensionItemPtr &item)
{
    items().removeAll(item);
    return saveItems();
}

bool KPLLibraryExtensionItemManager::saveItems()
{
    if (!m_dbManager) {
        return false;
    }
    NotificationCenter::defaultCenter().post(notificationName(), this);
    const QByteArray json = KPLLibraryExtensionItem::definitionJson(items());
    std::optional<KPLDBCat> cat = m_dbManager->itemDBCatWithUUID(m_uuid);
    if (!cat) {
        return false;
    }
    setColumnText(*cat, QString::fromUtf8(json));
    return m_dbManager->saveItemDBCat(*cat);
}
