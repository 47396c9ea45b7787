#include "core/net/ServiceConfiguration.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>

ServiceConfiguration &ServiceConfiguration::shared()
{
    static ServiceConfiguration configuration;
    return configuration;
}

ServiceConfiguration::ServiceConfiguration()
{
    for (const BuildValue *row = kBuildValues; row->key; ++row) {
        m_values.insert(QString::fromUtf8(row->key), QString::fromUtf8(row->value));
    }
}

QString ServiceConfiguration::value(const QString &key) const
{
    QReadLocker lock(&m_lock);
    return m_values.value(key);
}

QStringList ServiceConfiguration::keys() const
{
    QReadLocker lock(&m_lock);
    QStringList keys = m_values.keys();
    std::sort(keys.begin(), keys.end());
    return keys;
}

bool ServiceConfiguration::overrideWith(const QJsonObject &values, QString *error)
{
    QStringList skipped;
    QHash<QString, QString> changes;
    QStringList cleared;
    auto take = [&](const QString &key, const QJsonValue &value) {
        if (value.isString()) {
            changes.insert(key, value.toString());
        } else if (value.isNull()) {
            cleared << key;
        } else {
            skipped << key;
        }
    };
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        if (it.value().isObject()) {
            const QJsonObject group = it.value().toObject();
            for (auto field = group.constBegin(); field != group.constEnd(); ++field) {
                take(it.key() + QLatin1Char('.') + field.key(), field.value());
            }
        } else {
            take(it.key(), it.value());
        }
    }
    {
        QWriteLocker lock(&m_lock);
        for (auto it = changes.constBegin(); it != changes.constEnd(); ++it) {
            m_values.insert(it.key(), it.value());
        }
        for (const QString &key : cleared) {
            m_values.insert(key, QString());
        }
    }
    if (!skipped.isEmpty()) {
        if (error) {
            std::sort(skipped.begin(), skipped.end());
            *error = QStringLiteral("not text, skipped: %1").arg(skipped.join(QStringLiteral(", ")));
        }
        return false;
    }
    return true;
}

bool ServiceConfiguration::overrideWithFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) {
            *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        }
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        if (error) {
            *error = QStringLiteral("%1 is not a JSON object%2").arg(path,
                parseError.error != QJsonParseError::NoError ? QStringLiteral(": ") + parseError.errorString() : QString());
        }
        return false;
    }
    return overrideWith(document.object(), error);
}
