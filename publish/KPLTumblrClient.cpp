/*
 * Signs Tumblr calls and sends them through one HTTP client. The consumer pair and both hosts come
 * from the configuration at construction and can be replaced later. The token pair arrives
 * separately, usually from a stored account secret that is taken apart here, and the signer keeps
 * both pairs. A request is signed with whatever the signer holds at that moment, so the account's
 * token has to be set before the request is sent.
 */
#include "KPLTumblrClient.h"

#include "core/net/ServiceConfiguration.h"

KPLTumblrClient::KPLTumblrClient() : m_http(std::make_unique<HTTPClient>())
{
    const ServiceConfiguration &configuration = ServiceConfiguration::shared();
    m_signer.setConsumer(configuration.value(QStringLiteral("tumblr.consumerKey")),
                         configuration.value(QStringLiteral("tumblr.consumerSecret")));
    m_oauthBase = QUrl(configuration.value(QStringLiteral("tumblr.oauthBase")));
    m_apiBase = QUrl(configuration.value(QStringLiteral("tumblr.apiBase")));
}

KPLTumblrClient::~KPLTumblrClient() = default;

void KPLTumblrClient::setConsumerKey(const QString &key, const QString &secret)
{
    m_signer.setConsumer(key, secret);
}

void KPLTumblrClient::setOAuthToken(const QString &token, const QString &secret)
{
    m_signer.setToken(token, secret);
}

void KPLTumblrClient::setHosts(const QUrl &oauthBase, const QUrl &apiBase)
{
    m_oauthBase = oauthBase;
    m_apiBase = apiBase;
}

QString KPLTumblrClient::joinSecret(const QString &token, const QString &serviceValue, const QString &tokenSecret)
{
    return token + QLatin1Char('-') + serviceValue + QLatin1Char('-') + tokenSecret;
}

// Splits on the service value with a dash on each side: with "blog", "abc-blog-xyz" gives "abc"
// and "xyz". Dashes elsewhere in a token do no harm, but a second "-blog-" makes three parts and
// is refused. The outputs are written only on success.
bool KPLTumblrClient::splitSecret(const QString &secret, const QString &serviceValue, QString *token,
                                  QString *tokenSecret)
{
    if (secret.isEmpty() || serviceValue.isEmpty()) {
        return false;
    }
    const QStringList parts = secret.split(QLatin1Char('-') + serviceValue + QLatin1Char('-'));
    if (parts.size() != 2 || parts[0].isEmpty() || parts[1].isEmpty()) {
        return false;
    }
    *token = parts[0];
    *tokenSecret = parts[1];
    return true;
}

bool KPLTumblrClient::setCredentialsFromSecret(const QString &secret, const QString &serviceValue)
{
    QString token;
    QString tokenSecret;
    // A refused secret also drops the token of the account used before, so later calls cannot go
    // out under that account.
    if (!splitSecret(secret, serviceValue, &token, &tokenSecret)) {
        clearOAuthToken();
        return false;
    }
    setOAuthToken(token, tokenSecret);
    return true;
}

quint64 KPLTumblrClient::sendSigned(HTTPClient::Request request, HTTPClient::Completion completion,
                                    const OAuth1Signer::Parameters &extraOAuth)
{
    // Signing changes the request, which is this method's own copy, so it must come before the
    // move into the HTTP client.
    m_signer.sign(request, extraOAuth);
    return m_http->send(request, std::move(completion));
}
