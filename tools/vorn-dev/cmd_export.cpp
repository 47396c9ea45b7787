// vorn-dev export: the PDF and image export sheets driven off-screen, as a main window opens them,
// with the save panel answered from the command line and alerts recorded instead of shown.
//   export papers   one line per paper of the PDF export: INDEX NAME WxH TOP LEFT BOTTOM RIGHT (points)
//   export pdf [--join DOCS] FILE... [--pick paper=N|layout=N|margins=N]... [--toggle-toc] -o OUT
//   export image FILE [--size 1|2|3] [--resize 1|2|3] (-o OUT.jpg | --copy)
//   export epub --library DIR (--doc FILE | --rows ID... | --category ID) [--name TEXT] [--author TEXT]
//               [--drop-cover IMAGE] [--type-name TEXT] [--cover-png OUT] [-o OUT.epub]
//   export rich-page FILE [OPTIONS]            the page the styled text of FILE is read from
//   export rtf|docx FILE [OPTIONS] -o OUT      FILE written as RTF or DOCX, no window: JSON "saved"
//                                              (the path, or null with "error"), "bytes", "images"
//   OPTIONS: --library DIR (FILE is DIR/docs/<id>.md) | --folder DIR [--folder-type 10|11]
// rtf and docx exit with 1 when nothing was saved.
// pdf, image and epub print one JSON object; they exit with 0 when the file was saved (or the
// picture copied; for epub without -o, when the book was made), 1 when not, 2 on bad use. Settings
// are the stored ones (vorn-dev prefs set).
#include "app/SharedServices.h"
#include "tests/kit/DevCommand.h"
#include "tests/kit/DevDocumentSource.h"
#include "tests/kit/DevRun.h"
#include "tests/kit/AppDelegateHolder.h"

#include "app/LibraryRegistry.h"
#include "app/AtomicFileReplacement.h"
#include "library/KPLBaseWindowController.h"
#include "platform/richtext/DocxWriter.h"
#include "platform/richtext/RichTextDocument.h"
#include "platform/richtext/RtfWriter.h"
#include "render/RichTextPage.h"
#include "app/KPLAlertPresenter.h"
#include "app/KPLDocument.h"
#include "app/QueuedFilePanel.h"
#include "core/MyPreferences.h"
#include "library/KPLLibraryListDataItem.h"
#include "librarydb/KPLDBManager.h"
#include "export/KPLEpubCoverImageView.h"
#include "export/KPLPDFPaperSize.h"
#include "export/KPLSaveToEpubWindowController.h"
#include "export/KPLSaveToImageWindowController.h"
#include "export/KPLSaveToPDFWindowController.h"
#include "platform/NotificationCenter.h"
#include "platform/web/WebEngineContext.h"
#include "tests/kit/RecordingAlertPresenter.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>

#include <functional>
#include <optional>

namespace CmdExport {

namespace {

// A sheet's cycle takes as long as its page keeps making progress (minutes for a document of a
// thousand pages); the command gives up after this.
constexpr int kCycleTimeoutMs = 20 * 60 * 1000;
// Limit in milliseconds for the waits on the save panel's answer and on the EPUB cover drawing; a
// sheet's own cycle gets the far longer limit above.
constexpr int kPanelTimeoutMs = 10000;

// The recorded alerts, each as its message and informative text in one line.
QJsonArray alertLines(const RecordingAlertPresenter &presenter)
{
    QJsonArray lines;
    for (const QString &text : presenter.texts(QStringLiteral(" "))) {
        // Message and informative text are joined by a blank, which would be left at an edge when
        // one of the two is empty; trimming takes it off.
        lines.append(text.trimmed());
    }
    return lines;
}

// What every export run shares: the application's delegate with the recording presenter and the
// queued panel, and the tag the sheet ended with.
struct Session {
    AppDelegateHolder delegate;
    std::shared_ptr<RecordingAlertPresenter> presenter = std::make_shared<RecordingAlertPresenter>();
    std::shared_ptr<QueuedFilePanel> panel = std::make_shared<QueuedFilePanel>();
    // Empty until the sheet emits buttonClicked. The waits only ask whether it has a value, so a
    // tag of 0 also counts as an ended sheet.
    std::optional<int> closed;
    // Context object of the connection made in observe(). As the last member it is destroyed
    // first, which cuts the connection before `closed`, written by the lambda, goes away.
    QObject observer;

