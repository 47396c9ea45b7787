// vorn-dev page: prints the page the page builder makes for a document, with the settings as
// stored. vorn-dev render-page: builds the document's preview page, loads it off-screen through
// the web-view layer, waits until MathJax and the chart scripts report ready and writes a PDF or a
// PNG of it.
#include "DevCommand.h"

#include "app/core/MyPreferences.h"
#include "platform/ResourceFolder.h"
#include "platform/StorageRoot.h"
#include "render/KPLDocumentPageBuilder.h"
#include "render/KPLDocumentPageSourceInterface.h"

#include "platform/web/WebEngineContext.h"
#include "platform/web/WebPageRenderer.h"
#include "platform/web/WebPageSource.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <cstdio>

namespace {

// A document file on disk as the page builder sees it: a library document when it is
// <library>/docs/<id>.md of a folder holding mainlib.db, else a plain document in its folder.
class FilePageDocument : public KPLDocumentPageSourceInterface
{
public:
    explicit FilePageDocument(const QString &path) : m_path(QFileInfo(path).absoluteFilePath())
    {
        const QFileInfo info(m_path);
        const QDir folder = info.absoluteDir();
        QDir library = folder;
        bool ok = false;
        const qint64 id = info.completeBaseName().toLongLong(&ok);
        if (ok && id > 99999 && folder.dirName() == QLatin1String("docs") && library.cdUp() &&
            QFileInfo::exists(library.filePath(QStringLiteral("mainlib.db")))) {
            m_library = QUrl::fromLocalFile(library.absolutePath());
            m_docs = QUrl::fromLocalFile(folder.absolutePath());
        }
    }

    bool read(QString *error)
    {
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = file.errorString();
            return false;
        }
        const QByteArray bytes = file.readAll();
        auto encoding = QStringConverter::encodingForData(bytes);
        QStringDecoder decoder(encoding ? *encoding : QStringConverter::Utf8);
        m_text = decoder(bytes);
        return true;
    }

    QString textStorageString() const override { return m_text; }
    QUrl fileURL() const override { return QUrl::fromLocalFile(m_path); }
    QUrl libraryURL() const override { return m_library; }
    bool isLibraryDocument() override { return !m_library.isEmpty(); }
    bool isExternalInnerDocument() override { return false; }
    QUrl mediaSaveURL(QString *mediaFloder, int *) override
    {
        if (m_library.isEmpty()) {
            return {};
        }
        if (mediaFloder) {
            *mediaFloder = QStringLiteral("media");
        }
        return m_docs;
    }
    QUrl externalFolderURL() override { return {}; }
    unsigned int externalFolderNewlinesToBR() override { return 0; }
    QUrl libraryModeDocsURLByLibURL(const QUrl &libURL) override { return libURL.isEmpty() ? QUrl() : m_docs; }
    QUrl applicationThemesDirectoryPreviewCSS() override
    {
        return QUrl::fromLocalFile(StorageRoot::dataRoot() + QStringLiteral("/Documents/themes/PreviewCSS"));
    }

private:
    QString m_path;
    QString m_text;
    QUrl m_library;
    QUrl m_docs;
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
    QCoreApplication app(argc, argv);
    nameApplication();
    FilePageDocument document(args[1]);
    QString error;
    if (!document.read(&error)) {
        return DevCommand::fail(QStringLiteral("page: cannot read %1: %2").arg(args[1], error));
    }
    KPLDocumentPageBuilder builder(&document);
    QString page;
    if (kind == QLatin1String("--preview")) {
        page = builder.markdownPreviewHtml();
    } else if (kind == QLatin1String("--export")) {
        page = builder.makeHTMLWithString(document.textStorageString(), QFileInfo(args[1]).completeBaseName(), nullptr,
                                          false, false);
    } else {
        page = builder.makeHTMLWithString(document.textStorageString(), QString(), nullptr, false, true, false);
    }
    DevCommand::out(page);
    return 0;
}

int runRenderPage(int argc, char **argv, const QStringList &args)
{
    const QString usage = QStringLiteral("usage: vorn-dev render-page FILE --pdf OUT.pdf | --png OUT.png");
    if (args.size() != 3) {
        return DevCommand::fail(usage);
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
    QApplication app(argc, argv);
    nameApplication();
    FilePageDocument document(input);
    QString error;
    if (!document.read(&error)) {
        return DevCommand::fail(QStringLiteral("render-page: cannot read %1: %2").arg(input, error));
    }
    KPLDocumentPageBuilder builder(&document);
    const KPLDocumentPageSnapshot snapshot = builder.snapshot();

    WebPageSource source;
    source.html = builder.markdownPreviewHtml();
    source.baseFolder = snapshot.baseFolder;
    source.resourceRoots = QStringList{ResourceFolder::path(), snapshot.userStyleSheetFolder};
    source.documentRoot = snapshot.documentRoot;

    const WebPageRenderer::Result result = WebPageRenderer::renderToFile(source, output, format);
    if (!result.ok()) {
        std::fprintf(stderr, "vorn-dev: render-page: %s\n", result.error.toUtf8().constData());
        return 1;
    }
    if (!result.ready) {
        std::fprintf(stderr, "vorn-dev: render-page: the page did not report ready within 20 s; wrote it as it stood\n");
        return 1;
    }
    return 0;
}

} // namespace

static DevCommand pageCommand("page", "page --preview|--export|--evernote FILE", runPage);
static DevCommand renderPageCommand("render-page", "render-page FILE --pdf OUT.pdf | --png OUT.png", runRenderPage);
