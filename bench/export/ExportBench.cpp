// Export timings, off-screen in the real web engine, in a temporary home:
//   - a generated 100-page document (100 h1, 300 h2, 300 footnotes, [TOC]) to a finished PDF through
//     the PDF sheet: page built, loaded, ready, printed, links and outline written, shown;
//   - the links-and-outline pass alone on that document's printed PDF;
//   - the picture of a page about 20,000 px high through the image sheet at the computer width;
//   - documents of 1 MB, 3.5 MB and 4 MB of Markdown (the generated corpus of the engine's
//     benchmarks: prose, lists, tables, code, quotes; about 430, 1,500 and 1,700 pages) to a finished
//     PDF through the PDF sheet, with math off (the corpus has a formula in nearly every paragraph),
//     with the milliseconds per page.
// Targets on the CI machine: 4 s, 300 ms and 5 s; the long documents have none (they show how the
// export's time grows with the document).
#include "bench/HoedownCorpus.h"
#include "bench/support/BenchHome.h"
#include "tests/kit/AppDelegateHolder.h"
#include "app/KPLDocument.h"
#include "core/MyPreferences.h"
#include "export/KPLSaveToImageWindowController.h"
#include "export/KPLSaveToPDFWindowController.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/ProcessCpuTime.h"
#include "platform/ResourceFolder.h"
#include "platform/web/WebPage.h"
#include "platform/web/WebEngineContext.h"
#include "platform/web/WebPageRenderer.h"
#include "platform/web/WebPageSource.h"
#include "render/KPLDocumentPageBuilder.h"
#include "render/KPLMarkdownToHTMLInfo.h"
#include "render/MarkdownWrap.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

#include <time.h>

