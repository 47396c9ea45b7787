// The Markdown engine on generated worst cases of about 100 KB each, with the preview's extensions
// (target: each under 100 ms; runs of openers that once scanned to the end from every opener).
#include "hoedown/buffer.h"
#include "hoedown/document.h"
#include "hoedown/html.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

namespace {

constexpr unsigned int kPreviewExtensions = 0x237F;
constexpr int kPreviewRenderFlags = 0x1C;
constexpr size_t kWorst = 100 * 1000;

std::string repeat(const std::string &unit, size_t size)
{
    std::string out;
    while (out.size() < size)
        out += unit;
    return out;
}

void worstCase(benchmark::State &state, const std::function<std::string()> &make, unsigned int extensions,
               size_t nesting)
{
    const std::string text = make();
    size_t outSize = 0;
    for (auto _ : state) {
        hoedown_renderer_callbacks *renderer = hoedown_html_renderer_create(kPreviewRenderFlags, 6);
        hoedown_document *doc = hoedown_document_new(renderer, extensions, nesting);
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

#define WORST_WITH(name, expr, extensions, nesting) \
    BENCHMARK_CAPTURE(worstCase, name, [] { return expr; }, extensions, nesting) \
        ->Unit(benchmark::kMillisecond) \
        ->Iterations(3)
#define WORST(name, expr) WORST_WITH(name, expr, kPreviewExtensions, 16)

WORST(addresses_with_many_ats, repeat("a@", kWorst));
WORST(link_labels_that_never_balance, repeat("[a][", kWorst));
WORST(emphasis_over_labels_that_never_balance, repeat("*[a][", kWorst));
WORST(underscores_over_labels_that_never_balance, repeat("_[a][ ", kWorst));
WORST(strike_over_labels_that_never_balance, repeat("~~[a][", kWorst));
WORST(highlight_over_labels_that_never_balance, repeat("==[a][", kWorst));
WORST(superscripts_over_labels_that_never_balance, repeat("^([a][", kWorst));
WORST_WITH(quotes_over_labels_that_never_balance, repeat("\"[a][", kWorst), kPreviewExtensions | HOEDOWN_EXTENSION_QUOTE,
           16);
WORST(open_link_parens, repeat("[a](", kWorst));
WORST(parens_inside_destinations, repeat("[a](b(", kWorst) + ")");
WORST(comments_without_end, repeat("<!--a>", kWorst));
WORST(unclosed_bracket_math, repeat("\\\\[a", kWorst));
WORST(star_words, repeat("*a ", kWorst));
WORST_WITH(deep_quotes_at_the_largest_nesting, std::string(kWorst, '>') + " x\n", kPreviewExtensions, 20000);
WORST_WITH(deep_quote_lines_at_the_largest_nesting, repeat("> ", kWorst) + "x\n", kPreviewExtensions, 20000);

} // namespace

BENCHMARK_MAIN();
