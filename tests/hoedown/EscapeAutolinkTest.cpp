// HTML and URL escaping, autolink detection and the block-tag lookup.
#include "tests/hoedown/HoedownTestSupport.h"

#include "hoedown/autolink.h"
#include "hoedown/escape.h"
#include "hoedown/html_blocks.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

using hoedown_test::str;

namespace {

const uint8_t *u(const char *s)
{
    return reinterpret_cast<const uint8_t *>(s);
}

std::string htmlEscape(const std::string &s, int secure = 0)
{
    hoedown_buffer *b = hoedown_buffer_create(16);
    hoedown_html_escape(b, u(s.c_str()), s.size(), secure);
    std::string r = str(b);
    hoedown_buffer_free(b);
    return r;
}

std::string hrefEscape(const std::string &s)
{
    hoedown_buffer *b = hoedown_buffer_create(16);
    hoedown_href_escape(b, u(s.c_str()), s.size());
    std::string r = str(b);
    hoedown_buffer_free(b);
    return r;
}

// Runs a detector on `text` with the active byte at `at`; returns "" on failure, else the link
// and the rewind as "link|rewind|consumed".
using Detector = size_t (*)(size_t *, hoedown_buffer *, uint8_t *, size_t, size_t);
std::string detect(Detector d, const std::string &text, size_t at)
{
    std::string copy = text;
    hoedown_buffer *link = hoedown_buffer_create(16);
    size_t rewind = 0;
    size_t n = d(&rewind, link, reinterpret_cast<uint8_t *>(&copy[at]), at, copy.size() - at);
    std::string r = n ? str(link) + "|" + std::to_string(rewind) + "|" + std::to_string(n) : std::string();
    hoedown_buffer_free(link);
    return r;
}

} // namespace

TEST(Escape, HtmlEscapesTheFiveCharactersAndLeavesSlashes)
{
    EXPECT_EQ(htmlEscape("a<b>\"c\"&d/e"), "a&lt;b&gt;&quot;c&quot;&amp;d/e");
    EXPECT_EQ(htmlEscape("it's"), "it&#39;s");
    EXPECT_EQ(htmlEscape("a/b", 1), "a&#47;b");
    EXPECT_EQ(htmlEscape("plain text"), "plain text");
}

TEST(Escape, HrefPercentEncodesUnsafeBytes)
{
    EXPECT_EQ(hrefEscape("a b"), "a%20b");
    EXPECT_EQ(hrefEscape("~"), "%7E");
    EXPECT_EQ(hrefEscape("\xC3\xA9"), "%C3%A9");
    EXPECT_EQ(hrefEscape("'&"), "&#x27;&amp;");
    EXPECT_EQ(hrefEscape("http://x.com/a?b=c#d"), "http://x.com/a?b=c#d");
    EXPECT_EQ(hrefEscape("\"<>[\\]^`{|}"), "%22%3C%3E%5B%5C%5D%5E%60%7B%7C%7D");
}

// Wide scans must find a special byte wherever it sits: first, last, or across any boundary.
TEST(Escape, EveryByteAtEveryPositionOfShortAndLongTextsIsEscapedAsAlone)
{
    auto escapedAlone = [](unsigned char c, int secure) {
        switch (c) {
        case '<': return std::string("&lt;");
        case '>': return std::string("&gt;");
        case '&': return std::string("&amp;");
        case '"': return std::string("&quot;");
        case '\'': return std::string("&#39;");
        case '/': return std::string(secure ? "&#47;" : "/");
        default: return std::string(1, char(c));
        }
    };
    auto hrefAlone = [](unsigned char c) {
        static const char hex[] = "0123456789ABCDEF";
        if (std::isalnum(c) || std::strchr("!#$%()*+,-./:;=?@_", c))
            return std::string(1, char(c));
        if (c == '&')
            return std::string("&amp;");
        if (c == '\'')
            return std::string("&#x27;");
        return std::string{'%', hex[c >> 4], hex[c & 15]};
    };
    for (size_t length : {1, 3, 15, 16, 17, 31, 33, 48}) {
        for (size_t at = 0; at < length; ++at) {
            for (int c = 1; c < 256; ++c) {
                std::string text(length, 'a');
                text[at] = char(c);
                const std::string before(at, 'a'), after(length - at - 1, 'a');
                for (int secure : {0, 1})
                    ASSERT_EQ(htmlEscape(text, secure), before + escapedAlone(c, secure) + after)
                        << "byte " << c << " at " << at << " of " << length;
                ASSERT_EQ(hrefEscape(text), before + hrefAlone(c) + after) << "byte " << c << " at " << at;
            }
        }
    }
}

