#include "external/core/KPLExternalRecentDocumentManager.h"

#include "platform/NotificationCenter.h"

#include <QDir>

KPLExternalRecentDocumentManager::KPLExternalRecentDocumentManager(const QString &dataDir, QObject *parent)
    : QObject(parent)
    , m_saveDir(dataDir)
    , m_file(dataDir.isEmpty() ? QString() : QDir(dataDir).filePath(fileName()))
{
}

QStringList &KPLExternalRecentDocumentManager::items()
{
    if (!m_items) {
        fetchItems();
        if (!m_items) {
            m_items.emplace();
        }
    }
    return *m_items;
}

void KPLExternalRecentDocumentManager::fetchItems()
{
    if (m_saveDir.isEmpty()) {
        return;
    }
    const std::optional<QVariantList> stored = m_file.read();
    if (!stored) {
        return;
    }
    QStringList paths;
    for (const QVariant &entry : *stored) {
        if (entry.typeId() == QMetaType::QString) {
            paths.append(entry.toString());
        }
    }
    m_items = paths;
}

void KPLExternalRecentDocumentManager::addItem(const QString &path)
{
    QStringList &list = items();
    m_isHaveUnsaveChange = true;
    list.removeAll(path);
    list.append(path);
    if (list.size() > kMaxItems) {
        list.removeFirst();
    }
    changed();
}

void KPLExternalRecentDocumentManager::removeItem(const QString &path)
{
    items().removeAll(path);
    m_isHaveUnsaveChange = true;
    changed();
}

void KPLExternalRecentDocumentManager::saveItems()
{
    saveItemsReportingResult();
}

bool KPLExternalRecentDocumentManager::saveItemsReportingResult()
{
    if (m_saveDir.isEmpty() || !m_isHaveUnsaveChange) {
        return true;
    }
    QVariantList list;
    for (const QString &path : items()) {
        list.append(path);
    }
    if (!m_file.write(list)) {
        return false;
    }
    m_isHaveUnsaveChange = false;
    return true;
}

void KPLExternalRecentDocumentManager::changed()
{
    NotificationCenter::defaultCenter().post(kKPLExternalRecentDocumentManagerItemsDidChanged, this);
}
