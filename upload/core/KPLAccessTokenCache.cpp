#include "upload/core/KPLAccessTokenCache.h"

#include "upload/core/KPLImageHostReply.h"
#include "upload/core/KPLImagesUploadServiceItem.h"
#include "upload/core/KPLImagesUploadServiceManager.h"
#include "core/LocalizedStrings.h"
#include "core/net/HTTPClient.h"
#include "core/net/ServiceConfiguration.h"
#include "platform/keychain/SecretStore.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>

Q_LOGGING_CATEGORY(lcAccessTokens, "vorn.upload.tokens")

namespace {

const QString kService = QLatin1String(KPLImagesUploadServiceManager::kKeychainService);

QString serviceName(quint64 serviceType)
{
    return serviceType == KPLImagesUploadServiceTypeImgur ? QStringLiteral("Imgur") : QStringLiteral("Google Photos");
}

QString configKey(quint64 serviceType, const char *field)
{
    const QString service = serviceType == KPLImagesUploadServiceTypeImgur ? QStringLiteral("imgur") : QStringLiteral("google");
    return service + QLatin1Char('.') + QLatin1String(field);
}

QString accountName(const KPLImagesUploadServiceItem &item)
{
    return item.name().isEmpty() ? serviceName(item.serviceType()) : item.name();
}

QString signInAgain(const KPLImagesUploadServiceItem &item)
{
    return KPLLocalizedString(QStringLiteral("The account \"%@\" is not signed in. Please sign in to it again in the Publishing preferences."))
        .replace(QStringLiteral("%@"), accountName(item));
}

} // namespace

KPLAccessTokenCache::KPLAccessTokenCache(QObject *parent) : QObject(parent), m_client(new HTTPClient(this)) {}

KPLAccessTokenCache::~KPLAccessTokenCache() = default;

KPLAccessTokenCache &KPLAccessTokenCache::shared()
{
    // Owned by the application object, so its network client goes before the application does.
    static QPointer<KPLAccessTokenCache> cache;
    if (!cache) {
        cache = new KPLAccessTokenCache(QCoreApplication::instance());
    }
    return *cache;
}

QUrl KPLAccessTokenCache::tokenEndpoint(quint64 serviceType)
{
    QString host;
    QString path;
    if (serviceType == KPLImagesUploadServiceTypeImgur) {
        host = ServiceConfiguration::shared().value(QStringLiteral("imgur.apiHost"));
        path = QStringLiteral("/oauth2/token");
    } else if (serviceType == KPLImagesUploadServiceTypeGooglePhotos) {
        host = ServiceConfiguration::shared().value(QStringLiteral("google.apiHost"));
        path = QStringLiteral("/oauth2/v3/token");
    }
    while (host.endsWith(QLatin1Char('/'))) {
        host.chop(1);
    }
    return host.isEmpty() ? QUrl() : QUrl(host + path);
}

SecretStore &KPLAccessTokenCache::secretStore()
{
    if (!m_secrets) {
        m_secrets = SecretStore::shared();
    }
    return *m_secrets;
}

QDateTime KPLAccessTokenCache::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

QString KPLAccessTokenCache::cachedToken(const QString &serviceValue) const
{
    const auto it = m_tokens.constFind(serviceValue);
    if (it == m_tokens.cend() || it->token.isEmpty()) {
        return {};
    }
    if (it->expiresAt.isValid() && now() >= it->expiresAt) {
        return {};
    }
    return it->token;
}

void KPLAccessTokenCache::setCachedToken(const QString &serviceValue, const QString &token, qint64 expiresIn)
{
    if (serviceValue.isEmpty()) {
        return;
    }
    Entry entry;
    entry.token = token;
    if (expiresIn > 0) {
        // A little early, so a token is not sent in its last seconds.
        const qint64 margin = std::min<qint64>(60, expiresIn / 10);
        entry.expiresAt = now().addSecs(expiresIn - margin);
    }
    m_tokens.insert(serviceValue, entry);
}

void KPLAccessTokenCache::removeCachedToken(const QString &serviceValue)
{
    m_tokens.remove(serviceValue);
}

void KPLAccessTokenCache::clear()
{
    m_tokens.clear();
}

