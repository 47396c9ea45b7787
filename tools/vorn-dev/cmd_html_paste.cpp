// vorn-dev html-paste [--base URL] [--lib DIR --id ID | --file PATH] HTMLFILE
// Pastes the HTML of HTMLFILE as Markdown, off-screen, into an empty text view on article ID of the
// library DIR (its images downloaded into docs/media/ID/), on the document PATH, or else on an
// untitled document. --base names the page the HTML was copied from (relative addresses resolve
// against its folder). Prints the inserted Markdown, then "downloaded N" (image sources stored) and
// "scripts-ran 0|1" (whether anything of the pasted HTML ran in the converter page: a global the page
// did not have before the paste).
#include "tests/kit/DevCommand.h"
#include "tests/kit/DevRun.h"
#include "tests/kit/AppDelegateHolder.h"

#include "editor/KPLHTMLPasteOperation.h"
#include "editor/KPLHTMLToMarkdownConverter.h"
#include "editor/KPLMDTextView.h"
#include "app/KPLDocument.h"
#include "app/KPLBaseWindowControllerInterface.h"
#include "platform/web/WebEngineContext.h"
#include "platform/web/WebPage.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSet>
#include <QTextDocument>
#include <QVBoxLayout>

namespace CmdHtmlPaste {

namespace {

const char *const kUsage = "html-paste [--base URL] [--lib DIR --id ID | --file PATH] HTMLFILE";

// A bare controller for the off-screen window. document() hands out doc; the other queries answer
// false or null and the update calls do nothing, so no list, tabs or preview are needed behind the
// view.
struct PasteController : QObject, KPLBaseWindowControllerInterface {
    bool isExternalWindow() const override { return false; }
    void updateTabsTitlesAndRearrangeData() override {}
    void updateTheListContentData() override {}
    bool isShowInfoPopoverInOpen() const override { return false; }
    KPLEditorViewController *currentEditorViewController() const override { return nullptr; }
    void renderEditorPreviewWebViewIfNeeded() override {}
    // A QPointer turns null when its document is destroyed, so document() then returns null and
    // not a dangling pointer.
    QPointer<KPLDocument> doc;
    void makeKeyAndOrderFront(QObject *) override {}
    void parseAllTextHihlightNow() override {}
    KPLDocument *document() const override { return doc; }
};

// The names of the converter page's globals.
QSet<QString> pageGlobals(WebPage *page)
{
    QSet<QString> names;
    bool done = false;
    // getOwnPropertyNames lists non-enumerable names too, which a for-in loop over window would
    // miss. The list crosses from the page as one JSON string and is split into names again in the
    // callback.
    page->runJavaScript(QStringLiteral("JSON.stringify(Object.getOwnPropertyNames(window))"),
                        [&](const QVariant &result) {
                            for (const QJsonValue &v : QJsonDocument::fromJson(result.toString().toUtf8()).array()) {
                                names.insert(v.toString());
                            }
                            done = true;
                        });
    DevCommand::waitFor([&] { return done; }, 10000);
    return names;
}

// The arguments are checked in full before the application is built, so bad use ends without
// starting the web engine. After that the order matters: document, view and window are set up, the
// converter page is loaded, its globals are listed, the paste runs, and the globals are listed
// again for comparison.
int runHtmlPaste(int argc, char **argv, const QStringList &arguments)
{
    QStringList args = arguments;
    QString base, library, id, file;
    QStringList rest;
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        // target points at the variable that takes the option's value, so a repeated option keeps
        // its last value. Words that match no option go to rest: a mistyped "--bse" beside
        // HTMLFILE makes rest two entries long and ends in the usage message below.
        QString *target = arg == QLatin1String("--base") ? &base
                          : arg == QLatin1String("--lib")  ? &library
                          : arg == QLatin1String("--id")   ? &id
                          : arg == QLatin1String("--file") ? &file
                                                           : nullptr;
        if (!target) {
            rest << arg;
            continue;
        }
        if (i + 1 >= args.size()) {
            return DevCommand::fail(QStringLiteral("%1 needs a value").arg(arg));
        }
        *target = args[++i];
    }
    // The two isEmpty() results differ when just one of --lib and --id was given, and that is
    // refused. It also catches --id with --file, since the library is then empty and the id is
    // not.
    if (rest.size() != 1 || library.isEmpty() != id.isEmpty() || (!library.isEmpty() && !file.isEmpty())) {
        return DevCommand::fail(QStringLiteral("usage: vorn-dev ") + QLatin1String(kUsage));
    }
    QFile htmlFile(rest.first());
    if (!htmlFile.open(QIODevice::ReadOnly)) {
        return DevCommand::fail(QStringLiteral("cannot read %1: %2").arg(rest.first(), htmlFile.errorString()));
    }
    const QString html = QString::fromUtf8(htmlFile.readAll());
    QUrl baseURL;
    if (!base.isEmpty()) {
        // StrictMode refuses a malformed address where the default mode would try to repair it.
        // Something like "docs/page.html" is still a valid relative URL, so the missing scheme has
        // to be checked separately.
        baseURL = QUrl(base, QUrl::StrictMode);
        if (!baseURL.isValid() || baseURL.scheme().isEmpty()) {
            return DevCommand::fail(QStringLiteral("--base expects an absolute URL, not '%1'").arg(base));
        }
    }
    // idOk starts as true because without --id nothing is parsed and the id stays 0.
    bool idOk = true;
    const qint64 articleId = id.isEmpty() ? 0 : id.toLongLong(&idOk);
    if (!idOk || articleId < 0) {
        return DevCommand::fail(QStringLiteral("--id expects an article id, not '%1'").arg(id));
    }
    if (!library.isEmpty() && !QFileInfo(library + QStringLiteral("/docs")).isDir()) {
        return DevCommand::fail(QStringLiteral("%1 is not a library (no docs/)").arg(library));
    }