    // `library` stays empty for the PDF and image runs; the EPUB run passes the absolute path of
    // its library.
    explicit Session(const QString &library = QString())
    {
        delegate.makeForDevRun(library);
        // Both replacements are installed before a caller creates its sheet, so alerts end up in
        // the JSON and the save panel can be answered without a user.
        delegate.owners().services->setAlertPresenter(presenter);
        delegate.owners().services->setFilePanel(panel);
    }
    // Works for each sheet class with a buttonClicked signal carrying an int. The lambda keeps
    // `this`, so a Session must not be copied or moved afterwards; the callers declare it before
    // the sheet and call this before the window is shown.
    template <typename Sheet>
    void observe(Sheet *sheet)
    {
        QObject::connect(sheet, &Sheet::buttonClicked, &observer, [this](int tag) { closed = tag; });
    }
};

void nameApplication()
{
    // Qt derives the default QSettings location and the application's standard directories from
    // these names, so callers set them before they create a Session or open a document.
    QCoreApplication::setOrganizationName(QStringLiteral("fenwold"));
    QCoreApplication::setApplicationName(QStringLiteral("Vorn"));
    // The build has to define VORN_VERSION as a string literal, because QStringLiteral accepts
    // nothing else.
    QCoreApplication::setApplicationVersion(QStringLiteral(VORN_VERSION));
}

// Has to run before the QApplication is constructed, since Qt chooses its platform plugin there. A
// platform already named in the environment is kept; "offscreen" is only the fallback for an unset
// or empty variable.
void prepareWebEnvironment()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    WebEngineContext::prepareBeforeApplication();
}

// Runs `start` and waits for the signal `finished` of `sheet`; false on timeout.
template <typename Sheet, typename Signal>
bool runAndWait(Sheet *sheet, Signal finished, const std::function<void()> &start)
{
    // The connection is made before start() runs, so a signal emitted while start() is still
    // executing counts as well.
    bool done = false;
    const QMetaObject::Connection c = QObject::connect(sheet, finished, [&done] { done = true; });
    start();
    const bool ok = DevCommand::waitFor([&done] { return done; }, kCycleTimeoutMs);
    // The lambda holds a reference to the local `done`. Left connected, the sheet's next cycle
    // would write to a variable that no longer exists; this matters after a timeout too, when the
    // signal may still come late.
    QObject::disconnect(c);
    return ok;
}

// Answers the save panel with `out` and presses the button; waits until the panel has answered.
bool saveThrough(Session &session, const QString &out, const std::function<void()> &press)
{
    // Alerts recorded before the button is pressed must not end the wait below, so only a count
    // above this one is taken as an answer.
    const qsizetype alertsBefore = session.presenter->count();
    // The answer is queued before the press because the panel may ask for it while the button's
    // action is still running.
    session.panel->queueSaveAnswer(QFileInfo(out).absoluteFilePath());
    press();
    // The wait ends when the sheet closes or a new alert appears. Its result isn't needed: after a
    // timeout `closed` is still empty and the next line yields false.
    DevCommand::waitFor([&] { return session.closed.has_value() || session.presenter->count() > alertsBefore; },
                        kPanelTimeoutMs);
    // An alert that leaves the sheet open gives false, and so does a sheet that closed without a
    // file at `out`, as after a cancel.
    return session.closed.has_value() && QFileInfo::exists(out);
}

// Null stands for a sheet that no button has ended, which keeps that case apart from a tag of 0.
QJsonValue tagValue(const std::optional<int> &tag)
{
    return tag ? QJsonValue(*tag) : QJsonValue(QJsonValue::Null);
}

// The JSON is printed for failed exports too; `success` only selects the exit code, 0 or 1, which
// callers return directly.
int printJson(const QJsonObject &object, bool success)
{
    DevCommand::out(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented)));
    return success ? 0 : 1;
}

// Returns 0, or the code of DevCommand::fail(), which callers pass on as their own exit code. The
// file is read as Markdown whatever its extension.
int openDocument(KPLDocument &document, const QString &path)
{
    QString error;
    if (!document.readFromURL(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()), KPLDocument::markdownTypeName(),
                              &error)) {
        return DevCommand::fail(QStringLiteral("export: cannot read %1: %2").arg(path, error));
    }
    return 0;
}

// ---- export papers ----

int runPapers()
{
    // Needs only the paper list, so this subcommand runs without a QApplication, a Session or the
    // web engine.
    const QList<KPLPDFPaperSize> &papers = KPLPDFPaperSize::paperList();
    QString out;
    for (qsizetype i = 0; i < papers.size(); ++i) {
        const KPLPDFPaperSize &p = papers[i];
        // Sizes are rounded to whole points: a paper of 595.28 by 841.89 is printed as 595x842.
        // The margins are printed without rounding to integers.
        out += QStringLiteral("%1 %2 %3x%4 %5 %6 %7 %8\n")
                   .arg(i)
                   .arg(p.name)
                   .arg(qRound(p.size.width()))
                   .arg(qRound(p.size.height()))
                   .arg(p.margins.top())
                   .arg(p.margins.left())
                   .arg(p.margins.bottom())
                   .arg(p.margins.right());
    }
    DevCommand::out(out);
    return 0;
}

