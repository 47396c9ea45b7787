#include "upload/core/KPLImageLinkRewriter.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

TEST(ImageLinkRewriter, EncodesWhatAPathMayNotHoldAndKeepsEscapesAndQuery)
{
    const struct {
        const char *url;
        const char *encoded;
    } cases[] = {
        {"", ""},
        {"no-slashes a b", "no-slashes a b"},
        {"https://cdn.example/a b.png?x=a b", "https://cdn.example/a%20b.png?x=a b"},
        {"https://cdn.example/a%20b.png", "https://cdn.example/a%20b.png"},          // an escape stays
        {"https://cdn.example/100%.png", "https://cdn.example/100%25.png"},          // a lone "%" does not
        {"https://cdn.example/天.png", "https://cdn.example/%E5%A4%A9.png"},
        {"https://cdn.example/a?b/c?d e", "https://cdn.example/a%3Fb/c?d e"},         // split at the last "?"
        {"https://u:p@host:8080/(x)!$&'*+,;=", "https://u:p@host:8080/(x)!$&'*+,%3B="},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(KPLImageLinkRewriter::encodedStringWithURLString(QString::fromUtf8(c.url)), QString::fromUtf8(c.encoded))
            << c.url;
    }
}

TEST(ImageLinkRewriter, RewritesOnlyImageTargetsThatNameAnUploadedSource)
{
    const KPLImageLinkRewriter::Sources sources{
        {QStringLiteral("media/a%20b.png"), QStringLiteral("https://cdn.example/a b.png")},
        {QStringLiteral("media/T&amp;J.png"), QStringLiteral("https://cdn.example/tj.png")},
        {QStringLiteral("media/x(1).png"), QStringLiteral("https://cdn.example/x1.png")},
        {QStringLiteral("media/ref.png"), QStringLiteral("https://cdn.example/ref.png")},
        {QStringLiteral("media/h.png"), QStringLiteral("https://cdn.example/h.png?s=1&t=2")},
        {QStringLiteral("media/none.png"), QString()}, // no address: nothing to rewrite
    };
    const struct {
        const char *markdown;
        const char *rewritten;
    } cases[] = {
        {"![a](media/a%20b.png)", "![a](https://cdn.example/a%20b.png)"},
        {"![a](<media/a b.png> \"t\")", "![a](<https://cdn.example/a%20b.png> \"t\")"},
        {"![c](media/T&J.png)", "![c](https://cdn.example/tj.png)"},
        {"![d](media/x\\(1\\).png)", "![d](https://cdn.example/x1.png)"},
        {"![nested [alt]](media/ref.png 'x')", "![nested [alt]](https://cdn.example/ref.png 'x')"},
        {"[r]: media/ref.png \"t\"\n\n![e][r]", "[r]: https://cdn.example/ref.png \"t\"\n\n![e][r]"},
        {"<img alt=x SRC='media/h.png'>", "<img alt=x SRC='https://cdn.example/h.png?s=1&amp;t=2'>"},
        {"<img src=media/h.png>", "<img src=\"https://cdn.example/h.png?s=1&amp;t=2\">"},
        // Not image targets: prose, links, code, an escaped image, a source without an address.
        {"See media/ref.png or [it](media/ref.png).", "See media/ref.png or [it](media/ref.png)."},
        {"`![a](media/ref.png)` and\n\n```\n![a](media/ref.png)\n```\n", "`![a](media/ref.png)` and\n\n```\n![a](media/ref.png)\n```\n"},
        {"\\![a](media/ref.png) ![n](media/none.png)", "\\![a](media/ref.png) ![n](media/none.png)"},
        {"![a](media/other.png)", "![a](media/other.png)"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(KPLImageLinkRewriter::rewriteMarkdown(QString::fromUtf8(c.markdown), sources), QString::fromUtf8(c.rewritten))
            << c.markdown;
    }
    // With nothing uploaded the text comes back unchanged.
    const QString text = QStringLiteral("![a](media/a%20b.png)\n");
    EXPECT_EQ(KPLImageLinkRewriter::rewriteMarkdown(text, {}), text);
}

TEST(ImageLinkRewriter, RewritesTheSourcesOfImgElementsInHTML)
{
    const KPLImageLinkRewriter::Sources sources{{QStringLiteral("media/a%20b.png"), QStringLiteral("https://cdn.example/a b.png")}};
    const QString html = QStringLiteral("<p><img src=\"media/a%20b.png\" alt=\"media/a%20b.png\"/> "
                                        "<a href=\"media/a%20b.png\">link</a></p>");
    EXPECT_EQ(KPLImageLinkRewriter::rewriteHTML(html, sources),
              QStringLiteral("<p><img src=\"https://cdn.example/a%20b.png\" alt=\"media/a%20b.png\"/> "
                             "<a href=\"media/a%20b.png\">link</a></p>"));
}
