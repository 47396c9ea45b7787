// Full parses of the highlighting parser: generated Markdown of 100 KB and 1 MB (linear growth
// expected), and generated worst cases of about 100 KB each (target: each under 100 ms).
#include "highlight/pmh_parser.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

namespace {

std::string typicalDocument(size_t size)
{
    static const char *const words[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur",
                                        "adipiscing", "elit", "sed", "do", "eiusmod", "tempor"};
    std::string out;
    unsigned seed = 1;
    auto word = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return words[(seed >> 16) % 12];
    };
    for (int i = 0; out.size() < size; ++i) {
        const std::string n = std::to_string(i);
        switch (i % 10) {
        case 0: out += "# Heading " + n + "\n\n"; break;
        case 1:
            for (int w = 0; w < 40; ++w) {
                out += word();
                out += ' ';
            }
            out += "**bold** and *em* `code` [link](http://x.y/" + n + ") &amp;\n"
                   "second line with _under_ and ~~del~~ ==mark== $x^2$\n\n";
            break;
        case 2: out += "- item one\n- item *two*\n    - nested\n- three\n\n"; break;
        case 3: out += "> quote line\n> more **quote**\n\n"; break;
        case 4: out += "```python\ndef f():\n    return 1\n\nprint(f())\n```\n\n"; break;
        case 5: out += "    verbatim\n    code\n\n"; break;
        case 6: out += "1. first\n2. second\n\n"; break;
        case 7:
            out += "[ref" + n + "]: http://example.com/" + n + "\n\nSee [x][ref" + n
                   + "] and <http://a.b> ![img](p.png)\n\n";
            break;
        case 8: out += "<div>\nhtml\n</div>\n\n"; break;
        default: out += "Setext\n======\n\n***\n\n"; break;
        }
    }
    return out;
}

std::string repeat(const std::string &unit, size_t size)
{
    std::string out;
    while (out.size() < size)
        out += unit;
    return out;
}

void parseOnce(const std::string &text, int extensions = pmh_EXTENSION_NONE)
{
    pmh_Element **result = nullptr;
    pmh_parse_markdown(text.c_str(), extensions, &result);
    pmh_sort_elements(result);
    benchmark::DoNotOptimize(result);
    pmh_release_elements(result);
}

void BM_ParseDocument(benchmark::State &state)
{
    const std::string text = typicalDocument(size_t(state.range(0)));
    for (auto _ : state)
        parseOnce(text);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ParseDocument)->Arg(100 * 1000)->Arg(1000 * 1000)->Unit(benchmark::kMillisecond);

constexpr size_t kWorst = 100 * 1000;

void worstCase(benchmark::State &state, const std::function<std::string()> &make, int extensions = 0)
{
    const std::string text = make();
    for (auto _ : state)
        parseOnce(text, extensions);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

#define WORST(name, expr) \
    BENCHMARK_CAPTURE(worstCase, name, [] { return expr; })->Unit(benchmark::kMillisecond)->Iterations(3)

WORST(open_brackets_one_line, std::string(kWorst, '[') + "\n");
WORST(open_brackets_short_lines, repeat(std::string(79, '[') + "\n", kWorst));
WORST(nested_parens_in_link, "[a](" + std::string(kWorst, '(') + "\n");
WORST(star_run, std::string(kWorst, '*') + "\n");
WORST(unclosed_stars, repeat("*a ", kWorst) + "\n");
WORST(unclosed_double_stars, repeat("**a ", kWorst) + "\n");
WORST(unclosed_stars_lines, repeat("*a\n", kWorst));
WORST(unclosed_underscores, repeat("_a ", kWorst) + "\n");
WORST(unclosed_strike_mark, repeat("~~a ==b ", kWorst) + "\n");
WORST(mixed_openers, repeat("*a **b ~~c ==d _e __f ", kWorst) + "\n");
WORST(mixed_specials, repeat("*_`[$<", kWorst) + "\n");
WORST(unclosed_backticks, repeat("`a ", kWorst) + "\n");
WORST(deep_lists, [] {
    std::string s;
    for (int i = 0; s.size() < kWorst; ++i)
        s += std::string(size_t(4 * (i % 200)), ' ') + "- x\n";
    return s;
}());
WORST(deep_quotes, repeat(std::string(500, '>') + " x\n", kWorst));
WORST(quote_markers_one_line, std::string(kWorst, '>') + " x\n");
WORST(spaced_quote_markers_one_line, repeat("> ", kWorst) + "x\n");
WORST(bullets_one_line, repeat("- ", kWorst) + "x\n");
WORST(plus_bullets_one_line, repeat("+ ", kWorst) + "x\n");
WORST(enumerators_one_line, repeat("1. ", kWorst) + "x\n");
WORST(quotes_and_bullets_one_line, repeat("> - ", kWorst) + "x\n");
WORST(deep_quote_lines, repeat(std::string(200, '>') + " *a* [b](c)\n", kWorst));
WORST(hash_run_before_space, std::string(kWorst, '#') + " x\n");
WORST(hash_runs_in_heading, "# a" + repeat(" ##b", kWorst) + "\n");
WORST(unclosed_fence, "```\n" + repeat("a\n", kWorst) + "\n");
WORST(unclosed_fences_many, repeat("````\n```` x\n", kWorst));
WORST(unclosed_html_blocks, repeat("<div>\n\n", kWorst));
WORST(unclosed_comments, repeat("<!--\n\n", kWorst));

} // namespace

BENCHMARK_MAIN();
