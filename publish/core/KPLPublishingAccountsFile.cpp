#include "publish/core/KPLPublishingAccountsFile.h"

#include "publish/core/KPLPublishingServiceManager.h"
#include "core/DataExt.h"
#include "platform/Archive.h"
#include "platform/RegularFileReader.h"
#include "platform/SaveFileWriter.h"
#include "platform/Settings.h"
#include "platform/keychain/SecretStore.h"
#include "upload/core/KPLImagesUploadServiceManager.h"
#include "upload/core/KPLServiceListFile.h"
#include "core/StringExt.h"

#include <QFile>

namespace {

QString errorText(const QString &what)
{
    return QStringLiteral("Error: ") + what;
}

bool isPublishingCode(quint64 code)
{
    return code >= 10 && code <= 20;
}

bool isImageCode(quint64 code)
{
    return code >= 200 && code <= 204;
}

} // namespace

QString KPLPublishingAccountsFile::defaultExportKey()
{
    return QStringLiteral(VORN_ACCOUNT_EXPORT_KEY);
}

QString KPLPublishingAccountsFile::exportKey(const Settings *settings)
{
    if (settings) {
        const QString key = settings->stringForKey(QLatin1String(kExportKeySetting));
        if (!key.isEmpty()) {
            return key;
        }
    }
    return defaultExportKey();
}

QByteArray KPLPublishingAccountsFile::exportData(KPLPublishingServiceManager &publishing,
                                                 KPLImagesUploadServiceManager &images, const QString &key,
                                                 QString *error)
{
    QVariantList records;
    for (const KPLPublishingServiceItemPtr &item : publishing.serviceItems()) {
        QVariantMap map = item->archiveMap();
        const SecretStore::ReadResult secret = publishing.readSecret(*item);
        if (!secret.ok) {
            if (error) {
                *error = QStringLiteral("The secret of \"%1\" could not be read: %2").arg(item->name(), secret.error);
            }
            return {};
        }
        if (secret.found) {
            map.insert(QLatin1String(kSecretKey), secret.secret);
        }
        records.append(map);
    }
    for (const KPLImagesUploadServiceItemPtr &item : images.serviceItems()) {
        // Qiniu and UpYun accounts carry their secret in `serviceValue` itself; the keyring name
        // of the others' is their `serviceValue`.
        QVariantMap map = item->archiveMap(true);
        if (KPLImagesUploadServiceItem::hasSecret(item->serviceType())
            && !KPLImagesUploadServiceItem::keepsSecretInServiceValue(item->serviceType())
            && !item->serviceValue().isEmpty()) {
            const SecretStore::ReadResult secret = images.secretStore().read(
                QLatin1String(KPLImagesUploadServiceManager::kKeychainService), item->serviceValue());
            if (!secret.ok) {
                if (error) {
                    *error = QStringLiteral("The secret of \"%1\" could not be read: %2").arg(item->name(), secret.error);
                }
                return {};
            }
            if (secret.found) {
                QVariantMap ext = item->extData();
                ext.insert(QLatin1String(KPLImagesUploadServiceItem::kSavedSecretKey), secret.secret);
                map.insert(QStringLiteral("extData"), ext);
            }
        }
        records.append(map);
    }

    QString archiveError;
    const QByteArray archive = Archive::keyedDataWithRootObject(records, &archiveError);
    if (archive.isEmpty()) {
        if (error) {
            *error = archiveError;
        }
        return {};
    }
    const std::optional<QByteArray> encrypted = DataExt::AES128EncryptedDataWithKey(archive, key);
    if (!encrypted) {
        if (error) {
            *error = QStringLiteral("The accounts could not be encrypted.");
        }
        return {};
    }
    return *encrypted;
}

