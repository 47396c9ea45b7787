#pragma once

#include "upload/core/KPLImagesUploadServiceItem.h"

#include <QObject>
#include <QString>

#include <memory>

class SecretStore;

// Posted (object: the manager, no user info) after every save of the image-hosting accounts.
inline const QString kKPLImagesUploadServiceManagerServicesDidChanged =
    QStringLiteral("kKPLImagesUploadServiceManagerServicesDidChanged");

// The image-hosting accounts in the user's order, kept in "imagesUploadService.data" in the data
// folder (KPLServiceListFile). The application delegate owns one for the run. Records are shared:
// whoever holds one sees edits made in place; such edits are kept at the next save.
//
// The secrets that records hold (Qiniu and UpYun secrets, a custom host's header and form values)
// go to the keyring at each save and come back from it when the list is read; no list file holds
// them. A list of an earlier version that holds them is cleaned when it is read. Main thread only.
class KPLImagesUploadServiceManager : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *kFileName = "imagesUploadService.data";
    static constexpr const char *kKeychainService = "VornImagesUploadService";

    struct SaveResult {
        bool written = false;          // the list file was written
        QString error;                 // why it was not
        // Accounts whose secrets could not be stored: they lose them at the next start unless
        // saved again. The error says why, without any secret.
        QList<KPLImagesUploadServiceItemPtr> secretsNotStored;
        QString secretError;
        bool ok() const { return written && secretsNotStored.isEmpty(); }
    };

    // A manager bound to `dataDir` (nothing read yet); an empty folder keeps the list in memory
    // only. Secrets go to `secrets`, the run's store when null.
    explicit KPLImagesUploadServiceManager(const QString &dataDir, std::shared_ptr<SecretStore> secrets = nullptr,
                                           QObject *parent = nullptr);
    ~KPLImagesUploadServiceManager() override;

    QString saveDir() const { return m_saveDir; }
    QString filePath() const;

    // The accounts, read from the file on first use.
    QList<KPLImagesUploadServiceItemPtr> serviceItems() const;
    // Replaces the list without saving.
    void setServices(const QList<KPLImagesUploadServiceItemPtr> &services);
    // Appends the account and saves.
    SaveResult addServiceItem(const KPLImagesUploadServiceItemPtr &item);
    // Removes that very record (not an equal one): deletes a Qiniu or UpYun secret from the
    // keyring first, then saves. False with `error` set, and nothing removed, when the keyring
    // refuses. (The refresh token of a Google Photos or Imgur account is the caller's to delete.)
    bool removeServiceItem(const KPLImagesUploadServiceItemPtr &item, QString *error = nullptr);
    // Stores the records' secrets, writes the list file and posts
    // kKPLImagesUploadServiceManagerServicesDidChanged (also after a failure).
    SaveResult saveServices();
    // Reads the list file (done by the first serviceItems()).
    void fetchServices() const;
    // Why the file last read was unreadable (it is set aside at the next save); empty otherwise.
    QString readError() const { return m_readError; }

    // The MD5 (32 upper-case hex digits) of "<code>-<apiURL>" for Google Photos and Imgur
    // accounts, "<code>-<name>" for the others: how settings remember an account.
    static QString imagesUploadServiceHashWithServiceItem(const KPLImagesUploadServiceItem &item);

    // Where the accounts' secrets are kept (service kKeychainService).
    SecretStore &secretStore() const { return *m_secrets; }

private:
    // Stores the records' secrets and writes the list file without them; with
    // `onlyWithEverySecretStored`, the file is left as it is while the keyring refuses a secret.
    SaveResult store(bool onlyWithEverySecretStored) const;

    QString m_saveDir;
    std::shared_ptr<SecretStore> m_secrets;
    mutable QList<KPLImagesUploadServiceItemPtr> m_services;
    mutable bool m_fetched = false;
    mutable bool m_fileUnreadable = false;
    mutable QString m_readError;
};
