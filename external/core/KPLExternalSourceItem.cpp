#include "external/core/KPLExternalSourceItem.h"

#include "platform/Bookmark.h"

#include <QDir>

namespace {
const QString kRealURL = QStringLiteral("realURL");
const QString kBookmarkData = QStringLiteral("bookmarkData");
} // namespace

KPLExternalSourceItem::KPLExternalSourceItem(const QUrl &realURL) : m_realURL(realURL)
{
    // The folder's path as the bookmark and the watcher write it ("notes/" handed over by a shell
    // is "notes"), so the watcher's rescan requests name the folder's rows.
    if (realURL.isLocalFile() && !realURL.toLocalFile().isEmpty()) {
        m_realURL = QUrl::fromLocalFile(QDir::cleanPath(realURL.toLocalFile()));
    }
    m_bookmarkData = Bookmark::dataForPath(realPath());
}

QString KPLExternalSourceItem::realPath() const
{
    return m_realURL.isLocalFile() ? m_realURL.toLocalFile() : QString();
}

KPLExternalSettingData *KPLExternalSourceItem::settingData()
{
    if (!m_settingData) {
        m_settingData = std::make_unique<KPLExternalSettingData>(m_realURL);
    }
    return m_settingData.get();
}

QString KPLExternalSourceItem::name()
{
    return settingData()->name();
}

QStringList KPLExternalSourceItem::mutableKeys()
{
    return {kRealURL, kBookmarkData};
}

QVariantMap KPLExternalSourceItem::encodeWithCoder() const
{
    QVariantMap coder;
    coder.insert(kRealURL, m_realURL.isEmpty() ? QVariant() : QVariant(m_realURL));
    coder.insert(kBookmarkData, m_bookmarkData.isEmpty() ? QVariant() : QVariant(m_bookmarkData));
    return coder;
}

KPLExternalSourceItemPtr KPLExternalSourceItem::itemWithCoder(const QVariantMap &coder)
{
    auto item = std::make_shared<KPLExternalSourceItem>();
    const QVariant url = coder.value(kRealURL);
    if (url.typeId() == QMetaType::QUrl) {
        item->m_realURL = url.toUrl();
    }
    const QVariant bookmark = coder.value(kBookmarkData);
    if (bookmark.typeId() == QMetaType::QByteArray) {
        item->m_bookmarkData = bookmark.toByteArray();
    }
    return item;
}

KPLExternalSourceItemPtr KPLExternalSourceItem::copy() const
{
    auto item = std::make_shared<KPLExternalSourceItem>();
    item->m_realURL = m_realURL;
    item->m_bookmarkData = m_bookmarkData;
    return item;
}
