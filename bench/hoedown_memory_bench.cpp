// Peak memory the engine allocates for one render of the generated corpus, counted by the engine's
// own allocation functions (a statistics build of the engine), against 4 x input + 1 MB.
#include "HoedownCorpus.h"

#include "hoedown/alloc.h"
#include "hoedown/buffer.h"
#include "hoedown/document.h"
#include "hoedown/html.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void BM_VornPeakMemory(benchmark::State &state)
{
    const std::string text = makeMarkdownCorpus(size_t(state.range(0)));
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
    const double limit = 4.0 * double(text.size()) + 1024.0 * 1024.0;
    state.counters["input_bytes"] = double(text.size());
    state.counters["peak_bytes"] = double(peak);
    state.counters["peak_per_input"] = double(peak) / double(text.size());
    state.counters["within_target"] = double(peak) <= limit ? 1 : 0;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

BENCHMARK(BM_VornPeakMemory)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
