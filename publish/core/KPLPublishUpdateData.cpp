#include "publish/core/KPLPublishUpdateData.h"

#include "platform/SaveFileWriter.h"

#include <QJsonDocument>
#include <QJsonValue>

#include <limits>

const QStringList &KPLPublishUpdateData::mutableKeys()
{
    static const QStringList keys{QStringLiteral("lastPublishDateString"), QStringLiteral("publishedUUID"),
                                  QStringLiteral("medias"), QStringLiteral("others")};
    return keys;
}

QString KPLPublishUpdateData::publishedUUID() const
{
    if (isPublishedUUIDNumber()) {
        return QString::number(m_publishedUUID.toLongLong());
    }
    return m_publishedUUID.toString();
}

QVariant KPLPublishUpdateData::othersValueByKey(const QString &key) const
{
    if (key.isEmpty()) {
        return QVariant();
    }
    return m_others.value(key);
}

QJsonObject KPLPublishUpdateData::toJSON() const
{
    QJsonObject object;
    if (!m_lastPublishDateString.isNull()) {
        object.insert(QStringLiteral("lastPublishDateString"), m_lastPublishDateString);
    }
    if (isPublishedUUIDNumber()) {
        object.insert(QStringLiteral("publishedUUID"), m_publishedUUID.toLongLong());
    } else if (m_publishedUUID.isValid()) {
        object.insert(QStringLiteral("publishedUUID"), m_publishedUUID.toString());
    }
    if (!m_medias.isEmpty()) {
        object.insert(QStringLiteral("medias"), QJsonObject::fromVariantMap(m_medias));
    }
    if (!m_others.isEmpty()) {
        object.insert(QStringLiteral("others"), QJsonObject::fromVariantMap(m_others));
    }
    return object;
}

std::shared_ptr<KPLPublishUpdateData> KPLPublishUpdateData::fromJSON(const QJsonObject &object)
{
    auto data = std::make_shared<KPLPublishUpdateData>();
    const QJsonValue date = object.value(QStringLiteral("lastPublishDateString"));
    if (date.isString()) {
        data->m_lastPublishDateString = date.toString();
    }
    const QJsonValue id = object.value(QStringLiteral("publishedUUID"));
    if (id.isString()) {
        data->m_publishedUUID = id.toString();
    } else if (id.isDouble()) {
        // Integers are read as integers, so ids beyond 2^53 keep every digit.
        const qint64 integer = id.toInteger(std::numeric_limits<qint64>::min());
        if (integer != std::numeric_limits<qint64>::min() || id.toDouble() == double(integer)) {
            data->m_publishedUUID = integer;
        } else {
            data->m_publishedUUID = QString::number(id.toDouble(), 'g', 17);
        }
    }
    const QJsonValue medias = object.value(QStringLiteral("medias"));
    if (medias.isObject()) {
        const QJsonObject map = medias.toObject();
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            if (it.value().isString()) {
                data->m_medias.insert(it.key(), it.value().toString());
            }
        }
    }
    const QJsonValue others = object.value(QStringLiteral("others"));
    if (others.isObject()) {
        data->m_others = others.toObject().toVariantMap();
    }
    return data;
}

bool KPLPublishUpdateData::writeToFile(const QString &path, QString *error) const
{
    const QByteArray json = QJsonDocument(toJSON()).toJson(QJsonDocument::Indented);
    QString reason;
    if (!SaveFileWriter::writeOwnFile(path, json, &reason)) {
        if (error) {
            *error = QStringLiteral("The publish record %1 can't be written: %2").arg(path, reason);
        }
        return false;
    }
    return true;
}
