// Off-screen use: waiting until a page reports ready, printing it to PDF and taking its image.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/TestSupport.h"
#include "tests/platform/web/WebTestHelpers.h"
#include "platform/web/RetiredWebPages.h"
#include "platform/web/WebPage.h"
#include "platform/web/WebPageReadyWatcher.h"
#include "platform/web/WebPageRenderer.h"
#include "platform/web/WebPageSource.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPageSize>

#include <optional>
#include <vector>

using WebTest::evaluate;

namespace {

WebPageSource pageWith(const QString &body)
{
    WebPageSource s;
    s.baseFolder = VornTest::homePath();
    s.documentRoot = VornTest::homePath();
    s.html = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head>"
                            "<body style=\"margin: 0\">%1</body></html>").arg(body);
    return s;
}

// Loads the page and waits for the watcher's verdict.
bool readyWithin(WebPage &page, int timeoutMs)
{
    bool finished = false;
    bool ready = false;
    WebPageReadyWatcher::watch(&page, [&](bool r) {
        finished = true;
        ready = r;
    }, timeoutMs);
    WebTest::waitUntil([&] { return finished; }, timeoutMs + 5000);
    return ready;
}

TEST(WebPageReadyWatcherTest, WaitsForMathAndChartsToFinish)
{
    WebPage page(WebPage::Kind::Preview);
    ASSERT_TRUE(WebTest::loadAndWait(page, pageWith(QStringLiteral(
        "<script type=\"text/x-mathjax-config\">var isVornMathJaxRenderReady = 'no'; "
        "function theVornMathJaxRenderIsReady(key){ return isVornMathJaxRenderReady; }</script>"
        "<script>window.MathJax = {}; var isVornMathJaxRenderReady = 'no';"
        // MathJax runs its configuration block late; until then the page is not ready.
        "setTimeout(function () { window.theVornMathJaxRenderIsReady = function () { return isVornMathJaxRenderReady; }; }, 100);"
        "setTimeout(function () { isVornMathJaxRenderReady = 'yes'; window.mathDone = true; }, 300);"
        "setTimeout(function () { document.getElementById('vorn-chart-ele-0').innerHTML = '<svg width=\"9\" height=\"9\"></svg>';"
        " window.chartDone = true; }, 500);</script>"
        "<div><div id=\"vorn-chart-ele-0\"></div></div><div><div id=\"vorn-chart-ele-1\"><canvas></canvas></div></div>"))));
    EXPECT_TRUE(readyWithin(page, 5000));
    EXPECT_TRUE(evaluate(page, "window.mathDone === true && window.chartDone === true").toBool());
}

TEST(WebPageReadyWatcherTest, GivesUpAfterItsTimeout)
{
    WebPage page(WebPage::Kind::Preview);
    ASSERT_TRUE(WebTest::loadAndWait(page, pageWith(QStringLiteral(
        "<script>function theVornMathJaxRenderIsReady(key) { return 'yes'; }</script>"
        "<div><div id=\"vorn-chart-ele-0\">a chart that never draws</div></div>"))));
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(readyWithin(page, 300));
    EXPECT_GE(timer.elapsed(), 300);
}

TEST(WebPageReadyWatcherTest, WhileAdvancingWaitsAsLongAsThePageComesCloserToReady)
{
    // Six charts drawn one by one, 0.4 s apart (a second apart where the engine slows the timers of
    // a hidden page).
    QString charts;
    for (int i = 0; i < 6; ++i) {
        charts += QStringLiteral("<div><div id=\"vorn-chart-ele-%1\"></div></div>").arg(i);
    }
    const WebPageSource source = pageWith(charts + QStringLiteral(
        "<script>var next = 0; var timer = setInterval(function () {"
        " document.getElementById('vorn-chart-ele-' + next).innerHTML = '<svg width=\"9\" height=\"9\"></svg>';"
        " if (++next === 6) { clearInterval(timer); } }, 400);</script>"));
    for (const bool advancing : {false, true}) {
        SCOPED_TRACE(advancing ? "while advancing" : "in all");
        WebPage page(WebPage::Kind::Preview);
        ASSERT_TRUE(WebTest::loadAndWait(page, source));
        std::optional<bool> ready;
        int answers = 0;
        const auto done = [&](bool r) { ready = r; };
        if (advancing) {
            WebPageReadyWatcher::watchWhileAdvancing(&page, done, 1500, [&] { ++answers; });
        } else {
            WebPageReadyWatcher::watch(&page, done, 1500);
        }
        ASSERT_TRUE(WebTest::waitUntil([&] { return ready.has_value(); }, 10000));
        EXPECT_EQ(*ready, advancing);
        EXPECT_EQ(answers > 0, advancing);
    }
}

