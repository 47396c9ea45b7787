#include "core/net/OAuth1Signer.h"

#include "core/net/HTTPBody.h"

#include <QDateTime>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QUrlQuery>

#include <algorithm>

OAuth1Signer::OAuth1Signer(const QString &consumerKey, const QString &consumerSecret, const QString &token,
                           const QString &tokenSecret)
    : m_consumerKey(consumerKey), m_consumerSecret(consumerSecret), m_token(token), m_tokenSecret(tokenSecret)
{
}

void OAuth1Signer::setConsumer(const QString &key, const QString &secret)
{
    m_consumerKey = key;
    m_consumerSecret = secret;
}

void OAuth1Signer::setToken(const QString &token, const QString &secret)
{
    m_token = token;
    m_tokenSecret = secret;
}

QString OAuth1Signer::baseStringURI(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    QString result = scheme + QStringLiteral("://") + url.host(QUrl::FullyEncoded).toLower();
    const int port = url.port();
    if (port != -1 && !((scheme == QLatin1String("http") && port == 80) || (scheme == QLatin1String("https") && port == 443))) {
        result += QLatin1Char(':') + QString::number(port);
    }
    const QString path = url.path(QUrl::FullyEncoded);
    result += path.isEmpty() ? QStringLiteral("/") : path;
    return result;
}

QString OAuth1Signer::signatureBaseString(const QByteArray &method, const QUrl &url, const Parameters &parameters)
{
    QList<QPair<QString, QString>> encoded;
    encoded.reserve(parameters.size());
    for (const auto &[name, value] : parameters) {
        encoded.append({HTTPBody::percentEncode(name), HTTPBody::percentEncode(value)});
    }
    std::sort(encoded.begin(), encoded.end());
    QStringList pairs;
    for (const auto &[name, value] : encoded) {
        pairs << name + QLatin1Char('=') + value;
    }
    return QString::fromLatin1(method.toUpper()) + QLatin1Char('&') + HTTPBody::percentEncode(baseStringURI(url))
        + QLatin1Char('&') + HTTPBody::percentEncode(pairs.join(QLatin1Char('&')));
}

QByteArray OAuth1Signer::authorizationHeader(const QByteArray &method, const QUrl &url, const Parameters &formFields,
                                             const Parameters &extraOAuth, const QString &nonce,
                                             const QString &timestamp) const
{
    QString theNonce = nonce;
    if (theNonce.isEmpty()) {
        quint32 words[4];
        QRandomGenerator::system()->fillRange(words);
        for (const quint32 w : words) {
            theNonce += QString::number(w, 16).rightJustified(8, QLatin1Char('0'));
        }
    }
    const QString theTimestamp =
        timestamp.isEmpty() ? QString::number(QDateTime::currentSecsSinceEpoch()) : timestamp;

    Parameters oauth{{QStringLiteral("oauth_consumer_key"), m_consumerKey},
                     {QStringLiteral("oauth_nonce"), theNonce},
                     {QStringLiteral("oauth_signature_method"), QStringLiteral("HMAC-SHA1")},
                     {QStringLiteral("oauth_timestamp"), theTimestamp},
                     {QStringLiteral("oauth_version"), QStringLiteral("1.0")}};
    if (!m_token.isEmpty()) {
        oauth.append({QStringLiteral("oauth_token"), m_token});
    }
    oauth += extraOAuth;

    Parameters all = oauth;
    all += QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    all += formFields;
    const QString base = signatureBaseString(method, url, all);
    const QByteArray key = (HTTPBody::percentEncode(m_consumerSecret) + QLatin1Char('&')
                            + HTTPBody::percentEncode(m_tokenSecret)).toLatin1();
    const QByteArray signature =
        QMessageAuthenticationCode::hash(base.toLatin1(), key, QCryptographicHash::Sha1).toBase64();
    oauth.append({QStringLiteral("oauth_signature"), QString::fromLatin1(signature)});

    QStringList parts;
    for (const auto &[name, value] : oauth) {
        parts << HTTPBody::percentEncode(name) + QStringLiteral("=\"") + HTTPBody::percentEncode(value) + QLatin1Char('"');
    }
    return "OAuth " + parts.join(QStringLiteral(", ")).toLatin1();
}

void OAuth1Signer::sign(HTTPClient::Request &request, const Parameters &extraOAuth) const
{
    const QByteArray header =
        authorizationHeader(request.method, request.url, request.body.isForm() ? request.body.formFields() : Parameters(),
                            extraOAuth);
    for (qsizetype i = request.headers.size() - 1; i >= 0; --i) {
        if (request.headers[i].first.compare("Authorization", Qt::CaseInsensitive) == 0) {
            request.headers.removeAt(i);
        }
    }
    request.headers.append({"Authorization", header});
}
