// vorn-dev publish evernote FILE --account N [--set title|tags|notebook=VALUE]... [--attachments 0|1]
//                            [--no-update] [--cancel-after-ms M] [--library DIR] [--data-dir DIR]
//                            [--service-config FILE]
// The Evernote publish sheet off-screen, opened the way a main window opens it for account N of the
// publishing list (code 15 or 16) and FILE, its sign-in read from the keyring. Waits for the
// notebooks and the earlier note, sets the fields (notebook by name), the attachments check box and
// the update check box, presses Publish (and Cancel after M ms), and waits for tag 11 or 12 or an
// alert once nothing is under way (90 s). Prints {tag, alerts [[message, text]...], fields (as
// loaded, before --set: title, tags, notebooks, notebook, attachments, update [shown, checked,
// caption]), record}. Exit 0 for tag 12, 1 otherwise, 2 bad use.
#include "app/SharedServices.h"
#include "tests/kit/RecordingAlertPresenter.h"
#include "tests/kit/DevCommand.h"
#include "tools/vorn-dev/DevPublishVerb.h"
#include "tests/kit/DevRun.h"
#include "tests/kit/AppDelegateHolder.h"

#include "app/KPLDocument.h"
#include "app/LibraryRegistry.h"
#include "launch/VornComposition.h"
#include "platform/web/WebEngineContext.h"
#include "publish/core/KPLPublishingServiceManager.h"
#include "publish/KPLPublishingSheets.h"
#include "publish/KPLPublishingToEvernoteWindowController.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>

#include <optional>

