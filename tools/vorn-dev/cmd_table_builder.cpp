// vorn-dev table-builder FILE --caret N [--script JS]
// Opens FILE in an editor pane of an off-screen stand-in window, puts the caret at N (UTF-16 units)
// and runs the table command. Prints "selected START LENGTH" (the selection once the builder is
// open) and "html ..." (the table the builder shows, on one line). With --script, runs JS in the
// builder page (calls of its functions, e.g. "addNewTableRow();insertMarkdown()"; the first cell
// counts as the current one) and then prints "text" and the document's text.
#include "tests/kit/DevCommand.h"
#include "tests/kit/DevRun.h"
#include "tests/kit/AppDelegateHolder.h"

#include "editor/KPLEditorViewController.h"
#include "editor/KPLMDTextView.h"
#include "editor/KPLTableBuilderWebView.h"
#include "app/KPLDocument.h"
#include "app/KPLBaseWindowControllerInterface.h"
#include "platform/web/WebEngineContext.h"

#include <QApplication>
#include <QFileInfo>
#include <QPointer>
#include <QVBoxLayout>
#include <QWebEnginePage>

namespace CmdTableBuilder {

namespace {

const char *const kUsage = "table-builder FILE --caret N [--script JS]";

// Gives the editor pane the window controller it expects: it answers with the one document and
// pane of this run and ignores requests to refresh other parts of a window.
struct BuilderController : QObject, KPLBaseWindowControllerInterface {
    bool isExternalWindow() const override { return false; }
    void updateTabsTitlesAndRearrangeData() override {}
    void updateTheListContentData() override {}
    bool isShowInfoPopoverInOpen() const override { return false; }
    void renderEditorPreviewWebViewIfNeeded() override {}
    // Neither pointer owns its object; a QPointer turns null when the object is destroyed.
    QPointer<KPLDocument> doc;
    QPointer<KPLEditorViewController> pane;
    void makeKeyAndOrderFront(QObject *) override {}
    void parseAllTextHihlightNow() override {}
    KPLDocument *document() const override { return doc; }
    KPLEditorViewController *currentEditorViewController() const override { return pane; }
};

// Makes the page's asynchronous script call look synchronous: the callback stores the result and
// waitFor holds until it has come. When no answer comes within 10 seconds the result is an invalid
// QVariant, which reads as 0 or as an empty string.
QVariant evaluate(QWebEnginePage *page, const QString &script)
{
    QVariant value;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant &result) {
        value = result;
        done = true;
    });
    DevCommand::waitFor([&] { return done; }, 10000);
    return value;
}

