// Typographic rewriting of rendered HTML.
#include "tests/hoedown/HoedownTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using hoedown_test::smartypants;

TEST(Smartypants, RewritesText)
{
    struct Case {
        std::string in, out;
    } cases[] = {
        {"<p>say &quot;hi&quot; now</p>", "<p>say &ldquo;hi&rdquo; now</p>"},
        {"it's", "it&rsquo;s"},
        {"we'll and you've", "we&rsquo;ll and you&rsquo;ve"},
        {"'word' here", "&lsquo;word&rsquo; here"},
        {"a&#39;b&#39;", "a&#39;b&#39;"},
        {"x &#39;y&#39; z", "x &lsquo;y&rsquo; z"},
        {"''double''", "&ldquo;double&rdquo;"},
        {"a\"b", "a&quot;b"},
        {"``q''", "&ldquo;q&rdquo;"},
        {"a--b", "a&ndash;b"},
        {"a---b", "a&mdash;b"},
        {"a----b", "a&mdash;-b"},
        {"(TM) (c) (R)", "&trade; &copy; &reg;"},
        {"(c", "(c"},
        {"1/2 and x1/2", "&frac12; and x1/2"},
        {"1/4th 3/4ths 1/23", "&frac14;th &frac34;ths 1/23"},
        {"wait...", "wait&hellip;"},
        {". . .", "&hellip;"},
        {"\\\" \\- \\x", "\" - \\x"},
        {"a\\", "a\\"},
        {"&#0;x", "x"},
        {"<code>\"--\"</code> -- ", "<code>\"--\"</code> &ndash; "},
        {"<pre class=\"a\">'x'</pre>'y'", "<pre class=\"a\">'x'</pre>&lsquo;y&rsquo;"},
        {"<a title=\"it's -- x\">'", "<a title=\"it's -- x\">&lsquo;"},
        {"<!-- don't -- --> --", "<!-- don't -- --> &ndash;"},
        {"<!-- open -- ", "<!-- open -- "},
        {"<code>unclosed --", "<code>unclosed --"},
        {"<", "<"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(smartypants(c.in), c.out) << c.in;
}

TEST(Smartypants, NullInputWritesNothing)
{
    hoedown_buffer *out = hoedown_buffer_create(16);
    hoedown_smartypants_render(out, nullptr, 10);
    EXPECT_EQ(out->size, 0u);
    hoedown_buffer_free(out);
}
