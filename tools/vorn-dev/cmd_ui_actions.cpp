// vorn-dev ui actions: the document actions of a main window (copy as rich text, exports, Insert
// Photos, print, the share menu, reveal, the sheets, publish, quit), run one after the other on the
// window of `ui` (see DevUiFrame) holding FILE as its shown document.
//   ui actions --kind lib|ext --doc FILE [--library DIR | --folder DIR [--folder-type 10|11]]
//              [--tabs N --unshown M] [--select A:B]
//              [--answer cancel|PATH[::PATH]]... [--clipboard-dir D] [--print-to OUT.pdf] ACTION...
// Without --library or --folder the window shows a document of its own holding FILE's text; with
// --library DIR it shows FILE itself as an article of the library DIR (DIR/docs/<id>.md), with
// --folder DIR as a file of the external folder DIR, so that exports take the article's or the
// folder's media.
// ACTION: copyRichText, exportToHTML, exportAsRTF, exportAsDocx, InsertPhotos, printWebView,
// showShareMenuAction, revealInNavigator, sheet:image|pdf|epub|upload, close:KIND:TAG,
// publish:TYPE|none, quit.
// Panels take the --answer values in turn (cancel, a path, or paths joined with "::"); sheets are
// recording stand-ins; copying files into the media folder is recorded, not done. One JSON line per
// action: action, panel (null or kind, name, types), saved, alerts, clipboard (types; the payloads
// are written into D, named by type with "/" as "-"), mode (the editor pane's layout), printed,
// inserted (paths, index), menu, revealed, sheets (KIND: made, doc, open, result), published
// (the account code handed to the publish sheets, or null), viewStates (stored view states).
#include "app/SharedServices.h"
#include "tests/kit/RecordingAlertPresenter.h"
#include "tests/kit/DevCommand.h"
#include "tests/kit/DevRun.h"
#include "tests/kit/DevUiFrame.h"

#include "app/AppOwners.h"
#include "app/EditorViewStateStore.h"
#include "app/FilePanelInterface.h"
#include "app/KPLDocument.h"
#include "publish/core/KPLPublishingServiceItem.h"
#include "editor/KPLEditorViewController.h"
#include "editor/KPLMDTextView.h"
#include "export/KPLSaveToEpubWindowController.h"
#include "export/KPLSaveToImageWindowController.h"
#include "export/KPLSaveToPDFWindowController.h"
#include "platform/NotificationCenter.h"
#include "platform/web/WebEngineContext.h"
#include "upload/KPLLocalImagesUploadWindowController.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QMimeData>
#include <QPrinter>

#include <map>

namespace CmdUiActions {

namespace {

// Panels answered in turn from the command line, whatever their kind.
class TurnPanel : public FilePanelInterface
{
public:
    // Used up from the front by save and open panels alike, so the order of --answer has to follow
    // the order in which the actions show their panels.
    QStringList answers;
    // Describes the latest panel. The action loop sets it back to null before each action; a
    // second panel within one action replaces the first.
    QJsonValue shown = QJsonValue::Null;
    // The absolute path answered to the last save panel, empty after a cancel. The action loop
    // uses it to see whether a file was really written.
    QString lastSave;