namespace {

constexpr int kTimeoutMs = 120000;
constexpr int kLongTimeoutMs = 30 * 60 * 1000;

QTemporaryDir *g_home = nullptr;
AppDelegate *g_delegate = nullptr;

QString homeFile(const QString &name)
{
    return QDir(g_home->path()).filePath(name);
}

// Handles events, asleep between them, until `done` holds (a time-limited processEvents never waits:
// it returns once nothing is pending, and a loop of it keeps the main thread busy).
bool waitFor(const std::function<bool()> &done, int timeoutMs = kTimeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QTimer tick; // wakes the wait to look at `done` and the deadline
    tick.start(10);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return done();
}

// The processor time of the calling thread.
qint64 mainThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// [TOC], then 100 chapters (h1), each with three sections (h2), a footnote per section and enough
// prose to fill about a page.
QByteArray hundredPageDocument()
{
    QByteArray text = "[TOC]\n\n";
    QByteArray notes;
    int note = 0;
    for (int chapter = 1; chapter <= 100; ++chapter) {
        text += "# Chapter " + QByteArray::number(chapter) + "\n\n";
        for (int section = 1; section <= 3; ++section) {
            ++note;
            text += "## Section " + QByteArray::number(chapter) + "." + QByteArray::number(section) + "\n\n";
            text += "A paragraph that makes its point with a reference[^" + QByteArray::number(note) +
                    "] and some more words to fill the line and the next one as prose does in a real document. "
                    "It goes on for a while, as prose does, so that the chapter fills its page, and then it "
                    "says the same thing again in other words, because that is how such documents grow, "
                    "until the page is full.\n\nA short paragraph closes the section.\n\n";
            notes += "[^" + QByteArray::number(note) + "]: Footnote " + QByteArray::number(note) + ".\n";
        }
    }
    return text + "\n" + notes;
}

// About 20,000 px at 740 px wide.
QByteArray tallDocument()
{
    QByteArray text = "# A tall page\n\n";
    for (int i = 0; i < 290; ++i) {
        text += "Paragraph " + QByteArray::number(i) + " with a sentence long enough to wrap once at the computer width of the picture.\n\n";
    }
    return text;
}

bool openDocument(KPLDocument &document, const QString &name, const QByteArray &text)
{
    const QString path = homeFile(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        return false;
    }
    file.close();
    QString error;
    return document.readFromURL(QUrl::fromLocalFile(path), KPLDocument::markdownTypeName(), &error);
}

void BM_HundredPageDocumentToFinishedPdf(benchmark::State &state)
{
    MyPreferences::sharedInstance()->setIsCreateTableOfContentsForPDF(true);
    KPLDocument document;
    if (!openDocument(document, QStringLiteral("hundred.md"), hundredPageDocument())) {
        state.SkipWithError("cannot write the document");
        return;
    }
    KPLSaveToPDFWindowController sheet;
    sheet.window();
    // The web engine's first page starts its processes: not part of an export.
    {
        KPLDocument warm;
        bool finished = false;
        const auto c = QObject::connect(&sheet, &KPLSaveToPDFWindowController::pdfCycleFinished, [&] { finished = true; });
        if (openDocument(warm, QStringLiteral("warm.md"), "# Warm up\n")) {
            sheet.setDoc(&warm);
            waitFor([&] { return finished; });
        }
        QObject::disconnect(c);
    }
    int pages = 0;
    for (auto _ : state) {
        bool finished = false;
        bool ok = false;
        const auto c = QObject::connect(&sheet, &KPLSaveToPDFWindowController::pdfCycleFinished, [&](bool r) {
            finished = true;
            ok = r;
        });
        sheet.setDoc(&document);
        waitFor([&] { return finished; });
        QObject::disconnect(c);
        if (!ok) {
            state.SkipWithError("the PDF was not made");
            return;
        }
    }
    PdfDocument pdf;
    if (pdf.open(sheet.pdfSaveURL().toLocalFile())) {
        pages = pdf.pageCount();
        QFile::copy(sheet.pdfSaveURL().toLocalFile(), homeFile(QStringLiteral("hundred-processed.pdf")));
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_HundredPageDocumentToFinishedPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_LinksAndOutlineOfTheHundredPagePdf(benchmark::State &state)
{
    // The document printed once as the sheet prints it, before its links and outline are made.
    KPLDocument document;
    if (!openDocument(document, QStringLiteral("hundred.md"), hundredPageDocument())) {
        state.SkipWithError("cannot write the document");
        return;
    }
    KPLMarkdownToHTMLInfo info;
    const QString body = MarkdownWrap::markdownToHtml(document.textStorageString(), MarkdownRenderTypePDF, &info);
    const KPLDocumentPageSnapshot snapshot = document.pageSnapshot();
    WebPageSource source;
    source.html = KPLDocumentPageBuilder::makeHTML(snapshot, body, QString(), &info, true, false, true);
    source.baseFolder = snapshot.baseFolder;
    source.documentRoot = snapshot.documentRoot;
    source.resourceRoots = {ResourceFolder::path()};
    const QString printed = homeFile(QStringLiteral("hundred-printed.pdf"));
    const WebPageRenderer::Result result =
        WebPageRenderer::renderToFile(source, printed, WebPageRenderer::FileFormat::Pdf);
    if (!result.ok()) {
        state.SkipWithError("the page was not printed");
        return;
    }
    const QString work = homeFile(QStringLiteral("hundred-work.pdf"));
    int links = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(work);
        QFile::copy(printed, work);
        state.ResumeTiming();
        QString error;
        if (!KPLSaveToPDFWindowController::fixPDFLinksWithURL(work, true, body, &error)) {
            state.SkipWithError(error.toUtf8().constData());
            return;
        }
    }
    PdfDocument pdf;
    if (pdf.open(work)) {
        state.counters["pages"] = pdf.pageCount();
        for (const PdfDocument::Link &link : pdf.allLinks()) {
            links += link.destination.isValid();
        }
        state.counters["jumps"] = links;
    }
}
BENCHMARK(BM_LinksAndOutlineOfTheHundredPagePdf)->Unit(benchmark::kMillisecond);

// The argument is the document's size in KB. Besides the whole time, the milliseconds per page:
// in all, of the engine's printing alone (from the print's start to the finished PDF shown, its
// post-processing included), of the main thread's processor time ("CPU"), which stays small
// while the engine prints, and of the processor time the page's renderer process uses from the
// print's start to its end (where the printing's work is done): 1 MB and 4 MB show whether the time
// per page stays flat.
void BM_LongDocumentToFinishedPdf(benchmark::State &state)
{
    MyPreferences::sharedInstance()->setIsCreateTableOfContentsForPDF(true);
    MyPreferences::sharedInstance()->setIsEnableMath(false);
    KPLDocument document;
    const std::string corpus = makeMarkdownCorpus(size_t(state.range(0)) * 1024);
    if (!openDocument(document, QStringLiteral("long.md"), QByteArray::fromStdString(corpus))) {
        state.SkipWithError("cannot write the document");
        return;
    }
    KPLSaveToPDFWindowController sheet;
    sheet.window();
    WebPageRenderer *renderer = sheet.findChild<WebPageRenderer *>();
    QElapsedTimer clock;
    qint64 printStarted = -1;
    qint64 printMs = 0;
    qint64 wallMs = 0;
    qint64 mainCpuMs = 0;
    qint64 rendererCpuAtPrint = -1;
    qint64 printCpuMs = 0;
    const auto steps = QObject::connect(renderer, &WebPageRenderer::progressed, [&](WebPageRenderer::Step step) {
        if (step == WebPageRenderer::Step::Printing && printStarted < 0) {
            printStarted = clock.elapsed();
            rendererCpuAtPrint = ProcessCpuTime::milliseconds(renderer->page()->renderProcessPid());
        }
    });
    for (auto _ : state) {
        bool finished = false;
        bool ok = false;
        const auto c = QObject::connect(&sheet, &KPLSaveToPDFWindowController::pdfCycleFinished, [&](bool r) {
            finished = true;
            ok = r;
        });
        clock.start();
        const qint64 cpuBefore = mainThreadCpuMs();
        printStarted = -1;
        rendererCpuAtPrint = -1;
        sheet.setDoc(&document);
        waitFor([&] { return finished; }, kLongTimeoutMs);
        wallMs += clock.elapsed();
        mainCpuMs += mainThreadCpuMs() - cpuBefore;
        printMs += printStarted < 0 ? 0 : clock.elapsed() - printStarted;
        const qint64 rendererCpu = ProcessCpuTime::milliseconds(renderer->page()->renderProcessPid());
        printCpuMs += rendererCpuAtPrint < 0 || rendererCpu < 0 ? 0 : rendererCpu - rendererCpuAtPrint;
        QObject::disconnect(c);
        if (!ok) {
            state.SkipWithError(("the PDF was not made: " + sheet.messageText()).toUtf8().constData());
            return;
        }
    }
    QObject::disconnect(steps);
    PdfDocument pdf;
    if (pdf.open(sheet.pdfSaveURL().toLocalFile()) && pdf.pageCount() > 0) {
        const double pages = pdf.pageCount();
        state.counters["pages"] = pages;
        const double perPage = 1.0 / double(state.iterations()) / pages;
        state.counters["ms_per_page"] = double(wallMs) * perPage;
        state.counters["print_ms_per_page"] = double(printMs) * perPage;
        state.counters["main_cpu_ms_per_page"] = double(mainCpuMs) * perPage;
        state.counters["print_renderer_cpu_ms_per_page"] = double(printCpuMs) * perPage;
    }
    state.counters["MB"] = double(corpus.size()) / (1024 * 1024);
    MyPreferences::sharedInstance()->setIsEnableMath(true);
}
BENCHMARK(BM_LongDocumentToFinishedPdf)->Arg(1024)->Arg(3584)->Arg(4096)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void BM_PictureOfA20000PixelPage(benchmark::State &state)
{
    MyPreferences::sharedInstance()->setSaveAsImageSizeSettingTag(3);
    KPLDocument document;
    if (!openDocument(document, QStringLiteral("tall.md"), tallDocument())) {
        state.SkipWithError("cannot write the document");
        return;
    }
    KPLSaveToImageWindowController sheet;
    sheet.window();
    for (auto _ : state) {
        bool finished = false;
        bool ok = false;
        const auto c = QObject::connect(&sheet, &KPLSaveToImageWindowController::pictureFinished, [&](bool r) {
            finished = true;
            ok = r;
        });
        sheet.setDoc(&document);
        waitFor([&] { return finished; });
        QObject::disconnect(c);
        if (!ok) {
            state.SkipWithError("the picture was not made");
            return;
        }
    }
    state.counters["width"] = sheet.picture().width();
    state.counters["height"] = sheet.picture().height();
}
BENCHMARK(BM_PictureOfA20000PixelPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    BenchHome home;
    if (!home.isValid()) {
        return 3;
    }
    g_home = &home.dir;
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS")) {
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    }
    WebEngineContext::prepareBeforeApplication();
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("fenwold"));
    QCoreApplication::setApplicationName(QStringLiteral("Vorn"));
    AppDelegateHolder delegate;
    g_delegate = delegate.make();
    return runBenchmarks(argc, argv);
}