// ---- export pdf ----

struct PdfStep {
    // One action on the open sheet. `menu` and `tag` have a meaning only for Pick; ToggleToc
    // leaves them empty and 0.
    enum Kind { Pick, ToggleToc } kind;
    QString menu; // paper, layout or margins
    // Compared with the item data of the combo box, not with the position of the item in it.
    int tag = 0;
};

// Collects the steps while parsing, shows the sheet and waits for its first PDF, then runs the
// steps in command-line order, waiting for the new PDF after each one that starts a cycle, and
// saves only the last result.
int runPdf(int argc, char **argv, const QStringList &args)
{
    const QString usage = QStringLiteral(
        "usage: vorn-dev export pdf [--join DOCS] FILE... [--pick paper=N|layout=N|margins=N]... [--toggle-toc] -o OUT");
    QString join;
    QString out;
    QStringList files;
    QList<PdfStep> steps;
    // Starts at 1 because args[0] is the subcommand's own name.
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        // An option that takes a value but stands last fails the size test, falls through to the
        // branch for unknown options and ends in the usage message.
        if (a == QLatin1String("--join") && i + 1 < args.size()) {
            join = args[++i];
        } else if (a == QLatin1String("-o") && i + 1 < args.size()) {
            out = args[++i];
        } else if (a == QLatin1String("--toggle-toc")) {
            steps.append({PdfStep::ToggleToc, {}, 0});
        } else if (a == QLatin1String("--pick") && i + 1 < args.size()) {
            const QStringList pick = args[++i].split(u'=');
            bool ok = false;
            // "paper=2" splits into two parts and gives tag 2. "paper" or "paper=1=2" has another
            // number of parts, so `ok` stays false and the usage is shown, as it is for "paper=x".
            const int tag = pick.size() == 2 ? pick[1].toInt(&ok) : 0;
            const QStringList menus{QStringLiteral("paper"), QStringLiteral("layout"), QStringLiteral("margins")};
            if (!ok || !menus.contains(pick[0])) {
                return DevCommand::fail(usage);
            }
            steps.append({PdfStep::Pick, pick[0], tag});
        } else if (a.startsWith(u'-')) {
            return DevCommand::fail(usage);
        } else {
            files << a;
        }
    }
    // Without --join exactly one file is accepted; with it, one or more.
    if (files.isEmpty() || out.isEmpty() || (join.isEmpty() && files.size() != 1)) {
        return DevCommand::fail(usage);
    }

    prepareWebEnvironment();
    // Qt is given only the program name, so it never interprets the subcommand's options.
    // QApplication keeps a reference to this variable, which therefore has to live as long as
    // `app`.
    int appArgc = 1;
    QApplication app(appArgc, argv);
    nameApplication();
    Session session;
    KPLDocument document;
    // With --join the first file is opened here as the sheet's document and also appears in the
    // joined list below.
    if (const int rc = openDocument(document, files.first())) {
        return rc;
    }
    KPLSaveToPDFWindowController sheet;
    session.observe(&sheet);
    sheet.setDoc(&document);
    if (!join.isEmpty()) {
        QList<QUrl> docs;
        for (const QString &f : std::as_const(files)) {
            docs << QUrl::fromLocalFile(QFileInfo(f).absoluteFilePath());
        }
        sheet.setupExportLibraryDocs(docs, QUrl::fromLocalFile(QFileInfo(join).absoluteFilePath()));
    }
    const auto cycle = &KPLSaveToPDFWindowController::pdfCycleFinished;
    // Showing the window is what starts the first cycle. The steps have to wait for its end, or
    // their signal could be confused with this one.
    if (!runAndWait(&sheet, cycle, [&] { sheet.window()->show(); })) {
        return DevCommand::fail(QStringLiteral("export pdf: the sheet did not finish its PDF"));
    }
    for (const PdfStep &step : std::as_const(steps)) {
        bool ran = true;
        if (step.kind == PdfStep::ToggleToc) {
            ran = runAndWait(&sheet, cycle, [&] {
                // toggle() doesn't emit clicked(), so the action is called by hand afterwards,
                // when the box already has its new state.
                sheet.checkboxIsCreateTOC()->toggle();
                sheet.checkboxIsCreatePDFTOCAction(sheet.checkboxIsCreateTOC());
            });
        } else {
            // The parser lets through only three menu names, so the last branch is reached for
            // margins alone.
            QComboBox *box = step.menu == QLatin1String("paper")    ? sheet.puPaperSize()
                             : step.menu == QLatin1String("layout") ? sheet.puLayout()
                                                                    : sheet.puMargins();
            // findData() returns -1 for a tag the box doesn't offer; the run stops there, before
            // anything is saved.
            const int index = box->findData(step.tag);
            if (index < 0) {
                return DevCommand::fail(QStringLiteral("export pdf: %1 has no item %2").arg(step.menu).arg(step.tag));
            }
            // Setting the index in code doesn't emit activated() as a user's choice does. The
            // index is set first so that the action called below finds the new choice.
            box->setCurrentIndex(index);
            // The action is still called in this state, but no cycle follows from it; waiting for
            // one would only run into the twenty-minute limit.
            if (!sheet.isPDFFirstCreated()) {
                sheet.reCreatePDFTOCAction(box); // not taken: nothing to wait for
                continue;
            }
            ran = runAndWait(&sheet, cycle, [&] { sheet.reCreatePDFTOCAction(box); });
        }
        if (!ran) {
            return DevCommand::fail(QStringLiteral("export pdf: the sheet did not finish its PDF"));
        }
    }
    // Without a PDF the right side isn't evaluated: no answer is queued, the button isn't pressed
    // and `saved` is false.
    const bool saved = sheet.hasPDF() && saveThrough(session, out, [&] { sheet.saveAsPDFAction(sheet.btnSaveAs()); });

    MyPreferences *prefs = sheet.prfs();
    // The full page rectangle follows the orientation. The paper's name below comes from the
    // preferences, but its width and height come from here, so a 595 by 842 paper in landscape is
    // reported as 842 by 595.
    const QPageLayout layout = sheet.currentPageLayout();
    const QSizeF page = layout.fullRectPoints().size();
    QJsonObject json;
    json[QStringLiteral("loads")] = sheet.loadCount();
    json[QStringLiteral("prints")] = sheet.printCount();
    json[QStringLiteral("ready")] = sheet.wasPageReady();
    json[QStringLiteral("paper")] = QJsonObject{
        {QStringLiteral("name"), KPLPDFPaperSize::paperAt(prefs->exportPDFPaperSizeType()).name},
        {QStringLiteral("width"), qRound(page.width())},
        {QStringLiteral("height"), qRound(page.height())}};
    json[QStringLiteral("saved")] = saved ? QJsonValue(QFileInfo(out).absoluteFilePath()) : QJsonValue(QJsonValue::Null);
    json[QStringLiteral("closed")] = tagValue(session.closed);
    json[QStringLiteral("alerts")] = alertLines(*session.presenter);
    return printJson(json, saved);
}