bool KPLPublishingAccountsFile::writeExport(const QString &path, KPLPublishingServiceManager &publishing,
                                            KPLImagesUploadServiceManager &images, const QString &key, QString *error)
{
    const QByteArray data = exportData(publishing, images, key, error);
    if (data.isEmpty()) {
        return false;
    }
    // Atomic replacement; the new file is the user's only, whatever it replaces.
    QString reason;
    if (!SaveFileWriter::write(path, data, &reason, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        if (error) {
            *error = QStringLiteral("Cannot write %1: %2").arg(path, reason);
        }
        return false;
    }
    return true;
}

KPLPublishingAccountsFile::ImportResult KPLPublishingAccountsFile::importFile(const QString &path, const QString &key,
                                                                              KPLPublishingServiceManager &publishing,
                                                                              KPLImagesUploadServiceManager &images)
{
    QString reason;
    const std::optional<QByteArray> data = RegularFileReader::read(path, RegularFileReader::kSettingsFileLimit, &reason);
    if (!data) {
        ImportResult result;
        result.alerts.append(errorText(QStringLiteral("The file could not be read: ") + reason));
        return result;
    }
    return importData(*data, key, publishing, images);
}

KPLPublishingAccountsFile::ImportResult KPLPublishingAccountsFile::importData(const QByteArray &data, const QString &key,
                                                                              KPLPublishingServiceManager &publishing,
                                                                              KPLImagesUploadServiceManager &images)
{
    ImportResult result;
    const std::optional<QByteArray> archive = DataExt::AES128DecryptedDataWithKey(data, key);
    std::optional<QVariant> root;
    if (archive) {
        root = Archive::keyedRootObject(*archive);
    }
    if (!root || root->typeId() != QMetaType::QVariantList) {
        result.alerts.append(errorText(QStringLiteral("The file holds no accounts that this installation can read; "
                                                      "nothing was imported.")));
        return result;
    }
    result.readable = true;

    const QString classKey = QLatin1String(KPLServiceListFile::kClassKey);
    for (const QVariant &element : root->toList()) {
        const QVariantMap map = element.toMap();
        const QString className = map.value(classKey).toString();
        if (className == QLatin1String(KPLPublishingServiceItem::kClassName)) {
            auto item = KPLPublishingServiceItem::fromArchiveMap(map);
            if (!isPublishingCode(item->serviceType()) || isHavePublishServiceItem(*item, publishing.serviceItems())) {
                ++result.skipped;
                continue;
            }
            const QString secret = map.value(QLatin1String(kSecretKey)).toString();
            item->setExString2(QString());
            if (!secret.isEmpty()) {
                QString error;
                if (!publishing.storeSecret(*item, secret, &error)) {
                    result.alerts.append(errorText(QStringLiteral("The secret of \"%1\" could not be stored, the "
                                                                  "account was left out: %2").arg(item->name(), error)));
                    ++result.skipped;
                    continue;
                }
            }
            QString error;
            if (!publishing.addServiceItem(item, &error)) {
                result.alerts.append(errorText(error));
            }
            ++result.added;
        } else if (className == QLatin1String(KPLImagesUploadServiceItem::kClassName)) {
            QVariantMap ext = map.value(QStringLiteral("extData")).toMap();
            const QString secret = ext.value(QLatin1String(KPLImagesUploadServiceItem::kSavedSecretKey)).toString();
            auto item = KPLImagesUploadServiceItem::fromArchiveMap(map);
            if (!isImageCode(item->serviceType()) || isHaveImagesUploadItem(images.serviceItems(), *item)) {
                ++result.skipped;
                continue;
            }
            // The keyring name of the secret: this installation's own for an account that holds
            // its secrets in the record (a Qiniu or UpYun secret in `serviceValue`, a custom host's
            // field values), `serviceValue` for the others.
            QString keyringAccount;
            QString keyringSecret;
            if (KPLImagesUploadServiceItem::keepsSecretInRecord(item->serviceType())) {
                keyringAccount = QStringLiteral("img-") + StringExt::makeUUIDString();
                keyringSecret = item->isRecordSecretBlank() ? QString() : item->recordSecret();
                QVariantMap own = item->extData();
                own.insert(QLatin1String(KPLImagesUploadServiceItem::kKeychainAccountKey), keyringAccount);
                item->setExtData(own);
            } else if (!secret.isEmpty()) {
                if (item->serviceValue().isEmpty()) {
                    item->setServiceValue(StringExt::makeUUIDString());
                }
                keyringAccount = item->serviceValue();
                keyringSecret = secret;
            }
            // Stored before the account is added, so a refused secret adds nothing.
            if (!keyringSecret.isEmpty()) {
                QString error;
                if (!images.secretStore().write(QLatin1String(KPLImagesUploadServiceManager::kKeychainService),
                                                keyringAccount, keyringSecret, &error)) {
                    result.alerts.append(errorText(QStringLiteral("The secret of \"%1\" could not be stored, the "
                                                                  "account was left out: %2").arg(item->name(), error)));
                    ++result.skipped;
                    continue;
                }
                if (KPLImagesUploadServiceItem::keepsSecretInRecord(item->serviceType())) {
                    item->setStoredSecret(keyringSecret);
                }
            }
            const KPLImagesUploadServiceManager::SaveResult saved = images.addServiceItem(item);
            if (!saved.written) {
                result.alerts.append(errorText(saved.error));
            }
            ++result.added;
        } else {
            ++result.skipped;
        }
    }

    QString error;
    if (!publishing.saveServices(&error)) {
        result.alerts.append(errorText(error));
    }
    const KPLImagesUploadServiceManager::SaveResult saved = images.saveServices();
    if (!saved.written) {
        result.alerts.append(errorText(saved.error));
    }
    return result;
}

bool KPLPublishingAccountsFile::isHavePublishServiceItem(const KPLPublishingServiceItem &item,
                                                         const QList<KPLPublishingServiceItemPtr> &list)
{
    if (item.serviceType() == 15 || item.serviceType() == 16) {
        return true;
    }
    for (const KPLPublishingServiceItemPtr &listed : list) {
        if (listed->serviceType() == 19) {
            if (listed->name() == item.name() && listed->serviceKey() == item.serviceKey()) {
                return true;
            }
        } else if (!listed->serviceValue().isEmpty() && listed->serviceValue() == item.serviceValue()) {
            return true;
        }
    }
    return false;
}

bool KPLPublishingAccountsFile::isHaveImagesUploadItem(const QList<KPLImagesUploadServiceItemPtr> &list,
                                                       const KPLImagesUploadServiceItem &item)
{
    for (const KPLImagesUploadServiceItemPtr &listed : list) {
        if (listed->serviceType() == 202) {
            if (listed->name() == item.name() && listed->apiURL() == item.apiURL()
                && listed->fileDataName() == item.fileDataName() && listed->responseURLPath() == item.responseURLPath()) {
                return true;
            }
        } else if (!listed->serviceValue().isEmpty() && listed->serviceValue() == item.serviceValue()) {
            return true;
        }
    }
    return false;
}
