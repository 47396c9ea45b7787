#pragma once

#include "publish/core/KPLTumblrSignInCallback.h"
#include "core/net/HTTPClient.h"
#include "core/net/OAuth1Signer.h"

#include <QHash>

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

// The Tumblr API client of the run (OAuth 1.0a): the consumer credentials of the build, the token
// pair of the account in use, the signer and the HTTP client its calls go through. It is also the
// callback half of a sign-in (KPLTumblrSignInCallback), so the URL handler offers it every URL.
// The sign-in requests, the user information and the post calls are built on it.
//
// Sign-in (OAuth 1.0a): a request token for a callback address, the user's authorization in a
// browser, the callback "<scheme>://tumblr-authorize?oauth_token=...&oauth_verifier=..." handed to
// the running program (handleIncomingURL), then the verifier traded for the access token pair,
// which the client holds from then on. Main thread only.
class KPLTumblrClient : public KPLTumblrSignInCallback
{
public:
    // Takes the consumer key and secret and the hosts from the run's ServiceConfiguration
    // ("tumblr.consumerKey", "tumblr.consumerSecret", "tumblr.oauthBase", "tumblr.apiBase").
    KPLTumblrClient();
    ~KPLTumblrClient() override;

    void setConsumerKey(const QString &key, const QString &secret);
    bool hasConsumer() const { return !m_signer.consumerKey().isEmpty(); }

    void setOAuthToken(const QString &token, const QString &secret);
    QString oauthToken() const { return m_oauthToken; }
    QString oauthTokenSecret() const { return m_oauthTokenSecret; }
    void clearOAuthToken() { setOAuthToken(QString(), QString()); }
    bool hasCredentials() const { return hasConsumer() && m_signer.hasToken(); }

    // Takes the token pair of a Tumblr account from its keyring secret. False (and no token kept)
    // when the secret is empty or does not split into exactly two non-empty parts.
    bool setCredentialsFromSecret(const QString &secret, const QString &serviceValue);
    // A Tumblr account's keyring secret is "<token>-<serviceValue>-<token secret>".
    static QString joinSecret(const QString &token, const QString &serviceValue, const QString &tokenSecret);
    static bool splitSecret(const QString &secret, const QString &serviceValue, QString *token, QString *tokenSecret);

    const OAuth1Signer &signer() const { return m_signer; }
    HTTPClient *httpClient() const { return m_http.get(); }
    QUrl oauthBase() const { return m_oauthBase; }
    QUrl apiBase() const { return m_apiBase; }
    void setHosts(const QUrl &oauthBase, const QUrl &apiBase);

    // Sends a request signed with the consumer and token credentials.
    quint64 sendSigned(HTTPClient::Request request, HTTPClient::Completion completion,
                       const OAuth1Signer::Parameters &extraOAuth = {});
    void cancelAll() { m_http->cancelAll(); }

    // ---- Sign-in and user information ----
    // Gets the authorization address and the request token it belongs to.
    using AuthorizationOpener = std::function<void(const QUrl &authorizeURL, const QString &requestToken)>;
    // ok: the client now holds the access token pair; cancelled: cancelAuthentication() ended it;
    // otherwise `error` says what went wrong.
    using SignInCompletion = std::function<void(bool ok, bool cancelled, const QString &error)>;
    // Signs in: POST "/oauth/request_token" (oauth_callback = `callbackURL`), then `open` gets the
    // authorization address "/oauth/authorize?oauth_token=..." and the client waits for the
    // callback "<urlScheme>://tumblr-authorize", then POST "/oauth/access_token" with the verifier.
    // A sign-in still running is cancelled first. The completion runs once.
    void authenticateWithURLScheme(const QString &urlScheme, const QString &callbackURL, AuthorizationOpener open,
                                   SignInCompletion completion);
    bool isAuthenticating() const { return static_cast<bool>(m_signInCompletion); }
    QString urlScheme() const { return m_urlScheme; }
    // Ends a sign-in in progress; its completion gets `cancelled`.
    void cancelAuthentication();

    // GET "/v2/user/info" on the API base, signed with the token pair: the answer's "response"
    // object, or an error.
    using UserInfoCompletion = std::function<void(const QJsonObject &response, const QString &error)>;
    void userInfo(UserInfoCompletion completion);

    // ---- Posts ----
    // The OAuth token pair a post call is signed with. Each call takes its own pair, so one
    // account's request is never signed with another's.
    struct TokenPair {
        QString token;
        QString secret;
        bool isValid() const { return !token.isEmpty() && !secret.isEmpty(); }
    };
    // The answer's "response" value, or an error: the request's failure, or "Request failed." for
    // a status outside 200-299.
    using ResponseCompletion = std::function<void(const QJsonValue &response, const QString &error)>;
    // The blog's host name: `blog` with "." and the configured "tumblr.blogDomain" appended when it
    // holds no dot.
    QString blogIdentifier(const QString &blog) const;
    // GET "/v2/blog/<blog>/posts/<type>?<parameters>".
    quint64 posts(const QString &blog, const QString &type, const HTTPBody::Fields &parameters, const TokenPair &tokens,
                  ResponseCompletion completion);
    // POST "/v2/blog/<blog>/post" with the parameters as a signed form.
    quint64 createPost(const QString &blog, const HTTPBody::Fields &parameters, const TokenPair &tokens,
                       ResponseCompletion completion);
    // POST "/v2/blog/<blog>/post/edit" (the parameters carry "id").
    quint64 editPost(const QString &blog, const HTTPBody::Fields &parameters, const TokenPair &tokens,
                     ResponseCompletion completion);
    void cancel(quint64 request) { m_http->cancel(request); }

    // The fields of a form-encoded answer ("oauth_token=...&oauth_token_secret=...").
    static QHash<QString, QString> formFields(const QByteArray &body);

private:
    void finishSignIn(bool ok, bool cancelled, const QString &error);
    void requestAccessToken(const QString &requestToken, const QString &requestTokenSecret, const QString &verifier);
    static QString failureText(const HTTPResult &result);
    quint64 sendWithTokens(HTTPClient::Request request, const TokenPair &tokens, ResponseCompletion completion);

    OAuth1Signer m_signer;
    QString m_oauthToken;
    QString m_oauthTokenSecret;
    QString m_urlScheme;
    SignInCompletion m_signInCompletion;
    quint64 m_signInRequest = 0;
    quint64 m_signInGeneration = 0;
    std::unique_ptr<HTTPClient> m_http;
    QUrl m_oauthBase;
    QUrl m_apiBase;
};