// ---- export image ----

int runImage(int argc, char **argv, const QStringList &args)
{
    const QString usage =
        QStringLiteral("usage: vorn-dev export image FILE [--size 1|2|3] [--resize 1|2|3] (-o OUT.jpg | --copy)");
    QString file;
    QString out;
    bool copy = false;
    int size = 0;
    int resize = 0;
    // Returns 0 for whatever isn't 1, 2 or 3, and 0 is also the starting value for an option not
    // given. The callers' `!(size = ...)` thus stores the value and refuses "4" or "x" in one
    // step.
    auto sizeArg = [](const QString &s) {
        bool ok = false;
        const int v = s.toInt(&ok);
        return ok && v >= 1 && v <= 3 ? v : 0;
    };
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--size") && i + 1 < args.size()) {
            if (!(size = sizeArg(args[++i]))) {
                return DevCommand::fail(usage);
            }
        } else if (a == QLatin1String("--resize") && i + 1 < args.size()) {
            if (!(resize = sizeArg(args[++i]))) {
                return DevCommand::fail(usage);
            }
        } else if (a == QLatin1String("-o") && i + 1 < args.size()) {
            out = args[++i];
        } else if (a == QLatin1String("--copy")) {
            copy = true;
        } else if (a.startsWith(u'-') || !file.isEmpty()) {
            return DevCommand::fail(usage);
        } else {
            file = a;
        }
    }
    // Exactly one target is required. With neither, the comparison is true == true; with both,
    // false == false; each ends in the usage message. -o alone gives false == true and passes.
    if (file.isEmpty() || (out.isEmpty() == !copy)) {
        return DevCommand::fail(usage);
    }

    prepareWebEnvironment();
    int appArgc = 1;
    QApplication app(appArgc, argv);
    nameApplication();
    Session session;
    // --size changes the preference before the sheet is created, so it is in place for the first
    // picture. --resize works on the sheet's own menu later and costs a second picture.
    if (size) {
        MyPreferences::sharedInstance()->setSaveAsImageSizeSettingTag(size);
    }
    KPLDocument document;
    if (const int rc = openDocument(document, file)) {
        return rc;
    }
    KPLSaveToImageWindowController sheet;
    session.observe(&sheet);
    sheet.setDoc(&document);
    const auto finished = &KPLSaveToImageWindowController::pictureFinished;
    if (!runAndWait(&sheet, finished, [&] { sheet.window()->show(); })) {
        return DevCommand::fail(QStringLiteral("export image: the sheet did not finish its picture"));
    }
    if (resize) {
        QComboBox *box = sheet.popUpSizeChoose();
        box->setCurrentIndex(box->findData(resize));
        // The new picture has to be finished before the export goes on; otherwise the data saved
        // or copied below could still be that of the first one.
        if (!runAndWait(&sheet, finished, [&] { sheet.popUpSizeChooseAction(box); })) {
            return DevCommand::fail(QStringLiteral("export image: the sheet did not finish its picture"));
        }
    }
    // Means "saved" or "copied", depending on the target, and decides the exit code. It stays
    // false when the sheet has no JPEG data, and the JSON is printed all the same.
    bool done = false;
    QJsonValue clipboard(QJsonValue::Null);
    if (!sheet.jpegData().isEmpty()) {
        if (copy) {
            sheet.copyAsImageAction(sheet.tranCopyAsImg());
            const QMimeData *data = QGuiApplication::clipboard()->mimeData();
            const QStringList formats = data ? data->formats() : QStringList();
            clipboard = QJsonArray::fromStringList(formats);
            // The copy is judged by the result: the formats are read directly after the action,
            // without a wait, and "image/jpeg" has to be among them.
            done = formats.contains(QStringLiteral("image/jpeg"));
        } else {
            done = saveThrough(session, out, [&] { sheet.saveAsImageAction(sheet.tranSaveAsImg()); });
        }
    }
    QJsonObject json;
    json[QStringLiteral("width")] = sheet.picture().width();
    json[QStringLiteral("height")] = sheet.picture().height();
    json[QStringLiteral("cut")] = sheet.isPictureCut();
    json[QStringLiteral("loads")] = sheet.loadCount();
    // `done` alone isn't enough here, because it is also true after a successful --copy, where
    // there is no file to name.
    json[QStringLiteral("saved")] =
        !copy && done ? QJsonValue(QFileInfo(out).absoluteFilePath()) : QJsonValue(QJsonValue::Null);
    json[QStringLiteral("clipboard")] = clipboard;
    json[QStringLiteral("closed")] = tagValue(session.closed);
    json[QStringLiteral("alerts")] = alertLines(*session.presenter);
    return printJson(json, done);
}

