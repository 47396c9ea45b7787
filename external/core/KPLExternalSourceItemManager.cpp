#include "external/core/KPLExternalSourceItemManager.h"

#include "platform/Bookmark.h"
#include "platform/NotificationCenter.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

KPLExternalSourceItemManager::KPLExternalSourceItemManager(const QString &dataDir, QObject *parent)
    : QObject(parent)
    , m_saveDir(dataDir)
    , m_file(dataDir.isEmpty() ? QString() : QDir(dataDir).filePath(fileName()))
{
}

QList<KPLExternalSourceItemPtr> &KPLExternalSourceItemManager::items()
{
    if (!m_items) {
        fetchItems();
        if (!m_items) {
            m_items.emplace();
        }
    }
    return *m_items;
}

KPLExternalSourceItemManager::Check KPLExternalSourceItemManager::check(KPLExternalSourceItem &item)
{
    if (item.bookmarkData().isEmpty()) {
        return Check::Dropped;
    }
    const QString resolved = Bookmark::resolve(item.bookmarkData());
    if (resolved.isEmpty() || !QFileInfo::exists(resolved)) {
        return Check::Unlisted;
    }
    item.setRealURL(QUrl::fromLocalFile(resolved));
    return Check::Listed;
}

void KPLExternalSourceItemManager::fetchItems()
{
    if (m_saveDir.isEmpty()) {
        return;
    }
    const std::optional<QVariantList> stored = m_file.read();
    if (!stored) {
        return;
    }
    QList<KPLExternalSourceItemPtr> listed;
    m_unlisted.clear();
    for (const QVariant &entry : *stored) {
        if (entry.typeId() != QMetaType::QVariantMap) {
            continue;
        }
        const QVariantMap coder = entry.toMap();
        KPLExternalSourceItemPtr item = KPLExternalSourceItem::itemWithCoder(coder);
        switch (check(*item)) {
        case Check::Listed:
            listed.append(item);
            break;
        case Check::Unlisted:
            m_unlisted.append(coder);
            break;
        case Check::Dropped:
            break;
        }
    }
    m_items = listed;
}

void KPLExternalSourceItemManager::addItem(const KPLExternalSourceItemPtr &item)
{
    addItem(item, quint64(items().size()));
}

void KPLExternalSourceItemManager::addItem(const KPLExternalSourceItemPtr &item, quint64 atIndex)
{
    if (!item) {
        return;
    }
    QList<KPLExternalSourceItemPtr> &list = items();
    markChange();
    const quint64 index = std::min<quint64>(atIndex, quint64(list.size()));
    list.insert(qsizetype(index), item);
    post(QStringLiteral("add"), {item->realPath()}, QStringLiteral("atIndex"), index);
}

void KPLExternalSourceItemManager::removeItem(const KPLExternalSourceItemPtr &item)
{
    if (!item) {
        return;
    }
    QList<KPLExternalSourceItemPtr> &list = items();
    markChange();
    const QString path = item->realPath();
    list.removeAll(item);
    post(QStringLiteral("remove"), {path});
}

void KPLExternalSourceItemManager::updateItem(const KPLExternalSourceItemPtr &)
{
    markChange();
}

void KPLExternalSourceItemManager::moveItem(const KPLExternalSourceItemPtr &item, quint64 moveTo)
{
    QList<KPLExternalSourceItemPtr> &list = items();
    const qsizetype from = item ? list.indexOf(item) : -1;
    if (from < 0) {
        return;
    }
    list.removeAt(from);
    quint64 target = moveTo;
    if (quint64(from) < target) {
        --target;
    }
    target = std::min<quint64>(target, quint64(list.size()));
    list.insert(qsizetype(target), item);
    markChange();
    post(QStringLiteral("move"), {item->realPath()}, QStringLiteral("moveTo"), target);
}

void KPLExternalSourceItemManager::rearrangeItems()
{
    QList<KPLExternalSourceItemPtr> &list = items();
    QStringList droppedPaths;
    QList<KPLExternalSourceItemPtr> kept;
    for (const KPLExternalSourceItemPtr &item : std::as_const(list)) {
        const QString oldPath = item->realPath();
        switch (check(*item)) {
        case Check::Listed:
            kept.append(item);
            break;
        case Check::Unlisted:
            m_unlisted.append(item->encodeWithCoder());
            droppedPaths.append(oldPath);
            break;
        case Check::Dropped:
            droppedPaths.append(oldPath);
            break;
        }
    }
    if (droppedPaths.isEmpty()) {
        return;
    }
    list = kept;
    markChange();
    post(QStringLiteral("remove"), droppedPaths);
}

bool KPLExternalSourceItemManager::saveItems()
{
    if (m_saveDir.isEmpty() || !m_isHaveUnsaveChange) {
        return true;
    }
    QVariantList coded;
    QSet<QString> listedPaths;
    for (const KPLExternalSourceItemPtr &item : items()) {
        coded.append(item->encodeWithCoder());
        listedPaths.insert(item->realPath());
        listedPaths.insert(QString::fromUtf8(item->bookmarkData()));
    }
    // Folders that could not be found stay in the file, unless the same folder was listed again.
    for (const QVariantMap &entry : std::as_const(m_unlisted)) {
        const QString bookmarkPath = QString::fromUtf8(entry.value(QStringLiteral("bookmarkData")).toByteArray());
        const QString urlPath = entry.value(QStringLiteral("realURL")).toUrl().toLocalFile();
        if (listedPaths.contains(bookmarkPath) || listedPaths.contains(urlPath)) {
            continue;
        }
        coded.append(entry);
    }
    if (!m_file.write(coded)) {
        return false;
    }
    m_isHaveUnsaveChange = false;
    return true;
}

KPLExternalSourceItemPtr KPLExternalSourceItemManager::itemWithPath(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    for (const KPLExternalSourceItemPtr &item : items()) {
        if (QDir::cleanPath(item->realPath()) == clean) {
            return item;
        }
    }
    return nullptr;
}

void KPLExternalSourceItemManager::post(const QString &type, const QStringList &paths, const QString &indexKey,
                                        quint64 index)
{
    QVariantMap info{{QStringLiteral("type"), type}, {QStringLiteral("items"), paths}};
    if (!indexKey.isEmpty()) {
        info.insert(indexKey, index);
    }
    NotificationCenter::defaultCenter().post(kKPLExternalSourceItemManagerItemsDidChanged, this, info);
}

void KPLExternalSourceItemManager::addItemWithRealURL(const QUrl &url)
{
    addItem(std::make_shared<KPLExternalSourceItem>(url));
}
