// Whole-text renders through the parser and the HTML renderer: one row per behaviour.
#include "tests/hoedown/HoedownTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using hoedown_test::render;
using hoedown_test::RenderOptions;

namespace {

enum : unsigned int {
    TABLES = HOEDOWN_EXTENSION_TABLES,
    FENCED = HOEDOWN_EXTENSION_FENCED_CODE,
    FOOTNOTES = HOEDOWN_EXTENSION_FOOTNOTES,
    AUTOLINK = HOEDOWN_EXTENSION_AUTOLINK,
    STRIKE = HOEDOWN_EXTENSION_STRIKETHROUGH,
    UNDERLINE = HOEDOWN_EXTENSION_UNDERLINE,
    HIGHLIGHT = HOEDOWN_EXTENSION_HIGHLIGHT,
    QUOTE = HOEDOWN_EXTENSION_QUOTE,
    SUPER = HOEDOWN_EXTENSION_SUPERSCRIPT,
    MATH = HOEDOWN_EXTENSION_MATH,
    NO_INTRA = HOEDOWN_EXTENSION_NO_INTRA_EMPHASIS,
    SPACE_HEADERS = HOEDOWN_EXTENSION_SPACE_HEADERS,
    MATH_EXPLICIT = HOEDOWN_EXTENSION_MATH_EXPLICIT,
};

struct Case {
    const char *name;
    std::string input;
    unsigned int extensions;
    int flags;
    std::string expected;
};

const std::string kFootnoteOne =
    "\n<div class=\"footnotes\">\n<hr>\n<ol>\n\n<li id=\"fn1\">\n<p>one&nbsp;<a href=\"#fnref1\" "
    "rev=\"footnote\">&#8617;</a></p>\n</li>\n\n</ol>\n</div>\n";
const std::string kRef1 = "<sup id=\"fnref1\"><a href=\"#fn1\" rel=\"footnote\">1</a></sup>";

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

class RenderCase : public ::testing::TestWithParam<Case> {};

TEST_P(RenderCase, ProducesTheExpectedHtml)
{
    const Case &c = GetParam();
    RenderOptions o;
    o.extensions = c.extensions;
    o.renderFlags = c.flags;
    EXPECT_EQ(render(c.input, o), c.expected) << "input: " << c.input;
}

// First pass: definitions, line ends, tabs, byte-order mark.
const Case kFirstPass[] = {
    {"ref_inside_fence_stays_code", "```\n[a]: /u\n```\n\n[a]\n", FENCED, 0,
     "<pre><code>[a]: /u\n</code></pre>\n\n<p>[a]</p>\n"},
    {"footnote_inside_fence_stays_code", "```\n[^1]: x\n```\n\nA[^1]\n", FENCED | FOOTNOTES, 0,
     "<pre><code>[^1]: x\n</code></pre>\n\n<p>A[^1]</p>\n"},
    {"fence_switch_ignores_fenced_extension", "```\n[a]: /u\n```\n\n[a]\n", 0, 0,
     "<p><code>\n[a]: /u\n</code></p>\n\n<p>[a]</p>\n"},
    {"trailing_carriage_return_ignored", "a\r", 0, 0, "<p>a</p>\n"},
    {"lone_carriage_return_is_a_line_end", "a\rb", 0, 0, "<p>a\nb</p>\n"},
    {"crlf_is_one_line_end", "a\r\n\r\nb", 0, 0, "<p>a</p>\n\n<p>b</p>\n"},
    {"tab_after_one_character", "a\tb", 0, 0, "<p>a   b</p>\n"},
    {"definition_between_lines_leaves_them_one_paragraph", "a\n[r]: /u\nb [r]\n", 0, 0,
     "<p>a\nb <a href=\"/u\">r</a></p>\n"},
    {"tab_line_after_plain_lines", "a\nb\n\tc\n", 0, 0, "<p>a\nb\n    c</p>\n"},
    {"lone_carriage_return_after_plain_lines", "a\nb\rc\n\nd\n", 0, 0, "<p>a\nb\nc</p>\n\n<p>d</p>\n"},
    {"definitions_among_tabs_and_crlf", "  [r]: /u\n\tx [r]\r\n[s]: /v \"t\"\r\ny [s]", 0, 0,
     "<pre><code>x [r]\n</code></pre>\n\n<p>y <a href=\"/v\" title=\"t\">s</a></p>\n"},
    {"tab_after_two_byte_character", "\xC3\xA9\tb", 0, 0, "<p>\xC3\xA9   b</p>\n"},
    {"bom_at_start_skipped", "\xEF\xBB\xBF" "a", 0, 0, "<p>a</p>\n"},
    {"bom_elsewhere_is_text", "a\xEF\xBB\xBF", 0, 0, "<p>a\xEF\xBB\xBF</p>\n"},
    {"later_reference_wins", "[a]: /1\n[a]: /2\n\n[a]\n", 0, 0, "<p><a href=\"/2\">a</a></p>\n"},
    {"labels_ignore_ascii_case", "[Ab]: /1\n\n[aB]\n", 0, 0, "<p><a href=\"/1\">aB</a></p>\n"},
    {"first_footnote_wins", "[^1]: one\n[^1]: two\n\nx[^1]\n", FOOTNOTES, 0, "<p>x" + kRef1 + "</p>\n" + kFootnoteOne},
    {"title_alone_on_next_line", "[a]: /u\n   \"T\"\n\n[a]\n", 0, 0, "<p><a href=\"/u\" title=\"T\">a</a></p>\n"},
    {"unterminated_title_line_stays_text", "[a]: /u\n\"T x\n\n[a]\n", 0, 0,
     "<p>&quot;T x</p>\n\n<p><a href=\"/u\">a</a></p>\n"},
    {"reference_with_angle_link_and_paren_title", "[a]: <http://x/> (T)\n\n[a]\n", 0, 0,
     "<p><a href=\"http://x/\" title=\"T\">a</a></p>\n"},
    {"text_after_link_is_no_reference", "[a]: /u x\n\n[a]\n", 0, 0, "<p>[a]: /u x</p>\n\n<p>[a]</p>\n"},
    {"footnote_without_space_is_empty", "[^1]:text\n\nx[^1]\n", FOOTNOTES, 0,
     "<p>text</p>\n\n<p>x" + kRef1 +
         "</p>\n\n<div class=\"footnotes\">\n<hr>\n<ol>\n\n<li id=\"fn1\">\n</li>\n\n</ol>\n</div>\n"},
    {"footnote_takes_indented_lines", "x[^1]\n\n[^1]: one\n    two\nthree\n", FOOTNOTES, 0,
     "<p>x" + kRef1 + "</p>\n\n<p>three</p>\n" +
         "\n<div class=\"footnotes\">\n<hr>\n<ol>\n\n<li id=\"fn1\">\n<p>one\ntwo&nbsp;<a href=\"#fnref1\" "
         "rev=\"footnote\">&#8617;</a></p>\n</li>\n\n</ol>\n</div>\n"},
    {"unreferenced_footnotes_write_nothing", "[^1]: x\n\ny\n", FOOTNOTES, 0, "<p>y</p>\n"},
    {"empty_text", "", 0, 0, ""},
};
INSTANTIATE_TEST_SUITE_P(FirstPass, RenderCase, ::testing::ValuesIn(kFirstPass),
                         [](const auto &info) { return std::string(info.param.name); });

// Inline constructs.
const Case kInline[] = {
    {"intraword_underscores_plain", "snake_case_name", 0, 0, "<p>snake_case_name</p>\n"},
    {"underscore_after_paren_plain", "(_x_)", 0, 0, "<p>(_x_)</p>\n"},
    {"underscore_emphasis", "_x_ y", 0, 0, "<p><em>x</em> y</p>\n"},
    {"underscore_underline", "_x_ y", UNDERLINE, 0, "<p><u>x</u> y</p>\n"},
    {"single_underscore_needs_space_after", "_x_.", 0, 0, "<p>_x_.</p>\n"},
    {"double_underscore_closes_anywhere", "__x__.", 0, 0, "<p><strong>x</strong>.</p>\n"},
    {"first_candidate_decides", "*a *b*", 0, 0, "<p>*a <em>b</em></p>\n"},
    {"star_after_emphasis_plain", "*a* b*", 0, 0, "<p><em>a</em> b*</p>\n"},
    {"triple_emphasis", "***x***", 0, 0, "<p><strong><em>x</em></strong></p>\n"},
    {"triple_closed_by_two", "***x**", 0, 0, "<p>*<strong>x</strong></p>\n"},
    {"strikethrough", "~~x~~", STRIKE, 0, "<p><del>x</del></p>\n"},
    {"highlight", "==x==", HIGHLIGHT, 0, "<p><mark>x</mark></p>\n"},
    {"single_tilde_plain", "~x~", STRIKE, 0, "<p>~x~</p>\n"},
    {"single_equals_plain", "=x=", HIGHLIGHT, 0, "<p>=x=</p>\n"},
    {"no_intra_emphasis", "a*b*c *d*", NO_INTRA, 0, "<p>a*b*c <em>d</em></p>\n"},
    {"code_span_holds_backtick", "``a`b``", 0, 0, "<p><code>a`b</code></p>\n"},
    {"unclosed_backtick_is_text", "`a", 0, 0, "<p>`a</p>\n"},
    {"code_span_of_space_is_empty", "x ` ` y", 0, 0, "<p>x <code></code> y</p>\n"},
    {"code_span_escapes", "`<a>`", 0, 0, "<p><code>&lt;a&gt;</code></p>\n"},
    {"two_spaces_make_a_break", "a  \nb", 0, 0, "<p>a<br>\nb</p>\n"},
    {"one_space_is_no_break", "a \nb", 0, 0, "<p>a \nb</p>\n"},
    {"angle_link", "[x](<a b>)", 0, 0, "<p><a href=\"a%20b\">x</a></p>\n"},
    {"inline_title", "[x](a \"t\")", 0, 0, "<p><a href=\"a\" title=\"t\">x</a></p>\n"},
    {"parens_in_link", "[x](a (b))", 0, 0, "<p><a href=\"a%20(b)\">x</a></p>\n"},
    {"escaped_link_target", "[x](a\\)b)", 0, 0, "<p><a href=\"a)b\">x</a></p>\n"},
    {"spaced_reference", "[x] [y]\n\n[y]: /u\n", 0, 0, "<p><a href=\"/u\">x</a></p>\n"},
    {"implicit_reference", "[x][]\n\n[x]: /u\n", 0, 0, "<p><a href=\"/u\">x</a></p>\n"},
    {"shortcut_over_line_end", "[a\nb]\n\n[a b]: /u\n", 0, 0, "<p><a href=\"/u\">a\nb</a></p>\n"},
    {"undefined_reference_is_text", "[x][nope]", 0, 0, "<p>[x][nope]</p>\n"},
    {"image_alt_is_raw", "![a *b*](c)", 0, 0, "<p><img src=\"c\" alt=\"a *b*\"></p>\n"},
    {"image_xhtml_title", "![a](c 'T')", 0, HOEDOWN_RENDER_USE_XHTML, "<p><img src=\"c\" alt=\"a\" title=\"T\"/></p>\n"},
    {"image_without_link_is_text", "![a]()", 0, 0, "<p>![a]()</p>\n"},
    {"image_with_empty_text", "![](pic.png)", 0, 0, "<p><img src=\"pic.png\" alt=\"\"></p>\n"},
    {"image_with_empty_text_xhtml_title", "a ![](media/1/p.png \"T\") b", 0, HOEDOWN_RENDER_USE_XHTML,
     "<p>a <img src=\"media/1/p.png\" alt=\"\" title=\"T\"/> b</p>\n"},
    {"image_with_empty_text_and_angle_target", "![](<red circle.png>)", 0, 0,
     "<p><img src=\"red%20circle.png\" alt=\"\"></p>\n"},
    {"image_with_empty_text_by_reference", "![][p]\n\n[p]: /p.png\n", 0, 0, "<p><img src=\"/p.png\" alt=\"\"></p>\n"},
    {"image_with_empty_text_without_target_is_text", "![]()", 0, 0, "<p>![]()</p>\n"},
    {"empty_image_text_names_no_label", "![] ![][]\n\n[p]: /p.png\n", 0, 0, "<p>![] ![][]</p>\n"},
    {"link_with_empty_text_is_text", "[](u)", 0, 0, "<p>[](u)</p>\n"},
    {"no_link_inside_link_text", "[[Link](url)](url)", 0, 0, "<p><a href=\"url\">[Link](url)</a></p>\n"},
    {"no_reference_link_inside_link_text", "[a [b] c](u)\n\n[b]: /b\n", 0, 0, "<p><a href=\"u\">a [b] c</a></p>\n"},
    {"no_angle_autolink_inside_link_text", "[<http://a.b> <x@y.z>](u)", 0, 0,
     "<p><a href=\"u\">&lt;http://a.b&gt; &lt;x@y.z&gt;</a></p>\n"},
    {"image_inside_link_text", "[![a](i.png) ![](j.png)](u) [b](v)", 0, 0,
     "<p><a href=\"u\"><img src=\"i.png\" alt=\"a\"> <img src=\"j.png\" alt=\"\"></a> <a href=\"v\">b</a></p>\n"},
    {"empty_link_target", "[x]()", 0, 0, "<p><a href=\"\">x</a></p>\n"},
    {"second_footnote_reference_is_text", "a[^1] b[^1]\n\n[^1]: one\n", FOOTNOTES, 0,
     "<p>a" + kRef1 + " b[^1]</p>\n" + kFootnoteOne},
    {"inline_raw_html", "a <span> b", 0, 0, "<p>a <span> b</p>\n"},
    {"email_autolink_in_angles", "x <a@b.c>", 0, 0, "<p>x <a href=\"mailto:a@b.c\">a@b.c</a></p>\n"},
    {"url_autolink_in_angles", "x <http://a>", 0, 0, "<p>x <a href=\"http://a\">http://a</a></p>\n"},
    {"mailto_prefix_hidden", "x <mailto:a@b.c>", 0, 0, "<p>x <a href=\"mailto:a@b.c\">a@b.c</a></p>\n"},
    {"tag_with_space_is_raw", "a <x y> b", 0, 0, "<p>a <x y> b</p>\n"},
    {"closing_and_empty_element_tags_are_raw", "a </x> <br/> b", 0, 0, "<p>a </x> <br/> b</p>\n"},
    {"email_autolink_with_a_domain_beyond_ascii", "x <help@t\xC5\xAB" "dali\xC5\x86" ".lv>", 0, 0,
     "<p>x <a href=\"mailto:help@t%C5%ABdali%C5%86.lv\">help@t\xC5\xAB" "dali\xC5\x86" ".lv</a></p>\n"},
    // Neither an autolink nor a tag (a tag name ends at white space, "/" or ">"): shown as text.
    {"text_with_a_broken_tag_name_shows", "a <x@y@z> <a:b c> b", 0, 0, "<p>a &lt;x@y@z&gt; &lt;a:b c&gt; b</p>\n"},
    // A tag name is an ASCII letter, then letters, digits or "-"; any other text in angle brackets shows.
    {"text_in_angles_naming_no_tag_shows", "a <a+b> b <3 hearts> <$5> <_x@y.z> <1a>", 0, 0,
     "<p>a &lt;a+b&gt; b &lt;3 hearts&gt; &lt;$5&gt; &lt;_x@y.z&gt; &lt;1a&gt;</p>\n"},
    {"tag_names_with_hyphen_and_digits_are_raw", "a <C-x> <h2 id=\"x\"> </my-tag1> b", 0, 0,
     "<p>a <C-x> <h2 id=\"x\"> </my-tag1> b</p>\n"},
    {"arrow_in_a_domain_is_no_letter", "a <b@c\xE2\x86\x92" "d.e>", 0, 0, "<p>a &lt;b@c\xE2\x86\x92" "d.e&gt;</p>\n"},
    {"inline_comment", "a <!-- c --> b", 0, 0, "<p>a <!-- c --> b</p>\n"},
    {"backslash_before_letter_stays", "\\a", 0, 0, "<p>\\a</p>\n"},
    {"backslash_hides_star", "\\*x*", 0, 0, "<p>*x*</p>\n"},
    {"backslash_at_end_written", "a\\", 0, 0, "<p>a\\</p>\n"},
    {"entities_copied", "&amp; &#123;", 0, 0, "<p>&amp; &#123;</p>\n"},
    {"lone_ampersand_escaped", "&x y", 0, 0, "<p>&amp;x y</p>\n"},
    {"superscript_parens", "^(a b)", SUPER, 0, "<p><sup>a b</sup></p>\n"},
    {"superscript_word", "x^2 y", SUPER, 0, "<p>x<sup>2</sup> y</p>\n"},
    {"empty_superscript_vanishes", "x^()y", SUPER, 0, "<p>xy</p>\n"},
    {"unclosed_superscript_is_text", "^(a", SUPER, 0, "<p>^(a</p>\n"},
    {"quote_span", "say \"hi\" now", QUOTE, 0, "<p>say <q>hi</q> now</p>\n"},
    {"explicit_inline_math", "$x$", MATH | MATH_EXPLICIT, 0, "<p>\\(x\\)</p>\n"},
    {"explicit_display_math", "a $$x$$ b", MATH | MATH_EXPLICIT, 0, "<p>a \\[x\\] b</p>\n"},
    {"bracket_math", "a \\\\[x<y\\\\] b", MATH | MATH_EXPLICIT, 0, "<p>a \\[x&lt;y\\] b</p>\n"},
    {"paren_math", "a \\\\(x\\\\) b", MATH, 0, "<p>a \\(x\\) b</p>\n"},
    {"escaped_dollar_passed_over", "$a\\$b$", MATH | MATH_EXPLICIT, 0, "<p>\\(a\\$b\\)</p>\n"},
    {"lone_dollar_math_is_display", "$$x$$", MATH, 0, "<p>\\[x\\]</p>\n"},
    {"dollar_math_in_text_is_inline", "a $$x$$", MATH, 0, "<p>a \\(x\\)</p>\n"},
    {"single_dollar_needs_explicit", "$x$", MATH, 0, "<p>$x$</p>\n"},
    // Code binds tighter than math: a formula never ends inside a code span.
    {"dollar_in_prose_does_not_close_in_a_later_code_span",
     "Install with `npm i` for $5 or `yarn add $pkg`; see $HOME.", MATH | MATH_EXPLICIT, 0,
     "<p>Install with <code>npm i</code> for $5 or <code>yarn add $pkg</code>; see $HOME.</p>\n"},
    {"display_dollars_do_not_close_in_a_code_span", "a $$x `$$` b", MATH | MATH_EXPLICIT, 0,
     "<p>a $$x <code>$$</code> b</p>\n"},
    {"bracket_math_does_not_close_in_a_code_span", "\\\\(x `\\\\)` y", MATH, 0,
     "<p>\\(x <code>\\\\)</code> y</p>\n"},
    {"code_span_after_the_formula_stays_code", "$x$ and `$y`", MATH | MATH_EXPLICIT, 0,
     "<p>\\(x\\) and <code>$y</code></p>\n"},
    {"unclosed_backtick_stays_in_the_formula", "$a ` b$", MATH | MATH_EXPLICIT, 0, "<p>\\(a ` b\\)</p>\n"},
    {"escaped_backtick_stays_in_the_formula", "$c \\` d$ `e`", MATH | MATH_EXPLICIT, 0,
     "<p>\\(c \\` d\\) <code>e</code></p>\n"},
    {"bare_url", "see http://a.b/c, ok", AUTOLINK, 0, "<p>see <a href=\"http://a.b/c\">http://a.b/c</a>, ok</p>\n"},
    {"bare_www", "see www.a.b.", AUTOLINK, 0, "<p>see <a href=\"http://www.a.b\">www.a.b</a>.</p>\n"},
    {"bare_email", "mail a.b@c.de now", AUTOLINK, 0, "<p>mail <a href=\"mailto:a.b@c.de\">a.b@c.de</a> now</p>\n"},
    {"second_at_ends_the_first_address", "x@y@z.de a@@b.c", AUTOLINK, 0,
     "<p>x@<a href=\"mailto:y@z.de\">y@z.de</a> a@@b.c</p>\n"},
    {"no_autolink_inside_link", "[see http://a.b](/u)", AUTOLINK, 0, "<p><a href=\"/u\">see http://a.b</a></p>\n"},
    {"raw_html_escaped", "<b>x</b>", 0, HOEDOWN_RENDER_ESCAPE, "<p>&lt;b&gt;x&lt;/b&gt;</p>\n"},
    {"raw_html_skipped", "<b>x</b>", 0, HOEDOWN_RENDER_SKIP_HTML, "<p>x</p>\n"},
};
INSTANTIATE_TEST_SUITE_P(Inline, RenderCase, ::testing::ValuesIn(kInline),
                         [](const auto &info) { return std::string(info.param.name); });

// Block rules.
const Case kBlocks[] = {
    {"atx_trailing_hashes", "##### Title ####", 0, 0, "<h5>Title</h5>\n"},
    {"atx_seventh_hash_is_text", "####### x", 0, 0, "<h6># x</h6>\n"},
    {"space_headers_need_space", "#x", SPACE_HEADERS, 0, "<p>#x</p>\n"},
    {"atx_without_space", "#x", 0, 0, "<h1>x</h1>\n"},
    {"div_split_at_blank_line", "<div>\na\n\n*b*\n</div>\n", 0, 0, "<div>\na\n\n<p><em>b</em></p>\n</div>\n"},
    {"div_block_whole", "<div>\n*a*\n</div>\n\nb", 0, 0, "<div>\n*a*\n</div>\n\n<p>b</p>\n"},
    {"unclosed_div_keeps_tag_raw", "<div>text", 0, 0, "<div>\n<p>text</p>\n"},
    {"lone_closing_tag_raw", "</div>", 0, 0, "</div>"},
    {"pre_block_not_split", "<pre>\na\n\nb\n</pre>\n", 0, 0, "<pre>\na\n\nb\n</pre>\n"},
    {"ins_not_searched_loosely", "<ins>\na\n</ins>\nb\n", 0, 0, "<ins>\n<p>a\n</ins>\nb</p>\n"},
    {"html_comment_block", "<!-- c -->\n\np", 0, 0, "<!-- c -->\n\n<p>p</p>\n"},
    {"hr_tag_block", "<hr/>\np", 0, 0, "<hr/>\n\n<p>p</p>\n"},
    {"hr_tag_with_attributes_block", "<HR class=\"x\">\n", 0, 0, "<HR class=\"x\">\n"},
    {"email_autolink_alone_named_like_hr", "<hr@company.com>\n", 0, 0,
     "<p><a href=\"mailto:hr@company.com\">hr@company.com</a></p>\n"},
    {"email_autolink_alone_with_a_domain_beyond_ascii", "<help@t\xC5\xAB" "dali\xC5\x86" ".lv>\n", 0, 0,
     "<p><a href=\"mailto:help@t%C5%ABdali%C5%86.lv\">help@t\xC5\xAB" "dali\xC5\x86" ".lv</a></p>\n"},
    {"broken_tag_alone_is_a_paragraph", "<a@b@c>\n", 0, 0, "<p>&lt;a@b@c&gt;</p>\n"},
    {"lone_inline_tag_raw", "<span>\n", 0, 0, "<span>"},
    {"lone_hyphenated_tag_raw", "<C-x>\n", 0, 0, "<C-x>"},
    {"lines_in_angles_naming_no_tag_are_a_paragraph",
     "<_______@example.com>\n<\"Fred Bloggs\"@example.com>\n<$5>\n<3 hearts>\n", 0, 0,
     "<p>&lt;_______@example.com&gt;\n&lt;&quot;Fred Bloggs&quot;@example.com&gt;\n&lt;$5&gt;\n&lt;3 hearts&gt;</p>\n"},
    {"line_in_angles_naming_no_tag_alone", "<a+b>\n\nc", 0, 0, "<p>&lt;a+b&gt;</p>\n\n<p>c</p>\n"},
    {"email_autolink_alone_is_a_paragraph", "<info@example.org>", 0, 0,
     "<p><a href=\"mailto:info@example.org\">info@example.org</a></p>\n"},
    {"url_autolink_alone_is_a_paragraph", "a\n\n<https://example.org/>  \n\nb", 0, 0,
     "<p>a</p>\n\n<p><a href=\"https://example.org/\">https://example.org/</a>  </p>\n\n<p>b</p>\n"},
    {"autolink_line_starts_a_paragraph", "<https://example.org/>\ntext", 0, 0,
     "<p><a href=\"https://example.org/\">https://example.org/</a>\ntext</p>\n"},
    {"html_blocks_off_when_escaping", "<div>\na\n</div>\n", 0, HOEDOWN_RENDER_ESCAPE,
     "<p>&lt;div&gt;\na\n&lt;/div&gt;</p>\n"},
    {"hrule", "a\n\n* * *\n", 0, 0, "<p>a</p>\n\n<hr>\n"},
    {"hrule_xhtml", "___", 0, HOEDOWN_RENDER_USE_XHTML, "<hr/>\n"},
    {"item_marker_ends_paragraph", "text\n- item", 0, 0, "<p>text</p>\n\n<ul>\n<li>item</li>\n</ul>\n"},
    {"two_digit_marker_stays_in_paragraph", "text\n12. x", 0, 0, "<p>text\n12. x</p>\n"},
    {"one_digit_marker_ends_paragraph", "text\n1. x", 0, 0, "<p>text</p>\n\n<ol>\n<li>x</li>\n</ol>\n"},
    {"setext_two_dashes", "text\n--", 0, 0, "<h2>text</h2>\n"},
    {"setext_one_dash_is_text", "text\n-", 0, 0, "<p>text\n-</p>\n"},
    {"setext_keeps_earlier_lines_as_paragraph", "a\nb\n===", 0, 0, "<p>a</p>\n\n<h1>b</h1>\n"},
    {"equals_underline_alone_is_a_line", "==", 0, 0, "<p>==</p>\n"},
    {"dash_underline_alone_is_a_line", "--", 0, 0, "<p>--</p>\n"},
    {"underline_first_keeps_the_paragraph", "===\ntext", 0, 0, "<p>===\ntext</p>\n"},
    {"underline_under_an_underline_line", "a\n\n===\n===", 0, 0, "<p>a</p>\n\n<h1>===</h1>\n"},
    {"fence_ends_paragraph", "text\n```\ncode\n```", FENCED, 0, "<p>text</p>\n\n<pre><code>code\n</code></pre>\n"},
    {"triple_backtick_span_stays_in_paragraph", "text\n```x```", FENCED, 0, "<p>text\n<code>x</code></p>\n"},
    {"fence_language", "~~~ py extra\nx\n~~~", FENCED, 0, "<pre><code class=\"language-py\">x\n</code></pre>\n"},
    {"unclosed_fence_runs_to_end", "```\na\n", FENCED, 0, "<pre><code>a\n</code></pre>\n"},
    {"differently_indented_fence_does_not_close", "```\na\n ```\nb", FENCED, 0, "<pre><code>a\n ```\nb\n</code></pre>\n"},
    {"empty_fence", "```\n```", FENCED, 0, "<pre><code></code></pre>\n"},
    {"blockquote_with_lazy_line", "> a\nb\n\nc", 0, 0, "<blockquote>\n<p>a\nb</p>\n</blockquote>\n\n<p>c</p>\n"},
    {"nested_blockquote", "> > a", 0, 0, "<blockquote>\n<blockquote>\n<p>a</p>\n</blockquote>\n</blockquote>\n"},
    {"indented_code", "    a<\n\n    b\nc", 0, 0, "<pre><code>a&lt;\n\nb\n</code></pre>\n\n<p>c</p>\n"},
    {"indented_code_disabled", "    a", HOEDOWN_EXTENSION_DISABLE_INDENTED_CODE, 0, "<p>a</p>\n"},
    {"rule_ends_list", "- a\n***", 0, 0, "<ul>\n<li>a</li>\n</ul>\n\n<hr>\n"},
    {"spaced_dashes_are_an_item", "- a\n- - -", 0, 0, "<ul>\n<li>a</li>\n<li>- -</li>\n</ul>\n"},
    {"blank_then_other_kind_starts_new_list", "- a\n\n1. b", 0, 0,
     "<ul>\n<li><p>a</p></li>\n</ul>\n\n<ol>\n<li>b</li>\n</ol>\n"},
    {"loose_list_items_are_blocks", "- a\n\n- b", 0, 0, "<ul>\n<li><p>a</p></li>\n<li><p>b</p></li>\n</ul>\n"},
    {"nested_list", "- a\n    - b\n- c", 0, 0, "<ul>\n<li>a\n\n<ul>\n<li>b</li>\n</ul></li>\n<li>c</li>\n</ul>\n"},
    {"ordered_list_ignores_start", "3. a\n4. b", 0, 0, "<ol>\n<li>a</li>\n<li>b</li>\n</ol>\n"},
    {"unindented_line_after_blank_ends_list", "- a\n\nb", 0, 0, "<ul>\n<li>a</li>\n</ul>\n\n<p>b</p>\n"},
    {"table", "a | b\n:--|--:\n1 | 2\n", TABLES, 0,
     "<table>\n<thead>\n<tr>\n<th style=\"text-align: left\">a</th>\n<th style=\"text-align: right\">b</th>\n</tr>\n"
     "</thead>\n\n<tbody>\n<tr>\n<td style=\"text-align: left\">1</td>\n<td style=\"text-align: right\">2</td>\n"
     "</tr>\n</tbody>\n</table>\n"},
    {"table_centred_header", "|a|\n|:-:|\n", TABLES, 0,
     "<table>\n<thead>\n<tr>\n<th style=\"text-align: center\">a</th>\n</tr>\n</thead>\n\n<tbody>\n</tbody>\n</table>\n"},
    {"table_needs_three_dashes", "|a|b|\n|--|---|\n", TABLES, 0, "<p>|a|b|\n|--|---|</p>\n"},
    {"table_colon_and_one_dash_fails", "a|b\n:-|---\n", TABLES, 0, "<p>a|b\n:-|---</p>\n"},
    {"table_short_row_gets_empty_cells", "a|b\n---|---\n1|\n", TABLES, 0,
     "<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n\n<tbody>\n<tr>\n<td>1</td>\n<td></td>\n</tr>\n"
     "</tbody>\n</table>\n"},
    {"table_extra_cells_vanish", "a|b\n---|---\n1|2|3\n", TABLES, 0,
     "<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n\n<tbody>\n<tr>\n<td>1</td>\n<td>2</td>\n</tr>\n"
     "</tbody>\n</table>\n"},
    {"table_pipe_in_code_span", "a|b\n---|---\n`x|y`|2\n", TABLES, 0,
     "<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n\n<tbody>\n<tr>\n<td><code>x|y</code></td>\n"
     "<td>2</td>\n</tr>\n</tbody>\n</table>\n"},
    {"table_ends_at_line_without_pipe", "a|b\n---|---\n1|2\n\nx", TABLES, 0,
     "<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n\n<tbody>\n<tr>\n<td>1</td>\n<td>2</td>\n</tr>\n"
     "</tbody>\n</table>\n\n<p>x</p>\n"},
};
INSTANTIATE_TEST_SUITE_P(Blocks, RenderCase, ::testing::ValuesIn(kBlocks),
                         [](const auto &info) { return std::string(info.param.name); });

// Renderer options.
const Case kRenderer[] = {
    {"hard_wrap_paragraph", "a\nb", 0, HOEDOWN_RENDER_HARD_WRAP | HOEDOWN_RENDER_USE_XHTML, "<p>a<br/>\nb</p>\n"},
    {"hard_wrap_list_item", "- a\n  b", 0, HOEDOWN_RENDER_HARD_WRAP | HOEDOWN_RENDER_USE_XHTML,
     "<ul>\n<li>a<br/>\nb</li>\n</ul>\n"},
    {"hard_wrap_no_break_before_nested_list", "- a\n    - b", 0, HOEDOWN_RENDER_HARD_WRAP,
     "<ul>\n<li>a\n<ul>\n<li>b</li>\n</ul></li>\n</ul>\n"},
    // A line that already ends in a break gets no second one from hard wrap (no empty line shows).
    {"hard_wrap_after_typed_break", "a  \nb\nc", 0, HOEDOWN_RENDER_HARD_WRAP | HOEDOWN_RENDER_USE_XHTML,
     "<p>a<br/>\nb<br/>\nc</p>\n"},
    {"hard_wrap_after_written_br", "a<br>\nb", 0, HOEDOWN_RENDER_HARD_WRAP, "<p>a<br>\nb</p>\n"},
    {"hard_wrap_list_item_after_typed_break", "- a  \n  b", 0, HOEDOWN_RENDER_HARD_WRAP | HOEDOWN_RENDER_USE_XHTML,
     "<ul>\n<li>a<br/>\nb</li>\n</ul>\n"},
    {"no_hard_wrap", "a\nb", 0, 0, "<p>a\nb</p>\n"},
    {"footnote_code_block_gets_no_backlink", "x[^1]\n\n[^1]:\n        code\n", FOOTNOTES, 0,
     "<p>x" + kRef1 +
         "</p>\n\n<div class=\"footnotes\">\n<hr>\n<ol>\n\n<li id=\"fn1\">\n<pre><code>code\n</code></pre>\n</li>\n\n"
         "</ol>\n</div>\n"},
    {"footnotes_xhtml_rule", "x[^1]\n\n[^1]: one\n", FOOTNOTES, HOEDOWN_RENDER_USE_XHTML,
     "<p>x" + kRef1 +
         "</p>\n\n<div class=\"footnotes\">\n<hr/>\n<ol>\n\n<li id=\"fn1\">\n<p>one&nbsp;<a href=\"#fnref1\" "
         "rev=\"footnote\">&#8617;</a></p>\n</li>\n\n</ol>\n</div>\n"},
    {"break_xhtml", "a  \nb", 0, HOEDOWN_RENDER_USE_XHTML, "<p>a<br/>\nb</p>\n"},
};
INSTANTIATE_TEST_SUITE_P(Renderer, RenderCase, ::testing::ValuesIn(kRenderer),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

TEST(HeadingAnchors, NumberedWithinTheNestingLevel)
{
    RenderOptions o;
    EXPECT_EQ(render("# A", o), "<h1>A</h1>\n");
    o.tocLevel = 6;
    EXPECT_EQ(render("## A\n# B", o), "<h2 id=\"toc_0\">A</h2>\n\n<h1 id=\"toc_1\">B</h1>\n");
    o.tocLevel = 2;
    EXPECT_EQ(render("### C\n# A", o), "<h3>C</h3>\n\n<h1 id=\"toc_0\">A</h1>\n");
}

TEST(Toc, NestsByLevelFromTheFirstHeading)
{
    RenderOptions o;
    o.tocOnly = true;
    o.tocLevel = 6;
    EXPECT_EQ(render("## a\ntext\n### b\n### c\n## d\n", o),
              "<ul>\n<li>\n<a href=\"#toc_0\">a</a>\n<ul>\n<li>\n<a href=\"#toc_1\">b</a>\n</li>\n<li>\n"
              "<a href=\"#toc_2\">c</a>\n</li>\n</ul>\n</li>\n<li>\n<a href=\"#toc_3\">d</a>\n</li>\n</ul>\n");
    EXPECT_EQ(render("# A *b* [c](d) <i>", o),
              "<ul>\n<li>\n<a href=\"#toc_0\">A <em>b</em> c &lt;i&gt;</a>\n</li>\n</ul>\n");
    o.tocLevel = 2;
    EXPECT_EQ(render("# A\n### B\n## C", o),
              "<ul>\n<li>\n<a href=\"#toc_0\">A</a>\n<ul>\n<li>\n<a href=\"#toc_1\">C</a>\n</li>\n</ul>\n</li>\n</ul>\n");
    EXPECT_EQ(render("para\n\n- list", o), "");
}

TEST(Nesting, DeeperContentIsKeptAsPlainText)
{
    RenderOptions o;
    o.nesting = 1;
    EXPECT_EQ(render("- a *b*\n", o), "<ul>\n<li>a *b*</li>\n</ul>\n");
    o.nesting = 3;
    EXPECT_EQ(render("> > > > a <i>", o), "<blockquote>\n<blockquote>\n<blockquote>\n<blockquote>\na &lt;i&gt;\n</blockquote>\n"
                                          "</blockquote>\n</blockquote>\n</blockquote>\n");
}

// Past the first megabyte the parsed text is released while the rest renders: a long document of
// independent parts renders as its parts do, HTML blocks, lists, fences and links included.
TEST(LongDocument, RendersAsItsParts)
{
    const std::string part = "Some *text* with a [link](/a/b \"t\") and `code`.\n\n<div>\nblock\n</div>\n\n"
                             "- one\n- two\n\n  more\n\n```\nfenced\t<x>\n```\n\n> quoted\n\n";
    RenderOptions o;
    o.extensions = FENCED | TABLES | AUTOLINK | STRIKE;
    const std::string one = render(part, o);
    // Each part after the first starts on a new line.
    std::string text = part, expected = one;
    while (text.size() < (3u << 20)) {
        text += part;
        expected += "\n" + one;
    }
    const std::string html = render(text, o);
    // Not EXPECT_EQ: a diff of megabytes would not finish.
    const auto mismatch = std::mismatch(html.begin(), html.end(), expected.begin(), expected.end());
    EXPECT_TRUE(mismatch.first == html.end() && mismatch.second == expected.end())
        << "differs at byte " << (mismatch.first - html.begin()) << " of " << html.size();
}