// ---- export epub ----

// Drops the image file on the cover well as a drag from a file manager would.
void dropImageOn(QWidget *well, const QString &image)
{
    // The events only borrow this object. sendEvent() returns after the widget has handled the
    // event, so a local variable lives long enough for both.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QFileInfo(image).absoluteFilePath())});
    const QPoint at = well->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(well, &enter);
    // Drag events start out as not accepted. A well that doesn't accept the enter event gets no
    // drop, as in a real drag, and the cover remains as it was.
    if (!enter.isAccepted()) {
        return;
    }
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(well, &drop);
}

// Types `text` at the end of the field, one key at a time.
void typeInto(QLineEdit *field, const QString &text)
{
    field->setFocus();
    // Moves the cursor to the end and drops a selection, which the first key would otherwise
    // replace.
    field->end(false);
    for (const QChar c : text) {
        // Key code 0 leaves only the text for the field to act on. Unlike setText(), such input
        // makes the field emit textEdited(), as a user's typing does.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(field, &release);
    }
}

// Checks the options and the library before Qt starts, gives the sheet one of three sources, fills
// in its fields, waits for the cover, has the book made and then follows the save panel's answer.
int runEpub(int argc, char **argv, const QStringList &args)
{
    const QString usage = QStringLiteral(
        "usage: vorn-dev export epub --library DIR (--doc FILE | --rows ID... | --category ID) [--name TEXT] "
        "[--author TEXT] [--drop-cover IMAGE] [--type-name TEXT] [--cover-png OUT] [-o OUT.epub]");
    QString library, docFile, out, dropCover, typeName, coverPng;
    // Optional, so that an empty --name clears the field, while leaving the option out keeps the
    // text the sheet chose.
    std::optional<QString> name, author;
    QList<qint64> rows;
    qint64 category = 0;
    // Counts the source options, so mixing them and repeating one are both refused: --rows 1
    // --rows 2 gives 2, not the 1 required below.
    int sources = 0;
    auto parseId = [](const QString &text, qint64 *id) {
        bool ok = false;
        *id = text.toLongLong(&ok);
        return ok && *id > 0;
    };
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--library") && hasValue) {
            library = args[++i];
        } else if (a == QLatin1String("--doc") && hasValue) {
            docFile = args[++i];
            ++sources;
        } else if (a == QLatin1String("--rows")) {
            ++sources;
            // Takes ids up to the next argument that starts with a dash: "--rows 3 5 --name X"
            // gives 3 and 5. A negative number also ends the list and is then refused as an
            // unknown option.
            while (i + 1 < args.size() && !args[i + 1].startsWith(u'-')) {
                qint64 id = 0;
                if (!parseId(args[++i], &id)) {
                    return DevCommand::fail(usage);
                }
                rows << id;
            }
            if (rows.isEmpty()) {
                return DevCommand::fail(usage);
            }
        } else if (a == QLatin1String("--category") && hasValue) {
            if (!parseId(args[++i], &category)) {
                return DevCommand::fail(usage);
            }
            ++sources;
        } else if (a == QLatin1String("--name") && hasValue) {
            name = args[++i];
        } else if (a == QLatin1String("--author") && hasValue) {
            author = args[++i];
        } else if (a == QLatin1String("--drop-cover") && hasValue) {
            dropCover = args[++i];
        } else if (a == QLatin1String("--type-name") && hasValue) {
            typeName = args[++i];
        } else if (a == QLatin1String("--cover-png") && hasValue) {
            coverPng = args[++i];
        } else if (a == QLatin1String("-o") && hasValue) {
            out = args[++i];
        } else {
            return DevCommand::fail(usage);
        }
    }
    if (library.isEmpty() || sources != 1) {
        return DevCommand::fail(usage);
    }
    const QDir libDir(QFileInfo(library).absoluteFilePath());
    // A folder counts as a library only with both entries present. This and the cover file are
    // checked before the web engine is prepared, so a mistyped path fails at once.
    if (!QFileInfo(libDir.filePath(QStringLiteral("docs"))).isDir() ||
        !QFileInfo(libDir.filePath(QStringLiteral("mainlib.db"))).isFile()) {
        return DevCommand::fail(QStringLiteral("export epub: %1 is not a library (docs/ and mainlib.db)").arg(library));
    }
    if (!dropCover.isEmpty() && !QFileInfo(dropCover).isFile()) {
        return DevCommand::fail(QStringLiteral("export epub: cannot read %1").arg(dropCover));
    }

    // Formulas are typeset in a web page off-screen.
    prepareWebEnvironment();
    int appArgc = 1;
    QApplication app(appArgc, argv);
    nameApplication();
    // The path is absolute, and the same one forms libURL below, by which the library's manager is
    // looked up.
    Session session(libDir.path());
    // The run's library is open, as in a library window: its documents know their library.
    session.delegate.owners().libraries->clearAndSetupLibrarySecurityScoped();
    const QUrl libURL = QUrl::fromLocalFile(libDir.path());
    const std::shared_ptr<KPLDBManager> manager = session.delegate.owners().libraries->libraryModeDBManagerByURL(libURL);
    if (!manager) {
        return DevCommand::fail(QStringLiteral("export epub: the library can't be read: %1").arg(library));
    }

    // Declared before the sheet, which is given its address, so it is destroyed after it. For rows
    // and categories it stays unused and empty.
    KPLDocument document;
    KPLSaveToEpubWindowController sheet;
    session.observe(&sheet);
    if (!docFile.isEmpty()) {
        // The main window: its current document.
        if (const int rc = openDocument(document, docFile)) {
            return rc;
        }
        sheet.setDoc(&document);
    } else if (!rows.isEmpty()) {
        // The document list: its selected rows, as it shows them.
        QList<KPLLibraryListDataItemPtr> items;
        // Items keep the order of the ids on the command line. One unknown id ends the whole run
        // instead of producing a book with a gap.
        for (qint64 id : std::as_const(rows)) {
            const std::optional<KPLDBArticle> art = manager->itemDBArticleWithUUID(id);
            if (!art) {
                return DevCommand::fail(QStringLiteral("export epub: no document %1 in the library").arg(id));
            }
            KPLLibraryListDataItemPtr row =
                KPLLibraryListDataItem::LibraryListDataItemWithDBArticle(std::make_shared<const KPLDBArticle>(*art), *manager);
            // Title and content come from the document's file, named after its id: row 12 reads
            // docs/12.md.
            row->setupTitleAndContentWithFileURL(
                QUrl::fromLocalFile(libDir.filePath(QStringLiteral("docs/%1.md").arg(id))));
            items << row;
        }
        sheet.setupExportToLibraryListItems(items, libURL);
    } else {
        // The category tree: the clicked category.
        KPLCatTreeItemPtr node;
        // Searches the tree below each root in turn; `node` stays null when none of them holds the
        // category.
        for (const KPLCatTreeItemPtr &root : manager->getAllItemDBCatTree()) {
            KPLDBManager::fetchTreeItemWithCatUUID(category, root, &node);
        }
        if (!node) {
            return DevCommand::fail(QStringLiteral("export epub: no category %1 in the library").arg(category));
        }
        sheet.setupExportToLibraryCat(node, libURL);
    }

    // The order of the following steps matters: --type-name comes last and appends to the field,
    // so --name Book with --type-name 2 leaves "Book2".
    sheet.window()->show();
    if (name) {
        sheet.tbBookName()->setText(*name);
    }
    if (author) {
        sheet.tbAuthor()->setText(*author);
    }
    if (!dropCover.isEmpty()) {
        dropImageOn(sheet.coverImageView(), dropCover);
    }
    if (!typeName.isEmpty()) {
        typeInto(sheet.tbBookName(), typeName);
    }
    // The cover is drawn from the event loop. Going on earlier could write an outdated cover to
    // the PNG or put it into the book.
    if (!DevCommand::waitFor([&] { return !sheet.isCoverDrawingPending(); }, kPanelTimeoutMs)) {
        return DevCommand::fail(QStringLiteral("export epub: the cover was not drawn"));
    }
    // The format is fixed to PNG, whatever extension the given path has.
    if (!coverPng.isEmpty() && !sheet.coverImageView()->image().save(coverPng, "PNG")) {
        return DevCommand::fail(QStringLiteral("export epub: cannot write %1").arg(coverPng));
    }

    const qsizetype alertsBefore = session.presenter->count();
    // Without -o the panel is still answered, but with an empty string instead of a path.
    session.panel->queueSaveAnswer(out.isEmpty() ? QString() : QFileInfo(out).absoluteFilePath());
    bool built = false;
    const bool finished = runAndWait(&sheet, &KPLSaveToEpubWindowController::bookFinished, [&] {
        // runAndWait() ignores the signal's argument, so a second connection keeps it. Both
        // lambdas run in the same emission, so `built` is set by the time the wait sees the
        // signal.
        QObject::connect(&sheet, &KPLSaveToEpubWindowController::bookFinished, &sheet, [&built](bool ok) { built = ok; });
        sheet.generatorEpubBookAction(sheet.btnSaveAs());
    });
    if (!finished) {
        return DevCommand::fail(QStringLiteral("export epub: the sheet did not finish its book"));
    }
    // A failed build skips the wait, which would otherwise last until its timeout; the alerts in
    // the JSON then show what was reported.
    if (built) {
        // The save panel answers from the event loop; then the book is copied or an error shown.
        DevCommand::waitFor([&] {
            // Ends on a closed sheet or a new alert. Without -o neither has to follow, so there a
            // panel that was shown is enough.
            return session.closed.has_value() || session.presenter->count() > alertsBefore ||
                   (out.isEmpty() && !session.panel->savePanelsShown().isEmpty());
        }, kPanelTimeoutMs);
        // One more pass of the event loop lets work queued by the panel's answer run before the
        // results are read.
        QCoreApplication::processEvents();
    }
    const bool saved = !out.isEmpty() && session.closed.has_value() && QFileInfo::exists(out);

    QJsonObject json;
    json[QStringLiteral("pages")] = sheet.lastResult().pages;
    json[QStringLiteral("book")] = sheet.isShareable() ? QJsonValue(sheet.theEpubSaveURL()) : QJsonValue(QJsonValue::Null);
    json[QStringLiteral("saved")] = saved ? QJsonValue(QFileInfo(out).absoluteFilePath()) : QJsonValue(QJsonValue::Null);
    json[QStringLiteral("name")] = sheet.tbBookName()->text();
    json[QStringLiteral("author")] = sheet.tbAuthor()->text();
    json[QStringLiteral("cover")] =
        sheet.coverImageView()->isCanChangeImage() ? QStringLiteral("generated") : QStringLiteral("dropped");
    json[QStringLiteral("coverDrawings")] = sheet.coverDrawingCount();
    json[QStringLiteral("shareable")] = sheet.isShareable();
    json[QStringLiteral("alerts")] = alertLines(*session.presenter);
    // Without -o a finished book is success; with it the file has to be saved as well.
    return printJson(json, built && (out.isEmpty() || saved));
}

