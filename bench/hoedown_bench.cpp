// Throughput of the Markdown engine against md4c, cmark and cmark-gfm on one corpus: a generated
// one, or the file named after the benchmark's own options (hoedown_bench [OPTIONS] [CORPUS_FILE]),
// so that real documents are measured the same way. The peers are benchmark dependencies only. cmark and cmark-gfm export the same symbol names, so
// each is loaded into its own namespace with dlopen instead of being linked.
#include "HoedownCorpus.h"

#include "hoedown/buffer.h"
#include "hoedown/document.h"
#include "hoedown/html.h"

#include <benchmark/benchmark.h>
#include <md4c-html.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace {

constexpr size_t kCorpusBytes = 10 * 1024 * 1024 + 4096;
constexpr unsigned int kPreviewExtensions = 0x237F;
constexpr int kPreviewRenderFlags = 0x1C;
constexpr int kCmarkOptUnsafe = 1 << 17;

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
    std::error_code error;
    if (!std::filesystem::is_regular_file(g_corpusFile, error))
        return false;
    std::ifstream in(g_corpusFile, std::ios::binary);
    g_corpusText.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return in.is_open() && !in.bad() && !g_corpusText.empty();
}

void *openLibrary(const char *name)
{
    void *handle = dlopen(name, RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
    if (!handle)
        std::fprintf(stderr, "hoedown_bench: cannot load %s: %s\n", name, dlerror());
    return handle;
}

template <typename F>
F symbol(void *handle, const char *name)
{
    return handle ? reinterpret_cast<F>(dlsym(handle, name)) : nullptr;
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

void appendOutput(const MD_CHAR *text, MD_SIZE size, void *userdata)
{
    static_cast<std::string *>(userdata)->append(text, size);
}

void BM_Md4c(benchmark::State &state)
{
    const std::string &text = corpus();
    size_t outSize = 0;
    for (auto _ : state) {
        std::string out;
        md_html(text.data(), MD_SIZE(text.size()), appendOutput, &out, MD_DIALECT_GITHUB, 0);
        outSize = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["html_bytes"] = double(outSize);
}

void BM_Cmark(benchmark::State &state)
{
    using ToHtml = char *(*)(const char *, size_t, int);
    static void *lib = openLibrary("libcmark.so");
    static ToHtml toHtml = symbol<ToHtml>(lib, "cmark_markdown_to_html");
    if (!toHtml) {
        state.SkipWithError("libcmark not available");
        return;
    }
    const std::string &text = corpus();
    size_t outSize = 0;
    for (auto _ : state) {
        char *html = toHtml(text.data(), text.size(), kCmarkOptUnsafe);
        outSize = std::char_traits<char>::length(html);
        benchmark::DoNotOptimize(html);
        std::free(html);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["html_bytes"] = double(outSize);
}

void BM_CmarkGfm(benchmark::State &state)
{
    using EnsureRegistered = void (*)();
    using ParserNew = void *(*)(int);
    using FindExtension = void *(*)(const char *);
    using Attach = int (*)(void *, void *);
    using Feed = void (*)(void *, const char *, size_t);
    using Finish = void *(*)(void *);
    using Extensions = void *(*)(void *);
    using Render = char *(*)(void *, int, void *);
    using NodeFree = void (*)(void *);
    using ParserFree = void (*)(void *);

    static void *lib = openLibrary("libcmark-gfm-extensions.so");
    static void *core = openLibrary("libcmark-gfm.so");
    static auto ensure = symbol<EnsureRegistered>(lib, "cmark_gfm_core_extensions_ensure_registered");
    static auto parserNew = symbol<ParserNew>(core, "cmark_parser_new");
    static auto find = symbol<FindExtension>(core, "cmark_find_syntax_extension");
    static auto attach = symbol<Attach>(core, "cmark_parser_attach_syntax_extension");
    static auto feed = symbol<Feed>(core, "cmark_parser_feed");
    static auto finish = symbol<Finish>(core, "cmark_parser_finish");
    static auto extensions = symbol<Extensions>(core, "cmark_parser_get_syntax_extensions");
    static auto render = symbol<Render>(core, "cmark_render_html");
    static auto nodeFree = symbol<NodeFree>(core, "cmark_node_free");
    static auto parserFree = symbol<ParserFree>(core, "cmark_parser_free");
    if (!ensure || !parserNew || !find || !attach || !feed || !finish || !extensions || !render || !nodeFree ||
        !parserFree) {
        state.SkipWithError("libcmark-gfm not available");
        return;
    }
    ensure();

    const std::string &text = corpus();
    size_t outSize = 0;
    for (auto _ : state) {
        void *parser = parserNew(kCmarkOptUnsafe);
        for (const char *name : {"table", "strikethrough", "autolink", "tasklist"}) {
            if (void *ext = find(name))
                attach(parser, ext);
        }
        feed(parser, text.data(), text.size());
        void *doc = finish(parser);
        char *html = render(doc, kCmarkOptUnsafe, extensions(parser));
        outSize = std::char_traits<char>::length(html);
        benchmark::DoNotOptimize(html);
        std::free(html);
        nodeFree(doc);
        parserFree(parser);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["html_bytes"] = double(outSize);
}

BENCHMARK(BM_Vorn)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Md4c)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Cmark)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CmarkGfm)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Prints the usual table, then the engine's throughput as a multiple of each peer's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            auto it = run.counters.find("bytes_per_second");
            if (it != run.counters.end() && !run.error_occurred)
                rates[run.run_name.function_name] = it->second.value;
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const double vorn = rates["BM_Vorn"];
        std::printf("\ncorpus: %s, %.1f MB\n", g_corpusFile.empty() ? "generated" : g_corpusFile.c_str(),
                    double(corpus().size()) / 1e6);
        for (const char *peer : {"BM_Md4c", "BM_Cmark", "BM_CmarkGfm"}) {
            const double r = rates[peer];
            if (vorn > 0 && r > 0)
                std::printf("engine / %-11s throughput ratio: %.2f (engine %.1f MB/s, peer %.1f MB/s)\n", peer + 3,
                            vorn / r, vorn / 1e6, r / 1e6);
        }
        std::fflush(stdout);
    }

private:
    std::map<std::string, double> rates;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (argc == 2 && argv[1][0] != '-') {
        g_corpusFile = argv[1];
        argc = 1;
    }
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (!loadCorpus()) {
        std::fprintf(stderr, "hoedown_bench: cannot read the corpus file %s, or it is empty\n", g_corpusFile.c_str());
        return 2;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
