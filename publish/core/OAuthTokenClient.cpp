/*
 * Trades an authorization code for tokens with one form POST and turns the reply into a single
 * Result. exchangeCode() copies what the reply handler needs and posts through the owned
 * HTTPClient; the handler then either builds an error text without the secrets or checks the
 * answer's required fields. m_generation ties exchangeCode() to cancelAll(): a reply that carries
 * an outdated number is dropped without a word to the caller.
 */
#include "publish/core/OAuthTokenClient.h"

#include "core/LocalizedStrings.h"
#include "core/net/HTTPClient.h"
#include "core/net/SecretRemover.h"

#include <QJsonValue>
#include <QPointer>

using LocalizedText::loc;

namespace {

// The words of an OAuth error answer (its description, else its error code) without the secrets,
// cut to their shown length.
QString oauthErrorWords(const QJsonObject &answer, const SecretRemover &secrets)
{
    for (const char *field : {"error_description", "error"}) {
        const QJsonValue value = answer.value(QLatin1String(field));
        if (value.isString() && !value.toString().trimmed().isEmpty()) {
            return secrets.shownText(value.toString().trimmed());
        }
    }
    return {};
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
    const SecretRemover secrets({exchange.clientSecret, exchange.code});
    const QStringList required = exchange.requiredFields;
    // The handler compares this copy with the member when the reply arrives; cancelAll() raises
    // the member, so the two then differ.
    const quint64 generation = m_generation;
    QPointer<OAuthTokenClient> self(this);
    m_http->post(exchange.tokenURL, HTTPBody::form(fields), HTTPClient::Expect::JSON,
                 [self, generation, secrets, required, done = std::move(done)](const HTTPResult &result) {
                     // The pointer test must come first, because reading m_generation through a
                     // deleted client would be undefined.
                     if (!self || self->m_generation != generation || result.errorCode == HTTPResult::kCancelled) {
                         return;
                     }
                     Result out;
                     if (!result.ok()) {
                         QString text = result.errorDescription;
                         if (result.errorCode == HTTPResult::kBadServerResponse) {
                             const QString words = oauthErrorWords(result.json.toObject(), secrets);
                             if (!words.isEmpty()) {
                                 // The service's words go in last, so a "%1" inside them is not
                                 // taken for a placeholder.
                                 text = QStringLiteral("Request failed with status %1: %2").arg(result.status).arg(words);
                                 if (!text.endsWith(QLatin1Char('.'))) {
                                     text += QLatin1Char('.');
                                 }
                             }
                         }
                         out.error = secrets.removedFrom(text.isEmpty() ? loc("The request failed.") : text);
                         done(out);
                         return;
                     }
                     out.answer = result.json.toObject();
                     for (const QString &field : required) {
                         // toString() gives an empty text for a JSON number, object or null, so a
                         // field like "access_token": 5 counts as missing too.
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
    // Raised before the requests are stopped, so a handler that runs during cancelAll() already
    // finds its number outdated.
    ++m_generation;
    m_http->cancelAll();
}
