// What File > Print... puts on paper and into a PDF file, in the program as it starts off-screen on
// a library of its own: the preview as the reader sees it, without the marks of the keyboard focus.
#include "tests/launch/ProgramOnALibrary.h"

#include "core/MyPreferences.h"
#include "editor/KPLEditorViewController.h"
#include "editor/KPLPreviewWebView.h"
#include "launch/VornLaunch.h"
#include "library/KPLLibraryWindowController.h"
#include "platform/Bookmark.h"
#include "render/PreviewAssetSnippets.h"
#include "tests/platform/web/WebTestHelpers.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPrinter>
#include <QProcess>

#include <algorithm>

namespace {

// The pixels of a strong colour (a focus frame) on the printed pages, which hold black text and a
// black formula on white; -1 when the pages could not be drawn.
int colouredPixels(const QString &pdf, const QString &folder)
{
    QProcess pdftoppm;
    pdftoppm.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-png"),
                                               pdf, folder + QStringLiteral("/page")});
    if (!pdftoppm.waitForFinished(60000) || pdftoppm.exitCode() != 0) {
        return -1;
    }
    int coloured = 0;
    const QStringList pages = QDir(folder).entryList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name);
    for (const QString &name : pages) {
        const QImage image = QImage(folder + QLatin1Char('/') + name).convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = QColor::fromRgb(image.pixel(x, y));
                coloured += std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 80;
            }
        }
    }
    return pages.isEmpty() ? -1 : coloured;
}

} // namespace

// A formula can hold the keyboard focus (MathJax makes each one a stop of the Tab key), and the
// preview frames it then; the printed page shows the formula without that frame.
TEST(PrintedPreview, AFormulaHoldingTheKeyboardFocusPrintsWithoutAFocusFrame)
{
    const QString assets = PreviewAssetSnippets::previewAssetFullPath();
    if (!QFileInfo::exists(assets + QStringLiteral("/MathJax/MathJax.js"))) {
        GTEST_SKIP() << "MathJax is not installed (tools/setup.sh): " << assets.toStdString();
    }
    const QString home = VornTest::homePath();
    const QString lib = home + QStringLiteral("/Vorn Library");
    ASSERT_TRUE(makeMainLibrary(lib));
    for (const QString &file : QDir(lib + QStringLiteral("/docs")).entryList({QStringLiteral("*.md")}, QDir::Files)) {
        ASSERT_TRUE(VornTest::writeFile(lib + QStringLiteral("/docs/") + file, "Area $\\pi r^2$ of a circle.\n"));
    }
    MyPreferences::sharedInstance()->setEditorAreaViewState(KPLEditorAreaViewStatePreviewOnly);

    VornLaunch launch;
    ASSERT_EQ(launch.start({}, asATestStartsIt()), -1);
    KPLLibraryWindowController *window = nullptr;
    ASSERT_TRUE(WebTest::waitUntil([&] {
        for (KPLBaseWindowControllerInterface *each : KPLBaseWindowControllerInterface::orderedWindowControllers()) {
            window = dynamic_cast<KPLLibraryWindowController *>(each);
            if (window && window->editorVC() && window->editorVC()->isDocumentReadyToEditing()) {
                return true;
            }
        }
        return false;
    }, 60000));
    KPLEditorViewController *editor = window->editorVC();
    editor->setupEditorPreviewViewMode(KPLEditorAreaViewStatePreviewOnly);
    KPLPreviewWebView *preview = editor->previewWebView();
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(WebTest::waitUntil([&] {
        return WebTest::evaluate(*preview->page(), QStringLiteral("document.querySelectorAll('.MathJax_SVG svg').length"))
                   .toInt() == 1;
    }, 60000));

    // The keys in the preview, the formula given the focus (as MathJax gives it back when its menu
    // closes) and a key pressed: it holds the keyboard focus, framed on the screen.
    window->window()->show();
    QWidget *keys = preview->focusProxy() ? preview->focusProxy() : preview;
    ASSERT_TRUE(WebTest::waitUntil([&] {
        QApplication::setActiveWindow(window->window());
        keys->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        return QApplication::focusWidget() == keys;
    }));
    ASSERT_TRUE(WebTest::waitUntil([&] {
        return WebTest::evaluate(*preview->page(), QStringLiteral("var f = document.querySelector('.MathJax_SVG'); "
                                                                  "if (f) f.focus(); f && document.activeElement === f"))
            .toBool();
    }));
    WebTest::pressKey(*preview, Qt::Key_Down);
    const QString framed = QStringLiteral("document.activeElement.classList.contains('MathJax_SVG') && "
                                          "document.activeElement.matches(':focus-visible') && "
                                          "getComputedStyle(document.activeElement).outlineStyle !== 'none'");
    ASSERT_TRUE(WebTest::waitUntil([&] { return WebTest::evaluate(*preview->page(), framed).toBool(); }));

    const QString pdf = home + QStringLiteral("/printed.pdf");
    KPLBaseWindowController::setPrintPanel([&](QPrinter *printer, QWidget *) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
        return true;
    });
    bool printed = false;
    QObject::connect(window, &KPLBaseWindowController::printFinished, window, [&printed](bool ok) { printed = ok; });
    window->printWebView(nullptr);
    ASSERT_TRUE(WebTest::waitUntil([&] { return printed; }, 90000));
    KPLBaseWindowController::setPrintPanel({});
    EXPECT_TRUE(WebTest::evaluate(*preview->page(), framed).toBool()) << "the formula kept its frame on the screen";

    const QString pages = home + QStringLiteral("/pages");
    ASSERT_TRUE(QDir().mkpath(pages));
    EXPECT_EQ(colouredPixels(pdf, pages), 0) << "pdftoppm (poppler-utils) is installed by tools/setup.sh";
}