TEST(WebPageRendererTest, PrintsThePageAndTakesAnImageOfItsWholeLength)
{
    const QString body = QStringLiteral(
        "<div style=\"height: 100px; background: rgb(0, 0, 255)\"></div>"
        "<div style=\"height: 2600px\">long text</div>"
        "<div style=\"height: 100px; background: rgb(255, 0, 0)\"></div>");
    WebPageRenderer renderer;
    WebPageRenderer::Result result;
    bool finished = false;
    renderer.render(pageWith(body), WebPageRenderer::Pdf | WebPageRenderer::Image, [&](const WebPageRenderer::Result &r) {
        result = r;
        finished = true;
    });
    ASSERT_TRUE(WebTest::waitUntil([&] { return finished; }, 30000));
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_TRUE(result.ready);
    EXPECT_TRUE(result.pdf.startsWith("%PDF"));
    const QImage &image = result.image;
    ASSERT_EQ(image.width(), 800);
    ASSERT_EQ(image.height(), 2800);
    EXPECT_EQ(QColor(image.pixel(400, 50)), QColor(0, 0, 255));
    EXPECT_EQ(QColor(image.pixel(400, 1400)), QColor(Qt::white));
    EXPECT_EQ(QColor(image.pixel(400, 2750)), QColor(255, 0, 0));

    // The printed pages, drawn one below the other, start with the blue band.
    const QImage pages = WebPageRenderer::imageFromPdf(result.pdf, 400);
    ASSERT_FALSE(pages.isNull());
    EXPECT_EQ(pages.width(), 400);
    EXPECT_GT(pages.height(), 2 * 400);
    EXPECT_LT(QColor(pages.pixel(200, 20)).red(), 100);
    EXPECT_GT(QColor(pages.pixel(200, 20)).blue(), 200);
    EXPECT_TRUE(WebPageRenderer::imageFromPdf("not a pdf", 400).isNull());
}

TEST(WebPageRendererTest, WritesPngAndPdfFilesAndReportsFilesItCannotWrite)
{
    const WebPageSource source = pageWith(QStringLiteral("<h1>Rendered</h1>"));
    const QString png = VornTest::homePath() + "/out/page.png";
    QDir().mkpath(VornTest::homePath() + "/out");
    WebPageRenderer::Result result = WebPageRenderer::renderToFile(source, png, WebPageRenderer::FileFormat::Png);
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_FALSE(QImage(png).isNull());

    const QString pdf = VornTest::homePath() + "/out/page.pdf";
    result = WebPageRenderer::renderToFile(source, pdf, WebPageRenderer::FileFormat::Pdf);
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_TRUE(VornTest::readFile(pdf).startsWith("%PDF"));

    result = WebPageRenderer::renderToFile(source, VornTest::homePath() + "/missing/folder/page.pdf",
                                           WebPageRenderer::FileFormat::Pdf);
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.error.contains("missing/folder/page.pdf"));
}