// ---- export rich-page, rtf, docx ----

int runRichText(int argc, char **argv, const QStringList &arguments)
{
    // Turns the document into an HTML page first, then prints that page or reads it into a styled
    // document for the RTF or DOCX writer. No sheet or Session is involved.
    const QString what = arguments.value(0);
    const bool page = what == QLatin1String("rich-page");
    const QString usage = page ? QStringLiteral("usage: vorn-dev export rich-page FILE [--library DIR | --folder DIR "
                                                "[--folder-type 10|11]]")
                               : QStringLiteral("usage: vorn-dev export %1 FILE [--library DIR | --folder DIR "
                                                "[--folder-type 10|11]] -o OUT")
                                     .arg(what);
    QStringList args = arguments.mid(1);
    DevDocumentSource source;
    QString error;
    // Takes the library and folder options out of `args`; left in, they would be refused as
    // unknown by the loop below.
    if (!source.take(args, &error)) {
        return DevCommand::fail(error + QLatin1Char('\n') + usage);
    }
    QString out;
    QStringList files;
    for (qsizetype i = 0; i < args.size(); ++i) {
        // rich-page writes to standard output, so there -o is refused like an unknown option.
        if (args[i] == QLatin1String("-o") && i + 1 < args.size() && !page) {
            out = args[++i];
        } else if (args[i].startsWith(QLatin1Char('-'))) {
            return DevCommand::fail(usage);
        } else {
            files << args[i];
        }
    }
    if (files.size() != 1 || (!page && out.isEmpty())) {
        return DevCommand::fail(usage);
    }
    nameApplication();
    // Unlike the sheet runs, this replaces a platform already set in the environment. It has to
    // precede the QGuiApplication, which suffices because no widgets are created.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int appArgc = 1;
    QGuiApplication app(appArgc, argv);
    KPLDocument *doc = source.open(files.first(), &error);
    if (!doc) {
        return DevCommand::fail(QStringLiteral("export %1: %2").arg(what, error));
    }
    QString base;
    QString root;
    // Besides returning the page, the call fills `base` and `root`, which the styled document
    // below is constructed with.
    const QByteArray html =
        KPLBaseWindowController::richTextPageOfDocument(doc, doc->documentPureMarkdownString(), &base, &root);
    if (page) {
        DevCommand::outBytes(html);
        return 0;
    }
    RichTextDocument styled(base, root);
    styled.readPage(html, RichTextPage::bodyFontFamilies());
    // runExport() sends only three names here and rich-page has already returned, so whatever
    // isn't rtf is docx.
    const RichTextResult result = what == QLatin1String("rtf") ? RtfWriter::write(styled) : DocxWriter::write(styled);
    QJsonObject json;
    // An empty `why` means success from here on. Each stage that fails fills it, and it decides
    // the saved path, the error key and the exit code.
    QString why = result.error;
    if (why.isEmpty() && result.bytes.isEmpty()) {
        why = QStringLiteral("No data was produced.");
    }
    const QString target = QFileInfo(out).absoluteFilePath();
    // The file is written only if the conversion succeeded, so a failed one never reaches the
    // target. The last test supplies a general message when writing failed without giving a
    // reason.
    if (why.isEmpty() && !AtomicFileReplacement::writeData(result.bytes, target, &why) && why.isEmpty()) {
        why = QStringLiteral("The file could not be written.");
    }
    json[QStringLiteral("saved")] = why.isEmpty() ? QJsonValue(target) : QJsonValue(QJsonValue::Null);
    if (!why.isEmpty()) {
        json[QStringLiteral("error")] = why;
    }
    // Reported as 0 when nothing was saved, even if the writer produced data; the image count
    // below is the writer's in either case.
    json[QStringLiteral("bytes")] = why.isEmpty() ? qint64(result.bytes.size()) : 0;
    json[QStringLiteral("images")] = result.images;
    return printJson(json, why.isEmpty());
}

