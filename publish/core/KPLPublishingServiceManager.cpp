#include "publish/core/KPLPublishingServiceManager.h"

#include "core/StringExt.h"
#include "platform/NotificationCenter.h"
#include "upload/core/KPLServiceListFile.h"

#include <QDir>

#include <algorithm>
#include <QFileInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPublishingAccounts, "vorn.publish.accounts")

KPLPublishingServiceManager::KPLPublishingServiceManager(const QString &dataDir, std::shared_ptr<SecretStore> secrets,
                                                         QObject *parent)
    : QObject(parent), m_dataDir(dataDir), m_secrets(secrets ? std::move(secrets) : SecretStore::shared())
{
}

KPLPublishingServiceManager::~KPLPublishingServiceManager() = default;

QString KPLPublishingServiceManager::filePath() const
{
    return m_dataDir.isEmpty() ? QString() : QDir(m_dataDir).filePath(QLatin1String(kFileName));
}

QList<KPLPublishingServiceItemPtr> KPLPublishingServiceManager::serviceItems()
{
    if (!m_fetched) {
        fetchServices();
    }
    return m_services;
}

void KPLPublishingServiceManager::setServices(const QList<KPLPublishingServiceItemPtr> &services)
{
    m_fetched = true;
    m_services.clear();
    for (const auto &item : services) {
        if (item) {
            m_services.append(item);
        }
    }
}

void KPLPublishingServiceManager::fetchServices()
{
    m_fetched = true;
    if (m_dataDir.isEmpty()) {
        return;
    }
    const KPLServiceListFile::ReadResult read =
        KPLServiceListFile::read(filePath(), QLatin1String(KPLPublishingServiceItem::kClassName));
    m_fileUnreadable = read.state == KPLServiceListFile::State::Unreadable;
    m_readError = read.error;
    if (m_fileUnreadable) {
        qCWarning(lcPublishingAccounts) << "the publishing account list can't be read; it is set aside at the next save:"
                                        << read.error;
    }
    m_services.clear();
    for (const QVariantMap &map : read.records) {
        m_services.append(KPLPublishingServiceItem::fromArchiveMap(map));
    }
}

bool KPLPublishingServiceManager::addServiceItem(const KPLPublishingServiceItemPtr &item, QString *error)
{
    if (!m_fetched) {
        fetchServices();
    }
    if (item) {
        m_services.append(item);
    }
    return saveServices(error);
}

bool KPLPublishingServiceManager::removeServiceItem(const KPLPublishingServiceItemPtr &item, QString *error)
{
    if (!m_fetched) {
        fetchServices();
    }
    m_services.removeAll(item);
    const bool saved = saveServices(error);
    // A note-service account keeps its sign-in in its session: the last account of that service
    // signs the session out.
    const quint64 code = item ? item->serviceType() : 0;
    if (code == KPLPublishingServiceTypeEvernote || code == KPLPublishingServiceTypeEvernoteChina) {
        const bool another = std::any_of(m_services.cbegin(), m_services.cend(), [&item, code](const auto &other) {
            return other->serviceType() == code && other->serviceKey() == item->serviceKey();
        });
        if (!another) {
            emit lastNoteServiceAccountRemoved(code, item->serviceKey());
        }
    }
    return saved;
}

bool KPLPublishingServiceManager::saveServices(QString *error)
{
    if (m_dataDir.isEmpty()) {
        if (error) {
            *error = QStringLiteral("no folder for the account list");
        }
        return false;
    }
    if (!m_fetched) {
        fetchServices();
    }
    QList<QVariantMap> maps;
    for (const KPLPublishingServiceItemPtr &item : std::as_const(m_services)) {
        maps.append(item->archiveMap());
    }
    QDir().mkpath(m_dataDir);
    const QString path = filePath();
    QString problem;
    if (m_fileUnreadable && QFileInfo::exists(path)) {
        const QString setAside = KPLServiceListFile::setAside(path);
        if (setAside.isEmpty()) {
            problem = QStringLiteral("the unreadable account list %1 could not be set aside").arg(path);
        } else {
            qCWarning(lcPublishingAccounts) << "the unreadable account list was kept as" << setAside;
            m_fileUnreadable = false;
        }
    }
    const bool written = problem.isEmpty() && KPLServiceListFile::write(path, maps, &problem);
    if (!written) {
        qCWarning(lcPublishingAccounts) << "the publishing account list was not saved:" << problem;
        if (error) {
            *error = problem;
        }
    }
    NotificationCenter::defaultCenter().post(kKPLPublishingServiceManagerServicesDidChanged, this);
    return written;
}

bool KPLPublishingServiceManager::storeSecret(KPLPublishingServiceItem &item, const QString &secret, QString *error)
{
    if (item.serviceValue().isEmpty()) {
        item.setServiceValue(StringExt::makeUUIDString());
    }
    return m_secrets->write(QLatin1String(kKeychainService), item.serviceValue(), secret, error);
}

SecretStore::ReadResult KPLPublishingServiceManager::readSecret(const KPLPublishingServiceItem &item) const
{
    if (item.serviceValue().isEmpty()) {
        SecretStore::ReadResult none;
        none.ok = true;
        return none;
    }
    return m_secrets->read(QLatin1String(kKeychainService), item.serviceValue());
}

bool KPLPublishingServiceManager::deleteSecret(const KPLPublishingServiceItem &item, QString *error)
{
    if (item.serviceValue().isEmpty()) {
        return true;
    }
    return m_secrets->remove(QLatin1String(kKeychainService), item.serviceValue(), error);
}
