// Any byte sequence renders: hostile and very large inputs finish without a crash or a hang.
#include "tests/hoedown/HoedownTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

using hoedown_test::render;
using hoedown_test::RenderOptions;

namespace {

constexpr unsigned int kAllExtensions = 0x7BFF; // every extension bit
constexpr unsigned int kPreviewExtensions = 0x237F;
constexpr int kPreviewFlags = 0x1C;

// Reserving the full size first means the loop appends without reallocating; n of 0 gives an empty
// string.
std::string repeat(const std::string &s, size_t n)
{
    std::string r;
    r.reserve(s.size() * n);
    for (size_t i = 0; i < n; ++i)
        r += s;
    return r;
}

// The seed fixes the whole sequence, since the standard defines the output of mt19937, so a
// failing input comes back the same on each run and platform. A standard distribution in place of
// the mask and the remainder would lose that, as its results differ between libraries. An empty
// alphabet means any of the 256 byte values.
std::string randomBytes(size_t n, uint32_t seed, const std::string &alphabet = {})
{
    std::mt19937 rng(seed);
    std::string r(n, '\0');
    for (char &c : r)
        c = alphabet.empty() ? static_cast<char>(rng() & 0xFF) : alphabet[rng() % alphabet.size()];
    return r;
}

// Renders with the option sets that switch every construct on; each must finish and produce some
// bounded output.
void renderEverywhere(const std::string &input)
{
    // One options object serves all three renders, so what a step leaves unset carries over:
    // tocLevel stays 6 throughout, and the last render still has the preview flags.
    RenderOptions o;
    o.extensions = kAllExtensions;
    o.renderFlags = 0x3F;
    o.tocLevel = 6;
    // The bound grows in step with the input, so output that grows quadratically breaks it. The
    // added 4096 leaves room for fixed markup around tiny inputs. For 100,000 bytes the output
    // must stay below 6,404,096.
    EXPECT_LT(render(input, o).size(), input.size() * 64 + 4096);
    o.extensions = kPreviewExtensions;
    o.renderFlags = kPreviewFlags;
    EXPECT_LT(render(input, o).size(), input.size() * 64 + 4096);
    o.extensions = kAllExtensions;
    o.tocOnly = true;
    // The result is dropped: this pass only has to return.
    render(input, o);
}

// Each input is made by the test that uses it: made up front, the largest ones cost every process
// of this program a fifth of a second before it ran its one test (and much more under a sanitizer).
struct Hostile {
    // Becomes the last part of the test's name, so it must be unique within its table and hold
    // only letters, digits and underscores, as GoogleTest demands.
    const char *name;
    // A plain function pointer, so the lambdas in the tables must not capture anything.
    std::string (*make)();
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Hostile. Without it, a parameter would be printed as the raw bytes of its two pointers.
void PrintTo(const Hostile &h, std::ostream *os)
{
    *os << h.name;
}

class HostileInput : public ::testing::TestWithParam<Hostile> {};

// Runs once for each entry of both tables below. No assertion measures time, so a hang shows only
// as a test that does not end.
TEST_P(HostileInput, RendersAndFinishes)
{
    renderEverywhere(GetParam().make());
}

// Each entry stresses one construct, mostly by opening it again and again without closing it, so
// that a parser which rescans the rest of the input for each opener, or recurses once per level,
// is caught. A new entry needs no other registration.
const Hostile kHostile[] = {
    {"random_bytes_200k", [] { return randomBytes(200 * 1024, 1); }},
    {"random_markdown_200k",
     [] { return randomBytes(200 * 1024, 2, "*_~=`[]()<>!\\&#^$\"'|:@w-+.1 \n\t\r\x00\xC3\xA9"); }},
    {"nul_and_invalid_utf8", [] {
         static const char bytes[] = "a\0b\xFF\xFE\xC3(\xE2\x82 *x\0*\n\n[\0]: <\0>\n";
         // The explicit length keeps the embedded NULs, where construction from the pointer alone
         // would stop after the first letter. The 1 taken off is the literal's own terminator.
         return std::string(bytes, sizeof bytes - 1);
     }},
    {"deep_quotes", [] { return std::string(100000, '>'); }},
    {"deep_quote_lines", [] { return repeat("> ", 100000) + "x\n"; }},
    {"deep_brackets", [] { return std::string(100000, '['); }},
    {"deep_brackets_closed", [] { return std::string(100000, '[') + "x" + std::string(100000, ']'); }},
    {"bracket_pairs_with_references", [] { return repeat("[a", 50000) + "\n\n[a]: /u\n"; }},
    {"deep_stars", [] { return std::string(100000, '*'); }},
    {"star_words", [] { return repeat("*a ", 100000); }},
    {"double_star_openers", [] { return repeat("**a ", 100000); }},
    {"underscore_openers", [] { return repeat(" __a", 100000); }},
    {"deep_list_markers", [] { return repeat("* ", 100000) + "x\n"; }},
    {"nested_list_lines", [] {
         std::string s;
         // The indent climbs from 0 to 78 spaces in steps of two, then drops back to 0, which
         // makes 50 staircases of 40 items.
         for (int i = 0; i < 2000; ++i)
             s += std::string(size_t(i % 40) * 2, ' ') + "- item\n";
         return s;
     }},
    {"one_megabyte_line", [] { return randomBytes(1 << 20, 3, "abc def*_`[]<>"); }},
    {"many_references", [] {
         std::string s;
         for (int i = 0; i < 100000; ++i)
             s += "[r" + std::to_string(i) + "]: /u" + std::to_string(i) + " \"t\"\n";
         // Uses every seventh definition, 14,286 lookups in a table of 100,000 labels, all in one
         // paragraph.
         for (int i = 0; i < 100000; i += 7)
             s += "[x][r" + std::to_string(i) + "] ";
         return s;
     }},
    {"many_footnotes", [] {
         std::string s;
         for (int i = 0; i < 20000; ++i)
             s += "x[^" + std::to_string(i) + "] ";
         // The blank line ends the paragraph of references, so the definitions start as blocks of
         // their own, after all their uses.
         s += "\n\n";
         for (int i = 0; i < 20000; ++i)
             s += "[^" + std::to_string(i) + "]: note\n";
         return s;
     }},
    {"backtick_run", [] { return std::string(100000, '`'); }},
    {"backtick_runs_decreasing", [] {
         std::string s;
         // Each run is shorter than those before it, so no opener ever finds a later run long
         // enough to close it: 300 failed searches over 45,450 bytes.
         for (int i = 300; i > 0; --i)
             s += std::string(size_t(i), '`') + "a";
         return s;
     }},
    {"quote_run", [] { return std::string(100000, '"'); }},
    {"open_angles", [] { return repeat("<a", 100000); }},
    {"open_comments", [] { return repeat("<!--", 50000); }},
    {"open_link_parens", [] { return repeat("[a](", 50000); }},
    {"superscript_parens", [] { return repeat("^(", 100000); }},
    {"dollar_runs", [] { return repeat("$$a", 100000); }},
    {"html_blocks_unclosed", [] { return repeat("<div>\n\n", 50000); }},
    {"html_blocks_closed_far", [] { return repeat("<div>\n</div>\na\n\n", 20000); }},
    {"ins_blocks", [] { return repeat("<ins>\n\n", 50000) + "</ins>\nx"; }},
    {"table_rows", [] { return "a|b\n---|---\n" + repeat("1|2|3|`|`|[|]\n", 50000); }},
    {"fences", [] { return repeat("```\n", 100000); }},
    {"entities", [] { return repeat("&#", 100000); }},
    {"emails_and_urls", [] { return repeat("a@b.c http://x.y www.z.w ", 30000); }},
    {"lone_carriage_returns", [] { return repeat("a\r", 100000); }},
};

INSTANTIATE_TEST_SUITE_P(Robustness, HostileInput, ::testing::ValuesIn(kHostile),
                         [](const auto &info) { return std::string(info.param.name); });

// Inputs that once took quadratic time: they must render through the same caches quickly.
const Hostile kRepeatedOpeners[] = {
    {"angle_schemes_without_end", [] { return repeat("<ab:c", 60000); }},
    {"unclosed_bracket_math", [] { return repeat("\\\\[a", 60000); }},
    {"comments_without_end", [] { return repeat("<!--a>", 50000); }},
    {"comment_lines_without_end", [] { return repeat("<!--a>\n", 40000); }},
    {"parens_inside_destinations", [] { return repeat("[a](b(", 50000) + ")"; }},
    {"link_labels_that_never_balance", [] { return repeat("[a][", 100000); }},
    {"emphasis_over_labels_that_never_balance", [] { return repeat("*[a][", 25000); }},
    {"strike_over_labels_that_never_balance", [] { return repeat("~~[a][", 25000); }},
    {"addresses_with_many_ats", [] { return repeat("a@", 200000); }},
    {"formulas_over_backtick_runs_that_never_close", [] {
         std::string s;
         // The same falling run lengths, 400 down to 1, each wrapped in a pair of dollar signs, so
         // formula and code span scanning overlap.
         for (int i = 400; i > 0; --i)
             s += "$" + std::string(size_t(i), '`') + "$a";
         return s;
     }},
};
// Reuses the test above with a second table; the prefix keeps the two sets of names apart.
INSTANTIATE_TEST_SUITE_P(RepeatedOpeners, HostileInput, ::testing::ValuesIn(kRepeatedOpeners),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

TEST(Robustness, LabelsWithTheSameHashAreOneLabel)
{
    // These two labels differ but share their hash: the later definition serves both.
    const std::string first = "dl3!#)'t", second = "|5!aa;;1";
    // The first label is used as a shortcut and the second as a full reference, so both ways of
    // looking up a label are covered.
    const std::string doc = "[" + first + "]: /one\n[" + second + "]: /two\n\n[" + first + "]\n\n[x][" + second + "]\n";
    EXPECT_EQ(render(doc), "<p><a href=\"/two\">dl3!#)&#39;t</a></p>\n\n<p><a href=\"/two\">x</a></p>\n");
}

TEST(Robustness, ConversionsOnSeveralThreadsAgree)
{
    const std::string markdown = repeat("# Head\n\nSome *text* with [a link](/u) and `code`.\n\n- a\n- b\n\n", 200) +
                                 "[^1]: note\n\nx[^1]\n";
    RenderOptions o;
    o.extensions = kPreviewExtensions;
    o.renderFlags = kPreviewFlags;
    o.tocLevel = 6;
    // Rendered before any thread starts, as the single-threaded reference.
    const std::string expected = render(markdown, o);
    // Sized up front, so each thread writes its own element and the vector never reallocates under
    // them.
    std::vector<std::string> results(4);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop changes it while earlier threads are
    // running.
    for (size_t t = 0; t < results.size(); ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i)
                results[t] = render(markdown, o);
        });
    // All threads must be joined before the results are read, and before the vector is destroyed,
    // since destroying a joinable std::thread ends the program.
    for (std::thread &t : threads)
        t.join();
    for (const std::string &r : results)
        EXPECT_EQ(r, expected);
}

TEST(Robustness, NestingAboveTheEngineLimitCountsAsTheLimit)
{
    // A caller's nesting is clamped, so deep quotes cannot exhaust the stack whatever it asks for.
    const std::string quotes = std::string(100000, '>') + " x\n";
    RenderOptions o;
    // Far below the 100,000 quotes in the input, so if this value were honoured the depth would
    // follow it and the two renders would differ.
    o.nesting = 20000;
    const std::string html = render(quotes, o);
    o.nesting = HOEDOWN_MAX_NESTING;
    EXPECT_EQ(html, render(quotes, o));
    size_t levels = 0;
    for (size_t at = html.find("<blockquote>"); at != std::string::npos; at = html.find("<blockquote>", at + 1))
        ++levels;
    // The two bounds work together: the upper one proves the clamp, and the lower one keeps the
    // test from passing on output with hardly any quotes. With a limit of 16, say, 9 to 17 levels
    // would pass.
    EXPECT_LE(levels, size_t(HOEDOWN_MAX_NESTING) + 1);
    EXPECT_GT(levels, size_t(HOEDOWN_MAX_NESTING / 2));
}

TEST(Robustness, TextNestedPastTheLimitIsKeptAsPlainText)
{
    // Each case nests 12 levels or more against the limit of 4 set below, with the same words and
    // the same bold tag at the innermost point.
    const struct {
        const char *name;
        std::string markdown;
    } cases[] = {
        {"quotes", std::string(12, '>') + " deep words <b>bold</b>\n"},
        {"lists", [] {
             std::string s;
             for (int i = 0; i < 12; ++i)
                 s += std::string(size_t(i) * 4, ' ') + "- level\n";
             // The last item sits at 48 spaces, four past the twelfth item's 44, which makes it a
             // thirteenth level.
             return s + std::string(48, ' ') + "- deep words <b>bold</b>\n";
         }()},
        {"links", [] {
             std::string s;
             for (int i = 0; i < 12; ++i)
                 s += "[a ";
             s += "deep words <b>bold</b>";
             for (int i = 0; i < 12; ++i)
                 s += "](u)";
             return s + "\n";
         }()},
    };
    for (const auto &c : cases) {
        RenderOptions o;
        o.nesting = 4;
        const std::string html = render(c.markdown, o);
        EXPECT_NE(html.find("deep words"), std::string::npos) << c.name << ": " << html;
        // Wrapped in std::string because comparing two char pointers would compare addresses.
        if (std::string(c.name) == "links") {
            // A link never holds a link, so links never nest deep: one anchor, its text kept.
            EXPECT_EQ(html.find("<a ", html.find("<a ") + 1), std::string::npos) << html;
            continue;
        }
        // Kept as text, its markup shows as written.
        EXPECT_EQ(html.find("<b>bold</b>"), std::string::npos) << c.name << ": " << html;
    }
}
