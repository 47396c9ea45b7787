#include "upload/core/KPLImageHostReply.h"

#include "core/net/HTTPResult.h"
#include "core/net/SecretRemover.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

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

namespace {

// The host's own words, whole.
QString wordsOf(const QJsonValue &reply)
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
    return data.isObject() ? wordsOf(data) : QString();
}

} // namespace

QString KPLImageHostReply::serverMessage(const QJsonValue &reply, const QStringList &secrets)
{
    return SecretRemover(secrets).shownText(wordsOf(reply));
}

QString KPLImageHostReply::serverMessage(const QByteArray &body, const QStringList &secrets)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    return document.isObject() ? serverMessage(document.object(), secrets) : QString();
}

QString KPLImageHostReply::errorDescription(const HTTPResult &result, const QStringList &secrets)
{
    QString message = result.json.isObject() ? serverMessage(result.json, secrets) : serverMessage(result.body, secrets);
    QString description = SecretRemover(secrets).removedFrom(result.errorDescription);
    if (description.isEmpty() && result.status != 0 && (result.status < 200 || result.status > 299)) {
        description = QStringLiteral("Request failed with status %1.").arg(result.status);
    }
    if (message.isEmpty()) {
        return description;
    }
    return description.isEmpty() ? message : description + QLatin1Char(' ') + message;
}

QString KPLImageHostReply::usableImageAddress(const QString &address)
{
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty()) {
        return {};
    }
    QString encoded;
    encoded.reserve(trimmed.size() + 16);
    for (const QChar c : trimmed) {
        // A plain space (a file name's) is encoded; any other white space, a control or a format
        // character (line breaks, tabs, invisible marks) makes no address.
        if (c != QLatin1Char(' ')
            && (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)) {
            return {};
        }
        switch (c.unicode()) {
        case ' ': encoded += QLatin1String("%20"); break;
        case '(': encoded += QLatin1String("%28"); break;
        case ')': encoded += QLatin1String("%29"); break;
        case '<': encoded += QLatin1String("%3C"); break;
        case '>': encoded += QLatin1String("%3E"); break;
        case '"': encoded += QLatin1String("%22"); break;
        case '\'': encoded += QLatin1String("%27"); break;
        default: encoded += c;
        }
    }
    const QUrl url(encoded, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        return {};
    }
    return encoded;
}

bool KPLImageHostReply::isAuthorizationRefused(const HTTPResult &result)
{
    return result.status == 401 || result.status == 403;
}
