#include "tools/vorn-dev/AccountLines.h"

#include "tests/kit/DevRun.h"
#include "upload/core/KPLServiceListFile.h"

namespace {

void addStoredKeys(QJsonObject &line, QVariantMap map)
{
    map.remove(QLatin1String(KPLServiceListFile::kClassKey));
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        line.insert(it.key(), DevJSON::fromVariant(it.value()));
    }
}

void addSecretState(QJsonObject &line, bool hasSecret, const QString &account, SecretStore &store,
                    const QString &service)
{
    if (!hasSecret) {
        line.insert(QStringLiteral("keychainAccount"), QJsonValue::Null);
        line.insert(QStringLiteral("secret"), QStringLiteral("none"));
        return;
    }
    line.insert(QStringLiteral("keychainAccount"), account.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(account));
    if (account.isEmpty()) {
        line.insert(QStringLiteral("secret"), QStringLiteral("absent"));
        return;
    }
    const SecretStore::ReadResult read = store.read(service, account);
    line.insert(QStringLiteral("secret"), read.ok && read.found ? QStringLiteral("present") : QStringLiteral("absent"));
    if (!read.ok) {
        line.insert(QStringLiteral("secretError"), read.error);
    }
}

} // namespace

namespace AccountLines {

QJsonObject publishingLine(KPLPublishingServiceManager &manager, const KPLPublishingServiceItem &item, int index)
{
    QJsonObject line{{QStringLiteral("list"), QStringLiteral("publishing")}, {QStringLiteral("index"), index}};
    addStoredKeys(line, item.archiveMap());
    addSecretState(line, KPLPublishingServiceItem::hasSecret(item.serviceType()), item.serviceValue(),
                   manager.secretStore(), QLatin1String(KPLPublishingServiceManager::kKeychainService));
    return line;
}

QJsonObject imageLine(KPLImagesUploadServiceManager &manager, const KPLImagesUploadServiceItem &item, int index)
{
    QJsonObject line{{QStringLiteral("list"), QStringLiteral("image")}, {QStringLiteral("index"), index}};
    QVariantMap map = item.archiveMap(!KPLImagesUploadServiceItem::keepsSecretInServiceValue(item.serviceType()));
    if (KPLImagesUploadServiceItem::keepsSecretInServiceValue(item.serviceType())) {
        map.remove(QStringLiteral("serviceValue"));
    }
    addStoredKeys(line, map);
    addSecretState(line, KPLImagesUploadServiceItem::hasSecret(item.serviceType()), item.keychainAccount(),
                   manager.secretStore(), QLatin1String(KPLImagesUploadServiceManager::kKeychainService));
    return line;
}

} // namespace AccountLines
