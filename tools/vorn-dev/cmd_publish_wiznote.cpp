// vorn-dev publish wiznote FILE --account N [--library DIR] [--data-dir DIR] [--service-config FILE]
// Mails FILE to WizNote account N of the publishing list (code 19) as the main window does, through
// the xdg-email on PATH. Prints {alerts [[message, text]...], clipboard: {formats, images}} where
// images counts the images embedded in the clipboard's HTML. Exit 0 when the mail program took the
// message, 1 otherwise, 2 bad use.
#include "app/SharedServices.h"
#include "tests/kit/RecordingAlertPresenter.h"
#include "tests/kit/DevCommand.h"
#include "tools/vorn-dev/DevPublishVerb.h"
#include "tests/kit/DevRun.h"
#include "tests/kit/AppDelegateHolder.h"

#include "app/KPLDocument.h"
#include "app/LibraryRegistry.h"
#include "publish/core/KPLPublishingServiceManager.h"
#include "publish/KPLWizNoteMailPublisher.h"

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>

#include <optional>

namespace CmdPublishWiznote {

namespace {

const char *const kUsage = "publish wiznote FILE --account N [--library DIR] [--data-dir DIR] [--service-config FILE]";

// Opens no sheet: the account and the document go straight to the mail publisher, which reports
// back through a callback while this function runs the event loop. Alerts and clipboard are
// printed whether the mail went out or not; only the exit code tells the two apart.
int runPublishWizNote(int argc, char **argv, const QStringList &arguments)
{
    Q_UNUSED(argc);
    QStringList args = arguments;
    DevRun options;
    QString error;
    if (!options.take(args, &error)) {
        return DevCommand::fail(error);
    }
    if (args.isEmpty()) {
        return DevCommand::fail(QStringLiteral("usage: vorn-dev %1").arg(QLatin1String(kUsage)));
    }
    const QString file = QFileInfo(args.takeFirst()).absoluteFilePath();
    // -1 means that no --account was given; negative input is refused in the loop, so the value
    // stays unambiguous.
    int accountIndex = -1;
    while (!args.isEmpty()) {
        const QString option = args.takeFirst();
        // --account is the only option left once the shared ones are taken, so anything else, or
        // --account as the last word, gets the usage text. If it is repeated, the last index
        // counts.
        if (option != QLatin1String("--account") || args.isEmpty()) {
            return DevCommand::fail(QStringLiteral("usage: vorn-dev %1").arg(QLatin1String(kUsage)));
        }
        bool ok = false;
        accountIndex = args.takeFirst().toInt(&ok);
        if (!ok || accountIndex < 0) {
            return DevCommand::fail(QStringLiteral("--account needs an index"));
        }
    }
    if (accountIndex < 0) {
        return DevCommand::fail(QStringLiteral("--account N is required"));
    }
    if (!QFileInfo(file).isFile()) {
        return DevCommand::fail(QStringLiteral("%1 is not a file").arg(file));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int appArgc = 1;
    QApplication app(appArgc, argv);
    if (!options.apply(&error)) {
        return DevCommand::fail(error);
    }
    AppDelegateHolder delegate;
    delegate.makeForDevRun(options.library);
    delegate.owners().libraries->clearAndSetupLibrarySecurityScoped();
    // Records alerts instead of showing them, since off-screen nobody could close a dialog.
    auto alerts = std::make_shared<RecordingAlertPresenter>();
    delegate.owners().services->setAlertPresenter(alerts);

    KPLPublishingServiceManager manager(options.accountsDir(*delegate.get()));
    const QList<KPLPublishingServiceItemPtr> accounts = manager.serviceItems();
    // The range test comes first and short-circuits, so the list is not read outside its bounds.
    // Both failures share one message.
    if (accountIndex >= accounts.size() || accounts[accountIndex]->serviceType() != 19) {
        return DevCommand::fail(QStringLiteral("account %1 is not a WizNote account").arg(accountIndex));
    }
    KPLDocument document;
    if (!document.readFromURL(QUrl::fromLocalFile(file), KPLDocument::markdownTypeName(), &error)) {
        return DevCommand::fail(error);
    }

    // Three states: unset while no answer has come, an empty text for success, and otherwise the
    // error. It is a local captured by reference, so it has to be in place before the call, and an
    // answer given during the call itself simply skips the loop below.
    std::optional<QString> result;
    KPLWizNoteMailPublisher::publishDocumentToWizNote(accounts[accountIndex], &document, nullptr,
                                                      [&result](const QString &e) { result = e; });
    // After 60 s without an answer the loop gives up. The JSON is still printed, and the unset
    // result leads to exit code 1.
    QDeadlineTimer deadline(60000);
    while (!result && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }

    // Read only after the wait, when the publisher has had its chance to fill the clipboard.
    const QMimeData *clip = QGuiApplication::clipboard()->mimeData();
    QJsonArray formats;
    int images = 0;
    if (clip) {
        for (const QString &format : clip->formats()) {
            // Lists just these two formats, so the output does not vary with others that the
            // clipboard may offer.
            if (format == QLatin1String("text/plain") || format == QLatin1String("text/html")) {
                formats.append(format);
            }
        }
        // A plain text count of this exact start of a tag: an image that refers to a file or an
        // address is not counted, nor is one with another attribute before src. HTML with two
        // embedded images gives 2.
        images = int(clip->html().count(QStringLiteral("<img src=\"data:")));
    }
    const QJsonObject out{
        {QStringLiteral("alerts"), alerts->toJson()},
        {QStringLiteral("clipboard"), QJsonObject{{QStringLiteral("formats"), formats}, {QStringLiteral("images"), images}}},
    };
    DevCommand::out(QString::fromUtf8(QJsonDocument(out).toJson(QJsonDocument::Compact)) + QLatin1Char('\n'));
    // Dereferenced only if set: no answer and a non-empty error both give 1.
    return result && result->isEmpty() ? 0 : 1;
}

// Makes the verb known by this name, which DevPublishVerb::find() is asked for before any other
// reading of the arguments.
DevPublishVerb verb("wiznote", runPublishWizNote);

} // namespace

} // namespace CmdPublishWiznote
