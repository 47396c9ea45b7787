// vorn-dev upload: image uploads, the local-images upload sheet and the image account sheets,
// driven as a script would, one JSON object on standard output.
//   upload image --account N IMAGE...
//       {"results": [{"file", "url", "error"}]}; exit 1 when an upload failed
//   upload window DOC [--external DIR] STEP...
//       DOC as a document (inside external folder DIR when given); STEPs in order:
//       select:N  upload  remove:ROW  copy-markdown  copy-html  new-document  open:ROW  copy:ROW
//       {"accounts", "selected", "rows", "record": {"path", "content"}, "clipboard", "newDocument",
//        "opened", "alerts", "documentChanged"}
//   upload sheet custom|qiniu|upyun [--edit N] STEP...
//       STEPs: set:OUTLET=TEXT  check:on|off  add-header  add-body  row:header|body:I:NAME=VALUE
//       delete:header|body:I  validate:IMAGE  ok  cancel. A new account posted with tag 12 is added
//       to the list as the Publishing pane does; the list is saved once more at the end.
//       {"posted": [{"name", "tag", "serviceItem"}], "alerts", "focus"}
// Accounts are named by their index in `accounts list`. Shared options: --data-dir DIR,
// --library DIR, --service-config FILE.
#include "app/SharedServices.h"
#include "tests/kit/DevCommand.h"
#include "tests/kit/DevRun.h"
#include "tests/kit/AppDelegateHolder.h"

#include "app/AppOwners.h"
#include "app/LibraryRegistry.h"
#include "app/KPLDynamicControllListView.h"
#include "app/KPLAlertPresenter.h"
#include "app/KPLDocument.h"
#include "app/QueuedFilePanel.h"
#include "app/KPLDocumentControllerInterface.h"
#include "external/core/ExternalFolders.h"
#include "external/core/KPLExternalSourceItem.h"
#include "librarydb/KPLBaseTreeItem.h"
#include "platform/NotificationCenter.h"
#include "platform/UrlOpener.h"
#include "upload/core/KPLImagesUploadManager.h"
#include "upload/KPLImagesUploadRecord.h"
#include "upload/core/KPLImagesUploadServiceManager.h"
#include "upload/KPLLocalImagesUploadWindowController.h"
#include "upload/KPLNewImagesUploadCustomWindowController.h"
#include "upload/KPLNewImagesUploadQiniuWindowController.h"
#include "upload/KPLNewImagesUploadUPYWindowController.h"
#include "tests/kit/RecordingAlertPresenter.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextDocument>
#include <QThread>

#include <cstdio>
#include <list>
#include <memory>

