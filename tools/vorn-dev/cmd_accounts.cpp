// vorn-dev accounts: the publishing and image-hosting accounts and their keyring secrets.
//   accounts list
//   accounts add publishing|image KEY=VALUE... [extData.KEY=VALUE]... [--secret-stdin]
//   accounts remove publishing|image INDEX
//   accounts export FILE      every account with its secret, encrypted: {"exported": COUNT}
//   accounts import FILE      the accounts not present yet: {"added", "skipped", "alerts"}
// Shared options: --data-dir DIR, --library DIR, --service-config FILE. One JSON object a line.
#include "tools/vorn-dev/AccountLines.h"
#include "tests/kit/DevCommand.h"
#include "tests/kit/DevRun.h"
#include "tests/kit/AppDelegateHolder.h"

#include "core/MyPreferences.h"
#include "core/StringExt.h"
#include "publish/core/KPLPublishingAccountsFile.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include <cstdio>

namespace CmdAccounts {

namespace {

const char *const kUsage = "accounts list | accounts add publishing|image KEY=VALUE... [extData.KEY=VALUE]... "
                           "[--secret-stdin] | accounts remove publishing|image INDEX | accounts export|import FILE "
                           "[--data-dir DIR] [--library DIR] [--service-config FILE]";

int failRun(const QString &message)
{
    std::fprintf(stderr, "vorn-dev: %s\n", message.toUtf8().constData());
    return 1;
}

QString readSecretFromStdin()
{
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) {
        return QString();
    }
    QString secret = QString::fromUtf8(in.readAll());
    if (secret.endsWith(QLatin1Char('\n'))) {
        secret.chop(1);
        if (secret.endsWith(QLatin1Char('\r'))) {
            secret.chop(1);
        }
    }
    return secret;
}

// KEY=VALUE for a publishing account: numbers where the record keeps numbers.
bool setPublishingField(KPLPublishingServiceItem &item, const QString &key, const QString &text, QString *error)
{
    if (key == QLatin1String("exString2") || !KPLPublishingServiceItem::mutableKeys().contains(key)) {
        *error = QStringLiteral("unknown or unsettable key %1").arg(key);
        return false;
    }
    QVariant value = text;
    if (key == QLatin1String("serviceType") || key == QLatin1String("blogId") || key == QLatin1String("exNum1")
        || key == QLatin1String("exNum2")) {
        bool ok = false;
        value = text.toLongLong(&ok);
        if (!ok) {
            *error = QStringLiteral("%1 needs an integer, not \"%2\"").arg(key, text);
            return false;
        }
    } else if (key == QLatin1String("exFloat1") || key == QLatin1String("exFloat2")) {
        bool ok = false;
        value = text.toDouble(&ok);
        if (!ok) {
            *error = QStringLiteral("%1 needs a number, not \"%2\"").arg(key, text);
            return false;
        }
    }
    return item.setValueForKey(key, value);
}

// KEY=VALUE for an image account: headerData and formData as JSON [[name, value], ...].
bool setImageField(KPLImagesUploadServiceItem &item, const QString &key, const QString &text, QString *error)
{
    if (key.startsWith(QLatin1String("extData."))) {
        const QString name = key.mid(8);
        if (name.isEmpty() || name == QLatin1String(KPLImagesUploadServiceItem::kSavedSecretKey)) {
            *error = QStringLiteral("unsettable key %1").arg(key);
            return false;
        }
        QVariantMap ext = item.extData();
        if (text == QLatin1String("true") || text == QLatin1String("false")) {
            ext.insert(name, text == QLatin1String("true"));
        } else {
            ext.insert(name, text);
        }
        item.setExtData(ext);
        return true;
    }
    if (!KPLImagesUploadServiceItem::mutableKeys().contains(key) || key == QLatin1String("extData")) {
        *error = QStringLiteral("unknown or unsettable key %1").arg(key);
        return false;
    }
    QVariant value = text;
    if (key == QLatin1String("serviceType")) {
        bool ok = false;
        value = text.toLongLong(&ok);
        if (!ok) {
            *error = QStringLiteral("serviceType needs an integer, not \"%1\"").arg(text);
            return false;
        }
    } else if (key == QLatin1String("headerData") || key == QLatin1String("formData")) {
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
        value = document.isArray() ? QVariant(document.array().toVariantList()) : QVariant(text);
    }
    if (!item.setValueForKey(key, value)) {
        *error = QStringLiteral("%1 can't take \"%2\"").arg(key, text);
        return false;
    }
    return true;
}

int addPublishing(KPLPublishingServiceManager &manager, const QStringList &fields, bool hasSecret, const QString &secret)
{
    auto item = std::make_shared<KPLPublishingServiceItem>();
    for (const QString &field : fields) {
        const qsizetype eq = field.indexOf(QLatin1Char('='));
        QString error;
        if (eq <= 0 || !setPublishingField(*item, field.left(eq), field.mid(eq + 1), &error)) {
            return DevCommand::fail(error.isEmpty() ? QStringLiteral("expected KEY=VALUE, not \"%1\"").arg(field) : error);
        }
    }
    if (item->serviceType() == 0) {
        return DevCommand::fail(QStringLiteral("serviceType=CODE is required"));
    }
    if (hasSecret) {
        QString error;
        if (!manager.storeSecret(*item, secret, &error)) {
            return failRun(QStringLiteral("the secret was not stored, nothing was added: %1").arg(error));
        }
    } else if (KPLPublishingServiceItem::hasSecret(item->serviceType()) && item->serviceValue().isEmpty()) {
        item->setServiceValue(StringExt::makeUUIDString());
    }
    QString error;
    if (!manager.addServiceItem(item, &error)) {
        if (hasSecret) {
            manager.deleteSecret(*item); // nothing was added: no secret stays behind either
        }
        return failRun(QStringLiteral("the account list was not saved: %1").arg(error));
    }
    DevJSON::printLine(AccountLines::publishingLine(manager, *item, int(manager.serviceItems().size() - 1)));
    return 0;
}

int addImage(KPLImagesUploadServiceManager &manager, const QStringList &fields, bool hasSecret, const QString &secret)
{
    auto item = std::make_shared<KPLImagesUploadServiceItem>();
    for (const QString &field : fields) {
        const qsizetype eq = field.indexOf(QLatin1Char('='));
        QString error;
        if (eq <= 0 || !setImageField(*item, field.left(eq), field.mid(eq + 1), &error)) {
            return DevCommand::fail(error.isEmpty() ? QStringLiteral("expected KEY=VALUE, not \"%1\"").arg(field) : error);
        }
    }
    const quint64 type = item->serviceType();
    if (type == 0) {
        return DevCommand::fail(QStringLiteral("serviceType=CODE is required"));
    }
    if (hasSecret && !KPLImagesUploadServiceItem::hasSecret(type)) {
        return DevCommand::fail(QStringLiteral("accounts of code %1 keep no secret").arg(type));
    }
    const QString service = QLatin1String(KPLImagesUploadServiceManager::kKeychainService);
    if (KPLImagesUploadServiceItem::keepsSecretInServiceValue(type)) {
        if (hasSecret) {
            item->setServiceValue(secret);
        }
        if (!item->serviceValue().isEmpty()) {
            // Stored before the account is added, so a refused secret adds nothing.
            const QString account = QStringLiteral("img-") + StringExt::makeUUIDString();
            QVariantMap ext = item->extData();
            ext.insert(QLatin1String(KPLImagesUploadServiceItem::kKeychainAccountKey), account);
            item->setExtData(ext);
            QString error;
            if (!manager.secretStore().write(service, account, item->serviceValue(), &error)) {
                return failRun(QStringLiteral("the secret was not stored, nothing was added: %1").arg(error));
            }
            item->setStoredSecret(item->serviceValue());
        }
    } else if (KPLImagesUploadServiceItem::hasSecret(type)) {
        if (item->serviceValue().isEmpty()) {
            item->setServiceValue(StringExt::makeUUIDString());
        }
        QString error;
        if (hasSecret && !manager.secretStore().write(service, item->serviceValue(), secret, &error)) {
            return failRun(QStringLiteral("the secret was not stored, nothing was added: %1").arg(error));
        }
    }
    const KPLImagesUploadServiceManager::SaveResult saved = manager.addServiceItem(item);
    if (!saved.written) {
        if (!item->keychainAccount().isEmpty() && (hasSecret || KPLImagesUploadServiceItem::keepsSecretInServiceValue(type))) {
            manager.secretStore().remove(service, item->keychainAccount()); // nothing was added
        }
        return failRun(QStringLiteral("the account list was not saved: %1").arg(saved.error));
    }
    if (!saved.secretsNotStored.isEmpty()) {
        return failRun(QStringLiteral("a secret was not stored: %1").arg(saved.secretError));
    }
    DevJSON::printLine(AccountLines::imageLine(manager, *item, int(manager.serviceItems().size() - 1)));
    return 0;
}

int runAccounts(int argc, char **argv, const QStringList &arguments)
{
    QStringList args = arguments;
    DevRun run;
    QString error;
    if (!run.take(args, &error)) {
        return DevCommand::fail(error);
    }
    const bool secretStdin = args.removeAll(QStringLiteral("--secret-stdin")) > 0;
    if (args.isEmpty()) {
        return DevCommand::fail(QStringLiteral("usage: vorn-dev %1").arg(QLatin1String(kUsage)));
    }
    const QString verb = args.takeFirst();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int appArgc = 1;
    QGuiApplication app(appArgc, argv);
    if (!run.apply(&error)) {
        return DevCommand::fail(error);
    }
    AppDelegateHolder delegate;
    delegate.makeForDevRun(run.library);
    const QString dir = run.accountsDir(*delegate.get());
    if (dir.isEmpty()) {
        return failRun(QStringLiteral("no folder for the account lists"));
    }
    KPLPublishingServiceManager publishing(dir);
    KPLImagesUploadServiceManager images(dir);

    if (verb == QLatin1String("list") && args.isEmpty() && !secretStdin) {
        int index = 0;
        for (const auto &item : publishing.serviceItems()) {
            DevJSON::printLine(AccountLines::publishingLine(publishing, *item, index++));
        }
        index = 0;
        for (const auto &item : images.serviceItems()) {
            DevJSON::printLine(AccountLines::imageLine(images, *item, index++));
        }
        return 0;
    }
    if ((verb == QLatin1String("export") || verb == QLatin1String("import")) && args.size() == 1 && !secretStdin) {
        const QString key = KPLPublishingAccountsFile::exportKey(MyPreferences::sharedInstance());
        if (verb == QLatin1String("export")) {
            if (!KPLPublishingAccountsFile::writeExport(args.first(), publishing, images, key, &error)) {
                return failRun(QStringLiteral("the accounts were not exported: %1").arg(error));
            }
            QJsonObject line;
            line.insert(QStringLiteral("exported"), int(publishing.serviceItems().size() + images.serviceItems().size()));
            DevJSON::printLine(line);
            return 0;
        }
        const auto result = KPLPublishingAccountsFile::importFile(args.first(), key, publishing, images);
        QJsonObject line;
        line.insert(QStringLiteral("added"), result.added);
        line.insert(QStringLiteral("skipped"), result.skipped);
        line.insert(QStringLiteral("alerts"), QJsonArray::fromStringList(result.alerts));
        DevJSON::printLine(line);
        return result.readable ? 0 : 1;
    }
    const QString list = args.isEmpty() ? QString() : args.takeFirst();
    if (list != QLatin1String("publishing") && list != QLatin1String("image")) {
        return DevCommand::fail(QStringLiteral("usage: vorn-dev %1").arg(QLatin1String(kUsage)));
    }
    if (verb == QLatin1String("add")) {
        const QString secret = secretStdin ? readSecretFromStdin() : QString();
        return list == QLatin1String("publishing") ? addPublishing(publishing, args, secretStdin, secret)
                                                   : addImage(images, args, secretStdin, secret);
    }
    if (verb == QLatin1String("remove") && args.size() == 1 && !secretStdin) {
        bool ok = false;
        const int index = args.first().toInt(&ok);
        if (list == QLatin1String("publishing")) {
            const auto items = publishing.serviceItems();
            if (!ok || index < 0 || index >= items.size()) {
                return DevCommand::fail(QStringLiteral("no publishing account %1").arg(args.first()));
            }
            QJsonObject line = AccountLines::publishingLine(publishing, *items[index], index);
            if (!publishing.deleteSecret(*items[index], &error)) {
                return failRun(QStringLiteral("the secret was not deleted, the account stays: %1").arg(error));
            }
            if (!publishing.removeServiceItem(items[index], &error)) {
                return failRun(QStringLiteral("the account list was not saved: %1").arg(error));
            }
            line.insert(QStringLiteral("removed"), true);
            DevJSON::printLine(line);
            return 0;
        }
        const auto items = images.serviceItems();
        if (!ok || index < 0 || index >= items.size()) {
            return DevCommand::fail(QStringLiteral("no image account %1").arg(args.first()));
        }
        const KPLImagesUploadServiceItemPtr item = items[index];
        QJsonObject line = AccountLines::imageLine(images, *item, index);
        if (!KPLImagesUploadServiceItem::keepsSecretInServiceValue(item->serviceType())
            && KPLImagesUploadServiceItem::hasSecret(item->serviceType()) && !item->serviceValue().isEmpty()
            && !images.secretStore().remove(QLatin1String(KPLImagesUploadServiceManager::kKeychainService),
                                            item->serviceValue(), &error)) {
            return failRun(QStringLiteral("the secret was not deleted, the account stays: %1").arg(error));
        }
        if (!images.removeServiceItem(item, &error)) {
            return failRun(QStringLiteral("the account was not removed: %1").arg(error));
        }
        line.insert(QStringLiteral("removed"), true);
        DevJSON::printLine(line);
        return 0;
    }
    return DevCommand::fail(QStringLiteral("usage: vorn-dev %1").arg(QLatin1String(kUsage)));
}

DevCommand cmd("accounts", kUsage, runAccounts);

} // namespace

} // namespace CmdAccounts
