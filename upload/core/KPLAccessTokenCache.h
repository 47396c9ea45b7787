#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class HTTPClient;
class KPLImagesUploadServiceItem;
class SecretStore;
struct HTTPResult;

// The run-wide OAuth 2 access tokens of the Imgur and Google Photos accounts, by the account's
// `serviceValue` (never written to disk). A token is used until it expires (the `expires_in` of its
// reply) or a host turns it down; then a new one is made from the refresh token in the keyring
// (service "VornImagesUploadService", account `serviceValue`). A refresh reply that carries a new
// refresh token replaces the stored one before anyone gets the access token.
//
// One refresh per account at a time: whoever asks while one runs gets its answer, so a batch of
// uploads whose token was turned down renews it once. Main thread only.
class KPLAccessTokenCache : public QObject
{
    Q_OBJECT
public:
    struct Result {
        QString token;
        QString error;            // why there is no token (shown under "Error!")
        bool needsSignIn = false; // the account has no usable refresh token: sign it in again
        bool ok() const { return !token.isEmpty(); }
    };
    using Completion = std::function<void(const Result &result)>;

    explicit KPLAccessTokenCache(QObject *parent = nullptr);
    ~KPLAccessTokenCache() override;

    // The run's cache.
    static KPLAccessTokenCache &shared();

    // The token endpoint of an Imgur or Google Photos account (from the service configuration);
    // empty for other codes or an unconfigured host.
    static QUrl tokenEndpoint(quint64 serviceType);

    // A usable access token for the account: the cached one unless it has expired or is
    // `rejected` (the token a host just turned down); else a new one. Completes at once (before
    // returning) when the cache answers or no refresh can be sent (no refresh token, no keyring,
    // an unconfigured service); otherwise on the main thread when the refresh ends.
    void accessTokenForServiceItem(const KPLImagesUploadServiceItem &item, const QString &rejected, Completion completion);

    // The cached token of an account; empty when there is none or it has expired.
    QString cachedToken(const QString &serviceValue) const;
    // Caches a token; `expiresIn` seconds from now (0 or less: until a host turns it down).
    void setCachedToken(const QString &serviceValue, const QString &token, qint64 expiresIn = 0);
    void removeCachedToken(const QString &serviceValue);
    void clear();

    // Where the refresh tokens are; the run's store unless one was set.
    void setSecretStore(std::shared_ptr<SecretStore> store) { m_secrets = std::move(store); }
    SecretStore &secretStore();
    // The clock tokens expire by; the system clock unless one was set.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // Refresh requests sent so far (each account's refreshes together).
    int refreshRequestCount() const { return m_refreshRequests; }

private:
    struct Entry {
        QString token;
        QDateTime expiresAt; // invalid: no known end
    };

    QDateTime now() const;
    void finish(const QString &serviceValue, const Result &result);
    Result resultOfRefresh(const KPLImagesUploadServiceItem &item, const QString &oldRefreshToken,
                           const HTTPResult &reply, qint64 *expiresIn);

    HTTPClient *m_client;
    std::shared_ptr<SecretStore> m_secrets;
    std::function<QDateTime()> m_clock;
    QHash<QString, Entry> m_tokens;
    QHash<QString, QList<Completion>> m_waiting;
    // Rotated refresh tokens the keyring refused to store: used for the rest of the run.
    QHash<QString, QString> m_unstoredRefreshTokens;
    int m_refreshRequests = 0;
};