    // When the answers run out, further panels are cancelled, so a run does not wait for input
    // that cannot come.
    QString next()
    {
        return answers.isEmpty() ? QStringLiteral("cancel") : answers.takeFirst();
    }
    void runSavePanel(QWidget *, const SaveOptions &options, SaveCompletion completion) override
    {
        shown = QJsonObject{{QStringLiteral("kind"), QStringLiteral("save")},
                            {QStringLiteral("name"), options.proposedName},
                            {QStringLiteral("types"), QJsonArray::fromStringList(options.allowedFileTypes)}};
        const QString answer = next();
        QString path = answer == QLatin1String("cancel") ? QString() : QFileInfo(answer).absoluteFilePath();
        lastSave = path;
        // The answer is queued and not given inside the call, so the caller gets control back
        // first, as with a panel that a user answers later. The function holds copies of
        // completion and path, since the locals are gone by then. An empty path means cancel.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [completion, path] { completion(path); }, Qt::QueuedConnection);
    }
    void runOpenPanel(QWidget *, const OpenOptions &options, OpenCompletion completion) override
    {
        // An open panel has no proposed file name, so its prompt is reported under "name".
        shown = QJsonObject{{QStringLiteral("kind"), QStringLiteral("open")},
                            {QStringLiteral("name"), options.prompt},
                            {QStringLiteral("types"), QJsonArray::fromStringList(options.allowedFileTypes)}};
        const QString answer = next();
        QStringList paths;
        if (answer != QLatin1String("cancel")) {
            // "a.png::b.png" gives two absolute paths, and empty parts are dropped. A cancel
            // leaves the list empty, which is what the completion then receives.
            for (const QString &path : answer.split(QStringLiteral("::"), Qt::SkipEmptyParts)) {
                paths << QFileInfo(path).absoluteFilePath();
            }
        }
        QMetaObject::invokeMethod(QCoreApplication::instance(), [completion, paths] { completion(paths); }, Qt::QueuedConnection);
    }
};

// What the sheet stand-ins record, by kind.
struct SheetRecord {
    int made = 0;
    QString doc;
    // Becomes null by itself when the dialog is deleted, so the report can test it at any time.
    QPointer<QDialog> window;
    // Null until the dialog has finished for the first time. It is not reset between actions.
    QJsonValue result = QJsonValue::Null;
    // Ends the sheet as its buttons do (the tag of the button).
    std::function<void(int tag)> buttonClicked;
};
std::map<QString, SheetRecord> &sheetRecords()
{
    static std::map<QString, SheetRecord> records;
    return records;
}

// Stands for one sheet. The constructor merely counts; the dialog is made on the first call of
// window(), and what happens to it is written into the record of its kind.
class SheetStandIn
{
public:
    explicit SheetStandIn(const QString &kind) : m_kind(kind)
    {
        SheetRecord &record = sheetRecords()[kind];
        ++record.made;
    }
    // The dialog may already be gone; the guarded pointer is then null and the delete does
    // nothing.
    ~SheetStandIn() { delete m_window; }
    void setDoc(KPLDocument *doc)
    {
        // Records the file name without its directory, so the output does not depend on where the
        // document lies. A null document gives an empty text.
        sheetRecords()[m_kind].doc = doc ? QFileInfo(doc->fileURL().toLocalFile()).fileName() : QString();
    }
    QWidget *window()
    {
        // Also true if an earlier dialog was deleted from outside; a new one is then made and
        // recorded.
        if (!m_window) {
            m_window = new QDialog;
            m_window->setWindowTitle(m_kind);
            sheetRecords()[m_kind].window = m_window;
            QObject::connect(m_window, &QDialog::finished, &m_object,
                             [kind = m_kind](int result) { sheetRecords()[kind].result = result; });
        }
        return m_window;
    }

protected:
    QString m_kind;
    QObject m_object;
    QPointer<QDialog> m_window;
};

// These names serve as the argument of sheet: and close: and as the keys of the records. A new
// kind also needs a connection in SheetStandIns and a branch in the action loop.
const QStringList &sheetKinds()
{
    static const QStringList kinds{QStringLiteral("image"), QStringLiteral("pdf"), QStringLiteral("epub"),
                                   QStringLiteral("upload")};
    return kinds;
}

// The window's sheets, stood in: each kind made on its first request and given the window's
// document, then given the request's document and begun on the window, as the program's own
// sheets are; the window ends one when its buttons are clicked.
class SheetStandIns : public QObject
{
public:
    explicit SheetStandIns(KPLBaseWindowController *window) : m_window(window)
    {
        // Hands the object to the window; runActions() creates it with new and keeps no pointer to
        // it.
        window->addSheetOwner(this);
        connect(window, &KPLBaseWindowController::saveToImageRequested, this,
                [this](KPLDocument *doc) { open(QStringLiteral("image"), doc); });
        connect(window, &KPLBaseWindowController::saveToPdfRequested, this,
                [this](KPLDocument *doc) { open(QStringLiteral("pdf"), doc); });
        connect(window, &KPLBaseWindowController::saveToEpubRequested, this,
                [this](KPLDocument *doc) { open(QStringLiteral("epub"), doc); });
        connect(window, &KPLBaseWindowController::uploadLocalImagesRequested, this,
                [this](KPLDocument *doc) { open(QStringLiteral("upload"), doc); });
    }
    ~SheetStandIns() override
    {
        for (const QString &kind : sheetKinds()) {
            sheetRecords()[kind].buttonClicked = nullptr;
        }
    }

private:
    void open(const QString &kind, KPLDocument *doc)
    {
        std::unique_ptr<SheetStandIn> &sheet = m_sheets[kind];
        if (!sheet) {
            sheet = std::make_unique<SheetStandIn>(kind);
            sheet->setDoc(m_window->theDoc());
            SheetStandIn *made = sheet.get();
            QPointer<SheetStandIns> self(this);
            sheetRecords()[kind].buttonClicked = [self, made](int tag) {
                if (self) {
                    self->m_window->endSheet(made->window(), tag);
                }
            };
        }
        sheet->setDoc(doc);
        m_window->beginSheet(sheet->window());
    }