int runExport(int argc, char **argv, const QStringList &args)
{
    // value(0) yields an empty string when no subcommand is given, which matches no branch and
    // ends in the usage message.
    const QString what = args.value(0);
    // Each handler gets the full list with the subcommand still at index 0, so its own parsing
    // skips that entry.
    if (what == QLatin1String("rich-page") || what == QLatin1String("rtf") || what == QLatin1String("docx")) {
        return runRichText(argc, argv, args);
    }
    // An extra argument after papers leads to the usage message instead of being ignored.
    if (what == QLatin1String("papers") && args.size() == 1) {
        return runPapers();
    }
    if (what == QLatin1String("pdf")) {
        return runPdf(argc, argv, args);
    }
    if (what == QLatin1String("image")) {
        return runImage(argc, argv, args);
    }
    if (what == QLatin1String("epub")) {
        return runEpub(argc, argv, args);
    }
    return DevCommand::fail(
        QStringLiteral("usage: vorn-dev export papers | export pdf ... | export image ... | export epub ... | "
                       "export rich-page ... | export rtf|docx ..."));
}

} // namespace

// Constructed during static initialization, before main() runs. This object is the only link to
// runExport(), which nothing else here calls.
static DevCommand exportCommand(
    "export",
    "export papers | export pdf [--join DOCS] FILE... [--pick paper=N|layout=N|margins=N]... [--toggle-toc] -o OUT"
    " | export image FILE [--size 1|2|3] [--resize 1|2|3] (-o OUT.jpg | --copy)"
    " | export epub --library DIR (--doc FILE | --rows ID... | --category ID) [--name TEXT] [--author TEXT]"
    " [--drop-cover IMAGE] [--type-name TEXT] [--cover-png OUT] [-o OUT.epub]"
    " | export rich-page FILE [--library DIR | --folder DIR [--folder-type 10|11]]"
    " | export rtf|docx FILE [--library DIR | --folder DIR [--folder-type 10|11]] -o OUT",
    runExport);

} // namespace CmdExport