namespace CmdPublishEvernote {

namespace {

// Limit for loading the notebooks and the earlier note. Running into it is not an error in itself:
// the run goes on with what the sheet has.
constexpr int kLoadTimeoutMs = 60000;
constexpr int kPublishTimeoutMs = 90000;

const char *const kUsage = "publish evernote FILE --account N [--set title|tags|notebook=VALUE]... [--attachments 0|1] "
                           "[--no-update] [--cancel-after-ms M] [--library DIR] [--data-dir DIR] [--service-config FILE]";

// Runs the event loop until the condition holds or time is up. The sheet's replies, timers and
// signals are delivered on this thread, so a plain sleep would keep them from arriving. The
// condition is tested once more at the end, so one that came true in the last turn still counts; a
// timeout of 0 only tests it.
bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return done();
}

// Takes a copy of the widgets' state. It has to be called before the --set values are applied if
// the output is to show what the sheet loaded.
QJsonObject fieldsOf(KPLPublishingToEvernoteWindowController *sheet)
{
    QJsonArray notebooks;
    for (int i = 0; i < sheet->puNotebook()->count(); ++i) {
        notebooks.append(sheet->puNotebook()->itemText(i));
    }
    const QCheckBox *update = sheet->checkboxIsUpdate();
    return {
        {QStringLiteral("title"), sheet->tbTitle()->text()},
        {QStringLiteral("tags"), sheet->tbTags()->text()},
        {QStringLiteral("notebooks"), notebooks},
        {QStringLiteral("notebook"), sheet->puNotebook()->currentText()},
        {QStringLiteral("attachments"), sheet->checkboxIsPublishWithAttachments()->isChecked()},
        {QStringLiteral("update"), QJsonArray{!update->isHidden(), update->isChecked(), update->text()}},
    };
}

// Works in three stages: it checks the arguments without starting Qt, builds the application with
// its library, services and account list, then drives the sheet through its own widgets. Errors in
// the first two stages, and a missing sheet or notebook, return through DevCommand::fail() without
// JSON; once Publish has been reached, the JSON is printed even if the publish failed or timed
// out.
int runPublishEvernote(int argc, char **argv, const QStringList &arguments)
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
    // -1 means not given. Negative input is refused while parsing, so the two cannot be confused;
    // cancelAfterMs works the same way, with 0 as a real value.
    int accountIndex = -1;
    QList<QPair<QString, QString>> sets;
    // Three states: without the option the check box keeps what the sheet loaded, which is
    // different from switching it off with 0.
    std::optional<bool> attachments;
    bool noUpdate = false;
    int cancelAfterMs = -1;
    while (!args.isEmpty()) {
        const QString option = args.takeFirst();
        if (option == QLatin1String("--no-update")) {
            noUpdate = true;
            continue;
        }
        if (args.isEmpty()) {
            return DevCommand::fail(QStringLiteral("%1 needs a value").arg(option));
        }
        const QString value = args.takeFirst();
        bool ok = false;
        if (option == QLatin1String("--account")) {
            accountIndex = value.toInt(&ok);
            if (!ok || accountIndex < 0) {
                return DevCommand::fail(QStringLiteral("--account needs an index, not \"%1\"").arg(value));
            }
        } else if (option == QLatin1String("--cancel-after-ms")) {
            cancelAfterMs = value.toInt(&ok);
            if (!ok || cancelAfterMs < 0) {
                return DevCommand::fail(QStringLiteral("--cancel-after-ms needs milliseconds, not \"%1\"").arg(value));
            }
        } else if (option == QLatin1String("--attachments")) {
            if (value != QLatin1String("0") && value != QLatin1String("1")) {
                return DevCommand::fail(QStringLiteral("--attachments is 0 or 1, not \"%1\"").arg(value));
            }
            attachments = value == QLatin1String("1");
        } else if (option == QLatin1String("--set")) {
            // Without an equals sign eq is -1 and with nothing before it 0; both are refused. Only
            // the first sign splits, so title=a=b sets a=b, and title= sets an empty title.
            const qsizetype eq = value.indexOf(QLatin1Char('='));
            const QString field = value.left(eq);
            if (eq <= 0 || !QStringList{QStringLiteral("title"), QStringLiteral("tags"), QStringLiteral("notebook")}.contains(field)) {
                return DevCommand::fail(QStringLiteral("--set takes title, tags or notebook=VALUE, not \"%1\"").arg(value));
            }
            sets.append({field, value.mid(eq + 1)});
        } else {
            return DevCommand::fail(QStringLiteral("bad option %1 %2").arg(option, value));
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
    // Must stay ahead of the QApplication line: Qt WebEngine needs settings such as shared OpenGL
    // contexts in place before the application object exists.
    WebEngineContext::prepareBeforeApplication();
    int appArgc = 1;
    QApplication app(appArgc, argv);
    // Qt derives the default places of settings and application data from these two names, so they
    // are set before the options are applied and the services are built.
    QCoreApplication::setOrganizationName(QStringLiteral("fenwold"));
    QCoreApplication::setApplicationName(QStringLiteral("Vorn"));
    if (!options.apply(&error)) {
        return DevCommand::fail(error);
    }
    AppDelegateHolder delegate;
    delegate.makeForDevRun(options.library);
    delegate.owners().libraries->clearAndSetupLibrarySecurityScoped();
    VornComposition::composePublishing(delegate.get());
    // Stands in for the alert dialogs, which nobody could close off-screen. Its count later helps
    // to tell that a publish has ended, and its contents go into the output.
    auto alerts = std::make_shared<RecordingAlertPresenter>();
    delegate.owners().services->setAlertPresenter(alerts);

    const QString dir = options.accountsDir(*delegate.get());
    // The services and this function share one manager, so the account picked by index below comes
    // from the same list that the services hold.
    auto manager = std::make_shared<KPLPublishingServiceManager>(dir);
    delegate.owners().services->setPublishingServiceManager(manager);
    const QList<KPLPublishingServiceItemPtr> accounts = manager->serviceItems();
    // Indexes start at 0: with two accounts 0 and 1 pass and 2 is refused. The check has to
    // precede accounts[accountIndex], since QList does not handle an index out of range.
    if (accountIndex >= accounts.size()) {
        return DevCommand::fail(QStringLiteral("there is no publishing account %1 (%2 in the list)").arg(accountIndex).arg(accounts.size()));
    }
    const KPLPublishingServiceItemPtr account = accounts[accountIndex];
    if (account->serviceType() != KPLPublishingServiceTypeEvernote
        && account->serviceType() != KPLPublishingServiceTypeEvernoteChina) {
        return DevCommand::fail(QStringLiteral("account %1 is of code %2, not 15 or 16").arg(accountIndex).arg(account->serviceType()));
    }

    KPLDocument document;
    if (!document.readFromURL(QUrl::fromLocalFile(file), KPLDocument::markdownTypeName(), &error)) {
        return DevCommand::fail(error);
    }

    QWidget mainWindow;
    // Gets the document through a callback, as from a window's current document. Document and
    // parent widget are declared earlier and so outlive the sheets.
    KPLPublishingSheets sheets(&mainWindow, [&document] { return &document; });
    std::optional<int> tag;
    // Connected before the sheet opens, so that an end during opening or loading is noticed too.
    QObject::connect(&sheets, &KPLPublishingSheets::sheetEnded,
                     [&tag](KPLBasePublishingWindowController *, int ended) { tag = ended; });
    sheets.publishDocumentToService(account);
    auto *sheet = qobject_cast<KPLPublishingToEvernoteWindowController *>(sheets.sheetOfKind(QStringLiteral("evernote")));
    if (!sheet) {
        return DevCommand::fail(QStringLiteral("no Evernote sheet"));
    }

    // Both loads have to be over before a field is touched: a notebook can only be found by name
    // once the list is filled, and a late note could overwrite what --set wrote. A sheet that ends
    // by itself also ends the wait.
    waitFor([&] { return tag.has_value() || (!sheet->isLoadingNotebooks() && !sheet->isFetchingNote()); }, kLoadTimeoutMs);
    const QJsonObject fields = fieldsOf(sheet);
    for (const auto &[field, value] : sets) {
        if (field == QLatin1String("title")) {
            sheet->tbTitle()->setText(value);
        } else if (field == QLatin1String("tags")) {
            sheet->tbTags()->setText(value);
        } else {
            // The match is on the whole name and minds upper and lower case. If two notebooks
            // share a name, the first is taken.
            const int index = sheet->puNotebook()->findText(value);
            if (index < 0) {
                return DevCommand::fail(QStringLiteral("no notebook \"%1\"").arg(value));
            }
            sheet->puNotebook()->setCurrentIndex(index);
            // Changing the index from code does not emit the signal of a user's choice,
            // activated(), so the sheet's handler is called by hand. The attachments box below
            // gets the same treatment, as setChecked() does not emit clicked().
            sheet->notbookSelectedDidChangeAction(sheet->puNotebook());
        }
    }
    if (attachments) {
        sheet->checkboxIsPublishWithAttachments()->setChecked(*attachments);
        sheet->checkboxIsPublishWithAttachmentsAction(sheet->checkboxIsPublishWithAttachments());
    }
    if (noUpdate) {
        sheet->checkboxIsUpdate()->setChecked(false);
    }

    // Counted before the press, so an alert from loading is not taken for the outcome. With one
    // alert already recorded, only a second can end the wait.
    const qsizetype alertsBefore = alerts->count();
    if (!tag) {
        sheet->okButton()->click();
    }
    // An alert ends the run only when the sheet is no longer publishing; one shown midway keeps
    // the wait going until the work stops or a tag arrives.
    auto finished = [&] { return tag.has_value() || (alerts->count() > alertsBefore && !sheet->isPublishing()); };
    if (cancelAfterMs >= 0) {
        // Uses the delay as a timeout, so Cancel is pressed only if the publish is still running
        // by then. With 0 it is pressed straight away; a publish that finishes sooner is left
        // alone.
        waitFor(finished, cancelAfterMs);
        if (!finished()) {
            sheet->cancelButton()->click();
        }
    }
    waitFor(finished, kPublishTimeoutMs);
    // Whatever a cancelled publish had under way must stay quiet: give it a moment to misbehave.
    if (cancelAfterMs >= 0) {
        // Runs for the full time, with no condition to end it early. Alerts and record are read
        // afterwards, so a late answer that raised an alert or saved something shows in the
        // output.
        QDeadlineTimer settle(1500);
        while (!settle.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        }
    }

    const std::shared_ptr<KPLPublishUpdateData> record = sheet->publishUpdateData();
    const QJsonObject out{
        {QStringLiteral("tag"), tag ? QJsonValue(*tag) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("alerts"), alerts->toJson()},
        {QStringLiteral("fields"), fields},
        {QStringLiteral("record"), record ? QJsonValue(record->toJSON()) : QJsonValue(QJsonValue::Null)},
    };
    DevCommand::out(QString::fromUtf8(QJsonDocument(out).toJson(QJsonDocument::Compact)) + QLatin1Char('\n'));
    // An empty tag compares unequal to 12, so a timeout or an alert without an end of the sheet
    // gives 1, as does any other tag.
    return tag == 12 ? 0 : 1;
}

// The name is what runPublish looks up as the first word after publish; the runner gets the
// arguments that follow it.
DevPublishVerb verb("evernote", runPublishEvernote);

} // namespace

} // namespace CmdPublishEvernote
