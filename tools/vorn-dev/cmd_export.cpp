// vorn-dev export: the PDF and image export sheets driven off-screen, as a main window opens them,
// with the save panel answered from the command line and alerts recorded instead of shown.
//   export papers   one line per paper of the PDF export: INDEX NAME WxH TOP LEFT BOTTOM RIGHT (points)
//   export pdf [--join DOCS] FILE... [--pick paper=N|layout=N|margins=N]... [--toggle-toc] -o OUT
//   export image FILE [--size 1|2|3] [--resize 1|2|3] (-o OUT.jpg | --copy)
// pdf and image print one JSON object; they exit with 0 when the file was saved (or the picture
// copied), 1 when not, 2 on bad use. Settings are the stored ones (vorn-dev prefs set).
#include "DevCommand.h"

#include "app/AppDelegate.h"
#include "app/KPLAlertPresenter.h"
#include "app/KPLDocument.h"
#include "app/QueuedFilePanel.h"
#include "core/MyPreferences.h"
#include "export/KPLPDFPaperSize.h"
#include "export/KPLSaveToImageWindowController.h"
#include "export/KPLSaveToPDFWindowController.h"
#include "platform/NotificationCenter.h"
#include "platform/web/WebEngineContext.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QPushButton>

#include <functional>
#include <optional>

namespace {

constexpr int kCycleTimeoutMs = 120000;
constexpr int kPanelTimeoutMs = 10000;

struct RecordingPresenter : KPLAlertPresenter {
    QStringList alerts;
    void showSheet(const KPLAlert &alert, QWidget *, std::function<void(int)> closed) override
    {
        alerts << (alert.messageText + QLatin1Char(' ') + alert.informativeText).trimmed();
        if (closed) {
            closed(0);
        }
    }
    int runModal(const KPLAlert &alert) override
    {
        alerts << (alert.messageText + QLatin1Char(' ') + alert.informativeText).trimmed();
        return 0;
    }
};

// What every export run shares: the application's delegate with the recording presenter and the
// queued panel, and the tag of the sheet's notification.
struct Session {
    AppDelegate delegate;
    std::shared_ptr<RecordingPresenter> presenter = std::make_shared<RecordingPresenter>();
    std::shared_ptr<QueuedFilePanel> panel = std::make_shared<QueuedFilePanel>();
    std::optional<int> closed;
    QObject observer;

    Session()
    {
        delegate.setAlertPresenter(presenter);
        delegate.setFilePanel(panel);
    }
    void observe(const QString &name, QObject *sheet)
    {
        NotificationCenter::defaultCenter().addObserver(&observer, name, sheet, [this](const Notification &n) {
            closed = n.userInfo.value(QStringLiteral("tag")).toInt();
        });
    }
    ~Session() { NotificationCenter::defaultCenter().removeObserver(&observer); }
};

void nameApplication()
{
    QCoreApplication::setOrganizationName(QStringLiteral("fenwold"));
    QCoreApplication::setApplicationName(QStringLiteral("Vorn"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VORN_VERSION));
}

void prepareWebEnvironment()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    WebEngineContext::prepareBeforeApplication();
}

bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return done();
}

// Runs `start` and waits for the signal `finished` of `sheet`; false on timeout.
template <typename Sheet, typename Signal>
bool runAndWait(Sheet *sheet, Signal finished, const std::function<void()> &start)
{
    bool done = false;
    const QMetaObject::Connection c = QObject::connect(sheet, finished, [&done] { done = true; });
    start();
    const bool ok = waitFor([&done] { return done; }, kCycleTimeoutMs);
    QObject::disconnect(c);
    return ok;
}

// Answers the save panel with `out` and presses the button; waits until the panel has answered.
bool saveThrough(Session &session, const QString &out, const std::function<void()> &press)
{
    const qsizetype alertsBefore = session.presenter->alerts.size();
    session.panel->queueSaveAnswer(QFileInfo(out).absoluteFilePath());
    press();
    waitFor([&] { return session.closed.has_value() || session.presenter->alerts.size() > alertsBefore; },
            kPanelTimeoutMs);
    return session.closed.has_value() && QFileInfo::exists(out);
}

QJsonValue tagValue(const std::optional<int> &tag)
{
    return tag ? QJsonValue(*tag) : QJsonValue(QJsonValue::Null);
}

int printJson(const QJsonObject &object, bool success)
{
    DevCommand::out(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented)));
    return success ? 0 : 1;
}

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
    const QList<KPLPDFPaperSize> &papers = KPLPDFPaperSize::paperList();
    QString out;
    for (qsizetype i = 0; i < papers.size(); ++i) {
        const KPLPDFPaperSize &p = papers[i];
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
    enum Kind { Pick, ToggleToc } kind;
    QString menu; // paper, layout or margins
    int tag = 0;
};

