/*
 * Builds service addresses, turns failed requests into texts to show, and converts media
 * addresses, dates and tags for a blog service. The functions are static and keep no state; what
 * they change is handed in by the caller. An error text goes from errorText through
 * serviceMessage, which picks the field by service, and then through the removal of secrets. For
 * text a blog wrote, shownText makes the form for a field, and keptText and keptTags lead back to
 * the blog's own spelling.
 */
#include "publish/core/BlogServiceSupport.h"

#include "core/LocalizedStrings.h"
#include "core/StringExt.h"
#include "core/net/SecretRemover.h"
#include "core/net/ServiceConfiguration.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString stringAt(const QJsonValue &value)
{
    // A value that is missing, of another type or only spaces comes out empty, which is what lets
    // serviceMessage try its next field.
    return value.isString() ? value.toString().trimmed() : QString();
}

} // namespace

QUrl BlogServiceSupport::serviceURL(const QString &configKey, const QString &pathAndQuery, QString *error)
{
    QString base = ServiceConfiguration::shared().value(configKey).trimmed();
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    // Strict parsing makes a malformed address invalid instead of correcting it, so the check
    // below can refuse it.
    const QUrl url(base + pathAndQuery, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (base.isEmpty() || !url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        if (error) {
            *error = KPLLocalizedString(QStringLiteral("This build has no address for the service (%@)."))
                         .replace(QStringLiteral("%@"), configKey);
        }
        return QUrl();
    }
    return url;
}

QString BlogServiceSupport::pathSegment(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString BlogServiceSupport::serviceMessage(const QJsonValue &json, const QByteArray &body, Service service,
                                          const QStringList &secrets)
{
    QJsonValue value = json;
    if (!value.isObject()) {
        // Used when the caller has no parsed object. A body that is not a JSON object leaves a
        // null value, whose lookups find nothing, so the message is empty too.
        const QJsonDocument document = QJsonDocument::fromJson(body);
        value = document.isObject() ? QJsonValue(document.object()) : QJsonValue();
    }
    const QJsonObject object = value.toObject();
    QString message;
    switch (service) {
    case Service::WordPressCOM:
        message = stringAt(object.value(QLatin1String("message")));
        if (message.isEmpty()) {
            message = stringAt(object.value(QLatin1String("error_description")));
        }
        break;
    case Service::Google: {
        // The error comes as an object or as plain text. With
        // {"error":"x","error_description":"y"} the object lookup finds nothing and "y" is taken;
        // "x" is used only without a description.
        const QJsonValue error = object.value(QLatin1String("error"));
        message = stringAt(error.toObject().value(QLatin1String("message")));
        if (message.isEmpty()) {
            message = stringAt(object.value(QLatin1String("error_description")));
        }
        if (message.isEmpty()) {
            message = stringAt(error);
        }
        break;
    }
    case Service::Medium:
        message = stringAt(object.value(QLatin1String("errors")).toArray().at(0).toObject().value(QLatin1String("message")));
        break;
    }
    return SecretRemover(secrets).shownText(message);
}

QString BlogServiceSupport::withoutSecrets(QString text, const QStringList &secrets)
{
    return SecretRemover(secrets).removedFrom(text);
}

QString BlogServiceSupport::errorText(const HTTPResult &result, Service service, const QStringList &secrets)
{
    QString text;
    // Status 0 counts as no status here, so such a failure is told by its description below.
    const bool badStatus = result.status != 0 && (result.status < 200 || result.status > 299);
    if (badStatus) {
        text = KPLLocalizedString(QStringLiteral("Request failed with status %@")).replace(QStringLiteral("%@"), QString::number(result.status));
        const QString message = serviceMessage(result.json, result.body, service, secrets);
        if (!message.isEmpty()) {
            text += QStringLiteral(": ") + message;
        }
        if (!text.endsWith(QLatin1Char('.'))) {
            text += QLatin1Char('.');
        }
        if (result.status == 401) {
            text += QLatin1Char(' ') + KPLLocalizedString(QStringLiteral("Sign in again from the Publishing preferences."));
        }
    } else {
        text = result.errorDescription.isEmpty() ? KPLLocalizedString(QStringLiteral("The request failed."))
                                                 : result.errorDescription;
    }
    // The description has not been through serviceMessage, so the removal runs over the finished
    // text.
    return withoutSecrets(text, secrets);
}

void BlogServiceSupport::replaceLocalMedia(QString &html, QVariantMap &map, const QString &local, const QString &remote)
{
    // An empty source would match ="" and so fill in every empty attribute.
    if (local.isEmpty()) {
        return;
    }
    if (!map.contains(local)) {
        map.insert(local, remote);
    }
    // A quote inside the address would end the attribute early.
    QString written = remote;
    written.replace(QLatin1Char('"'), QStringLiteral("%22"));
    // The match includes both quotes, so a source "a.png" leaves "a.png.bak" alone.
    html.replace(QStringLiteral("=\"") + local + QLatin1Char('"'), QStringLiteral("=\"") + written + QLatin1Char('"'),
                 Qt::CaseInsensitive);
}

QString BlogServiceSupport::dateStringWithZone(const QDateTime &date)
{
    const QDateTime local = date.toLocalTime();
    const int offset = local.offsetFromUtc();
    // The sign is written apart from the digits: an offset of -12600 seconds gives 210 minutes, so
    // 03 and 30, and "-0330".
    const int minutes = qAbs(offset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"))
        + QStringLiteral("%1%2%3")
              .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
              .arg(minutes / 60, 2, 10, QLatin1Char('0'))
              .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QStringList BlogServiceSupport::tagsFromText(const QString &text)
{
    QStringList tags;
    for (const QString &part : text.split(QLatin1Char(','))) {
        const QString tag = part.trimmed();
        if (!tag.isEmpty()) {
            tags << tag;
        }
    }
    return tags;
}

QString BlogServiceSupport::shownText(const QString &asWritten)
{
    return StringExt::stringByDecodingCharacterReferences(asWritten);
}

QString BlogServiceSupport::keptText(const QString &shown, const QString &asWritten)
{
    // With "A &amp; B" as written, a field still showing "A & B" gives back "A &amp; B"; an edited
    // "A & C" is kept as typed.
    return !asWritten.isEmpty() && shown == shownText(asWritten) ? asWritten : shown;
}

QString BlogServiceSupport::keptTags(const QString &shown, const QString &asWritten)
{
    QHash<QString, QString> written; // shown -> as written, both trimmed
    for (const QString &part : asWritten.split(QLatin1Char(','))) {
        const QString tag = part.trimmed();
        if (!tag.isEmpty()) {
            written.insert(shownText(tag), tag);
        }
    }
    if (written.isEmpty()) {
        return shown;
    }
    QStringList parts = shown.split(QLatin1Char(','));
    // Written "R &amp; B,News" and shown "R & B, New" give "R &amp; B, New": the first tag is
    // found and put back, the second is not known and stays.
    for (QString &part : parts) {
        const QString tag = part.trimmed();
        const auto found = written.constFind(tag);
        if (tag.isEmpty() || found == written.constEnd() || *found == tag) {
            continue;
        }
        // The spaces around the tag stay where the user left them.
        const qsizetype at = part.indexOf(tag);
        part.replace(at, tag.size(), *found);
    }
    return parts.join(QLatin1Char(','));
}
