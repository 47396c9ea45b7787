// Peak memory the engine allocates for one render (the page it writes included), counted by the
// engine's own allocation functions (a statistics build of the engine), against twice the input:
// generated corpora of 1 MB and 10 MB, or the file named after the benchmark's own options
// (hoedown_memory_bench [OPTIONS] [CORPUS_FILE]), so that real documents are measured the same way.
#include "bench/HoedownCorpus.h"

#include "hoedown/alloc.h"
#include "hoedown/buffer.h"
#include "hoedown/document.h"
#include "hoedown/html.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

std::string g_corpusFile; // empty: the generated corpora

void measurePeak(benchmark::State &state, const std::string &text)
{
    size_t peak = 0, live = 0;
    for (auto _ : state) {
        hoedown_alloc_stats_reset();
        size_t before = 0;
        hoedown_alloc_stats(&before, &peak);
        hoedown_renderer_callbacks *renderer = hoedown_html_renderer_create(0x1C, 6);
        hoedown_document *doc = hoedown_document_new(renderer, 0x237F, 16);
        hoedown_buffer *out = hoedown_buffer_create(64);
        hoedown_document_render(doc, out, reinterpret_cast<const uint8_t *>(text.data()), text.size());
        hoedown_buffer_free(out);
        hoedown_document_destroy(doc);
        hoedown_html_renderer_destroy(renderer);
        hoedown_alloc_stats(&live, &peak);
        peak -= before;
    }
    const double limit = 2.0 * double(text.size());
    state.counters["input_bytes"] = double(text.size());
    state.counters["peak_bytes"] = double(peak);
    state.counters["peak_per_input"] = double(peak) / double(text.size());
    state.counters["within_target"] = double(peak) <= limit ? 1 : 0;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_VornPeakMemory(benchmark::State &state)
{
    measurePeak(state, makeMarkdownCorpus(size_t(state.range(0))));
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    g_corpusFile = takeCorpusFileArgument(argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::string text;
    if (g_corpusFile.empty()) {
        benchmark::RegisterBenchmark("BM_VornPeakMemory", BM_VornPeakMemory)
            ->Arg(1 << 20)
            ->Arg(10 << 20)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    } else {
        if (!readCorpusFile(g_corpusFile, &text)) {
            std::fprintf(stderr, "hoedown_memory_bench: cannot read the corpus file %s, or it is empty\n",
                         g_corpusFile.c_str());
            return 2;
        }
        benchmark::RegisterBenchmark("BM_VornPeakMemory/file", [&text](benchmark::State &state) { measurePeak(state, text); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