TEST(WebPageRendererTest, ACancelledRenderNeverAnswersAndAPageIsTakenAgainAtAnotherWidth)
{
    // Bands at the top, across the boundary of two tiles and at the bottom of a page of 9000 px.
    const QString bands = QStringLiteral(
        "<div style=\"height: 100px; background: rgb(0, 0, 255)\"></div>"
        "<div style=\"height: 4000px\"></div>"
        "<div style=\"height: 200px; background: rgb(255, 0, 0)\"></div>"
        "<div style=\"height: 4600px\"></div>"
        "<div style=\"height: 100px; background: rgb(0, 160, 0)\"></div>");
    WebPageRenderer renderer;
    renderer.setViewportWidth(300);
    int cancelledAnswers = 0;
    renderer.render(pageWith(QStringLiteral("<p>replaced before it loads</p>")), WebPageRenderer::Image,
                    [&](const WebPageRenderer::Result &) { ++cancelledAnswers; });
    EXPECT_TRUE(renderer.isBusy());
    renderer.cancel();
    EXPECT_FALSE(renderer.isBusy());

    std::optional<WebPageRenderer::Result> result;
    renderer.render(pageWith(bands), WebPageRenderer::Image, [&](const WebPageRenderer::Result &r) { result = r; });
    ASSERT_TRUE(WebTest::waitUntil([&] { return result.has_value(); }, 60000));
    ASSERT_TRUE(result->ok()) << result->error.toStdString();
    EXPECT_FALSE(result->cut);
    const auto colourAt = [](const QImage &image, int y) { return QColor(image.pixel(image.width() / 2, y)); };
    ASSERT_EQ(result->image.size(), QSize(300, 9000));
    EXPECT_EQ(colourAt(result->image, 50), QColor(0, 0, 255));
    EXPECT_EQ(colourAt(result->image, 4110), QColor(255, 0, 0)); // either side of the tile boundary
    EXPECT_EQ(colourAt(result->image, 4290), QColor(255, 0, 0));
    EXPECT_EQ(colourAt(result->image, 6000), QColor(Qt::white));
    EXPECT_EQ(colourAt(result->image, 8950), QColor(0, 160, 0));

    // Again at another width, from the loaded page.
    result.reset();
    renderer.retakeImage(500, [&](const WebPageRenderer::Result &r) { result = r; });
    ASSERT_TRUE(WebTest::waitUntil([&] { return result.has_value(); }, 60000));
    ASSERT_TRUE(result->ok()) << result->error.toStdString();
    ASSERT_EQ(result->image.size(), QSize(500, 9000));
    EXPECT_EQ(colourAt(result->image, 8950), QColor(0, 160, 0));
    EXPECT_EQ(cancelledAnswers, 0);

    // Nothing to take again without a loaded page.
    WebPageRenderer fresh;
    bool refused = false;
    fresh.reprint(QPageLayout(), [&](const WebPageRenderer::Result &r) { refused = !r.ok(); });
    EXPECT_TRUE(refused);
}

} // namespace

namespace {

// True once the process `pid` has ended (gone, or a zombie waiting for its parent).
bool processEnded(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return true;
    }
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) == "Z";
}

} // namespace

