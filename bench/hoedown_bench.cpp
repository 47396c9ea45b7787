// Throughput of the Markdown engine on one corpus: a generated one, or the file named after the
// benchmark's own options (hoedown_bench [OPTIONS] [CORPUS_FILE]), so that real documents are
// measured the same way. Only our engine runs here: other Markdown engines are neither installed
// nor run by this project, so a comparison takes a reference figure measured elsewhere.
#include "bench/HoedownCorpus.h"

#include "hoedown/buffer.h"
#include "hoedown/document.h"
#include "hoedown/html.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr size_t kCorpusBytes = 10 * 1024 * 1024 + 4096;
constexpr unsigned int kPreviewExtensions = 0x237F;
constexpr int kPreviewRenderFlags = 0x1C;

std::string g_corpusFile; // empty: the generated corpus
std::string g_corpusText;

const std::string &corpus()
{
    return g_corpusText;
}

bool loadCorpus()
{
    if (g_corpusFile.empty()) {
        g_corpusText = makeMarkdownCorpus(kCorpusBytes);
        return true;
    }
    return readCorpusFile(g_corpusFile, &g_corpusText);
}

void BM_Vorn(benchmark::State &state)
{
    const std::string &text = corpus();
    size_t outSize = 0;
    for (auto _ : state) {
        hoedown_renderer_callbacks *renderer = hoedown_html_renderer_create(kPreviewRenderFlags, 6);
        hoedown_document *doc = hoedown_document_new(renderer, kPreviewExtensions, 16);
        hoedown_buffer *out = hoedown_buffer_create(64);
        hoedown_document_render(doc, out, reinterpret_cast<const uint8_t *>(text.data()), text.size());
        outSize = out->size;
        benchmark::DoNotOptimize(out->data);
        hoedown_buffer_free(out);
        hoedown_document_destroy(doc);
        hoedown_html_renderer_destroy(renderer);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["html_bytes"] = double(outSize);
}

BENCHMARK(BM_Vorn)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Prints the usual table, then the corpus and the engine's throughput in MB/s.
class ThroughputReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            auto it = run.counters.find("bytes_per_second");
            if (it != run.counters.end() && !run.error_occurred)
                rate = it->second.value;
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\ncorpus: %s, %.1f MB\n", g_corpusFile.empty() ? "generated" : g_corpusFile.c_str(),
                    double(corpus().size()) / 1e6);
        if (rate > 0)
            std::printf("engine throughput: %.1f MB/s\n", rate / 1e6);
        std::fflush(stdout);
    }

private:
    double rate = 0;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    g_corpusFile = takeCorpusFileArgument(argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (!loadCorpus()) {
        std::fprintf(stderr, "hoedown_bench: cannot read the corpus file %s, or it is empty\n", g_corpusFile.c_str());
        return 2;
    }
    ThroughputReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
