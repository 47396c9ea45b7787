#include "publish/core/KPLTumblrClient.h"

#include "core/LocalizedStrings.h"
#include "core/net/ServiceConfiguration.h"

#include <QJsonDocument>
#include <QUrlQuery>

namespace {

// The base URL with `path` after it (one slash between them).
QUrl joined(const QUrl &base, const QString &path)
{
    QString text = base.toString(QUrl::FullyEncoded);
    while (text.endsWith(QLatin1Char('/'))) {
        text.chop(1);
    }
    return QUrl(text + path, QUrl::StrictMode);
}

using LocalizedText::loc;

} // namespace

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
    m_oauthToken = token;
    m_oauthTokenSecret = secret;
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
    m_signer.sign(request, extraOAuth);
    return m_http->send(request, std::move(completion));
}

QHash<QString, QString> KPLTumblrClient::formFields(const QByteArray &body)
{
    QHash<QString, QString> fields;
    const QUrlQuery query(QString::fromUtf8(body).trimmed());
    for (const auto &[name, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (!fields.contains(name)) {
            fields.insert(name, value);
        }
    }
    return fields;
}

QString KPLTumblrClient::failureText(const HTTPResult &result)
{
    if (!result.ok()) {
        return result.errorDescription;
    }
    return loc("The service answered with HTTP status %@.").replace(QStringLiteral("%@"), QString::number(result.status));
}

void KPLTumblrClient::authenticateWithURLScheme(const QString &urlScheme, const QString &callbackURL,
                                                AuthorizationOpener open, SignInCompletion completion)
{
    cancelAuthentication();
    const quint64 generation = ++m_signInGeneration;
    m_urlScheme = urlScheme;
    m_signInCompletion = std::move(completion);
    // The request token is asked for with the consumer's credentials alone.
    clearOAuthToken();
    HTTPClient::Request request;
    request.method = "POST";
    request.url = joined(m_oauthBase, QStringLiteral("/oauth/request_token"));
    m_signInRequest = sendSigned(
        request,
        [this, generation, open = std::move(open)](const HTTPResult &result) {
            if (generation != m_signInGeneration) {
                return;
            }
            m_signInRequest = 0;
            if (!result.ok() || result.status < 200 || result.status > 299) {
                finishSignIn(false, false, failureText(result));
                return;
            }
            const QHash<QString, QString> fields = formFields(result.body);
            const QString token = fields.value(QStringLiteral("oauth_token"));
            const QString secret = fields.value(QStringLiteral("oauth_token_secret"));
            if (token.isEmpty() || secret.isEmpty()
                || fields.value(QStringLiteral("oauth_callback_confirmed")) != QLatin1String("true")) {
                finishSignIn(false, false, loc("Tumblr did not hand out a sign-in token."));
                return;
            }
            beginSignIn(token, [this, generation, token, secret](bool ok, const QString &, const QString &verifier) {
                if (generation != m_signInGeneration) {
                    return;
                }
                if (!ok || verifier.isEmpty()) {
                    finishSignIn(false, false, loc("The Tumblr sign-in was not allowed."));
                    return;
                }
                requestAccessToken(token, secret, verifier);
            });
            QUrl authorize = joined(m_oauthBase, QStringLiteral("/oauth/authorize"));
            QUrlQuery query;
            query.addQueryItem(QStringLiteral("oauth_token"), HTTPBody::percentEncode(token));
            authorize.setQuery(query);
            if (open) {
                open(authorize, token);
            }
        },
        {{QStringLiteral("oauth_callback"), callbackURL}});
}

void KPLTumblrClient::requestAccessToken(const QString &requestToken, const QString &requestTokenSecret,
                                         const QString &verifier)
{
    const quint64 generation = m_signInGeneration;
    setOAuthToken(requestToken, requestTokenSecret);
    HTTPClient::Request request;
    request.method = "POST";
    request.url = joined(m_oauthBase, QStringLiteral("/oauth/access_token"));
    m_signInRequest = sendSigned(
        request,
        [this, generation](const HTTPResult &result) {
            if (generation != m_signInGeneration) {
                return;
            }
            m_signInRequest = 0;
            const QHash<QString, QString> fields = formFields(result.body);
            const QString token = fields.value(QStringLiteral("oauth_token"));
            const QString secret = fields.value(QStringLiteral("oauth_token_secret"));
            if (!result.ok() || result.status < 200 || result.status > 299 || token.isEmpty() || secret.isEmpty()) {
                clearOAuthToken();
                finishSignIn(false, false,
                             result.ok() && result.status >= 200 && result.status <= 299
                                 ? loc("Tumblr did not hand out a sign-in token.")
                                 : failureText(result));
                return;
            }
            setOAuthToken(token, secret);
            finishSignIn(true, false, QString());
        },
        {{QStringLiteral("oauth_verifier"), verifier}});
}

void KPLTumblrClient::cancelAuthentication()
{
    if (!m_signInCompletion) {
        return;
    }
    // Answers still on their way belong to no sign-in any more.
    ++m_signInGeneration;
    if (m_signInRequest) {
        const quint64 id = m_signInRequest;
        m_signInRequest = 0;
        m_http->cancel(id);
    }
    cancelSignIn();
    clearOAuthToken();
    finishSignIn(false, true, QString());
}

void KPLTumblrClient::finishSignIn(bool ok, bool cancelled, const QString &error)
{
    SignInCompletion completion = std::move(m_signInCompletion);
    m_signInCompletion = nullptr;
    if (completion) {
        completion(ok, cancelled, error);
    }
}

void KPLTumblrClient::userInfo(UserInfoCompletion completion)
{
    HTTPClient::Request request;
    request.url = joined(m_apiBase, QStringLiteral("/v2/user/info"));
    request.expect = HTTPClient::Expect::JSON;
    sendSigned(request, [completion = std::move(completion)](const HTTPResult &result) {
        if (!result.ok()) {
            completion(QJsonObject(), result.errorDescription);
            return;
        }
        completion(result.json.toObject().value(QStringLiteral("response")).toObject(), QString());
    });
}

// ---- Posts --------------------------------------------------------------------------------------------

QString KPLTumblrClient::blogIdentifier(const QString &blog) const
{
    if (blog.contains(QLatin1Char('.'))) {
        return blog;
    }
    const QString domain = ServiceConfiguration::shared().value(QStringLiteral("tumblr.blogDomain"));
    return domain.isEmpty() ? blog : blog + QLatin1Char('.') + domain;
}

quint64 KPLTumblrClient::sendWithTokens(HTTPClient::Request request, const TokenPair &tokens,
                                        ResponseCompletion completion)
{
    OAuth1Signer signer = m_signer;
    signer.setToken(tokens.token, tokens.secret);
    signer.sign(request);
    request.expect = HTTPClient::Expect::JSON;
    return m_http->send(request, [completion = std::move(completion)](const HTTPResult &result) {
        if (result.errorCode == HTTPResult::kCancelled) {
            return;
        }
        if (result.status != 0 && (result.status < 200 || result.status > 299)) {
            completion(QJsonValue(), loc("Request failed."));
            return;
        }
        if (!result.ok()) {
            completion(QJsonValue(), result.errorDescription);
            return;
        }
        completion(result.json.toObject().value(QStringLiteral("response")), QString());
    });
}

quint64 KPLTumblrClient::posts(const QString &blog, const QString &type, const HTTPBody::Fields &parameters,
                               const TokenPair &tokens, ResponseCompletion completion)
{
    QUrl url = joined(m_apiBase, QStringLiteral("/v2/blog/%1/posts/%2")
                                     .arg(QString::fromLatin1(QUrl::toPercentEncoding(blogIdentifier(blog))),
                                          QString::fromLatin1(QUrl::toPercentEncoding(type))));
    QUrlQuery query;
    for (const auto &[name, value] : parameters) {
        query.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(name)),
                           QString::fromLatin1(QUrl::toPercentEncoding(value)));
    }
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    HTTPClient::Request request;
    request.url = url;
    return sendWithTokens(request, tokens, std::move(completion));
}

quint64 KPLTumblrClient::createPost(const QString &blog, const HTTPBody::Fields &parameters, const TokenPair &tokens,
                                    ResponseCompletion completion)
{
    HTTPClient::Request request;
    request.method = "POST";
    request.url = joined(m_apiBase, QStringLiteral("/v2/blog/%1/post")
                                        .arg(QString::fromLatin1(QUrl::toPercentEncoding(blogIdentifier(blog)))));
    request.body = HTTPBody::form(parameters);
    return sendWithTokens(request, tokens, std::move(completion));
}

quint64 KPLTumblrClient::editPost(const QString &blog, const HTTPBody::Fields &parameters, const TokenPair &tokens,
                                  ResponseCompletion completion)
{
    HTTPClient::Request request;
    request.method = "POST";
    request.url = joined(m_apiBase, QStringLiteral("/v2/blog/%1/post/edit")
                                        .arg(QString::fromLatin1(QUrl::toPercentEncoding(blogIdentifier(blog)))));
    request.body = HTTPBody::form(parameters);
    return sendWithTokens(request, tokens, std::move(completion));
}
