// Word counts run on the whole document after edits; slugs and snippets on every search result.
#include "core/KPLUtilities.h"
#include "core/StringExt.h"

#include <benchmark/benchmark.h>

namespace {

QString document(int paragraphs)
{
    const QString paragraph = QString::fromUtf8(
        "## Über Vorn\n\nVorn is a Markdown editor; it counts words as you type, even 中文文本和日本語のテキスト. "
        "Ça va très bien, merci! Numbers like 3.14 and 2024 count too.\n\n");
    QString text;
    for (int i = 0; i < paragraphs; ++i) {
        text += paragraph;
    }
    return text;
}

void BM_WordCount(benchmark::State &state)
{
    const QString text = document(int(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(StringExt::countWordByStringTokenizer(text));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
}
BENCHMARK(BM_WordCount)->Arg(10)->Arg(1000);

void BM_Slug(benchmark::State &state)
{
    const QString title = QString::fromUtf8("Héllo Wörld: 中文标题 — a title of some length");
    for (auto _ : state) {
        benchmark::DoNotOptimize(StringExt::stringByReturnURLStyleStringWithMaxLength(title, 100));
    }
}
BENCHMARK(BM_Slug);

void BM_SearchSnippet(benchmark::State &state)
{
    const QString text = document(1000);
    for (auto _ : state) {
        benchmark::DoNotOptimize(KPLUtilities::searchContentWithString(text, QStringLiteral("merci"), 200));
    }
}
BENCHMARK(BM_SearchSnippet);

} // namespace

BENCHMARK_MAIN();
