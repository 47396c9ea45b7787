// Block elements: headings, rules, quotes, lists, indented code, definitions and HTML blocks,
// and how quotes and list items are parsed again as documents of their own.
#include "tests/highlight/HighlightParserTestUtil.h"

#include <gtest/gtest.h>

#include <ostream>

using HighlightTest::format;
using HighlightTest::ofKind;
using HighlightTest::parse;

namespace {

struct BlockCase {
    const char *name;
    const char *text;
    const char *expected;
};

// Failures and test lists name the case instead of dumping its bytes.
void PrintTo(const BlockCase &c, std::ostream *os)
{
    *os << c.name;
}

class HighlightParserBlock : public ::testing::TestWithParam<BlockCase> {};

TEST_P(HighlightParserBlock, GivesTheElementsOfTheText)
{
    const BlockCase &c = GetParam();
    EXPECT_EQ(format(parse(c.text)), c.expected) << c.text;
}

const BlockCase kBlockCases[] = {
    {"empty_document", "", ""},
    {"setext_h1", "Title\n===\n", "H1 0 10\n"},
    {"setext_h2_needs_four_dashes", "Title\n---\n\n", ""},
    {"setext_h2", "Title\n----\n", "H2 0 11\n"},
    {"setext_heading_keeps_its_inlines", "A *b*\n====\n", "H1 0 11\nEMPH 2 5\n"},
    {"hrule_needs_blank_line_after", "***\n\n", "HRULE 0 4\n"},
    {"rule_followed_by_text_is_a_list", "- - -\ntext\n", "LIST_BULLET 0 1\nLIST_BULLET 2 3\n"},
    {"indented_hrule", "   _ _ _\n\n", "HRULE 0 9\n"},
    {"atx_without_space", "#word\n", "H1 0 6\n"},
    {"atx_alone_is_no_heading", "#\n", ""},
    {"atx_indented_is_a_paragraph", "  # x\n", ""},
    {"atx_closing_hashes_belong_to_the_heading", "### T ###\n", "H3 0 10\n"},
    {"atx_levels", "#### a\n##### b\n###### c\n####### d\n",
     "H4 0 7\nH5 7 15\nH6 15 24\nH6 24 34\n"},
    {"atx_without_final_line_break", "# Hello", "H1 0 8\n"},
    {"atx_hash_runs_inside_the_heading", "# a ## b ##\n# a##b #\n", "H1 0 12\nH1 12 21\n"},
    {"atx_long_hash_run_is_an_h6", "########## x\n", "H6 0 13\n"},
    {"quote_markers", "> a\n> b\n", "BLOCKQUOTE 0 2\nBLOCKQUOTE 4 6\n"},
    {"quote_marker_without_space", ">a\n", "BLOCKQUOTE 0 1\n"},
    {"lazy_quote_line", "> a\nb\n", "BLOCKQUOTE 0 2\n"},
    {"quote_in_quote", "> > a\n", "BLOCKQUOTE 0 2\nBLOCKQUOTE 2 4\n"},
    {"heading_in_quote", "> # T\n", "BLOCKQUOTE 0 2\nH1 2 6\n"},
    {"bullets", "- a\n- b\n", "LIST_BULLET 0 1\nLIST_BULLET 4 5\n"},
    {"enumerator_with_two_digits", "12. x\n", "LIST_ENUMERATOR 0 3\n"},
    {"nested_bullet", "- a\n    - b\n", "LIST_BULLET 0 1\nLIST_BULLET 8 9\n"},
    {"paragraph_then_list", "text\n- item\n", "LIST_BULLET 5 6\n"},
    {"loose_list", "* a\n\n* b\n", "LIST_BULLET 0 1\nLIST_BULLET 5 6\n"},
    {"ordered_list_continues_with_bullets", "1. a\n- b\n", "LIST_ENUMERATOR 0 2\nLIST_BULLET 5 6\n"},
    {"emphasis_in_list_item", "- *a*\n", "LIST_BULLET 0 1\nEMPH 2 5\n"},
    {"verbatim_after_blank_line", "p\n\n    code\n    more\n", "VERBATIM 3 21\n"},
    {"verbatim_keeps_inner_blank_lines", "    a\n\n    b\n\n", "VERBATIM 0 13\n"},
    {"indented_line_after_paragraph_continues_it", "p\n    code\n", ""},
    {"reference_with_title_on_its_line", "[x]: http://a \"t\"\n", "REFERENCE 0 17\n"},
    {"reference_indented", "   [x]: /u\n", "REFERENCE 0 10\n"},
    {"empty_label_is_no_reference", "[]: /u\n", ""},
    {"div_block", "<div>\nx\n</div>\n", "HTMLBLOCK 0 14\n"},
    {"div_block_followed_by_text", "<div>\nx\n</div>\ntext\n", "HTMLBLOCK 0 14\n"},
    {"div_block_with_text_after_closing_tag", "<div>\nx\n</div> t\n", "HTML 0 5\nHTML 8 14\n"},
    {"upper_case_block", "<DIV>x</DIV>\n", "HTMLBLOCK 0 12\n"},
    {"mixed_case_block_is_inline_html", "<Div>x</Div>\n", "HTML 0 5\nHTML 6 12\n"},
    {"h2_block", "<h2>T</h2>\n", "H2 0 10\nHTMLBLOCK 0 10\n"},
    {"pre_tag_opens_a_p_block", "<pre>x</p>\n", "HTMLBLOCK 0 10\n"},
    {"self_closing_block", "<hr />\n", "HTMLBLOCK 0 6\n"},
    {"comment_block", "<!-- c -->\n", "COMMENT 0 10\nHTMLBLOCK 0 10\n"},
    {"style_block_with_text_after", "<style>a{}</style> more\n", "HTMLBLOCK 0 18\n"},
    {"script_block", "<script>\nx\n</script>\n", "HTMLBLOCK 0 20\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, HighlightParserBlock, ::testing::ValuesIn(kBlockCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(HighlightParserNested, EmphasisOverTwoQuoteLinesIsSplitIntoLineParts)
{
    // The quote's content is parsed as a document of its own; the emphasis found there crosses the
    // border of the two line spans and is reported once per line part, without the marker between.
    EXPECT_EQ(format(parse("> a *b\n> c* d\n")),
              "BLOCKQUOTE 0 2\nEMPH 4 7\nBLOCKQUOTE 7 9\nEMPH 9 11\n");
}

TEST(HighlightParserNested, SetextHeadingInAQuoteIsSplitToo)
{
    EXPECT_EQ(format(parse("> T\n> ===\n")), "BLOCKQUOTE 0 2\nH1 2 4\nBLOCKQUOTE 4 6\nH1 6 10\n");
    // A line followed by a line that a setext underline follows ends its paragraph.
    EXPECT_EQ(format(parse("> T\n> ==\n> ===\n")),
              "BLOCKQUOTE 0 2\nBLOCKQUOTE 4 6\nH1 6 9\nBLOCKQUOTE 9 11\nH1 11 15\n");
}

TEST(HighlightParserNested, QuoteBlankLinesKeepTheQuoteGoing)
{
    // Blank lines inside a quote become line feeds of the quote's own document.
    EXPECT_EQ(format(parse("> a\n>\n> - b\n")),
              "BLOCKQUOTE 0 2\nBLOCKQUOTE 4 5\nBLOCKQUOTE 6 8\nLIST_BULLET 8 9\n");
}

TEST(HighlightParserNested, DefinitionInsideAQuoteIsReportedButNotUsed)
{
    auto spans = parse("> [q]: http://q\n\n[q]\n");
    auto refs = ofKind(spans, "REFERENCE");
    ASSERT_EQ(refs.size(), 1u);
    EXPECT_EQ(refs[0].pos, 2u);
    EXPECT_EQ(refs[0].end, 15u);
    EXPECT_EQ(refs[0].label, "q");
    EXPECT_EQ(refs[0].address, "http://q");
    EXPECT_TRUE(ofKind(spans, "LINK").empty());
}

TEST(HighlightParserNested, DeepNestingOfQuotesAndListsIsFound)
{
    // The second line's inner ">" follows spaces, so it is a lazy line at every level.
    EXPECT_EQ(format(parse("> > > - a\n>   >\n")),
              "BLOCKQUOTE 0 2\nBLOCKQUOTE 2 4\nBLOCKQUOTE 4 6\nLIST_BULLET 6 7\nBLOCKQUOTE 10 12\n");
}

TEST(HighlightParserNested, QuotesAndListsNestThirtyTwoLevelsAndDeeperTextKeepsItsInlines)
{
    struct Case {
        std::string text;
        size_t quotes, bullets;
    };
    auto repeat = [](const std::string &unit, int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += unit;
        return s;
    };
    std::string indented;
    for (int i = 0; i < 40; ++i)
        indented += std::string(size_t(4 * i), ' ') + "- *x*\n";
    const Case cases[] = {
        {repeat("> ", 32) + "*x*\n", 32, 0},
        {repeat("> ", 33) + "*x*\n", 32, 0},
        {std::string(500, '>') + " *x*\n", 32, 0},
        {repeat("- ", 40) + "*x*\n", 0, 32},
        {repeat("> - ", 20) + "*x*\n", 16, 16},
        {indented, 0, 32},
    };
    for (const Case &c : cases) {
        const auto spans = parse(c.text);
        EXPECT_EQ(ofKind(spans, "BLOCKQUOTE").size(), c.quotes) << c.text;
        EXPECT_EQ(ofKind(spans, "LIST_BULLET").size(), c.bullets) << c.text;
        // Below the deepest level the text is read as paragraphs: its emphasis is still found.
        EXPECT_EQ(ofKind(spans, "EMPH").size(), c.text == indented ? 40u : 1u) << c.text;
    }
}

TEST(HighlightParserBlocks, ReferenceScanOnlySeesDefinitionsAtBlockStarts)
{
    // A definition in the middle of a paragraph is no definition for the lookup.
    auto spans = parse("text\n[a]: /x\n\n[a]\n");
    EXPECT_TRUE(ofKind(spans, "LINK").empty());
    spans = parse("[a]: /x\n[b]: /y\n\n[b]\n");
    EXPECT_EQ(ofKind(spans, "LINK").size(), 1u);
}

} // namespace
