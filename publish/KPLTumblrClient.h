#pragma once

#include "app/KPLTumblrSignInCallback.h"
#include "core/net/HTTPClient.h"
#include "core/net/OAuth1Signer.h"

#include <QString>
#include <QUrl>

#include <memory>

// The Tumblr API client of the run (OAuth 1.0a): the consumer credentials of the build, the token
// pair of the account in use, the signer and the HTTP client its calls go through. It is also the
// callback half of a sign-in (KPLTumblrSignInCallback), so the URL handler offers it every URL.
// The sign-in requests, the user information and the post calls are built on it.
// Main thread only.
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

private:
    OAuth1Signer m_signer;
    std::unique_ptr<HTTPClient> m_http;
    QUrl m_oauthBase;
    QUrl m_apiBase;
};
