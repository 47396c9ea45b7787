#pragma once

#include "external/core/KPLExternalSettingData.h"

#include <QByteArray>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <memory>

class KPLExternalSourceItem;
using KPLExternalSourceItemPtr = std::shared_ptr<KPLExternalSourceItem>;

// One folder the user added: its URL, the bookmark made when it was added, and its settings.
// Items compare by identity. Main thread only.
class KPLExternalSourceItem
{
public:
    // Plain initialisation (decoding sets the keys afterwards).
    KPLExternalSourceItem() = default;
    // An item for the folder, with its bookmark made now (none when that fails). The folder need
    // not exist.
    explicit KPLExternalSourceItem(const QUrl &realURL);

    QUrl realURL() const { return m_realURL; }
    void setRealURL(const QUrl &url) { m_realURL = url; }
    // The folder's path (empty for a URL that is not a local file).
    QString realPath() const;
    QByteArray bookmarkData() const { return m_bookmarkData; }
    void setBookmarkData(const QByteArray &data) { m_bookmarkData = data; }
    // The folder's settings, read from its settings file on first use and kept.
    KPLExternalSettingData *settingData();
    // The display name: the settings' name.
    QString name();

    // The coded keys, in order: "realURL", "bookmarkData".
    static QStringList mutableKeys();
    QVariantMap encodeWithCoder() const;
    // A new item with the keys of `coder` set (unknown keys and values of the wrong type are
    // ignored).
    static KPLExternalSourceItemPtr itemWithCoder(const QVariantMap &coder);
    // A new item with the same URL and bookmark; its settings are read anew.
    KPLExternalSourceItemPtr copy() const;

private:
    QUrl m_realURL;
    QByteArray m_bookmarkData;
    std::unique_ptr<KPLExternalSettingData> m_settingData;
};