void KPLAccessTokenCache::accessTokenForServiceItem(const KPLImagesUploadServiceItem &item, const QString &rejected,
                                                   Completion completion)
{
    const QString account = item.serviceValue();
    const quint64 type = item.serviceType();
    if (type != KPLImagesUploadServiceTypeImgur && type != KPLImagesUploadServiceTypeGooglePhotos) {
        completion({QString(), QStringLiteral("This account does not sign in with an access token."), false});
        return;
    }
    if (account.isEmpty()) {
        completion({QString(), signInAgain(item), true});
        return;
    }
    const QString cached = cachedToken(account);
    if (!cached.isEmpty() && cached != rejected) {
        completion({cached, QString(), false});
        return;
    }
    if (m_waiting.contains(account)) {
        m_waiting[account].append(std::move(completion));
        return;
    }

    QString refreshToken = m_unstoredRefreshTokens.value(account);
    if (refreshToken.isEmpty()) {
        const SecretStore::ReadResult secret = secretStore().read(kService, account);
        if (!secret.ok) {
            completion({QString(),
                        KPLLocalizedString(QStringLiteral("The keyring could not be read: %@")).replace(QStringLiteral("%@"), secret.error),
                        false});
            return;
        }
        refreshToken = secret.found ? secret.secret : QString();
    }
    if (refreshToken.isEmpty()) {
        completion({QString(), signInAgain(item), true});
        return;
    }
    const QUrl endpoint = tokenEndpoint(type);
    const QString clientId = ServiceConfiguration::shared().value(configKey(type, "clientId"));
    const QString clientSecret = ServiceConfiguration::shared().value(configKey(type, "clientSecret"));
    if (endpoint.isEmpty() || clientId.isEmpty() || clientSecret.isEmpty()) {
        completion({QString(),
                    KPLLocalizedString(QStringLiteral("%@ is not set up in this build of the program (its client id, secret or host is missing)."))
                        .replace(QStringLiteral("%@"), serviceName(type)),
                    false});
        return;
    }

    m_waiting[account].append(std::move(completion));
    ++m_refreshRequests;
    const HTTPBody body = HTTPBody::form({{QStringLiteral("refresh_token"), refreshToken},
                                          {QStringLiteral("client_id"), clientId},
                                          {QStringLiteral("client_secret"), clientSecret},
                                          {QStringLiteral("grant_type"), QStringLiteral("refresh_token")}});
    // The account is copied: the record may change or go while the request runs.
    auto snapshot = item.copy();
    m_client->post(endpoint, body, HTTPClient::Expect::JSON, [this, snapshot, refreshToken](const HTTPResult &reply) {
        qint64 expiresIn = 0;
        const Result result = resultOfRefresh(*snapshot, refreshToken, reply, &expiresIn);
        if (result.ok()) {
            setCachedToken(snapshot->serviceValue(), result.token, expiresIn);
        }
        finish(snapshot->serviceValue(), result);
    });
}

KPLAccessTokenCache::Result KPLAccessTokenCache::resultOfRefresh(const KPLImagesUploadServiceItem &item,
                                                                 const QString &oldRefreshToken,
                                                                 const HTTPResult &reply, qint64 *expiresIn)
{
    Result result;
    if (!reply.ok()) {
        // The host may quote the request: neither the refresh token nor the client secret shows.
        result.error = KPLImageHostReply::errorDescription(
            reply, {oldRefreshToken, ServiceConfiguration::shared().value(configKey(item.serviceType(), "clientSecret"))});
        const QString grant = reply.json.toObject().value(QStringLiteral("error")).toString();
        if (grant == QLatin1String("invalid_grant")) {
            // The refresh token was revoked or has expired: only a new sign-in helps.
            result.needsSignIn = true;
            result.error += QLatin1Char(' ') + signInAgain(item);
        }
        return result;
    }
    const QJsonObject object = reply.json.toObject();
    const QString accessToken = object.value(QStringLiteral("access_token")).toString();
    if (accessToken.isEmpty()) {
        result.error = KPLLocalizedString(QStringLiteral("Can't get access token!"));
        return result;
    }
    const QString newRefreshToken = object.value(QStringLiteral("refresh_token")).toString();
    if (!newRefreshToken.isEmpty() && newRefreshToken != oldRefreshToken) {
        QString error;
        if (secretStore().write(kService, item.serviceValue(), newRefreshToken, &error)) {
            m_unstoredRefreshTokens.remove(item.serviceValue());
        } else {
            // Kept for this run; the next start needs a new sign-in unless a later refresh stores it.
            m_unstoredRefreshTokens.insert(item.serviceValue(), newRefreshToken);
            qCWarning(lcAccessTokens) << "a new refresh token could not be stored in the keyring:" << error;
        }
    }
    const QJsonValue expires = object.value(QStringLiteral("expires_in"));
    *expiresIn = expires.isString() ? expires.toString().toLongLong() : qint64(expires.toDouble());
    result.token = accessToken;
    return result;
}

void KPLAccessTokenCache::finish(const QString &serviceValue, const Result &result)
{
    const QList<Completion> waiting = m_waiting.take(serviceValue);
    for (const Completion &completion : waiting) {
        completion(result);
    }
}