TEST(Autolink, SafePrefixNeedsALetterOrDigitAfterThePrefix)
{
    struct Case {
        const char *text;
        int safe;
    } cases[] = {
        {"https://a", 1}, {"HTTP://a", 1}, {"http://", 0}, {"http://-", 0},
        {"#a", 1},        {"/a", 1},       {"#", 0},       {"mailto:x", 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hoedown_autolink_safe_prefix(u(c.text), std::strlen(c.text)), c.safe) << c.text;
}

TEST(Autolink, DomainAndTrimming)
{
    EXPECT_EQ(hoedown_autolink_domain_length(u("www.x "), 6), 5u);
    EXPECT_EQ(hoedown_autolink_domain_length(u("-x.y"), 4), 0u);
    EXPECT_EQ(hoedown_autolink_domain_length(u("abc"), 3), 0u);
    EXPECT_EQ(hoedown_autolink_trim_end(u("a.com."), 6), 5u);
    EXPECT_EQ(hoedown_autolink_trim_end(u("a.com&amp;"), 10), 5u);
    EXPECT_EQ(hoedown_autolink_trim_end(u("a.com/x_(y)"), 11), 11u);
    EXPECT_EQ(hoedown_autolink_trim_end(u("a.com/x_(y))"), 12), 11u);
    EXPECT_EQ(hoedown_autolink_trim_end(u("a.com)"), 6), 5u);
    EXPECT_EQ(hoedown_autolink_trim_end(u("a.com<b"), 7), 5u);
    EXPECT_EQ(hoedown_autolink_trim_end(u("<b"), 2), 0u);
}

TEST(Autolink, Detectors)
{
    EXPECT_EQ(detect(hoedown_autolink_www, "see www.example.com.", 4), "www.example.com|0|15");
    EXPECT_EQ(detect(hoedown_autolink_www, "www.x y", 0), "www.x|0|5");
    EXPECT_EQ(detect(hoedown_autolink_www, "www. x", 0), "www|0|3");
    EXPECT_EQ(detect(hoedown_autolink_www, "awww.x.y", 1), "");
    EXPECT_EQ(detect(hoedown_autolink_email, "mail me@host.org.", 7), "me@host.org|2|9");
    EXPECT_EQ(detect(hoedown_autolink_email, "me@host", 2), "");
    EXPECT_EQ(detect(hoedown_autolink_email, "me@host.o1", 2), "");
    EXPECT_EQ(detect(hoedown_autolink_url, "go https://a.b/c, now", 8), "https://a.b/c|5|8");
    EXPECT_EQ(detect(hoedown_autolink_url, "x javascript://a.b", 12), "");
    EXPECT_EQ(detect(hoedown_autolink_url, "http://a.b&amp;", 4), "http://a.b|4|6");
}

TEST(BlockTags, LookupIgnoresCaseAndNeedsTheWholeName)
{
    EXPECT_STREQ(hoedown_block_tag_lookup("DIV", 3), "div");
    EXPECT_STREQ(hoedown_block_tag_lookup("Div", 3), "div");
    EXPECT_STREQ(hoedown_block_tag_lookup("blockquote", 10), "blockquote");
    EXPECT_EQ(hoedown_block_tag_lookup("divx", 4), nullptr);
    EXPECT_EQ(hoedown_block_tag_lookup("h7", 2), nullptr);
    EXPECT_EQ(hoedown_block_tag_lookup("span", 4), nullptr);
    EXPECT_EQ(hoedown_block_tag_lookup("", 0), nullptr);
}