int runPdf(int argc, char **argv, const QStringList &args)
{
    const QString usage = QStringLiteral(
        "usage: vorn-dev export pdf [--join DOCS] FILE... [--pick paper=N|layout=N|margins=N]... [--toggle-toc] -o OUT");
    QString join;
    QString out;
    QStringList files;
    QList<PdfStep> steps;
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--join") && i + 1 < args.size()) {
            join = args[++i];
        } else if (a == QLatin1String("-o") && i + 1 < args.size()) {
            out = args[++i];
        } else if (a == QLatin1String("--toggle-toc")) {
            steps.append({PdfStep::ToggleToc, {}, 0});
        } else if (a == QLatin1String("--pick") && i + 1 < args.size()) {
            const QStringList pick = args[++i].split(u'=');
            bool ok = false;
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
    if (files.isEmpty() || out.isEmpty() || (join.isEmpty() && files.size() != 1)) {
        return DevCommand::fail(usage);
    }

    prepareWebEnvironment();
    int appArgc = 1;
    QApplication app(appArgc, argv);
    nameApplication();
    Session session;
    KPLDocument document;
    if (const int rc = openDocument(document, files.first())) {
        return rc;
    }
    KPLSaveToPDFWindowController sheet;
    session.observe(kKPLSaveToPDFWindowControllerButtonClicked, &sheet);
    sheet.setDoc(&document);
    if (!join.isEmpty()) {
        QList<QUrl> docs;
        for (const QString &f : std::as_const(files)) {
            docs << QUrl::fromLocalFile(QFileInfo(f).absoluteFilePath());
        }
        sheet.setupExportLibraryDocs(docs, QUrl::fromLocalFile(QFileInfo(join).absoluteFilePath()));
    }
    const auto cycle = &KPLSaveToPDFWindowController::pdfCycleFinished;
    if (!runAndWait(&sheet, cycle, [&] { sheet.window()->show(); })) {
        return DevCommand::fail(QStringLiteral("export pdf: the sheet did not finish its PDF"));
    }
    for (const PdfStep &step : std::as_const(steps)) {
        bool ran = true;
        if (step.kind == PdfStep::ToggleToc) {
            ran = runAndWait(&sheet, cycle, [&] {
                sheet.checkboxIsCreateTOC()->toggle();
                sheet.checkboxIsCreatePDFTOCAction(sheet.checkboxIsCreateTOC());
            });
        } else {
            QComboBox *box = step.menu == QLatin1String("paper")    ? sheet.puPaperSize()
                             : step.menu == QLatin1String("layout") ? sheet.puLayout()
                                                                    : sheet.puMargins();
            const int index = box->findData(step.tag);
            if (index < 0) {
                return DevCommand::fail(QStringLiteral("export pdf: %1 has no item %2").arg(step.menu).arg(step.tag));
            }
            box->setCurrentIndex(index);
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
    const bool saved = sheet.hasPDF() && saveThrough(session, out, [&] { sheet.saveAsPDFAction(sheet.btnSaveAs()); });

    MyPreferences *prefs = sheet.prfs();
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
    json[QStringLiteral("alerts")] = QJsonArray::fromStringList(session.presenter->alerts);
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
    if (file.isEmpty() || (out.isEmpty() == !copy)) {
        return DevCommand::fail(usage);
    }

    prepareWebEnvironment();
    int appArgc = 1;
    QApplication app(appArgc, argv);
    nameApplication();
    Session session;
    if (size) {
        MyPreferences::sharedInstance()->setSaveAsImageSizeSettingTag(size);
    }
    KPLDocument document;
    if (const int rc = openDocument(document, file)) {
        return rc;
    }
    KPLSaveToImageWindowController sheet;
    session.observe(kKPLSaveToImageWindowControllerButtonClicked, &sheet);
    sheet.setDoc(&document);
    const auto finished = &KPLSaveToImageWindowController::pictureFinished;
    if (!runAndWait(&sheet, finished, [&] { sheet.window()->show(); })) {
        return DevCommand::fail(QStringLiteral("export image: the sheet did not finish its picture"));
    }
    if (resize) {
        QComboBox *box = sheet.popUpSizeChoose();
        box->setCurrentIndex(box->findData(resize));
        if (!runAndWait(&sheet, finished, [&] { sheet.popUpSizeChooseAction(box); })) {
            return DevCommand::fail(QStringLiteral("export image: the sheet did not finish its picture"));
        }
    }
    bool done = false;
    QJsonValue clipboard(QJsonValue::Null);
    if (!sheet.jpegData().isEmpty()) {
        if (copy) {
            sheet.copyAsImageAction(sheet.tranCopyAsImg());
            const QMimeData *data = QGuiApplication::clipboard()->mimeData();
            const QStringList formats = data ? data->formats() : QStringList();
            clipboard = QJsonArray::fromStringList(formats);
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
    json[QStringLiteral("saved")] =
        !copy && done ? QJsonValue(QFileInfo(out).absoluteFilePath()) : QJsonValue(QJsonValue::Null);
    json[QStringLiteral("clipboard")] = clipboard;
    json[QStringLiteral("closed")] = tagValue(session.closed);
    json[QStringLiteral("alerts")] = QJsonArray::fromStringList(session.presenter->alerts);
    return printJson(json, done);
}

int runExport(int argc, char **argv, const QStringList &args)
{
    const QString what = args.value(0);
    if (what == QLatin1String("papers") && args.size() == 1) {
        return runPapers();
    }
    if (what == QLatin1String("pdf")) {
        return runPdf(argc, argv, args);
    }
    if (what == QLatin1String("image")) {
        return runImage(argc, argv, args);
    }
    return DevCommand::fail(QStringLiteral("usage: vorn-dev export papers | export pdf ... | export image ..."));
}

} // namespace

static DevCommand exportCommand(
    "export",
    "export papers | export pdf [--join DOCS] FILE... [--pick paper=N|layout=N|margins=N]... [--toggle-toc] -o OUT"
    " | export image FILE [--size 1|2|3] [--resize 1|2|3] (-o OUT.jpg | --copy)",
    runExport);
