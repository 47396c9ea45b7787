#include "upload/core/KPLImagesUploadServiceManager.h"

#include "upload/core/KPLServiceListFile.h"
#include "core/StringExt.h"
#include "platform/NotificationCenter.h"
#include "platform/keychain/SecretStore.h"

#include <QDir>
#include <QLoggingCategory>
#include <QSet>

Q_LOGGING_CATEGORY(lcImageAccounts, "vorn.upload.accounts")

KPLImagesUploadServiceManager::KPLImagesUploadServiceManager(const QString &dataDir,
                                                             std::shared_ptr<SecretStore> secrets, QObject *parent)
    : QObject(parent), m_saveDir(dataDir), m_secrets(secrets ? std::move(secrets) : SecretStore::shared())
{
}

KPLImagesUploadServiceManager::~KPLImagesUploadServiceManager() = default;

QString KPLImagesUploadServiceManager::filePath() const
{
    return m_saveDir.isEmpty() ? QString() : QDir(m_saveDir).filePath(QLatin1String(kFileName));
}

QList<KPLImagesUploadServiceItemPtr> KPLImagesUploadServiceManager::serviceItems() const
{
    if (!m_fetched) {
        fetchServices();
    }
    return m_services;
}

void KPLImagesUploadServiceManager::setServices(const QList<KPLImagesUploadServiceItemPtr> &services)
{
    m_fetched = true;
    m_services.clear();
    for (const auto &item : services) {
        if (item) {
            m_services.append(item);
        }
    }
}

void KPLImagesUploadServiceManager::fetchServices() const
{
    m_fetched = true;
    if (m_saveDir.isEmpty()) {
        return;
    }
    const KPLServiceListFile::ReadResult read =
        KPLServiceListFile::read(filePath(), QLatin1String(KPLImagesUploadServiceItem::kClassName));
    m_fileUnreadable = read.state == KPLServiceListFile::State::Unreadable;
    m_readError = read.error;
    if (m_fileUnreadable) {
        qCWarning(lcImageAccounts) << "the image account list can't be read; it is set aside at the next save:"
                                   << read.error;
    }
    m_services.clear();
    bool secretsInTheClear = false;
    for (const QVariantMap &map : read.records) {
        const KPLImagesUploadServiceItemPtr item = KPLImagesUploadServiceItem::fromArchiveMap(map);
        if (KPLImagesUploadServiceItem::keepsSecretInRecord(item->serviceType())) {
            if (!item->isRecordSecretBlank()) {
                // A list of an earlier version, with the secrets inside: moved below.
                secretsInTheClear = true;
            } else if (const QString account = item->keychainAccount(); !account.isEmpty()) {
                const SecretStore::ReadResult secret = m_secrets->read(QLatin1String(kKeychainService), account);
                if (secret.ok && secret.found) {
                    item->takeRecordSecret(secret.secret);
                } else if (!secret.ok) {
                    qCWarning(lcImageAccounts) << "the keyring did not give an account's secret:" << secret.error;
                }
            }
        }
        m_services.append(item);
    }
    // Secrets found in the file go to the keyring at once, and the file is written without them;
    // while the keyring refuses one, the file stays as it is.
    if (secretsInTheClear && !m_fileUnreadable) {
        const SaveResult moved = store(true);
        if (moved.written) {
            qCInfo(lcImageAccounts) << "the image accounts' secrets were moved from the list file to the keyring";
        } else {
            qCWarning(lcImageAccounts) << "the image accounts' secrets stay in the list file until the keyring takes them:"
                                       << (moved.secretError.isEmpty() ? moved.error : moved.secretError);
        }
    }
}

KPLImagesUploadServiceManager::SaveResult
KPLImagesUploadServiceManager::addServiceItem(const KPLImagesUploadServiceItemPtr &item)
{
    if (!m_fetched) {
        fetchServices();
    }
    if (item) {
        m_services.append(item);
    }
    return saveServices();
}

