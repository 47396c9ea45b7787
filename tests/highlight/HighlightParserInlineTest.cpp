// Inline elements: emphasis family, math, code spans and fences, links, images, autolinks, raw
// HTML and entities.
#include "tests/highlight/HighlightParserTestUtil.h"

#include <gtest/gtest.h>

#include <ostream>

using HighlightTest::format;
using HighlightTest::ofKind;
using HighlightTest::parse;

namespace {

struct InlineCase {
    const char *name;
    const char *text;
    const char *expected; // "KIND pos end" lines
};

// Failures and test lists name the case instead of dumping its bytes.
void PrintTo(const InlineCase &c, std::ostream *os)
{
    *os << c.name;
}

class HighlightParserInline : public ::testing::TestWithParam<InlineCase> {};

TEST_P(HighlightParserInline, GivesTheElementsOfTheText)
{
    const InlineCase &c = GetParam();
    EXPECT_EQ(format(parse(c.text)), c.expected) << c.text;
}

const InlineCase kInlineCases[] = {
    {"strong_stars", "**word**\n", "STRONG 0 8\n"},
    {"emph_star", "*word*\n", "EMPH 0 6\n"},
    {"strong_underscores", "__word__\n", "STRONG 0 8\n"},
    {"emph_underscore", "_word_\n", "EMPH 0 6\n"},
    {"underscores_inside_words", "snake_case_name and a__b__c 1_2_\n", ""},
    {"star_between_spaces", "2 * 3 * 4\n", ""},
    {"long_star_run_is_text", "**** a ****\n", ""},
    {"emph_cannot_open_before_space", "* a*\n", "LIST_BULLET 0 1\n"},
    {"emph_needs_an_inline_inside", "** x\n", ""},
    {"strike", "~~gone~~\n", "STRIKE 0 8\n"},
    {"mark", "==hi==\n", "MARK 0 6\n"},
    {"mark_needs_no_space_after_opening", "== hi==\n", ""},
    {"no_emphasis_inside_emphasis", "**a *b* c**\n", "STRONG 0 11\n"},
    {"link_inside_emphasis", "*see [a](u)*\n", "EMPH 0 12\nLINK 5 11\n"},
    {"emphasis_over_two_lines", "*one\ntwo*\n", "EMPH 0 9\n"},
    {"emphasis_stops_at_blank_line", "*one\n\ntwo*\n", ""},
    {"dollar_math", "a $x+y$ b\n", "CODE 2 7\n"},
    {"two_prices_are_one_math_span", "costs $5 or $6\n", "CODE 6 13\n"},
    {"dollar_math_stays_on_its_line", "$a\nb$\n", ""},
    {"double_dollar_math_spans_blank_lines", "$$\na\n\nb\n$$\n", "CODE 0 10\n"},
    {"bracket_math", "\\\\[x\\\\]\n", "CODE 0 7\n"},
    {"backslash_does_not_escape_dollar", "\\$x$\n", "CODE 1 4\n"},
    {"escaped_star_is_not_emphasis", "\\*a*\n", ""},
    {"code_span", "`code`\n", "CODE 0 6\n"},
    {"code_span_broken_by_blank_line", "`co\n\nde`\n", ""},
    {"code_span_double_backticks", "``a ` b``\n", "CODE 0 9\n"},
    {"code_span_closes_only_with_same_fence_length", "``a`\n", "CODE 1 4\n"},
    {"fence_three_backticks_with_blank_line", "```js\na\n\nb\n```\n", "CODE 0 14\n"},
    {"fence_four_backticks", "````\na\nb\n````\n", "CODE 0 13\n"},
    {"fence_four_backticks_no_blank_line", "````\na\n\nb\n````\n", ""},
    {"fence_five_backticks", "`````\na\n`````\n", "CODE 0 13\n"},
    {"tilde_fence_without_blank_line_is_strike", "~~~\na\nb\n~~~\n", "STRIKE 0 11\n"},
    {"tilde_fence_with_blank_line_is_code", "~~~\na\n\nb\n~~~\n", "CODE 0 12\n"},
    {"explicit_link", "[a](http://x)\n", "LINK 0 13\n"},
    {"image", "x ![alt](p.png)\n", "IMAGE 2 15\n"},
    {"undefined_reference_link", "[nothing] *a*\n", "EMPH 10 13\n"},
    {"undefined_reference_hides_inlines", "[*a*]\n", ""},
    {"url_autolink", "<http://a.b/c>\n", "AUTO_LINK_URL 0 14\n"},
    {"email_autolink", "<me@a.b>\n", "AUTO_LINK_EMAIL 0 8\n"},
    {"inline_comment", "a <!-- c --> b\n", "HTML 2 12\nCOMMENT 2 12\n"},
    {"inline_tags", "a <b class=\"x\">b</b>\n", "HTML 2 15\nHTML 16 20\n"},
    {"inline_script", "a <script>x</script> b\n", "HTML 2 20\n"},
    {"mixed_case_script_is_a_tag", "a <Script>x</Script>\n", "HTML 2 10\nHTML 11 20\n"},
    {"entities", "&amp; &#12; &#x1f;\n", "HTML_ENTITY 0 5\nHTML_ENTITY 6 11\nHTML_ENTITY 12 18\n"},
    {"ampersand_and_space", "a & b &;\n", ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, HighlightParserInline, ::testing::ValuesIn(kInlineCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(HighlightParserLinks, InlineLinkKeepsItsSourceAndTitleAsAddress)
{
    auto links = ofKind(parse("[a](http://x \"t\")\n"), "LINK");
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].address, "http://x \"t\"");
    EXPECT_EQ(links[0].label, "");
    // Balanced parentheses belong to the source; angle brackets are left out.
    links = ofKind(parse("[a](f(x)) [b](<u>)\n"), "LINK");
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].address, "f(x)");
    EXPECT_EQ(links[1].address, "u");
}

