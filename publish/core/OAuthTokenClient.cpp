#include "publish/core/OAuthTokenClient.h"

#include "core/LocalizedStrings.h"
#include "core/net/HTTPClient.h"
#include "core/net/ServerText.h"

#include <QJsonValue>
#include <QPointer>

using LocalizedText::loc;

namespace {

// The words of an OAuth error answer: its description, else its error code.
QString oauthErrorWords(const QJsonObject &answer)
{
    for (const char *field : {"error_description", "error"}) {
        const QJsonValue value = answer.value(QLatin1String(field));
        if (value.isString() && !value.toString().trimmed().isEmpty()) {
            return ServerText::shortened(value.toString().trimmed());
        }
    }
    return {};
}

QString withoutSecrets(QString text, const QStringList &secrets)
{
    for (const QString &secret : secrets) {
        if (!secret.isEmpty()) {
            text.replace(secret, QStringLiteral("…"));
        }
    }
    return text;
}

} // namespace

OAuthTokenClient::OAuthTokenClient(QObject *parent) : QObject(parent), m_http(new HTTPClient(this)) {}

OAuthTokenClient::~OAuthTokenClient() = default;

QString OAuthTokenClient::missingFieldText(const QString &field)
{
    return KPLFormatString(loc("The service's answer has no \"%@\"."), {field});
}

void OAuthTokenClient::exchangeCode(const Exchange &exchange, Completion done)
{
    QList<QPair<QString, QString>> fields{{QStringLiteral("client_id"), exchange.clientId}};
    if (!exchange.redirectURL.isEmpty()) {
        fields.append({QStringLiteral("redirect_uri"), exchange.redirectURL});
    }
    fields.append({{QStringLiteral("client_secret"), exchange.clientSecret},
                   {QStringLiteral("code"), exchange.code},
                   {QStringLiteral("grant_type"), QStringLiteral("authorization_code")}});
    const QStringList secrets{exchange.clientSecret, exchange.code};
    const QStringList required = exchange.requiredFields;
    const quint64 generation = m_generation;
    QPointer<OAuthTokenClient> self(this);
    m_http->post(exchange.tokenURL, HTTPBody::form(fields), HTTPClient::Expect::JSON,
                 [self, generation, secrets, required, done = std::move(done)](const HTTPResult &result) {
                     if (!self || self->m_generation != generation || result.errorCode == HTTPResult::kCancelled) {
                         return;
                     }
                     Result out;
                     if (!result.ok()) {
                         QString text = result.errorDescription;
                         if (result.errorCode == HTTPResult::kBadServerResponse) {
                             const QString words = oauthErrorWords(result.json.toObject());
                             if (!words.isEmpty()) {
                                 text = QStringLiteral("Request failed with status %1: %2").arg(result.status).arg(words);
                                 if (!text.endsWith(QLatin1Char('.'))) {
                                     text += QLatin1Char('.');
                                 }
                             }
                         }
                         out.error = withoutSecrets(text.isEmpty() ? loc("The request failed.") : text, secrets);
                         done(out);
                         return;
                     }
                     out.answer = result.json.toObject();
                     for (const QString &field : required) {
                         if (out.answer.value(field).toString().isEmpty()) {
                             out.error = missingFieldText(field);
                             break;
                         }
                     }
                     done(out);
                 });
}

void OAuthTokenClient::cancelAll()
{
    ++m_generation;
    m_http->cancelAll();
}