TEST(WebPageRendererTest, ARenderThatMakesNoProgressIsStoppedWithAnErrorAndTheRendererGoesOn)
{
    // The steps the error may name: a page that starts spinning once loaded may still answer the
    // first readiness call on a busy machine (its timer fires after that call), and then stalls
    // the step that follows.
    const QStringList loading{QStringLiteral("loading the page")};
    const QStringList onceLoadedForPdf{QStringLiteral("the page's scripts"), QStringLiteral("printing the page")};
    const QStringList onceLoadedForBoth{QStringLiteral("the page's scripts"), QStringLiteral("taking the picture")};
    const struct {
        const char *name;
        QString body;
        WebPageRenderer::Outputs outputs;
        QStringList steps;
    } cases[] = {
        // The page never finishes loading.
        {"spins while loading", QStringLiteral("<p>x</p><script>while (true) {}</script>"), WebPageRenderer::Pdf,
         loading},
        // The page loads, then answers neither the readiness calls nor the printing or the image.
        {"spins once loaded, for a PDF",
         QStringLiteral("<p>x</p><script>window.addEventListener('load', function () {"
                        " setTimeout(function () { while (true) {} }, 0); });</script>"),
         WebPageRenderer::Pdf, onceLoadedForPdf},
        {"spins once loaded, for a PDF and an image",
         QStringLiteral("<p>x</p><script>window.addEventListener('load', function () {"
                        " setTimeout(function () { while (true) {} }, 0); });</script>"),
         WebPageRenderer::Pdf | WebPageRenderer::Image, onceLoadedForBoth},
    };
    WebPageRenderer renderer;
    renderer.setStallTimeout(1500);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WebPageRenderer::Result result;
        bool finished = false;
        QElapsedTimer timer;
        timer.start();
        renderer.render(pageWith(c.body), c.outputs, [&](const WebPageRenderer::Result &r) {
            result = r;
            finished = true;
        });
        qint64 pid = 0;
        WebTest::waitUntil([&] { return finished || (pid = renderer.page()->renderProcessPid()) > 0; }, 1000);
        ASSERT_TRUE(WebTest::waitUntil([&] { return finished; }, 15000)) << "the render never ended";
        EXPECT_GE(timer.elapsed(), 1500);
        EXPECT_LT(timer.elapsed(), 6000);
        EXPECT_FALSE(result.ok());
        EXPECT_TRUE(result.timedOut);
        EXPECT_TRUE(result.pdf.isEmpty());
        // The error names the step that made no progress.
        EXPECT_TRUE(std::any_of(c.steps.begin(), c.steps.end(),
                                [&](const QString &step) { return result.error.startsWith(step); }))
            << result.error.toStdString();
        EXPECT_TRUE(result.error.endsWith(QStringLiteral(" made no progress for 1.5 s and was stopped")))
            << result.error.toStdString();
        EXPECT_GT(pid, 0);
        EXPECT_TRUE(WebTest::waitUntil([&] { return processEnded(pid); }, 5000))
            << "the process that ran the page still runs";
    }
    EXPECT_EQ(RetiredWebPages::count(), 0);

    // The next page renders as usual.
    renderer.setStallTimeout(WebPageRenderer::kDefaultStallTimeoutMs);
    WebPageRenderer::Result result;
    bool finished = false;
    renderer.render(pageWith(QStringLiteral("<h1>Fine</h1>")), WebPageRenderer::Pdf, [&](const WebPageRenderer::Result &r) {
        result = r;
        finished = true;
    });
    ASSERT_TRUE(WebTest::waitUntil([&] { return finished; }, 30000));
    EXPECT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_TRUE(result.ready);
    EXPECT_TRUE(result.pdf.startsWith("%PDF"));
}

namespace {

// A page that takes the engine a few seconds to print: a few thousand paragraphs.
WebPageSource longPage(int paragraphs)
{
    QString body;
    for (int i = 0; i < paragraphs; ++i) {
        body += QStringLiteral("<p>Paragraph %1 says what a paragraph says, in enough words to wrap at least once on "
                               "the printed page, and then some more words.</p>").arg(i);
    }
    return pageWith(body);
}

} // namespace