TEST(HighlightParserLinks, ReferenceLinksTakeTheAddressOfTheirDefinition)
{
    const std::string text = "[one]: /first\n[two]: /second\n\n[x][two], [one] and [one][] but [One]\n";
    auto links = ofKind(parse(text), "LINK");
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0].pos, 30u);
    EXPECT_EQ(links[0].end, 38u);
    EXPECT_EQ(links[0].label, "two");
    EXPECT_EQ(links[0].address, "/second");
    EXPECT_EQ(links[1].label, "one");
    EXPECT_EQ(links[1].address, "/first");
    EXPECT_EQ(links[2].end - links[2].pos, 7u); // "[one][]"
}

TEST(HighlightParserLinks, LaterDefinitionWinsAndLabelsAreCaseSensitive)
{
    auto links = ofKind(parse("[a]: /one\n[a]: /two\n\n[a] and [A]\n"), "LINK");
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].address, "/two");
}

TEST(HighlightParserLinks, ImageFromReferenceStartsAtTheExclamationMark)
{
    auto spans = parse("[p]: pic.png\n\nSee ![alt][p].\n");
    auto images = ofKind(spans, "IMAGE");
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].pos, 18u);
    EXPECT_EQ(images[0].end, 27u);
    EXPECT_EQ(images[0].address, "pic.png");
    EXPECT_TRUE(ofKind(spans, "LINK").empty());
}

TEST(HighlightParserLinks, AutolinkAddressesLeaveOutBracketsAndMailto)
{
    auto spans = parse("<http://a.b> <mailto:me@a.b> <you@c.d>\n");
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_EQ(spans[0].address, "http://a.b");
    EXPECT_EQ(spans[1].kind, "AUTO_LINK_EMAIL");
    EXPECT_EQ(spans[1].address, "me@a.b");
    EXPECT_EQ(spans[2].address, "you@c.d");
}

TEST(HighlightParserNotes, NoteSyntaxYieldsNoElementWhenNotesAreOn)
{
    const std::string text = "[^n]: the note\n\nText[^n] and ^[inline note] here.\n";
    EXPECT_EQ(format(parse(text, pmh_EXTENSION_NOTES)), "");
    // Without notes the same text is a definition and a reference link.
    EXPECT_EQ(format(parse(text)), "REFERENCE 0 14\nLINK 20 24\n");
}

} // namespace