    WebEngineContext::prepareBeforeApplication();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Qt gets an argument count of 1, the program name alone, so it never tries to interpret the
    // command's own options. QApplication keeps a reference to the count, so appArgc has to
    // outlive app. The platform variable above is set first because Qt picks its platform plugin
    // while app is constructed.
    int appArgc = 1;
    QApplication app(appArgc, argv);
    Q_UNUSED(argc);
    const QString libraryPath = library.isEmpty() ? QString() : QDir(library).absolutePath();
    AppDelegateHolder delegate;
    delegate.makeForDevRun(libraryPath);

    KPLDocument document;
    if (!libraryPath.isEmpty()) {
        document.setLibraryURL(QUrl::fromLocalFile(libraryPath));
        document.setLibraryDocumentUUID(articleId);
    } else if (!file.isEmpty()) {
        QString error;
        if (!document.readFromURL(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()),
                                  KPLDocument::markdownTypeName(), &error)) {
            return DevCommand::fail(error);
        }
    }

    // Locals are destroyed in reverse order: window goes first, taking its child view with it, and
    // only then the controller, the storage and the document. Declaring window earlier would leave
    // the view alive after the objects it was given.
    QTextDocument storage;
    PasteController controller;
    controller.doc = &document;
    QWidget window;
    auto *box = new QVBoxLayout(&window);
    box->setContentsMargins(0, 0, 0, 0);
    auto *view = new KPLMDTextView(&window);
    box->addWidget(view);
    view->setTextStorage(&storage);
    KPLBaseWindowControllerInterface::setControllerForWindow(&window, &controller);
    window.resize(600, 400);
    window.show();

    KPLHTMLToMarkdownConverter *converter = KPLHTMLToMarkdownConverter::sharedConverter();
    WebPage *page = converter->page();
    // The page must be fully loaded before the first listing of globals. Otherwise names that its
    // own scripts define later would look like something the paste had run.
    if (!DevCommand::waitFor([&] { return converter->isLoaded(); }, 60000)) {
        return DevCommand::fail(QStringLiteral("the converter page did not load"));
    }
    const QSet<QString> before = pageGlobals(page);

    bool finished = false, inserted = false;
    QString markdown;
    int downloaded = 0;
    KPLHTMLPasteOperation *operation = view->fetchAllImagesToLocalWithHTML(html, KPLHTMLPasteOperation::pageFolderURL(baseURL));
    // The results are copied into locals here, so nothing below has to read from operation once it
    // has finished.
    QObject::connect(operation, &KPLHTMLPasteOperation::finished, [&](bool ok, const QString &text, int count) {
        finished = true;
        inserted = ok;
        markdown = text;
        downloaded = count;
    });
    if (!DevCommand::waitFor([&] { return finished; }, 120000)) {
        return DevCommand::fail(QStringLiteral("the paste did not finish"));
    }
    // Anything the HTML could have started has had its chance by now.
    DevCommand::waitFor([] { return false; }, 300);
    const QSet<QString> after = pageGlobals(page);
    // Only added names count. If the page had {a, b} before and {a, b, c} after, the difference is
    // {c} and the command prints "scripts-ran 1"; a name that vanished changes nothing.
    const bool ran = !(after - before).isEmpty();

    if (!inserted) {
        DevCommand::out(QStringLiteral("paste-failed\n"));
    } else {
        DevCommand::out(markdown + QLatin1Char('\n'));
    }
    // These two lines are printed after a failed paste as well, below "paste-failed". The exit
    // status follows the paste alone, so "scripts-ran 1" can come with status 0.
    DevCommand::out(QStringLiteral("downloaded %1\nscripts-ran %2\n").arg(downloaded).arg(ran ? 1 : 0));
    return inserted ? 0 : 1;
}

} // namespace

// Constructed before main runs. kUsage points at a literal and needs no run-time initialisation,
// so it is ready here.
static DevCommand cmd("html-paste", kUsage, runHtmlPaste);

} // namespace CmdHtmlPaste
