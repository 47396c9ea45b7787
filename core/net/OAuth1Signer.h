#pragma once

#include "core/net/HTTPClient.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

// Signs requests for OAuth 1.0a services with HMAC-SHA1: the Authorization header made from the
// consumer and (once signed in) token credentials. The signature covers the method, the URL without
// query, the query's parameters, the fields of a form body and the oauth_ parameters.
class OAuth1Signer
{
public:
    using Parameters = QList<QPair<QString, QString>>;

    OAuth1Signer() = default;
    OAuth1Signer(const QString &consumerKey, const QString &consumerSecret, const QString &token = QString(),
                 const QString &tokenSecret = QString());

    void setConsumer(const QString &key, const QString &secret);
    void setToken(const QString &token, const QString &secret);
    const QString &consumerKey() const { return m_consumerKey; }
    const QString &token() const { return m_token; }
    bool hasToken() const { return !m_token.isEmpty(); }

    // The header value "OAuth oauth_consumer_key="...", ..." for a request. `formFields` are the
    // fields of its form body; `extraOAuth` more oauth_ parameters (oauth_callback,
    // oauth_verifier). A fresh random nonce and the current time unless both are given.
    QByteArray authorizationHeader(const QByteArray &method, const QUrl &url, const Parameters &formFields = {},
                                   const Parameters &extraOAuth = {}, const QString &nonce = QString(),
                                   const QString &timestamp = QString()) const;
    // Adds the Authorization header to a request (its form body's fields signed).
    void sign(HTTPClient::Request &request, const Parameters &extraOAuth = {}) const;

    // The signature base string: METHOD&encoded base URL&encoded sorted parameters.
    static QString signatureBaseString(const QByteArray &method, const QUrl &url, const Parameters &parameters);
    // scheme://host[:port]/path with scheme and host in lower case and the default port left out.
    static QString baseStringURI(const QUrl &url);

private:
    QString m_consumerKey;
    QString m_consumerSecret;
    QString m_token;
    QString m_tokenSecret;
};
