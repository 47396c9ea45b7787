#pragma once

#include "publish/core/KPLPublishingServiceItem.h"
#include "platform/keychain/SecretStore.h"

#include <QObject>
#include <QString>

#include <memory>

// Posted (object: the manager, no user info) after every save of the publishing accounts; the
// Publish menu and the share menu are rebuilt from it.
inline const QString kKPLPublishingServiceManagerServicesDidChanged =
    QStringLiteral("kKPLPublishingServiceManagerServicesDidChanged");

// The blog and note-service accounts in the user's order (the order of the Publish menu), kept
// in "publishingService.data" in the data folder (KPLServiceListFile). The application delegate
// owns one for the run. Records are shared: the sheets and the Publishing pane hold the very
// records of the list, so an edit in place shows everywhere and is kept at the next save.
//
// Each account's secret is in the keyring (service "VornPublishingService", account =
// `serviceValue`); storeSecret, readSecret and deleteSecret reach it. Main thread only.
class KPLPublishingServiceManager : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *kFileName = "publishingService.data";
    static constexpr const char *kKeychainService = "VornPublishingService";

    // A manager bound to `dataDir` (nothing read yet); an empty folder keeps the list in memory
    // only. Secrets go to `secrets`, the run's store when null.
    explicit KPLPublishingServiceManager(const QString &dataDir, std::shared_ptr<SecretStore> secrets = nullptr,
                                         QObject *parent = nullptr);
    ~KPLPublishingServiceManager() override;

    QString dataDir() const { return m_dataDir; }
    QString filePath() const;

    // The accounts, read from the file on first use.
    QList<KPLPublishingServiceItemPtr> serviceItems();
    // Replaces the list without saving (the pane's reorder, then saveServices).
    void setServices(const QList<KPLPublishingServiceItemPtr> &services);
    // Appends the account and saves; false with `error` when the list could not be written.
    bool addServiceItem(const KPLPublishingServiceItemPtr &item, QString *error = nullptr);
    // Removes that very record (not an equal one) and saves. Its secret is the caller's to delete
    // first (deleteSecret). Removing the last Evernote (China) account of a host asks for that
    // host's session to be signed out (lastNoteServiceAccountRemoved).
    bool removeServiceItem(const KPLPublishingServiceItemPtr &item, QString *error = nullptr);
    // Writes the list file and posts kKPLPublishingServiceManagerServicesDidChanged (also after a
    // failure, which is returned).
    bool saveServices(QString *error = nullptr);
    // Reads the list file (done by the first serviceItems()).
    void fetchServices();
    // Why the file last read was unreadable (it is set aside at the next save); empty otherwise.
    QString readError() const { return m_readError; }

    // ---- Secrets ----
    SecretStore &secretStore() const { return *m_secrets; }
    // Stores the account's secret, first giving it a new `serviceValue` (an upper-case UUID) when it
    // has none.
    bool storeSecret(KPLPublishingServiceItem &item, const QString &secret, QString *error = nullptr);
    // The account's secret; not found when it has no `serviceValue`.
    SecretStore::ReadResult readSecret(const KPLPublishingServiceItem &item) const;
    // Deletes the secret; nothing to do without a `serviceValue`.
    bool deleteSecret(const KPLPublishingServiceItem &item, QString *error = nullptr);

signals:
    // The last Evernote (15) or Evernote China (16) account of the host `host` was removed: that
    // service's session should sign out when it is signed in to that host.
    void lastNoteServiceAccountRemoved(quint64 serviceType, const QString &host);

private:
    QString m_dataDir;
    std::shared_ptr<SecretStore> m_secrets;
    QList<KPLPublishingServiceItemPtr> m_services;
    bool m_fetched = false;
    bool m_fileUnreadable = false;
    QString m_readError;
};
