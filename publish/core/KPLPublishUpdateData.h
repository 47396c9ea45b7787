#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>

// What one publish of a document to one account left behind, so that the next publish updates
// the same post: when it was published, the post's id at the service, the remote addresses of the
// local files already uploaded for it, and values of the service's own.
//
// Stored as a JSON object keyed by the property names that have a value.
class KPLPublishUpdateData
{
public:
    KPLPublishUpdateData() = default;

    static const QStringList &mutableKeys();

    // Local date and time of the last publish, "yyyy-MM-dd'T'HH:mm:ss.SSS".
    QString lastPublishDateString() const { return m_lastPublishDateString; }
    void setLastPublishDateString(const QString &v) { m_lastPublishDateString = v; }

    // The post's id as text: a service's numeric id reads back digit for digit.
    QString publishedUUID() const;
    // An id given as text is stored as a JSON string; one given as a number as a JSON number.
    void setPublishedUUID(const QString &id) { m_publishedUUID = id.isNull() ? QVariant() : QVariant(id); }
    void setPublishedUUID(qint64 id) { m_publishedUUID = QVariant(id); }
    bool isPublishedUUIDNumber() const { return m_publishedUUID.metaType().id() == QMetaType::LongLong; }

    // Source text of a local file as the rendered HTML wrote it -> its remote address.
    QVariantMap medias() const { return m_medias; }
    void setMedias(const QVariantMap &v) { m_medias = v; }
    // Values of the service's own (nil when it keeps none).
    QVariantMap others() const { return m_others; }
    void setOthers(const QVariantMap &v) { m_others = v; }
    // The value of `others` for the key; invalid when either is missing.
    QVariant othersValueByKey(const QString &key) const;

    // The record as the JSON object of its file.
    QJsonObject toJSON() const;
    // A record from a parsed file; values of the wrong type stay empty.
    static std::shared_ptr<KPLPublishUpdateData> fromJSON(const QJsonObject &object);
    // Writes the record's file at `path` (pretty JSON, UTF-8), replacing the earlier one at once;
    // false with `error` set when it could not be written.
    bool writeToFile(const QString &path, QString *error = nullptr) const;

private:
    QString m_lastPublishDateString;
    QVariant m_publishedUUID; // QString or qint64
    QVariantMap m_medias;
    QVariantMap m_others;
};
