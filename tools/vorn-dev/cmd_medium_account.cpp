// vorn-dev medium-account --token-stdin: the Medium account dialog off-screen with the token read
// from standard input typed in, OK pressed and the result waited for (60 s). On tag 12 it does what
// the Publishing preferences do: stores the token in the keyring under the new account's name, and
// only then adds the account. Prints {tag, alerts [[message, text]...], added (the new `accounts
// list` line, or null)}. Exit 0 when the account was added, 1 otherwise, 2 on bad use.
// Shared options: --data-dir DIR, --library DIR, --service-config FILE.
#include "app/SharedServices.h"
#include "tools/vorn-dev/AccountLines.h"
#include "tests/kit/RecordingAlertPresenter.h"
#include "tests/kit/DevCommand.h"
#include "tests/kit/DevRun.h"
#include "tests/kit/AppDelegateHolder.h"

#include "platform/NotificationCenter.h"
#include "publish/KPLNewPublishingMediumWindowController.h"
#include "publish/core/KPLPublishingServiceManager.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>

#include <optional>

namespace CmdMediumAccount {

namespace {

constexpr int kTimeoutMs = 60000;

const char *const kUsage = "medium-account --token-stdin [--data-dir DIR] [--service-config FILE]";

int runMediumAccount(int, char **argv, const QStringList &arguments)
{
    QStringList args = arguments;
    DevRun run;
    QString error;
    if (!run.take(args, &error)) {
        return DevCommand::fail(error);
    }
    if (args != QStringList{QStringLiteral("--token-stdin")}) {
        return DevCommand::fail(QStringLiteral("usage: vorn-dev %1").arg(QLatin1String(kUsage)));
    }
    QFile in;
    QString token;
    if (in.open(stdin, QIODevice::ReadOnly)) {
        token = QString::fromUtf8(in.readAll()).trimmed();
    }

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int appArgc = 1;
    QApplication app(appArgc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("fenwold"));
    QCoreApplication::setApplicationName(QStringLiteral("Vorn"));
    if (!run.apply(&error)) {
        return DevCommand::fail(error);
    }
    AppDelegateHolder delegate;
    delegate.makeForDevRun(run.library);
    auto alerts = std::make_shared<RecordingAlertPresenter>();
    delegate.owners().services->setAlertPresenter(alerts);

    KPLNewPublishingMediumWindowController dialog;
    std::optional<int> tag;
    QVariantMap userInfo;
    QObject observer;
    QObject::connect(&dialog, &KPLNewPublishingMediumWindowController::buttonClicked, &observer,
                     [&](int clicked, const KPLPublishingServiceItemPtr &item, const QString &token) {
                         tag = clicked;
                         userInfo = {{QStringLiteral("tag"), clicked}};
                         if (item) {
                             userInfo.insert(QStringLiteral("serviceItem"), QVariant::fromValue(item));
                             userInfo.insert(QStringLiteral("password"), token);
                         }
                     });
    dialog.clearServiceData();
    dialog.window()->open();
    dialog.tbPublishToken()->setText(token);
    dialog.okButton()->click();
    QDeadlineTimer deadline(kTimeoutMs);
    while (!tag && !(alerts->count() > 0 && !dialog.isChecking()) && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }

    QJsonValue added(QJsonValue::Null);
    int rc = 1;
    const auto item = userInfo.value(QStringLiteral("serviceItem")).value<KPLPublishingServiceItemPtr>();
    if (tag == 12 && item) {
        // What the Publishing preferences do with the dialog's result: the token first, the account
        // only once it is stored.
        KPLPublishingServiceManager manager(run.accountsDir(*delegate.get()));
        const QString password = userInfo.value(QStringLiteral("password")).toString();
        if (!manager.storeSecret(*item, password, &error)) {
            std::fprintf(stderr, "vorn-dev: the token was not stored, nothing was added: %s\n", error.toUtf8().constData());
        } else if (!manager.addServiceItem(item, &error)) {
            manager.deleteSecret(*item);
            std::fprintf(stderr, "vorn-dev: the account list was not saved: %s\n", error.toUtf8().constData());
        } else {
            added = AccountLines::publishingLine(manager, *item, int(manager.serviceItems().size() - 1));
            rc = 0;
        }
    }
    NotificationCenter::defaultCenter().removeObserver(&observer);
    const QJsonObject out{{QStringLiteral("tag"), tag ? QJsonValue(*tag) : QJsonValue(QJsonValue::Null)},
                          {QStringLiteral("alerts"), alerts->toJson()},
                          {QStringLiteral("added"), added}};
    DevCommand::out(QString::fromUtf8(QJsonDocument(out).toJson(QJsonDocument::Compact)) + QLatin1Char('\n'));
    return rc;
}

DevCommand cmd("medium-account", kUsage, runMediumAccount);

} // namespace

} // namespace CmdMediumAccount
