#include "app/KPLLibraryRecentDocumentManager.h"

#include "platform/NotificationCenter.h"

#include <QDir>

namespace {

const QString kLibName = QStringLiteral("libName");
const QString kUuid = QStringLiteral("uuid");

} // namespace

KPLLibraryRecentDocumentManager::KPLLibraryRecentDocumentManager(const QString &dataDir, QObject *parent)
    : QObject(parent)
    , m_saveDir(dataDir)
    , m_file(dataDir.isEmpty() ? QString() : QDir(dataDir).filePath(fileName()))
{
}

QVariantMap KPLLibraryRecentDocumentManager::entry(qint64 uuid, const QString &libName)
{
    return {{kLibName, libName.isNull() ? QStringLiteral("") : libName}, {kUuid, uuid}};
}

bool KPLLibraryRecentDocumentManager::isEqualEntry(const QVariantMap &a, const QVariantMap &b)
{
    return a.value(kLibName).toString() == b.value(kLibName).toString()
           && a.value(kUuid).toLongLong() == b.value(kUuid).toLongLong();
}

QList<QVariantMap> &KPLLibraryRecentDocumentManager::list()
{
    if (!m_items) {
        fetchItems();
        if (!m_items) {
            m_items.emplace();
        }
    }
    return *m_items;
}

QList<QVariantMap> KPLLibraryRecentDocumentManager::items()
{
    return list();
}

void KPLLibraryRecentDocumentManager::fetchItems()
{
    if (m_saveDir.isEmpty()) {
        return;
    }
    const std::optional<QVariantList> stored = m_file.read();
    if (!stored) {
        return;
    }
    QList<QVariantMap> entries;
    entries.reserve(stored->size());
    for (const QVariant &value : *stored) {
        // Only entries of the stored shape; anything else in the list can't name a document.
        if (value.typeId() == QMetaType::QVariantMap) {
            const QVariantMap map = value.toMap();
            entries.append(entry(map.value(kUuid).toLongLong(), map.value(kLibName).toString()));
        }
    }
    m_items = entries;
}

void KPLLibraryRecentDocumentManager::addItem(const QVariantMap &item)
{
    QList<QVariantMap> &entries = list();
    m_isHaveUnsaveChange = true;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (isEqualEntry(entries.at(i), item)) {
            entries.removeAt(i);
            break;
        }
    }
    entries.prepend(item);
    if (entries.size() > kMaxItems) {
        entries.removeLast();
    }
    changed();
}

void KPLLibraryRecentDocumentManager::removeItem(const QVariantMap &item)
{
    list().removeIf([&](const QVariantMap &e) { return isEqualEntry(e, item); });
    m_isHaveUnsaveChange = true;
    changed();
}

void KPLLibraryRecentDocumentManager::saveItems()
{
    saveItemsReportingResult();
}

bool KPLLibraryRecentDocumentManager::saveItemsReportingResult()
{
    if (m_saveDir.isEmpty() || !m_isHaveUnsaveChange) {
        return true;
    }
    QVariantList stored;
    stored.reserve(list().size());
    for (const QVariantMap &e : list()) {
        stored.append(e);
    }
    // The mark stays set until the list is on disk, so a failed write is retried at the next save.
    if (!m_file.write(stored)) {
        return false;
    }
    m_isHaveUnsaveChange = false;
    return true;
}

void KPLLibraryRecentDocumentManager::changed()
{
    NotificationCenter::defaultCenter().post(kKPLLibraryRecentDocumentManagerItemsDidChanged, this);
}