TEST(WebPageRendererTest, APrintThatKeepsWorkingIsNotStoppedAndPrintEventsOfThePageDoNotRun)
{
    // Its print event handler would never end; the page's scripts are off while it prints.
    WebPageSource source = longPage(3000);
    source.html.replace(QStringLiteral("</body>"),
                        QStringLiteral("<script>window.addEventListener('beforeprint', function () { while (true) {} });"
                                       "</script></body>"));
    WebPageRenderer renderer;
    std::vector<WebPageRenderer::Step> steps;
    QElapsedTimer printing;
    QObject::connect(&renderer, &WebPageRenderer::progressed, [&](WebPageRenderer::Step step, int) {
        if (steps.empty() || steps.back() != step) {
            steps.push_back(step);
        }
        if (step == WebPageRenderer::Step::Printing && !printing.isValid()) {
            printing.start();
        }
    });
    std::optional<WebPageRenderer::Result> result;
    renderer.render(source, WebPageRenderer::Pdf, [&](const WebPageRenderer::Result &r) { result = r; });
    ASSERT_TRUE(WebTest::waitUntil([&] { return result.has_value(); }, 300000));
    ASSERT_TRUE(result->ok()) << result->error.toStdString();
    EXPECT_TRUE(result->pdf.startsWith("%PDF"));
    EXPECT_EQ(steps, (std::vector<WebPageRenderer::Step>{WebPageRenderer::Step::Loading, WebPageRenderer::Step::Scripts,
                                                          WebPageRenderer::Step::Printing}));
    // The page's scripts run again once it has printed.
    EXPECT_EQ(evaluate(*renderer.page(), "1 + 1").toInt(), 2);

    // Printed again with a stall time far below the time the printing takes: it is not stopped
    // while the engine works on it.
    renderer.setStallTimeout(400);
    printing.invalidate();
    result.reset();
    renderer.reprint(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()),
                     [&](const WebPageRenderer::Result &r) { result = r; });
    ASSERT_TRUE(WebTest::waitUntil([&] { return result.has_value(); }, 300000));
    ASSERT_TRUE(result->ok()) << result->error.toStdString();
    EXPECT_GT(printing.elapsed(), 3 * renderer.stallTimeout()) << "the print was too short to show anything";
}

TEST(WebPageRendererTest, APageStillPrintingForACancelledRenderIsKeptUntilItsJobReturns)
{
    const int retiredBefore = RetiredWebPages::count();
    WebPageRenderer renderer;
    bool printing = false;
    QObject::connect(&renderer, &WebPageRenderer::progressed, [&](WebPageRenderer::Step step, int) {
        printing = printing || step == WebPageRenderer::Step::Printing;
    });
    int cancelledAnswers = 0;
    renderer.render(longPage(4000), WebPageRenderer::Pdf, [&](const WebPageRenderer::Result &) { ++cancelledAnswers; });
    ASSERT_TRUE(WebTest::waitUntil([&] { return printing; }, 120000));
    WebTest::waitUntil([] { return false; }, 300); // the job is with the engine
    WebPage *printingPage = renderer.page();
    renderer.cancel();

    // The next render loads in a fresh page; the old one waits for its job.
    std::optional<WebPageRenderer::Result> result;
    renderer.render(pageWith(QStringLiteral("<h1>Next</h1>")), WebPageRenderer::Pdf,
                    [&](const WebPageRenderer::Result &r) { result = r; });
    EXPECT_NE(renderer.page(), printingPage);
    EXPECT_EQ(RetiredWebPages::count(), retiredBefore + 1);
    ASSERT_TRUE(WebTest::waitUntil([&] { return result.has_value(); }, 300000));
    EXPECT_TRUE(result->ok()) << result->error.toStdString();
    EXPECT_TRUE(WebTest::waitUntil([&] { return RetiredWebPages::count() == retiredBefore; }, 300000));

    // A renderer that goes while its page prints leaves the page behind until the job is back.
    printing = false;
    {
        WebPageRenderer going;
        QObject::connect(&going, &WebPageRenderer::progressed, [&](WebPageRenderer::Step step, int) {
            printing = printing || step == WebPageRenderer::Step::Printing;
        });
        going.render(longPage(4000), WebPageRenderer::Pdf, [&](const WebPageRenderer::Result &) { ++cancelledAnswers; });
        ASSERT_TRUE(WebTest::waitUntil([&] { return printing; }, 120000));
        WebTest::waitUntil([] { return false; }, 300);
    }
    EXPECT_EQ(RetiredWebPages::count(), retiredBefore + 1);
    EXPECT_TRUE(RetiredWebPages::waitForAll(30000));
    EXPECT_EQ(RetiredWebPages::count(), 0);
    EXPECT_EQ(cancelledAnswers, 0);
}