namespace CmdUpload {

namespace {

// usage() puts "usage: vorn-dev " in front of this text and the registration at the end of the
// file takes it as it stands, so each alternative starts with the command name and not with the
// program's.
const char *const kUsage =
    "upload image --account N IMAGE... | upload window DOC [--external DIR] STEP... | "
    "upload sheet custom|qiniu|upyun [--edit N] STEP... [--data-dir DIR] [--library DIR] [--service-config FILE]";

// The sheets are never shown on screen; the offscreen platform says so when their windows are made.
void quietOffscreenWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Only messages that begin with these words are dropped. The rest go to standard error in Qt's
    // own log format, which keeps standard output free for the JSON object.
    if (message.startsWith(QLatin1String("This plugin does not support"))) {
        return;
    }
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

// Passes on the exit code of DevCommand::fail(), so that a caller can end with "return usage()".
int usage()
{
    return DevCommand::fail(QStringLiteral("usage: vorn-dev %1").arg(QLatin1String(kUsage)));
}

// For a run that was started properly but did not end, such as an upload that took too long. The
// exit code is 1, as for a failed upload, and the message goes to standard error so that standard
// output holds no half result.
int failRun(const QString &message)
{
    std::fprintf(stderr, "vorn-dev: %s\n", message.toUtf8().constData());
    return 1;
}

// How long the run waits for uploads and panels.
constexpr int kWaitMs = 180000;

// Lets every queued call run (timers of 0 ms, deferred deletes).
void settle()
{
    // One round is not enough, because a call that runs can queue another one; five rounds of up
    // to 10 ms each follow such chains a few links deep. Deferred deletes are sent by hand, since
    // processEvents() called outside a running event loop does not deliver them.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The recorded alerts as {"message", "info"} objects.
QJsonArray alertObjects(const RecordingAlertPresenter &alerts)
{
    QJsonArray list;
    // The alerts keep the order in which they were recorded, so a script can match them to its
    // steps.
    for (const KPLAlert &alert : alerts.alerts) {
        list.append(QJsonObject{{QStringLiteral("message"), alert.messageText}, {QStringLiteral("info"), alert.informativeText}});
    }
    return list;
}

// Untitled documents live here for the run.
struct DevDocuments : KPLDocumentControllerInterface {
    // Owns the documents. openUntitledDocument() hands out plain pointers to them, and these stay
    // valid as the list grows, until the Session that holds this object ends.
    std::list<std::unique_ptr<KPLDocument>> untitled;
    QList<KPLDocument *> documents() const override
    {
        QList<KPLDocument *> list;
        for (const auto &doc : untitled) {
            list.append(doc.get());
        }
        return list;
    }
    void openDocumentWithContentsOfURL(const QUrl &, bool, OpenCompletion completion) override
    {
        // Opening a file is not carried out here: the caller gets a null document and false at
        // once, before this function returns. An empty completion is allowed and is skipped.
        if (completion) {
            completion(nullptr, false);
        }
    }
    KPLDocument *openUntitledDocument(bool) override
    {
        // The newest document is at the back, which is where runWindow() looks for the text it
        // reports as "newDocument".
        untitled.push_back(std::make_unique<KPLDocument>());
        return untitled.back().get();
    }
};

struct Session {
    DevRun run;
    AppDelegateHolder delegate;
    AppOwners owners;
    std::shared_ptr<KPLImagesUploadServiceManager> images;
    std::shared_ptr<RecordingAlertPresenter> alerts = std::make_shared<RecordingAlertPresenter>();
    std::shared_ptr<QueuedFilePanel> panel = std::make_shared<QueuedFilePanel>();
    DevDocuments documents;
    QJsonArray opened;
    // The external folder of the run; its tree node holds it weakly.
    std::shared_ptr<KPLExternalSourceItem> externalSource;

    // Returns false with *error filled when the run's options can't be applied or there is no
    // folder for the account lists. The order matters: the options are applied before the delegate
    // is made from run.library, the owners come from that delegate, and the accounts folder is
    // asked of it too. The subcommands call this after checking the form of their arguments, so a
    // mistyped command line sets up nothing.
    bool setUp(QString *error)
    {
        if (!run.apply(error)) {
            return false;
        }
        delegate.makeForDevRun(run.library);
        owners = delegate.owners();
        owners.libraries->clearAndSetupLibrarySecurityScoped();
        const QString dir = run.accountsDir(*delegate.get());
        if (dir.isEmpty()) {
            *error = QStringLiteral("no folder for the account lists");
            return false;
        }
        // The manager made here replaces the one in the services, so that account(), the sheets
        // and the application's services all work on one list in memory.
        images = std::make_shared<KPLImagesUploadServiceManager>(dir);
        owners.services->setImagesUploadServiceManager(images);
        owners.services->setAlertPresenter(alerts);
        owners.services->setFilePanel(panel);
        owners.services->setDocumentController(&documents);
        // Starts from the present backend and replaces two of its functions, so whatever else it
        // holds stays as it was. Both replacements note the link in `opened` and answer true, as
        // if it had been opened; no browser is started. A link that came through the question and
        // one that was opened directly look the same in the output.
        UrlOpener::Backend recorder = UrlOpener::backend();
        recorder.openExternally = [this](const QUrl &url) {
            opened.append(url.toString(QUrl::FullyEncoded));
            return true;
        };
        recorder.ask = [this](const QUrl &url, QWidget *) {
            opened.append(url.toString(QUrl::FullyEncoded));
            return true;
        };
        UrlOpener::setBackend(recorder);
        return true;
    }

    // Finds an account by its position in the list, counted from 0. With two accounts "0" and "1"
    // are accepted, while "2", "-1" and "x" give null and an error that repeats the text as typed.
    // Needs setUp() first, since `images` is null until then.
    KPLImagesUploadServiceItemPtr account(const QString &text, QString *error) const
    {
        bool ok = false;
        const int index = text.toInt(&ok);
        const auto items = images->serviceItems();
        if (!ok || index < 0 || index >= items.size()) {
            *error = QStringLiteral("no image account %1").arg(text);
            return nullptr;
        }
        return items[index];
    }
};

// Writes *out in every case: "7" gives 7 and true, "-3" gives -3 and false, and text that is no
// number, such as an empty one, gives 0 and false.
bool parseIndex(const QString &text, int *out)
{
    bool ok = false;
    *out = text.toInt(&ok);
    return ok && *out >= 0;
}

// ---- upload image ---------------------------------------------------------------------------------

int runImage(Session &session, QStringList args)
{
    QString accountText;
    QStringList files;
    // The option may stand before, between or after the files. When it is given more than once the
    // last index counts.
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg == QLatin1String("--account")) {
            if (args.isEmpty()) {
                return DevCommand::fail(QStringLiteral("--account needs an index"));
            }
            accountText = args.takeFirst();
        } else {
            files << arg;
        }
    }
    if (accountText.isEmpty() || files.isEmpty()) {
        return usage();
    }
    QString error;
    if (!session.setUp(&error)) {
        return DevCommand::fail(error);
    }
    const KPLImagesUploadServiceItemPtr account = session.account(accountText, &error);
    if (!account) {
        return DevCommand::fail(error);
    }
    // One uploader serves all the files. It is held here until the wait below is over, as the
    // uploads may end long after they were started.
    auto uploader = std::make_shared<KPLImagesUploadManager>(account);
    QList<QJsonObject> results;
    int pending = 0;
    bool failed = false;
    for (const QString &file : files) {
        // The place of this file in `results`. The completion uses this number and not a reference
        // to the entry, because the list may move its entries when later files are appended.
        const int slot = int(results.size());
        results.append({{QStringLiteral("file"), file}, {QStringLiteral("url"), QJsonValue::Null}, {QStringLiteral("error"), QJsonValue::Null}});
        QFile image(file);
        // A file that can't be read gets its error and makes the run fail, but the other files are
        // still uploaded. It is not counted in `pending`, as no completion will come for it.
        if (!image.open(QIODevice::ReadOnly)) {
            results[slot].insert(QStringLiteral("error"), QStringLiteral("can't read %1: %2").arg(file, image.errorString()));
            failed = true;
            continue;
        }
        // Counted before the upload starts, so the count is right even if the completion runs
        // inside the call.
        ++pending;
        uploader->uploadImageWithData(image.readAll(), QFileInfo(file).fileName(),
                                      [&results, &pending, &failed, slot](const QString &url, const QString &error) {
                                          if (!url.isEmpty()) {
                                              results[slot].insert(QStringLiteral("url"), url);
                                          }
                                          // Success needs a URL and no error text. When the URL is
                                          // empty and there is no error text either, the entry
                                          // gets an empty "error" string rather than null, and the
                                          // run still counts as failed.
                                          if (!error.isEmpty() || url.isEmpty()) {
                                              results[slot].insert(QStringLiteral("error"), error);
                                              failed = true;
                                          }
                                          --pending;
                                      });
    }
    // All the uploads have been started by now; the wait covers them together, so kWaitMs is the
    // limit for the whole batch and not for one file. When it runs out, no results are printed,
    // not even those of files that were done.
    if (!DevCommand::waitFor([&pending] { return pending == 0; }, kWaitMs)) {
        return failRun(QStringLiteral("the uploads did not end in time"));
    }
    QJsonArray list;
    // The results are in the order of the command line, whichever upload ended first.
    for (const QJsonObject &result : results) {
        list.append(result);
    }
    DevJSON::printLine({{QStringLiteral("results"), list}});
    return failed ? 1 : 0;
}

// ---- upload window --------------------------------------------------------------------------------

int runWindow(Session &session, QStringList args)
{
    if (args.isEmpty()) {
        return usage();
    }
    const QString file = QFileInfo(args.takeFirst()).absoluteFilePath();
    QString external;
    // The option is taken only directly after DOC. Anywhere else, or without a folder behind it,
    // it is read as a step and refused as unknown.
    if (args.size() >= 2 && args.first() == QLatin1String("--external")) {
        args.removeFirst();
        external = QFileInfo(args.takeFirst()).absoluteFilePath();
        if (!QFileInfo(external).isDir()) {
            return DevCommand::fail(QStringLiteral("%1 is not a folder").arg(external));
        }
    }
    // All steps are checked before the first one runs, so a typing mistake in the last step can't
    // leave a run with its images already uploaded. A new step needs an entry here and a branch in
    // the loop below.
    static const QRegularExpression step(QStringLiteral("^(select:\\d+|upload|remove:\\d+|copy-markdown|copy-html|new-document|open:\\d+|copy:\\d+)$"));
    for (const QString &arg : args) {
        if (!step.match(arg).hasMatch()) {
            return DevCommand::fail(QStringLiteral("unknown step \"%1\"").arg(arg));
        }
    }
    if (!QFileInfo(file).isFile()) {
        return DevCommand::fail(QStringLiteral("%1 is not a file").arg(file));
    }
    QString error;
    if (!session.setUp(&error)) {
        return DevCommand::fail(error);
    }
    if (!external.isEmpty()) {
        // The folder is shown in the sidebar for this run only; the user's folder list stays.
        session.externalSource = std::make_shared<KPLExternalSourceItem>(QUrl::fromLocalFile(external));
        std::shared_ptr<KPLBaseTreeItem> group = ExternalFolders::makeExternalGroupNode();
        group->children() << ExternalFolders::makeExternalTopFolderNode(session.externalSource, 1);
        session.owners.externalFolders->externalTreeData() << group;
    }
    QFile original(file);
    // The bytes on disk before the steps, compared at the end for "documentChanged". The file is
    // closed again before the document reads it.
    const QByteArray before = original.open(QIODevice::ReadOnly) ? original.readAll() : QByteArray();
    original.close();

    KPLDocument document;
    if (!document.readFromURL(QUrl::fromLocalFile(file), KPLDocument::markdownTypeName(), &error)) {
        return DevCommand::fail(error);
    }
    KPLLocalImagesUploadWindowController sheet;
    sheet.setServiceManager(session.images.get());
    sheet.window();
    sheet.setDoc(&document);

    for (const QString &arg : args) {
        // "remove:2" gives the verb "remove" and the number 2. Steps without a colon give an empty
        // second part, and their branches don't use the number.
        const QString verb = arg.section(QLatin1Char(':'), 0, 0);
        int number = -1;
        parseIndex(arg.section(QLatin1Char(':'), 1), &number);
        if (verb == QLatin1String("select")) {
            sheet.selectServiceAtIndex(number);
        } else if (verb == QLatin1String("upload")) {
            bool ended = false;
            // Connected before the action starts, so that a batch that ends quickly is not missed.
            const QMetaObject::Connection connection =
                QObject::connect(&sheet, &KPLLocalImagesUploadWindowController::uploadBatchDidFinish, [&ended] { ended = true; });
            sheet.uploadsImagesAction(nullptr);
            // When the sheet is not uploading after the action, there is nothing to wait for, for
            // instance when the batch is already over; waiting for the signal then could use up
            // the whole limit.
            if (sheet.isUploading() && !DevCommand::waitFor([&ended] { return ended; }, kWaitMs)) {
                return failRun(QStringLiteral("the upload did not end in time"));
            }
            // The connected function writes to `ended`, which goes out of scope with this branch.
            // Without the disconnect, the next upload step would write to a variable that is gone.
            QObject::disconnect(connection);
        } else if (verb == QLatin1String("remove")) {
            sheet.removeUploadedImageAction(number);
        } else if (verb == QLatin1String("copy-markdown")) {
            sheet.copyMarkdownAction(nullptr);
        } else if (verb == QLatin1String("copy-html")) {
            sheet.copyHTMLAction(nullptr);
        } else if (verb == QLatin1String("new-document")) {
            sheet.newMarkdownDocumentAction(nullptr);
        } else if (verb == QLatin1String("open")) {
            sheet.openUploadedImageAction(number);
        } else if (verb == QLatin1String("copy")) {
            sheet.copyUploadedImageAction(number);
        }
        // What the step has queued runs before the next step looks at the sheet, and before the
        // state is read after the last one.
        settle();
    }

    QJsonArray accounts;
    int selected = -1;
    // The selection is reported as an index into "accounts", found by comparing the pointers, so
    // two accounts with the same name are told apart. It stays -1 when nothing in the list is the
    // chosen one.
    const KPLImagesUploadServiceItemPtr chosen = sheet.selectedService();
    for (int i = 0; i < sheet.services().size(); ++i) {
        const auto &item = sheet.services()[i];
        accounts.append(QStringLiteral("%1 (%2)").arg(item->name(), item->apiURL()));
        if (item == chosen) {
            selected = i;
        }
    }
    QJsonArray rows;
    for (const KPLLocalImageRow &row : sheet.mediaContentArray()) {
        rows.append(QJsonObject{{QStringLiteral("localURL"), row.localURL},
                                {QStringLiteral("displayImagePath"), row.displayImagePath},
                                {QStringLiteral("remoteURL"), row.remoteURL}});
    }
    const QString recordPath = sheet.uploadedImagesDataMetaDataPath();
    // Content stays null both when the sheet has no record path and when there is no file at that
    // path yet. In the second case the path is still printed, which lets a script tell the two
    // apart.
    QJsonValue content = QJsonValue::Null;
    if (!recordPath.isEmpty() && QFileInfo::exists(recordPath)) {
        content = DevJSON::fromVariant(KPLImagesUploadRecord::read(recordPath));
    }
    const QString clipboard = QGuiApplication::clipboard()->text();
    QFile after(file);
    // Read from disk again after the last step. "documentChanged" is thus about the file and not
    // about the document in memory; an edit that was not saved does not show.
    const QByteArray now = after.open(QIODevice::ReadOnly) ? after.readAll() : QByteArray();
    // Clipboard text, record path and new document are null when there is none, not an empty
    // string. When several new documents were made, the text of the last one is shown.
    DevJSON::printLine({
        {QStringLiteral("accounts"), accounts},
        {QStringLiteral("selected"), selected},
        {QStringLiteral("rows"), rows},
        {QStringLiteral("record"), QJsonObject{{QStringLiteral("path"), recordPath.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(recordPath)},
                                                {QStringLiteral("content"), content}}},
        {QStringLiteral("clipboard"), clipboard.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(clipboard)},
        {QStringLiteral("newDocument"), session.documents.untitled.empty()
                                            ? QJsonValue(QJsonValue::Null)
                                            : QJsonValue(session.documents.untitled.back()->textStorage()->toPlainText())},
        {QStringLiteral("opened"), session.opened},
        {QStringLiteral("alerts"), alertObjects(*session.alerts)},
        {QStringLiteral("documentChanged"), now != before},
    });
    return 0;
}

// ---- upload sheet ---------------------------------------------------------------------------------

QJsonObject accountJSON(const KPLImagesUploadServiceItem &item)
{
    // For a type that keeps its secret in the service value, archiveMap() is called with false and
    // the object gets "hasSecret" instead, which only tells whether the value is filled. For the
    // other types it is called with true and no such key is added.
    QVariantMap map = item.archiveMap(!KPLImagesUploadServiceItem::keepsSecretInServiceValue(item.serviceType()));
    // The class marker belongs to the archive and is of no use to a script.
    map.remove(QStringLiteral("$class"));
    QJsonObject object = DevJSON::fromVariant(map).toObject();
    if (KPLImagesUploadServiceItem::keepsSecretInServiceValue(item.serviceType())) {
        object.insert(QStringLiteral("hasSecret"), !item.serviceValue().isEmpty());
    }
    return object;
}

// Carries out one step on the open sheet. Returns false with *error filled when the step is
// unknown or can't be done, and runSheet() then stops. True means that the step was carried out,
// not that the sheet liked the input: a refusal shows in the recorded alerts.
bool runSheetStep(KPLNewImagesUploadBaseWindowController &sheet, Session &session, const QString &arg, QString *error)
{
    // Null for the Qiniu and UPYUN sheets. The steps for header and body rows ask for it, so on
    // those sheets they fall through to the "unknown step" error at the end.
    auto *custom = qobject_cast<KPLNewImagesUploadCustomWindowController *>(&sheet);
    // "set:" takes four characters, so the first "=" must come after index 4 for the outlet to
    // have a name; "set:=x" is refused. In "set:abc=d=e" the first "=" is at 7, which gives the
    // outlet "abc" and the text "d=e".
    if (arg.startsWith(QLatin1String("set:")) && arg.indexOf(QLatin1Char('=')) > 4) {
        const qsizetype eq = arg.indexOf(QLatin1Char('='));
        const QString outlet = arg.mid(4, eq - 4);
        const QString text = arg.mid(eq + 1);
        QWidget *control = sheet.outlet(outlet);
        if (auto *edit = qobject_cast<QLineEdit *>(control)) {
            edit->setText(text);
            return true;
        }
        if (auto *box = qobject_cast<QComboBox *>(control)) {
            // Text that matches an entry selects that entry, as a pick from the list would. Other
            // text is typed into the box.
            const int entry = box->findText(text);
            if (entry >= 0) {
                box->setCurrentIndex(entry);
            } else {
                // The index is cleared first, because clearing it also empties the edit line; done
                // after setEditText() it would wipe the new text. Left out, the box would still
                // name the old entry as its current one beside text that doesn't belong to it.
                box->setCurrentIndex(-1);
                box->setEditText(text);
            }
            return true;
        }
        *error = QStringLiteral("no text box \"%1\"").arg(outlet);
        return false;
    }
    if (arg == QLatin1String("check:on") || arg == QLatin1String("check:off")) {
        // Takes the first check box found in the window, so the step is only clear for a sheet
        // that has a single one.
        auto *check = sheet.window()->findChild<QCheckBox *>();
        if (!check) {
            *error = QStringLiteral("this sheet has no check box");
            return false;
        }
        check->setChecked(arg.endsWith(QLatin1String("on")));
        return true;
    }
    if ((arg == QLatin1String("add-header") || arg == QLatin1String("add-body")) && custom) {
        arg == QLatin1String("add-header") ? custom->addPOSTHeaderDataAction() : custom->addPOSTBodyDataAction();
        return true;
    }
    // The name ends at the first "=", so the value may hold more of them: "row:header:0:a=b=c"
    // gives the name "a" and the value "b=c". Name and value may both be empty.
    static const QRegularExpression row(QStringLiteral("^row:(header|body):(\\d+):([^=]*)=(.*)$"));
    static const QRegularExpression remove(QStringLiteral("^delete:(header|body):(\\d+)$"));
    if (const QRegularExpressionMatch match = row.match(arg); match.hasMatch() && custom) {
        const auto &rows = match.captured(1) == QLatin1String("header") ? custom->postHeaderControlls() : custom->postBodyControlls();
        const int index = match.captured(2).toInt();
        // The pattern lets only digits through, so the index can't be negative and the upper end
        // is the one to check.
        if (index >= rows.size()) {
            *error = QStringLiteral("no %1 row %2").arg(match.captured(1)).arg(index);
            return false;
        }
        // A row is a pair of text boxes, the name first and the value second.
        rows[index].first->setText(match.captured(3));
        rows[index].second->setText(match.captured(4));
        return true;
    }
    if (const QRegularExpressionMatch match = remove.match(arg); match.hasMatch() && custom) {
        // The delete buttons are found by their object names, put together from kind, "Delete" and
        // row number: "delete:body:2" looks for "bodyDelete2". The number is used as typed, so it
        // must match the one in the button's name.
        auto *button = custom->headerAndBodyControllContainer()->findChild<QPushButton *>(
            match.captured(1) + QStringLiteral("Delete") + match.captured(2));
        if (!button) {
            *error = QStringLiteral("no %1 row %2").arg(match.captured(1), match.captured(2));
            return false;
        }
        // A real click, so that the row goes away by the sheet's own handling and not by a
        // shortcut here.
        button->click();
        return true;
    }
    if (arg.startsWith(QLatin1String("validate:"))) {
        // The number of panels shown so far. A higher number after the action means that the sheet
        // got as far as asking for an image; that is how the step knows whether a test upload is
        // to be expected.
        const qsizetype panels = session.panel->openPanelsShown().size();
        bool finished = false;
        const QMetaObject::Connection connection = QObject::connect(
            &sheet, &KPLNewImagesUploadBaseWindowController::validationDidFinish, [&finished] { finished = true; });
        // The answer must be waiting before the action runs, since the sheet may ask for the file
        // within the call. The path starts after the nine characters of "validate:".
        session.panel->queueOpenAnswer({QFileInfo(arg.mid(9)).absoluteFilePath()});
        sheet.validaTheUploadImgAction(nullptr);
        // Waits only when a new panel was shown. If the sheet refused the form, no panel came up
        // and the wait would be for an upload that was not started.
        if (session.panel->openPanelsShown().size() > panels &&
            !DevCommand::waitFor([&finished] { return finished; }, kWaitMs)) {
            *error = QStringLiteral("the test upload did not end in time");
            return false;
        }
        if (session.panel->openPanelsShown().size() == panels) {
            // The form was refused: the queued answer is not for a later panel.
            session.panel = std::make_shared<QueuedFilePanel>();
            // The services still point to the old panel with its unused answer, so the new one has
            // to be registered with them as well as kept in the session.
            session.owners.services->setFilePanel(session.panel);
        }
        // `finished` ends with this step, so the sheet must not keep a function that writes to it.
        QObject::disconnect(connection);
        return true;
    }
    if (arg == QLatin1String("ok")) {
        sheet.okButtonAction(nullptr);
        return true;
    }
    if (arg == QLatin1String("cancel")) {
        sheet.cancelButtonAction(nullptr);
        return true;
    }
    *error = QStringLiteral("unknown step \"%1\"").arg(arg);
    return false;
}

// Opens one of the three sheets on a new or an existing account, runs the steps through
// runSheetStep() and prints what the sheet posted. The checks on kind and account come before the
// window is shown.
int runSheet(Session &session, QStringList args)
{
    if (args.isEmpty()) {
        return usage();
    }
    const QString kind = args.takeFirst();
    std::unique_ptr<KPLNewImagesUploadBaseWindowController> sheet;
    if (kind == QLatin1String("custom")) {
        sheet = std::make_unique<KPLNewImagesUploadCustomWindowController>();
    } else if (kind == QLatin1String("qiniu")) {
        sheet = std::make_unique<KPLNewImagesUploadQiniuWindowController>();
    } else if (kind == QLatin1String("upyun")) {
        sheet = std::make_unique<KPLNewImagesUploadUPYWindowController>();
    } else {
        return usage();
    }
    QString editText;
    // Taken only directly after the kind of sheet; elsewhere it would be read as a step.
    if (args.size() >= 2 && args.first() == QLatin1String("--edit")) {
        args.removeFirst();
        editText = args.takeFirst();
    }
    QString error;
    if (!session.setUp(&error)) {
        return DevCommand::fail(error);
    }
    sheet->setServiceManager(session.images.get());
    if (!editText.isEmpty()) {
        const KPLImagesUploadServiceItemPtr item = session.account(editText, &error);
        if (!item) {
            return DevCommand::fail(error);
        }
        // Each sheet edits one type of service, so an account of another type is refused here
        // rather than loaded into a form that has no boxes for its values.
        if (item->serviceType() != sheet->serviceTypeCode()) {
            return DevCommand::fail(QStringLiteral("image account %1 is not of this sheet's kind").arg(editText));
        }
        sheet->setServiceItem(item);
    } else {
        // Without an account to edit, the sheet starts as an empty form for a new one.
        sheet->clearServiceData();
    }
    QWidget *window = sheet->window();
    // Qt gives keyboard focus only to widgets in the active window, and the focused outlet is part
    // of the output. So the window is shown and activated, and its events are worked off before
    // the first step.
    window->show();
    window->activateWindow();
    settle();

    QJsonArray posted;
    QString saveError;
    // Each click is reported under the name the sheet's class gives it ("k<class>ButtonClicked").
    const QString clickName = QStringLiteral("k%1ButtonClicked").arg(QString::fromLatin1(sheet->metaObject()->className()));
    QObject::connect(
        sheet.get(), &KPLNewImagesUploadBaseWindowController::buttonClicked, sheet.get(),
        [&](int tag, const KPLImagesUploadServiceItemPtr &item) {
            QJsonObject entry{{QStringLiteral("name"), clickName},
                              {QStringLiteral("tag"), tag},
                              {QStringLiteral("serviceItem"), QJsonValue::Null}};
            // The entry keeps null as its "serviceItem" when the click brings no account with it.
            if (item) {
                entry.insert(QStringLiteral("serviceItem"), accountJSON(*item));
                if (tag == 12) {
                    // As the Publishing pane does.
                    const KPLImagesUploadServiceManager::SaveResult saved = session.images->addServiceItem(item);
                    // Two things can go wrong: the list was not written, or it was written but the
                    // secret was not stored. `written` tells which of the two messages applies.
                    if (!saved.ok()) {
                        saveError = saved.written ? saved.secretError : saved.error;
                    }
                }
            }
            posted.append(entry);
        });

    for (const QString &arg : args) {
        // A step that can't be done ends the run at once, with no JSON output and without the last
        // save below. Accounts posted by earlier steps have already been handed to
        // addServiceItem().
        if (!runSheetStep(*sheet, session, arg, &error)) {
            return DevCommand::fail(error);
        }
        settle();
    }
    // The application's next save writes the list as it is in memory.
    const KPLImagesUploadServiceManager::SaveResult saved = session.images->saveServices();
    // An error from adding an account is kept in favour of this one, since it is closer to the
    // cause.
    if (!saved.ok() && saveError.isEmpty()) {
        saveError = saved.written ? saved.secretError : saved.error;
    }
    QJsonObject out{{QStringLiteral("posted"), posted},
                    {QStringLiteral("alerts"), alertObjects(*session.alerts)},
                    {QStringLiteral("focus"), sheet->focusedOutlet().isEmpty() ? QJsonValue(QJsonValue::Null)
                                                                              : QJsonValue(sheet->focusedOutlet())}};
    if (!saveError.isEmpty()) {
        out.insert(QStringLiteral("saveError"), saveError);
    }
    DevJSON::printLine(out);
    // The notification centre outlives the sheet, which is destroyed when this function returns.
    // Its registrations are taken out first, so that no later notification is sent to it.
    NotificationCenter::defaultCenter().removeObserver(sheet.get());
    return saveError.isEmpty() ? 0 : 1;
}

// Entry point of the command. Takes out the shared options, checks the verb, starts Qt and hands
// the rest of the arguments to the function for that verb, whose result is the exit code.
int runUpload(int argc, char **argv, const QStringList &arguments)
{
    QStringList args = arguments;
    DevRun run;
    QString error;
    // take() works on the local copy and removes the shared options from it, so the first argument
    // left is the verb wherever those options stood.
    if (!run.take(args, &error)) {
        return DevCommand::fail(error);
    }
    if (args.isEmpty()) {
        return usage();
    }
    const QString verb = args.takeFirst();
    if (verb != QLatin1String("image") && verb != QLatin1String("window") && verb != QLatin1String("sheet")) {
        return usage();
    }
    // Must be set before the QApplication is made, which picks its platform then. A value from the
    // environment is kept, so the sheets can be watched on a real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    qInstallMessageHandler(quietOffscreenWarnings);
    // Qt sees only the program name, so it does not take any of the command's own arguments for
    // itself. QApplication keeps a reference to this variable, which therefore has to live as long
    // as `app`.
    int appArgc = 1;
    QApplication app(appArgc, argv);
    // Declared after `app` so that it is destroyed first: its contents need a living application.
    Session session;
    session.run = run;
    int result = 0;
    if (verb == QLatin1String("image")) {
        result = runImage(session, args);
    } else if (verb == QLatin1String("window")) {
        result = runWindow(session, args);
    } else {
        result = runSheet(session, args);
    }
    return result;
}

// Constructed at program start, which ties the name "upload" to runUpload(). kUsage is a constant
// and is ready by then.
DevCommand cmd("upload", kUsage, runUpload);

} // namespace

} // namespace CmdUpload