bool KPLImagesUploadServiceManager::removeServiceItem(const KPLImagesUploadServiceItemPtr &item, QString *error)
{
    if (!m_fetched) {
        fetchServices();
    }
    if (!item || !m_services.contains(item)) {
        return true;
    }
    if (KPLImagesUploadServiceItem::keepsSecretInRecord(item->serviceType())) {
        const QString account = item->keychainAccount();
        if (!account.isEmpty() && !m_secrets->remove(QLatin1String(kKeychainService), account, error)) {
            return false;
        }
    }
    m_services.removeAll(item);
    const SaveResult saved = saveServices();
    if (!saved.written && error) {
        *error = saved.error;
    }
    return saved.written;
}

KPLImagesUploadServiceManager::SaveResult KPLImagesUploadServiceManager::saveServices()
{
    SaveResult result;
    if (m_saveDir.isEmpty()) {
        result.error = QStringLiteral("no folder for the account list");
        return result;
    }
    if (!m_fetched) {
        fetchServices();
    }
    result = store(false);
    if (!result.written) {
        qCWarning(lcImageAccounts) << "the image account list was not saved:" << result.error;
    }
    NotificationCenter::defaultCenter().post(kKPLImagesUploadServiceManagerServicesDidChanged, this);
    return result;
}

KPLImagesUploadServiceManager::SaveResult KPLImagesUploadServiceManager::store(bool onlyWithEverySecretStored) const
{
    SaveResult result;
    // The secrets a record holds: each record its own keyring account, the secret stored when it
    // changed. A secret that isn't known (the keyring gave none at start) is left as stored.
    QSet<QString> accountsInUse;
    QList<QVariantMap> maps;
    for (const KPLImagesUploadServiceItemPtr &item : std::as_const(m_services)) {
        if (!KPLImagesUploadServiceItem::keepsSecretInRecord(item->serviceType())) {
            maps.append(item->archiveMap(true));
            continue;
        }
        QString account = item->keychainAccount();
        if (account.isEmpty() || accountsInUse.contains(account)) {
            // A new record, or a copy of another one: an account name of its own.
            account = QStringLiteral("img-") + StringExt::makeUUIDString();
            QVariantMap ext = item->extData();
            ext.insert(QLatin1String(KPLImagesUploadServiceItem::kKeychainAccountKey), account);
            item->setExtData(ext);
            item->setStoredSecret(QString());
        }
        accountsInUse.insert(account);
        const QString secret = item->recordSecret();
        // Fields emptied on purpose are stored too, so that their old values don't come back.
        const bool known = !item->isRecordSecretBlank()
                           || (item->serviceType() == KPLImagesUploadServiceTypeCustom && !item->storedSecret().isEmpty());
        if (known && secret != item->storedSecret()) {
            QString error;
            if (m_secrets->write(QLatin1String(kKeychainService), account, secret, &error)) {
                item->setStoredSecret(secret);
            } else {
                result.secretsNotStored.append(item);
                result.secretError = error;
            }
        }
        maps.append(item->archiveMap(false));
    }
    if (onlyWithEverySecretStored && !result.secretsNotStored.isEmpty()) {
        result.error = QStringLiteral("the keyring did not take every secret");
        return result;
    }

    QDir().mkpath(m_saveDir);
    const QString path = filePath();
    if (m_fileUnreadable && QFileInfo::exists(path)) {
        const QString setAside = KPLServiceListFile::setAside(path);
        if (setAside.isEmpty()) {
            result.error = QStringLiteral("the unreadable account list %1 could not be set aside").arg(path);
        } else {
            qCWarning(lcImageAccounts) << "the unreadable account list was kept as" << setAside;
            m_fileUnreadable = false;
        }
    }
    if (result.error.isEmpty()) {
        result.written = KPLServiceListFile::write(path, maps, &result.error);
    }
    return result;
}

QString KPLImagesUploadServiceManager::imagesUploadServiceHashWithServiceItem(const KPLImagesUploadServiceItem &item)
{
    const bool byAccountPage = item.serviceType() == KPLImagesUploadServiceTypeGooglePhotos
        || item.serviceType() == KPLImagesUploadServiceTypeImgur;
    return StringExt::MD5Hash(QStringLiteral("%1-%2").arg(item.serviceType()).arg(byAccountPage ? item.apiURL() : item.name()));
}
