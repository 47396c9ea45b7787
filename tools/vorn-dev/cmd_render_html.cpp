// vorn-dev render-html: loads an HTML file off-screen through the web-view layer, waits until it
// reports ready and writes a PDF or a PNG image of it.
#include "tests/kit/DevCommand.h"

#include "platform/web/WebEngineContext.h"
#include "platform/web/WebPageRenderer.h"
#include "platform/web/WebPageSource.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace CmdRenderHtml {

// Turns the arguments into a page source, hands it to the renderer and maps the result to an exit
// code. The input is opened before the web engine is prepared, so an unreadable file fails without
// starting it. Engine preparation, application and rendering then have to follow in that order. A
// page that never reports ready still produces a file, but the command returns 1.
static int runRenderHtml(int argc, char **argv, const QStringList &args)
{
    QString input;
    QString output;
    WebPageRenderer::FileFormat format = WebPageRenderer::FileFormat::Png;
    QStringList roots;
    QString documentRoot;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        const bool hasValue = i + 1 < args.size();
        // Only one output is accepted: once it is set, a second --pdf or --png falls through to
        // the unexpected argument error, as does one without a value. The option also chooses the
        // format, so the file name's extension plays no part.
        if ((a == QLatin1String("--pdf") || a == QLatin1String("--png")) && hasValue && output.isEmpty()) {
            format = a == QLatin1String("--pdf") ? WebPageRenderer::FileFormat::Pdf : WebPageRenderer::FileFormat::Png;
            output = args[++i];
        } else if (a == QLatin1String("--root") && hasValue) {
            // Made absolute against the current folder, so that a relative root does not depend on
            // the folder of the page.
            roots << QFileInfo(args[++i]).absoluteFilePath();
        } else if (a == QLatin1String("--document-root") && hasValue) {
            documentRoot = QFileInfo(args[++i]).absoluteFilePath();
        } else if (!a.startsWith(QLatin1String("--")) && input.isEmpty()) {
            // The first word without leading dashes is the input; a second one is refused.
            input = a;
        } else {
            return DevCommand::fail(QStringLiteral("render-html: unexpected argument '%1'").arg(a));
        }
    }
    if (input.isEmpty() || output.isEmpty()) {
        return DevCommand::fail(QStringLiteral("usage: vorn-dev render-html HTMLFILE --pdf OUT.pdf | --png OUT.png"));
    }
    QFile file(input);
    if (!file.open(QIODevice::ReadOnly)) {
        return DevCommand::fail(QStringLiteral("render-html: cannot read %1: %2").arg(input, file.errorString()));
    }

    // Qt WebEngine needs its process-wide setup before the application object exists, so this
    // cannot move below the next line.
    WebEngineContext::prepareBeforeApplication();
    QApplication app(argc, argv);
    const QFileInfo info(input);
    WebPageSource source;
    source.html = QString::fromUtf8(file.readAll());
    // The page's own folder, not the current one: for docs/a.html it is the absolute path of docs.
    source.baseFolder = info.absolutePath();
    // The program's resources (preview assets, style sheets) and any roots given.
    source.resourceRoots = QStringList{QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(
                               QStringLiteral("../share/vorn"))} + roots;
    // Falls back to the folder of the page when --document-root is not given.
    source.documentRoot = documentRoot.isEmpty() ? info.absolutePath() : documentRoot;

    const WebPageRenderer::Result result = WebPageRenderer::renderToFile(source, output, format);
    // Covers failures of the rendering itself; a page that was merely not ready in time passes
    // this test and is handled next.
    if (!result.ok()) {
        std::fprintf(stderr, "vorn-dev: render-html: %s\n", result.error.toUtf8().constData());
        return 1;
    }
    // The output exists at this point, and the exit code 1 tells a script that it may be
    // incomplete.
    if (!result.ready) {
        std::fprintf(stderr, "vorn-dev: render-html: the page did not report ready within 20 s; "
                             "wrote it as it stood\n");
        return 1;
    }
    return 0;
}

static DevCommand cmd("render-html",
                      "render-html HTMLFILE --pdf OUT.pdf | --png OUT.png [--root DIR]... [--document-root DIR]",
                      runRenderHtml);

} // namespace CmdRenderHtml
