#include "KPLImageHostReply.h"

#include "core/net/HTTPResult.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString textOf(const QJsonValue &value)
{
    if (value.isString()) {
        return value.toString().trimmed();
    }
    if (value.isObject()) {
        return value.toObject().value(QStringLiteral("message")).toString().trimmed();
    }
    return {};
}

} // namespace

QString KPLImageHostReply::serverMessage(const QJsonValue &reply)
{
    if (!reply.isObject()) {
        return {};
    }
    const QJsonObject object = reply.toObject();
    for (const char *key : {"error_description", "message", "error"}) {
        const QString text = textOf(object.value(QLatin1String(key)));
        if (!text.isEmpty()) {
            return text;
        }
    }
    const QJsonValue data = object.value(QStringLiteral("data"));
    return data.isObject() ? serverMessage(data) : QString();
}

QString KPLImageHostReply::serverMessage(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    return document.isObject() ? serverMessage(document.object()) : QString();
}

QString KPLImageHostReply::errorDescription(const HTTPResult &result)
{
    QString message = result.json.isObject() ? serverMessage(result.json) : serverMessage(result.body);
    QString description = result.errorDescription;
    if (description.isEmpty() && result.status != 0 && (result.status < 200 || result.status > 299)) {
        description = QStringLiteral("Request failed with status %1.").arg(result.status);
    }
    if (message.isEmpty()) {
        return description;
    }
    return description.isEmpty() ? message : description + QLatin1Char(' ') + message;
}

bool KPLImageHostReply::isAuthorizationRefused(const HTTPResult &result)
{
    return result.status == 401 || result.status == 403;
}
