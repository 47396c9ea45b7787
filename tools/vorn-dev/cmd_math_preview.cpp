// vorn-dev math-preview --report W,H
// Shows the inline math preview of "$x$" in an off-screen text view (800 points wide), then lets the
// page report a typeset size of W x H points through its script object, as MathJax's measurement
// does. Prints "box WIDTH HEIGHT" (the preview box after the report) and "origin X Y" (its place in
// the text's coordinates).
#include "tests/kit/DevCommand.h"
#include "tests/kit/DevRun.h"
#include "tests/kit/AppDelegateHolder.h"

#include "editor/KPLMDTextView.h"
#include "platform/web/WebEngineContext.h"
#include "platform/web/WebPage.h"

#include <QApplication>
#include <QRegularExpression>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace CmdMathPreview {

namespace {

const char *const kUsage = "math-preview --report W,H";

int runMathPreview(int argc, char **argv, const QStringList &arguments)
{
    Q_UNUSED(argc);
    static const QRegularExpression sizePattern(QStringLiteral("^(\\d+(?:\\.\\d+)?),(\\d+(?:\\.\\d+)?)$"));
    const QRegularExpressionMatch match =
        arguments.size() == 2 && arguments[0] == QLatin1String("--report") ? sizePattern.match(arguments[1])
                                                                           : QRegularExpressionMatch();
    if (!match.hasMatch()) {
        return DevCommand::fail(QStringLiteral("usage: vorn-dev ") + QLatin1String(kUsage));
    }
    const double width = match.captured(1).toDouble();
    const double height = match.captured(2).toDouble();

    WebEngineContext::prepareBeforeApplication();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int appArgc = 1;
    QApplication app(appArgc, argv);
    AppDelegateHolder delegate;
    delegate.makeForDevRun(QString());

    QTextDocument storage;
    QWidget window;
    auto *box = new QVBoxLayout(&window);
    box->setContentsMargins(0, 0, 0, 0);
    auto *view = new KPLMDTextView(&window);
    box->addWidget(view);
    storage.setPlainText(QStringLiteral("A formula: $x$\n"));
    view->setTextStorage(&storage);
    window.resize(800, 600);
    window.show();

    view->previewWebView();
    if (!DevCommand::waitFor([&] { return view->webViewIsLoaded(); }, 60000)) {
        return DevCommand::fail(QStringLiteral("the math page did not load"));
    }
    view->showPreviewContainerViewIn(QRectF(0, 40, 0, 0), QStringLiteral("$x$"));
    QWidget *container = view->previewContainerView();
    // The page's own measurement reports first (the box leaves its first size); the report asked
    // for comes after it.
    DevCommand::waitFor([&] { return view->toolContainerFrame(container).size() != QSizeF(150, 60); }, 20000);
    auto *page = static_cast<WebPage *>(view->previewWebView()->page());
    page->runJavaScript(QStringLiteral("previewCallBack.invokeCallback_([%1, %2]); true;").arg(width).arg(height));
    const QSizeF expected(width + 60, height + 80);
    const bool sized =
        DevCommand::waitFor([&] { return view->toolContainerFrame(container).size() == expected; }, 10000);
    const QRectF frame = view->toolContainerFrame(container);
    DevCommand::out(QStringLiteral("box %1 %2\norigin %3 %4\n")
                        .arg(frame.width())
                        .arg(frame.height())
                        .arg(frame.x())
                        .arg(frame.y()));
    return sized || !(width > 0 && height > 0) ? 0 : 1;
}

} // namespace

static DevCommand cmd("math-preview", kUsage, runMathPreview);

} // namespace CmdMathPreview
