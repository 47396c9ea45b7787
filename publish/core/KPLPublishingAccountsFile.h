#pragma once

#include "publish/core/KPLPublishingServiceItem.h"
#include "upload/core/KPLImagesUploadServiceItem.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class KPLPublishingServiceManager;
class KPLImagesUploadServiceManager;
class Settings;

// The account export file ("*.vornPublishData"): every publishing account, then every image
// account, each with its secret, in one keyed archive (root: an array of record maps, each with
// its "$class") encrypted with AES-128-ECB/PKCS#7 under the export key. Another installation
// with the same key reads it back, adding the accounts it does not have yet and moving their
// secrets into its keyring; the list files never receive the secrets.
//
// Evernote accounts are written too, but never imported: their sign-in lives in the note
// service's sessions, not in the file.
class KPLPublishingAccountsFile
{
public:
    static constexpr const char *kFileExtension = "vornPublishData";
    static constexpr const char *kExportKeySetting = "publishingServicesExportKey";
    static constexpr const char *kSecretKey = "exString2";

    // The key the file is encrypted with: the setting when set and not empty, else the build's.
    static QString exportKey(const Settings *settings);
    static QString defaultExportKey();

    // The encrypted file content for both lists; empty with `error` set when a secret could not
    // be read (the keyring did not answer) or the archive failed. The lists are not changed.
    static QByteArray exportData(KPLPublishingServiceManager &publishing, KPLImagesUploadServiceManager &images,
                                 const QString &key, QString *error = nullptr);
    // exportData written atomically to `path`, readable by the user only; false with `error`.
    static bool writeExport(const QString &path, KPLPublishingServiceManager &publishing,
                            KPLImagesUploadServiceManager &images, const QString &key, QString *error = nullptr);

    struct ImportResult {
        bool readable = false;  // the data decrypted and decoded to a list of accounts
        int added = 0;
        int skipped = 0;        // present already, Evernote, unknown or of a code outside its list
        QStringList alerts;     // one per failure, already "Error: ..."; never a secret
    };
    // Adds the accounts of `data` not present yet (checked against the growing lists, so two equal
    // records of one file add one account). An account whose secret the keyring refuses is left
    // out with an alert. Both lists are saved at the end.
    static ImportResult importData(const QByteArray &data, const QString &key, KPLPublishingServiceManager &publishing,
                                   KPLImagesUploadServiceManager &images);
    static ImportResult importFile(const QString &path, const QString &key, KPLPublishingServiceManager &publishing,
                                   KPLImagesUploadServiceManager &images);

    // Whether `item` counts as present in `list`: Evernote accounts always do; a WizNote account
    // of the list matches by name and mail-in address, any other by `serviceValue`.
    static bool isHavePublishServiceItem(const KPLPublishingServiceItem &item,
                                         const QList<KPLPublishingServiceItemPtr> &list);
    // A custom host of the list matches by name, address, file field and URL path, any other
    // account by `serviceValue`.
    static bool isHaveImagesUploadItem(const QList<KPLImagesUploadServiceItemPtr> &list,
                                       const KPLImagesUploadServiceItem &item);
};