    KPLBaseWindowController *m_window;
    std::map<QString, std::unique_ptr<SheetStandIn>> m_sheets;
};

// Shared between the handler of publishRequested, which fills it, and the action loop, which
// resets it before each action. It is null both without a request and when the request carries no
// account.
QJsonValue &published()
{
    static QJsonValue value = QJsonValue::Null;
    return value;
}

// Apart from quit and revealInNavigator, which the loop handles itself, these texts are used
// unchanged as method names. Their spelling, the capital in InsertPhotos included, has to match
// the window's methods.
const QStringList kPlainActions = {QStringLiteral("copyRichText"),        QStringLiteral("exportToHTML"),
                                   QStringLiteral("exportAsRTF"),         QStringLiteral("exportAsDocx"),
                                   QStringLiteral("InsertPhotos"),        QStringLiteral("printWebView"),
                                   QStringLiteral("showShareMenuAction"), QStringLiteral("revealInNavigator"),
                                   QStringLiteral("quit")};

// Returns an empty text for a valid action and the message otherwise. The number of parts counts
// too: "sheet:pdf" passes, "sheet:pdf:1" does not.
QString checkAction(const QString &action)
{
    if (kPlainActions.contains(action)) {
        return {};
    }
    const QStringList parts = action.split(QLatin1Char(':'));
    if (parts.size() == 2 && parts[0] == QLatin1String("sheet") && sheetKinds().contains(parts[1])) {
        return {};
    }
    bool number = false;
    if (parts.size() == 3 && parts[0] == QLatin1String("close") && sheetKinds().contains(parts[1])) {
        // The tag may be any int; it becomes the code the sheet is ended with.
        parts[2].toInt(&number);
        if (number) {
            return {};
        }
    }
    if (parts.size() == 2 && parts[0] == QLatin1String("publish")) {
        // The account type is unsigned, so "publish:-1" is refused, while "publish:none" asks for
        // publishing without an account.
        parts[1].toULongLong(&number);
        if (number || parts[1] == QLatin1String("none")) {
            return {};
        }
    }
    return QStringLiteral("unknown action %1").arg(action);
}

// Takes the first occurrence of option and its value out of args. An absent option and a missing
// value both return an empty text; *error tells them apart. It is not cleared here, so one test
// after a row of calls catches a failure in any of them.
QString takeValue(QStringList &args, const QString &option, QString *error)
{
    const qsizetype at = args.indexOf(option);
    if (at < 0) {
        return {};
    }
    if (at + 1 >= args.size()) {
        *error = QStringLiteral("%1 needs a value").arg(option);
        return {};
    }
    const QString value = args.at(at + 1);
    args.remove(at, 2);
    return value;
}

int runActions(int, char **, const QStringList &arguments)
{
    const QString usage = QStringLiteral(
        "usage: ui actions --kind lib|ext --doc FILE [--library DIR | --folder DIR [--folder-type 10|11]] "
        "[--tabs N --unshown M] [--select A:B] [--answer cancel|PATH[::PATH]]... [--clipboard-dir D] [--print-to OUT.pdf] ACTION...");
    QStringList args = arguments;
    DevUiFrame::Options options;
    // Looked up before takeKind() works on the arguments, because options.library alone does not
    // tell whether the kind was written or is a default.
    const bool kindGiven = args.contains(QStringLiteral("--kind"));
    QString error = DevUiFrame::takeKind(args, &options.library);
    const QString doc = takeValue(args, QStringLiteral("--doc"), &error);
    const QString libraryDir = takeValue(args, QStringLiteral("--library"), &error);
    const QString folderDir = takeValue(args, QStringLiteral("--folder"), &error);
    const QString folderType = takeValue(args, QStringLiteral("--folder-type"), &error);
    const QString tabs = takeValue(args, QStringLiteral("--tabs"), &error);
    const QString unshown = takeValue(args, QStringLiteral("--unshown"), &error);
    const QString select = takeValue(args, QStringLiteral("--select"), &error);
    const QString clipboardDir = takeValue(args, QStringLiteral("--clipboard-dir"), &error);
    const QString printTo = takeValue(args, QStringLiteral("--print-to"), &error);
    QStringList answers;
    // Collects repeated --answer options in their order and stops at the first empty result.
    for (QString answer = takeValue(args, QStringLiteral("--answer"), &error); !answer.isEmpty();
         answer = takeValue(args, QStringLiteral("--answer"), &error)) {
        answers << answer;
    }
    if (!error.isEmpty()) {
        return DevCommand::fail(error + QLatin1Char('\n') + usage);
    }
    if (doc.isEmpty() || args.isEmpty()) {
        return DevCommand::fail(usage);
    }
    // Checked before the application starts, so a bad action at the end does not leave the earlier
    // ones half reported.
    for (const QString &action : args) {
        if (const QString problem = checkAction(action); !problem.isEmpty()) {
            return DevCommand::fail(problem + QLatin1Char('\n') + usage);
        }
    }
    if (!libraryDir.isEmpty() && !folderDir.isEmpty()) {
        return DevCommand::fail(QStringLiteral("--library and --folder exclude each other\n") + usage);
    }
    if (!folderType.isEmpty() && (folderDir.isEmpty() || (folderType != QLatin1String("10") && folderType != QLatin1String("11")))) {
        return DevCommand::fail(QStringLiteral("--folder-type takes 10 or 11, with --folder\n") + usage);
    }
    // Only a kind that was written out can contradict the directory option; without --kind the
    // directory option decides it further down.
    if ((!libraryDir.isEmpty() && kindGiven && !options.library) || (!folderDir.isEmpty() && kindGiven && options.library)) {
        return DevCommand::fail(QStringLiteral("--library goes with --kind lib, --folder with --kind ext\n") + usage);
    }
    const bool given = !libraryDir.isEmpty() || !folderDir.isEmpty();
    if (given && (!tabs.isEmpty() || !unshown.isEmpty())) {
        return DevCommand::fail(QStringLiteral("--tabs and --unshown go with a document of the run's own\n") + usage);
    }
    bool ok = true;
    options.tabs = tabs.isEmpty() ? 1 : tabs.toInt(&ok);
    options.unshown = unshown.isEmpty() ? 0 : unshown.toInt(&ok);
    // At least one tab has to be shown: with 3 tabs, 2 may be unshown but not 3. A --tabs value
    // that is no number reads as 0 and fails the lower limit.
    if (!ok || options.tabs < 1 || options.unshown < 0 || options.unshown >= options.tabs) {
        return DevCommand::fail(QStringLiteral("--tabs N (at least 1) and --unshown M (below N)\n") + usage);
    }
    int selectStart = -1;
    int selectEnd = -1;
    if (!select.isEmpty()) {
        const QStringList ends = select.split(QLatin1Char(':'));
        bool a = false;
        bool b = false;
        // value() gives an empty text for a missing part, so "5" alone fails as a number and not
        // as an access past the end. "5:5" is allowed and means an empty selection.
        selectStart = ends.value(0).toInt(&a);
        selectEnd = ends.value(1).toInt(&b);
        if (ends.size() != 2 || !a || !b || selectStart < 0 || selectEnd < selectStart) {
            return DevCommand::fail(QStringLiteral("--select A:B with 0 <= A <= B\n") + usage);
        }
    }
    if (given) {
        // The file itself, where it lives.
        options.file = doc;
        options.library = !libraryDir.isEmpty();
        options.libraryDir = libraryDir;
        options.externalFolder = folderDir;
        options.folderType = folderType.isEmpty() ? 10 : folderType.toInt();
    } else {
        QFile source(doc);
        if (!source.open(QIODevice::ReadOnly)) {
            return DevCommand::fail(QStringLiteral("cannot read %1").arg(doc));
        }
        options.firstText = QString::fromUtf8(source.readAll());
        // An empty file is replaced by a single line break, so firstText is not empty from here
        // on.
        if (options.firstText.isEmpty()) {
            options.firstText = QStringLiteral("\n");
        }
        // In the external-folders window the document takes the name of the source file.
        if (!options.library) {
            options.firstFileName = QFileInfo(doc).fileName();
        }
    }

    error = DevUiFrame::prepareRun();
    if (!error.isEmpty()) {
        return DevCommand::fail(error);
    }
    // Web pages need the scheme before the application exists.
    WebEngineContext::prepareBeforeApplication();
    // Declared before the frame, because no widget may be created before the application or
    // outlive it.
    DevApplication app;

    QJsonValue inserted = QJsonValue::Null;
    // Takes the place of the copying, so the media folder is not changed. The hook is stored
    // outside this function and writes to the local variable inserted, so it is cleared at the
    // end.
    KPLBaseWindowController::setCopyFilesInLibrary(
        [&inserted](KPLMDTextView *, const QStringList &paths, qint64 index, bool) {
            inserted = QJsonObject{{QStringLiteral("paths"), QJsonArray::fromStringList(paths)},
                                   {QStringLiteral("index"), index}};
        });
    // Without --print-to the panel answers like a cancelled one. Otherwise the printer is turned
    // into a PDF writer for that file, and no dialog appears.
    KPLBaseWindowController::setPrintPanel([printTo](QPrinter *printer, QWidget *) {
        if (printTo.isEmpty()) {
            return false;
        }
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(QFileInfo(printTo).absoluteFilePath());
        return true;
    });

    auto frame = std::make_unique<DevUiFrame>(options);
    error = frame->open();
    if (!error.isEmpty()) {
        return DevCommand::fail(error);
    }
    new SheetStandIns(frame.get());
    QObject::connect(frame.get(), &KPLBaseWindowController::publishRequested,
                     [](const KPLPublishingServiceItemPtr &item) {
                         published() = item ? QJsonValue(qint64(item->serviceType())) : QJsonValue(QJsonValue::Null);
                     });
    const AppOwners owners = AppOwners::of(frame->appDelegate());
    SharedServices *services = owners.services;
    auto panel = std::make_shared<TurnPanel>();
    panel->answers = answers;
    auto alerts = std::make_shared<RecordingAlertPresenter>();
    // Replaced after the window has opened and before the first action, so the output covers the
    // actions alone. The shared pointers are kept here as well, to read the records back.
    services->setFilePanel(panel);
    services->setAlertPresenter(alerts);
    if (selectStart >= 0) {
        KPLMDTextView *view = frame->editorVC()->textView();
        // The range is a start and a length, while the option gives two ends: "5:9" becomes start
        // 5, length 4. It is set once, before the first action, not again for each.
        view->setSelectedRange(TextRange{selectStart, selectEnd - selectStart});
    }

    QJsonValue menu = QJsonValue::Null;
    QJsonValue revealed = QJsonValue::Null;
    // Three states: unset while no print has ended, then true or false. The wait below depends on
    // telling "not yet" from "failed".
    std::optional<bool> printed;
    QObject::connect(frame.get(), &KPLBaseWindowController::shareMenuShown,
                     [&menu](const QString &which, const QPoint &at) {
                         // The toolbar menu is reported by name alone; others get their position,
                         // as in "name@10,20".
                         menu = which == QLatin1String("toolbar")
                                    ? QJsonValue(which)
                                    : QJsonValue(QStringLiteral("%1@%2,%3").arg(which).arg(at.x()).arg(at.y()));
                     });
    QObject::connect(frame.get(), &KPLBaseWindowController::printFinished, [&printed](bool ok) { printed = ok; });

    int exitCode = 0;
    for (const QString &action : args) {
        // What one action reports is reset first, so that a line does not repeat the results of
        // the action before. The sheet records and the unused answers carry over on purpose: a
        // close: action needs the sheet opened by an earlier one.
        panel->shown = QJsonValue::Null;
        panel->lastSave.clear();
        // The presenter keeps all alerts of the run; this count marks where those of the current
        // action begin. With 2 before and 3 after, just the one at index 2 is reported.
        const qsizetype alertsBefore = alerts->count();
        menu = QJsonValue::Null;
        inserted = QJsonValue::Null;
        published() = QJsonValue::Null;
        printed.reset();
        // Emptied so that the types listed afterwards come from this action and not from an
        // earlier copy.
        QApplication::clipboard()->clear();
        const QStringList parts = action.split(QLatin1Char(':'));
        int viewStates = -1;
        if (action == QLatin1String("quit")) {
            // Does not end the program; it runs the saving of view states and then counts the
            // documents that have one. With 3 documents and 2 stored states it reports 2, and
            // later actions still run.
            frame->saveWindownControllerAllDocsTextViewStateData();
            viewStates = 0;
            for (const QString &path : frame->documentPaths()) {
                viewStates += owners.editorViewStates->stateFor(QUrl::fromLocalFile(path)).has_value() ? 1 : 0;
            }
        } else if (parts[0] == QLatin1String("sheet")) {
            const QString kind = parts[1];
            if (kind == QLatin1String("image")) {
                frame->shareCopyToOrSaveAsImage(nullptr);
            } else if (kind == QLatin1String("pdf")) {
                frame->shareSaveAsPDF(nullptr);
            } else if (kind == QLatin1String("epub")) {
                frame->exportToEpub(nullptr);
            } else {
                frame->uploadLocalImagesToRemote(nullptr);
            }
        } else if (parts[0] == QLatin1String("close")) {
            const SheetRecord &record = sheetRecords()[parts[1]];
            // Unset as long as no sheet of this kind was requested; the action then does nothing
            // but still prints its line.
            if (record.buttonClicked) {
                record.buttonClicked(parts[2].toInt());
            }
        } else if (parts[0] == QLatin1String("publish")) {
            // Plays the menu item that was chosen: the account travels in its data. For "none" the
            // data stays empty.
            QAction item;
            if (parts[1] != QLatin1String("none")) {
                auto account = std::make_shared<KPLPublishingServiceItem>();
                account->setServiceType(parts[1].toULongLong());
                account->setName(QStringLiteral("account"));
                item.setData(QVariant::fromValue(KPLPublishingServiceItemPtr(account)));
            }
            frame->publishDocumentToService(&item);
        } else if (action == QLatin1String("revealInNavigator")) {
            // Taken before the call, so the report names the document that was shown when the
            // action began. It comes from the window and says nothing about what a file manager
            // displayed.
            KPLDocument *current = frame->theDoc();
            frame->revealInNavigator(nullptr);
            revealed = current ? QJsonValue(QFileInfo(current->fileURL().toLocalFile()).fileName())
                               : QJsonValue(QJsonValue::Null);
        } else {
            // Calls the method by name with a null sender. Qt would answer an unknown name with no
            // more than a warning, so the list that checkAction() tests against is what catches
            // typing errors.
            QMetaObject::invokeMethod(frame.get(), action.toLatin1().constData(), Q_ARG(QObject *, nullptr));
        }
        // Panels answer from the event loop; a print waits for its page.
        if (action == QLatin1String("printWebView")) {
            // Without --print-to the print panel refuses, so there is nothing to wait for.
            // Otherwise the wait ends as soon as the result arrives, or after 90 seconds without
            // one.
            if (!printTo.isEmpty()) {
                DevCommand::waitFor([&printed] { return printed.has_value(); }, 90000);
            }
        }
        // Runs the completions that TurnPanel queued and the work they start, which has to happen
        // before the results are collected below.
        devUiRunFor(100);

        QJsonObject line;
        line[QStringLiteral("action")] = action;
        line[QStringLiteral("panel")] = panel->shown;
        // A path counts as saved if the file exists now; a panel that was answered without a file
        // being there gives null.
        line[QStringLiteral("saved")] = !panel->lastSave.isEmpty() && QFileInfo::exists(panel->lastSave)
                                            ? QJsonValue(panel->lastSave)
                                            : QJsonValue(QJsonValue::Null);
        QJsonArray newAlerts;
        const QJsonArray allAlerts = alerts->toJson();
        for (qsizetype i = alertsBefore; i < allAlerts.size(); ++i) {
            newAlerts.append(allAlerts.at(i));
        }
        line[QStringLiteral("alerts")] = newAlerts;
        QJsonArray types;
        if (const QMimeData *data = QApplication::clipboard()->mimeData()) {
            for (const QString &type : data->formats()) {
                types.append(type);
                if (!clipboardDir.isEmpty()) {
                    QDir().mkpath(clipboardDir);
                    // Type names contain a slash, which cannot be part of a file name:
                    // "text/plain" is written to "text-plain". A later action with the same type
                    // overwrites the file.
                    QFile out(QDir(clipboardDir).filePath(QString(type).replace(QLatin1Char('/'), QLatin1Char('-'))));
                    if (out.open(QIODevice::WriteOnly)) {
                        out.write(data->data(type));
                    }
                }
            }
        }
        line[QStringLiteral("clipboard")] = types;
        KPLEditorViewController *pane = frame->editorVC();
        line[QStringLiteral("mode")] = pane ? QJsonValue(pane->editorAreaViewState()) : QJsonValue(QJsonValue::Null);
        // A print that failed and one that never ended both give null.
        line[QStringLiteral("printed")] =
            printed.value_or(false) ? QJsonValue(QFileInfo(printTo).absoluteFilePath()) : QJsonValue(QJsonValue::Null);
        line[QStringLiteral("inserted")] = inserted;
        line[QStringLiteral("menu")] = menu;
        line[QStringLiteral("revealed")] = action == QLatin1String("revealInNavigator") ? revealed : QJsonValue(QJsonValue::Null);
        QJsonObject sheets;
        // Covers the kinds recorded so far in the run, not just the one this action touched, so
        // the lines show how a sheet goes from open to ended.
        for (const auto &[kind, record] : sheetRecords()) {
            sheets[kind] = QJsonObject{{QStringLiteral("made"), record.made},
                                       {QStringLiteral("doc"), record.doc},
                                       {QStringLiteral("open"), record.window && record.window->isVisible()},
                                       {QStringLiteral("result"), record.result}};
        }
        line[QStringLiteral("sheets")] = sheets;
        line[QStringLiteral("published")] = published();
        line[QStringLiteral("viewStates")] = viewStates >= 0 ? QJsonValue(viewStates) : QJsonValue(QJsonValue::Null);
        // Written after each action, so the results so far are out before the next one starts.
        DevJSON::printLine(line);
    }
    // Both hooks are stored outside this function, and the first refers to a local variable, so
    // neither may stay behind.
    KPLBaseWindowController::setCopyFilesInLibrary({});
    KPLBaseWindowController::setPrintPanel({});
    // The window's signals are connected to functions that write to menu and printed. Those were
    // declared after frame and would be destroyed before it, so the window is closed down here
    // while they still exist.
    frame.reset();
    return exitCode;
}

// Adds the verb to the list kept in cmd_ui.cpp, where runUi() finds it by name; nothing has to be
// changed there.
DevUiVerb actionsVerb("actions",
                      "actions --kind lib|ext --doc FILE [--library DIR | --folder DIR [--folder-type 10|11]] "
                      "[--tabs N --unshown M] [--select A:B] [--answer cancel|PATH[::PATH]]... [--clipboard-dir D] [--print-to OUT.pdf] ACTION...",
                      runActions);

} // namespace

} // namespace CmdUiActions