int runTableBuilder(int argc, char **argv, const QStringList &arguments)
{
    Q_UNUSED(argc);
    QString file, caretText, script;
    bool hasScript = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        if (arg == QLatin1String("--caret") || arg == QLatin1String("--script")) {
            if (i + 1 >= arguments.size()) {
                return DevCommand::fail(QStringLiteral("%1 needs a value").arg(arg));
            }
            (arg == QLatin1String("--caret") ? caretText : script) = arguments[++i];
            // Kept apart from the script text, so that --script with an empty value still prints
            // the document's text.
            hasScript = hasScript || arg == QLatin1String("--script");
        } else if (file.isEmpty()) {
            // The first bare argument is the file; a second one is a usage error.
            file = arg;
        } else {
            return DevCommand::fail(QStringLiteral("usage: vorn-dev ") + QLatin1String(kUsage));
        }
    }
    bool ok = false;
    // An absent --caret leaves the text empty, which toInt rejects, so a missing and a malformed
    // number end in the same usage message.
    const int caret = caretText.toInt(&ok);
    if (file.isEmpty() || !ok || caret < 0) {
        return DevCommand::fail(QStringLiteral("usage: vorn-dev ") + QLatin1String(kUsage));
    }

    // Qt WebEngine needs some of its setup done before the application object exists, so this
    // stays ahead of QApplication.
    WebEngineContext::prepareBeforeApplication();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Qt sees only the program name and does not parse the command's own options. QApplication
    // keeps a reference to this variable, so it must outlive the application.
    int appArgc = 1;
    QApplication app(appArgc, argv);
    AppDelegateHolder delegate;
    delegate.makeForDevRun(QString());
    KPLDocument document;
    QString error;
    // The path is made absolute because a file URL built from a relative path would not name a
    // full location.
    if (!document.readFromURL(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()), KPLDocument::markdownTypeName(),
                              &error)) {
        return DevCommand::fail(error);
    }

    // The document and controller are declared before the window, so they are destroyed after it
    // and after the pane it owns.
    BuilderController controller;
    QWidget window;
    auto *box = new QVBoxLayout(&window);
    box->setContentsMargins(0, 0, 0, 0);
    controller.doc = &document;
    // Registered before the pane is created, so a lookup by window already finds the controller.
    KPLBaseWindowControllerInterface::setControllerForWindow(&window, &controller);
    auto *pane = new KPLEditorViewController(&window);
    controller.pane = pane;
    box->addWidget(pane);
    bool revealed = false;
    // Connected before the document is set, so the signal cannot be missed if it comes during
    // loading.
    QObject::connect(pane, &KPLEditorViewController::revealed, [&] { revealed = true; });
    pane->setDoc(&document);
    window.resize(1000, 700);
    window.show();
    if (!DevCommand::waitFor([&] { return revealed; }, 120000)) {
        return DevCommand::fail(QStringLiteral("the pane did not show"));
    }
    KPLMDTextView *view = pane->textView();
    // A caret equal to the length is allowed and stands after the last character. QString counts
    // UTF-16 units, so an emoji outside the basic plane counts as two.
    if (caret > view->string().size()) {
        return DevCommand::fail(QStringLiteral("--caret %1 lies beyond the text").arg(caret));
    }
    view->setSelectedRange({caret, 0});
    view->showTableBuilderHelperAction(nullptr);
    if (!DevCommand::waitFor([&] { return view->isTableBuilderShowing(); }, 60000)) {
        return DevCommand::fail(QStringLiteral("the table builder did not open"));
    }
    QWebEnginePage *page = view->tableBuilderWebView()->page();
    // The builder can be showing before its table is in the page, so the page is asked repeatedly.
    // After 10 seconds the run goes on with whatever is there.
    DevCommand::waitFor([&] { return evaluate(page, QStringLiteral("$('#edit_table table').length")).toInt() > 0; },
                        10000);
    const TextRange selected = view->selectedRange();
    DevCommand::out(QStringLiteral("selected %1 %2\n").arg(selected.location).arg(selected.length));
    QString html = evaluate(page, QStringLiteral("tableContentString")).toString();
    html.replace(QLatin1Char('\n'), QString());
    DevCommand::out(QStringLiteral("html %1\n").arg(html));
    if (!hasScript) {
        return 0;
    }
    // No cell has been clicked, and the page's functions work on a current cell. The closing true
    // gives the call a simple result to return.
    evaluate(page, QStringLiteral("if (!currentCell()) { lastFocusCell = tableCells()[0]; } true;"));
    // Taken before the script runs, so that the wait below can recognise a change.
    const QString before = document.textStorage()->toPlainText();
    evaluate(page, script + QStringLiteral(";true"));
    // Ends as soon as the builder closes or the text changes. A script that only alters the table
    // in the page does neither, so it waits the full 3 seconds.
    DevCommand::waitFor(
        [&] { return !view->isTableBuilderShowing() || document.textStorage()->toPlainText() != before; }, 3000);
    // Lets events still queued after the builder closed take effect before the text is read.
    QApplication::processEvents();
    DevCommand::out(QStringLiteral("text\n") + document.textStorage()->toPlainText());
    return 0;
}

} // namespace

static DevCommand cmd("table-builder", kUsage, runTableBuilder);

} // namespace CmdTableBuilder
