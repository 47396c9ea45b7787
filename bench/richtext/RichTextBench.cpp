// Rich-text export of 1 MB of Markdown (emphasis, links, lists, code, tables), as a main window
// exports it: the page rendered, read into styled text, written as DOCX or RTF and saved.
//   - BM_MarkdownToDocxFile, BM_MarkdownToRtfFile: the whole export (targets on an idle machine:
//     0.8 s and 0.6 s; the RTF file, output_bytes, at most twice input_bytes);
//   - BM_DocxWriter, BM_RtfWriter: the writers alone on the styled text (250 ms each).
// The peak resident memory of the process is reported as the counter peak_rss_mb (under 300 MB).
#include "bench/support/BenchHome.h"
#include "app/AtomicFileReplacement.h"
#include "platform/richtext/DocxWriter.h"
#include "platform/richtext/RichTextDocument.h"
#include "platform/richtext/RichTextHtmlReader.h"
#include "platform/richtext/RtfWriter.h"
#include "render/RichTextPage.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTemporaryDir>

#include <sys/resource.h>

namespace {

QString corpus()
{
    static QString text;
    if (!text.isEmpty()) {
        return text;
    }
    int n = 0;
    while (text.size() < 1000 * 1000) {
        ++n;
        text += QStringLiteral("## Section %1\n\nA paragraph with *emphasis*, **strong words**, `inline code` and a "
                               "[link](https://example.com/%1) to somewhere else, long enough to wrap over a "
                               "line or two in a word processor.\n\n"
                               "- first point %1\n- second point with *stress*\n- third point\n\n"
                               "1. one\n2. two\n3. three\n\n"
                               "```\nint main() {\n    return %1;\n}\n```\n\n"
                               "| Name | Value |\n|------|-------|\n| a | %1 |\n| b | two |\n\n")
                    .arg(n);
    }
    return text;
}

double peakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

std::unique_ptr<RichTextDocument> styled()
{
    auto document = std::make_unique<RichTextDocument>(QString(), QString());
    document->readPage(RichTextPage::pageWithMarkdown(corpus(), 0), RichTextPage::bodyFontFamilies());
    return document;
}

void exportFile(benchmark::State &state, bool docx)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(docx ? QStringLiteral("out.docx") : QStringLiteral("out.rtf"));
    qint64 bytes = 0;
    for (auto _ : state) {
        const std::unique_ptr<RichTextDocument> document = styled();
        const RichTextResult result = docx ? DocxWriter::write(*document) : RtfWriter::write(*document);
        if (!result.ok() || !AtomicFileReplacement::writeData(result.bytes, path)) {
            state.SkipWithError("the export failed");
            return;
        }
        bytes = result.bytes.size();
    }
    state.counters["input_bytes"] = double(corpus().toUtf8().size());
    state.counters["output_bytes"] = double(bytes);
    state.counters["peak_rss_mb"] = peakRssMb();
}

void BM_MarkdownToDocxFile(benchmark::State &state)
{
    exportFile(state, true);
}
BENCHMARK(BM_MarkdownToDocxFile)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MarkdownToRtfFile(benchmark::State &state)
{
    exportFile(state, false);
}
BENCHMARK(BM_MarkdownToRtfFile)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MarkdownToStyledText(benchmark::State &state)
{
    for (auto _ : state) {
        const std::unique_ptr<RichTextDocument> document = styled();
        benchmark::DoNotOptimize(document.get());
    }
}
BENCHMARK(BM_MarkdownToStyledText)->Unit(benchmark::kMillisecond)->Iterations(3);

// Qt's HTML reader alone on the page, for comparison (no styles applied).
void BM_QtHtmlReaderOnly(benchmark::State &state)
{
    const QString page = QString::fromUtf8(RichTextPage::pageWithMarkdown(corpus(), 0));
    for (auto _ : state) {
        QTextDocument document;
        document.setHtml(page);
        benchmark::DoNotOptimize(document.blockCount());
    }
}
BENCHMARK(BM_QtHtmlReaderOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

// The program's own reader alone on the page, styles included.
void BM_HtmlReaderOnly(benchmark::State &state)
{
    const QByteArray page = RichTextPage::pageWithMarkdown(corpus(), 0);
    for (auto _ : state) {
        QTextDocument document;
        RichTextHtmlReader::read(document, page, QStringLiteral("sans-serif"));
        benchmark::DoNotOptimize(document.blockCount());
    }
}
BENCHMARK(BM_HtmlReaderOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

void writerOnly(benchmark::State &state, bool docx)
{
    const std::unique_ptr<RichTextDocument> document = styled();
    for (auto _ : state) {
        const RichTextResult result = docx ? DocxWriter::write(*document) : RtfWriter::write(*document);
        benchmark::DoNotOptimize(result.bytes.data());
    }
    state.counters["peak_rss_mb"] = peakRssMb();
}

void BM_DocxWriter(benchmark::State &state)
{
    writerOnly(state, true);
}
BENCHMARK(BM_DocxWriter)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RtfWriter(benchmark::State &state)
{
    writerOnly(state, false);
}
BENCHMARK(BM_RtfWriter)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
