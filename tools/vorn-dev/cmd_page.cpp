// vorn-dev page: prints the page the page builder makes for a document, with the settings as
// stored. vorn-dev render-page: builds the document's preview page, loads it off-screen through
// the web-view layer, waits until MathJax and the chart scripts report ready and writes a PDF or a
// PNG of it; a render that makes no progress for the stall time (30 s unless --deadline gives
// other seconds) is stopped and the command fails.
#include "tests/kit/DevCommand.h"

#include "tests/kit/AppDelegateHolder.h"
#include "app/KPLDocument.h"
#include "platform/ResourceFolder.h"
#include "render/KPLDocumentPageBuilder.h"

#include "platform/web/WebEngineContext.h"
#include "platform/web/WebPageRenderer.h"
#include "platform/web/WebPageSource.h"

#include <QApplication>
#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace CmdPage {

namespace {

// Opens FILE as the program does: a KPLDocument read from disk, with an application delegate so
// that library and external-folder documents are recognised from the settings as stored.
struct OpenedDocument {
    OpenedDocument() { delegate.make(); }
    AppDelegateHolder delegate;
    KPLDocument document;
    QString error;
    bool read(const QString &path)
    {
        return document.readFromURL(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()),
                                    KPLDocument::markdownTypeName(), &error);
    }
};

void nameApplication()
{
    QCoreApplication::setOrganizationName(QStringLiteral("fenwold"));
    QCoreApplication::setApplicationName(QStringLiteral("Vorn"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VORN_VERSION));
}

int runPage(int argc, char **argv, const QStringList &args)
{
    const QString usage = QStringLiteral("usage: vorn-dev page --preview|--export|--evernote FILE");
    if (args.size() != 2) {
        return DevCommand::fail(usage);
    }
    const QString kind = args[0];
    if (kind != QLatin1String("--preview") && kind != QLatin1String("--export") && kind != QLatin1String("--evernote")) {
        return DevCommand::fail(usage);
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int appArgc = 1;
    QGuiApplication app(appArgc, argv);
    nameApplication();
    OpenedDocument opened;
    if (!opened.read(args[1])) {
        return DevCommand::fail(QStringLiteral("page: cannot read %1: %2").arg(args[1], opened.error));
    }
    KPLDocument &document = opened.document;
    QString page;
    if (kind == QLatin1String("--preview")) {
        page = document.markdownPreviewHtml();
    } else if (kind == QLatin1String("--export")) {
        page = document.makeHTMLWithString(document.textStorageString(), document.documentTitleRemoveMark(), nullptr,
                                           false, false);
    } else {
        page = document.makeHTMLWithString(document.textStorageString(), QString(), nullptr, false, true, false);
    }
    DevCommand::out(page);
    return 0;
}

int runRenderPage(int argc, char **argv, const QStringList &args)
{
    const QString usage =
        QStringLiteral("usage: vorn-dev render-page FILE --pdf OUT.pdf | --png OUT.png [--deadline SECONDS]");
    if (args.size() != 3 && args.size() != 5) {
        return DevCommand::fail(usage);
    }
    int deadlineMs = WebPageRenderer::kDefaultStallTimeoutMs;
    if (args.size() == 5) {
        bool ok = false;
        const double seconds = args[4].toDouble(&ok);
        if (args[3] != QLatin1String("--deadline") || !ok || !(seconds > 0) || seconds > 3600) {
            return DevCommand::fail(QStringLiteral("render-page: --deadline needs seconds above 0 (at most 3600)"));
        }
        deadlineMs = qMax(1, int(seconds * 1000));
    }
    const QString input = args[0];
    const QString option = args[1];
    const QString output = args[2];
    WebPageRenderer::FileFormat format;
    if (option == QLatin1String("--pdf")) {
        format = WebPageRenderer::FileFormat::Pdf;
    } else if (option == QLatin1String("--png")) {
        format = WebPageRenderer::FileFormat::Png;
    } else {
        return DevCommand::fail(usage);
    }

    WebEngineContext::prepareBeforeApplication();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int appArgc = 1;
    QApplication app(appArgc, argv);
    nameApplication();
    OpenedDocument opened;
    if (!opened.read(input)) {
        return DevCommand::fail(QStringLiteral("render-page: cannot read %1: %2").arg(input, opened.error));
    }
    const KPLDocumentPageSnapshot snapshot = opened.document.pageSnapshot();

    WebPageSource source;
    source.html = opened.document.markdownPreviewHtml();
    source.baseFolder = snapshot.baseFolder;
    source.resourceRoots = QStringList{ResourceFolder::path(), snapshot.userStyleSheetFolder};
    source.documentRoot = snapshot.documentRoot;

    const WebPageRenderer::Result result = WebPageRenderer::renderToFile(source, output, format, deadlineMs);
    if (!result.ok()) {
        std::fprintf(stderr, "vorn-dev: render-page: %s\n", result.error.toUtf8().constData());
        return 1;
    }
    if (!result.ready) {
        std::fprintf(stderr, "vorn-dev: render-page: the page did not report ready in time; wrote it as it stood\n");
        return 1;
    }
    return 0;
}

} // namespace

static DevCommand pageCommand("page", "page --preview|--export|--evernote FILE", runPage);
static DevCommand renderPageCommand("render-page",
                                    "render-page FILE --pdf OUT.pdf | --png OUT.png [--deadline SECONDS]",
                                    runRenderPage);

} // namespace CmdPage
