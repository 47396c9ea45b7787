#include "upload/core/MarkdownLinkTargets.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// The targets of a text as "kind:target" words; HTML values as "element.attribute:target".
QString listed(const QString &markdown)
{
    QStringList words;
    for (const MarkdownLinkTargets::Target &t : MarkdownLinkTargets::targets(markdown)) {
        const QString text = markdown.mid(t.start, t.length);
        switch (t.kind) {
        case MarkdownLinkTargets::Kind::Link:
            words << QStringLiteral("link:") + text;
            break;
        case MarkdownLinkTargets::Kind::Image:
            words << QStringLiteral("image:") + text;
            break;
        case MarkdownLinkTargets::Kind::Definition:
            words << QStringLiteral("definition:") + text;
            break;
        case MarkdownLinkTargets::Kind::HtmlAttribute:
            words << t.element + QLatin1Char('.') + t.attribute + QLatin1Char(':') + text;
            break;
        }
        if (t.bracketed) {
            words.last() += QStringLiteral("<>");
        }
    }
    return words.join(QLatin1Char(' '));
}

} // namespace

TEST(MarkdownLinkTargets, TheScannerFindsEachFormOfTargetAndNoneInCode)
{
    const struct {
        const char *markdown;
        const char *targets;
    } cases[] = {
        {"[l](a.png \"t\") and ![i](<a b.png>)", "link:a.png image:a b.png<>"},
        {"![outer [in]](x.png) [![i](in.png)](out.html)", "image:x.png image:in.png link:out.html"},
        {"![p](x(1).png 'x') [q](\n  y\\).png)", "image:x(1).png link:y\\).png"},
        {"[id]: <d.png> \"t\"\n   [e]: e.png\n", "definition:d.png<> definition:e.png"},
        {"<img alt=\"src=no.png\" src='s.png' src=\"second.png\"><a HREF=h.html>x</a>", "img.src:s.png a.href:h.html"},
        {"<http://auto.link> and < img src=x.png>", ""},
        // Code, escapes, unclosed forms and brackets across a paragraph break hold no target.
        {"`[c](code.png)` and ``<img src=\"c.png\">``", ""},
        {"```\n[f](fence.png)\n```\n~~~\n[u](unclosed.png)\n", ""},
        // An indented code block (four spaces or a tab where a block starts) holds none; the same
        // indent continuing a paragraph, a list item or an HTML block is no code.
        {"Text\n\n    ![c](indented.png)\n\n    [d](more.png)\n\t![t](tab.png)\nafter ![r](real.png)",
         "image:real.png"},
        {"```\nx\n```\n    ![c](after-fence.png)\n", ""},
        {"para\n    ![p](lazy.png)\n- item\n\n    ![l](in-list.png)\n\nplain\n\n    ![c](code.png)",
         "image:lazy.png image:in-list.png"},
        {"<div>\n\n    <img src=\"in-div.png\">\n\n</div>\n<img src=\"x.png\">\n\n    ![c](code.png)",
         "img.src:in-div.png img.src:x.png"},
        {"\\[e](esc.png) \\![e](esc2.png)", "link:esc2.png"},
        {"[a\n\nb](p.png) [t](no-close and ](o.png)", ""},
        {"[]() [x](<>) [y](<a\nb>)", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(listed(QString::fromUtf8(c.markdown)), QString::fromUtf8(c.targets)) << c.markdown;
    }
    EXPECT_EQ(MarkdownLinkTargets::htmlTargets(QStringLiteral("`<img src=\"c.png\">`")).size(), 1)
        << "HTML has no code spans";
}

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
        EXPECT_EQ(MarkdownLinkTargets::encodedStringWithURLString(QString::fromUtf8(c.url)), QString::fromUtf8(c.encoded))
            << c.url;
    }
}

TEST(ImageLinkRewriter, RewritesOnlyImageTargetsThatNameAnUploadedSource)
{
    const MarkdownLinkTargets::Sources sources{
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
        EXPECT_EQ(MarkdownLinkTargets::rewriteMarkdown(QString::fromUtf8(c.markdown), sources), QString::fromUtf8(c.rewritten))
            << c.markdown;
    }
    // With nothing uploaded the text comes back unchanged.
    const QString text = QStringLiteral("![a](media/a%20b.png)\n");
    EXPECT_EQ(MarkdownLinkTargets::rewriteMarkdown(text, {}), text);
}

TEST(ImageLinkRewriter, RewritesTheSourcesOfImgElementsInHTML)
{
    const MarkdownLinkTargets::Sources sources{{QStringLiteral("media/a%20b.png"), QStringLiteral("https://cdn.example/a b.png")}};
    const QString html = QStringLiteral("<p><img src=\"media/a%20b.png\" alt=\"media/a%20b.png\"/> "
                                        "<a href=\"media/a%20b.png\">link</a></p>");
    EXPECT_EQ(MarkdownLinkTargets::rewriteHTML(html, sources),
              QStringLiteral("<p><img src=\"https://cdn.example/a%20b.png\" alt=\"media/a%20b.png\"/> "
                             "<a href=\"media/a%20b.png\">link</a></p>"));
}

TEST(MarkdownLinkTargets, OnlyImageAndLinkTargetsThatNameTheSourceChange)
{
    const QString source = QStringLiteral("media/1/a.png");
    const QString remote = QStringLiteral("https://cdn.example/x.png");
    const struct {
        QString markdown, expected;
    } cases[] = {
        {QStringLiteral("![a](media/1/a.png)"), QStringLiteral("![a](https://cdn.example/x.png)")},
        {QStringLiteral("[l](media/1/a.png \"Title\")"), QStringLiteral("[l](https://cdn.example/x.png \"Title\")")},
        {QStringLiteral("![a]( <media/1/a.png> )"), QStringLiteral("![a]( <https://cdn.example/x.png> )")},
        {QStringLiteral("![a](media/1/a.png)![b](media/1/a.png)"),
         QStringLiteral("![a](https://cdn.example/x.png)![b](https://cdn.example/x.png)")},
        {QStringLiteral("[id]: media/1/a.png \"T\"\n"), QStringLiteral("[id]: https://cdn.example/x.png \"T\"\n")},
        {QStringLiteral("<img src=\"media/1/a.png\" width=\"3\">"), QStringLiteral("<img src=\"https://cdn.example/x.png\" width=\"3\">")},
        // Plain text, longer names, other letter case and code stay.
        {QStringLiteral("see media/1/a.png here"), QStringLiteral("see media/1/a.png here")},
        {QStringLiteral("![a](media/1/a.png.old) ![b](old/media/1/a.png)"), QStringLiteral("![a](media/1/a.png.old) ![b](old/media/1/a.png)")},
        {QStringLiteral("![a](MEDIA/1/A.PNG)"), QStringLiteral("![a](MEDIA/1/A.PNG)")},
        {QStringLiteral("`![a](media/1/a.png)` and ``x ![a](media/1/a.png) y``"),
         QStringLiteral("`![a](media/1/a.png)` and ``x ![a](media/1/a.png) y``")},
        {QStringLiteral("```\n![a](media/1/a.png)\n```\n![b](media/1/a.png)\n"),
         QStringLiteral("```\n![a](media/1/a.png)\n```\n![b](https://cdn.example/x.png)\n")},
        {QStringLiteral("~~~~\n![a](media/1/a.png)\n"), QStringLiteral("~~~~\n![a](media/1/a.png)\n")},
        {QStringLiteral("text ](media/1/a.png and more"), QStringLiteral("text ](media/1/a.png and more")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(MarkdownLinkTargets::replaceTarget(c.markdown, source, remote), c.expected) << c.markdown.toStdString();
    }
}

TEST(MarkdownLinkTargets, ATargetMatchesTheWayTheEngineWritesItIntoTheHTML)
{
    const struct {
        QString markdown, source, remote, expected;
    } cases[] = {
        // The HTML has the escaped form of what the text wrote.
        {QStringLiteral("![a](<media/a b.png>)"), QStringLiteral("media/a%20b.png"), QStringLiteral("https://c/1.png"),
         QStringLiteral("![a](<https://c/1.png>)")},
        {QStringLiteral("![a](media/a%20b.png)"), QStringLiteral("media/a%20b.png"), QStringLiteral("https://c/1.png"),
         QStringLiteral("![a](https://c/1.png)")},
        {QStringLiteral("![a](a&b.png)"), QStringLiteral("a&amp;b.png"), QStringLiteral("https://c/1.png"),
         QStringLiteral("![a](https://c/1.png)")},
        {QStringLiteral("![a](a\\_b.png)"), QStringLiteral("a_b.png"), QStringLiteral("https://c/1.png"),
         QStringLiteral("![a](https://c/1.png)")},
        {QStringLiteral("![a](x(1).png)"), QStringLiteral("x(1).png"), QStringLiteral("https://c/1.png"),
         QStringLiteral("![a](https://c/1.png)")},
        // A remote address is written so that it stays one target.
        {QStringLiteral("![a](a.png)"), QStringLiteral("a.png"), QStringLiteral("https://c/a b(1).png"),
         QStringLiteral("![a](https://c/a%20b%281%29.png)")},
        {QStringLiteral("<img src=\"a.png\">"), QStringLiteral("a.png"), QStringLiteral("https://c/\"x\".png"),
         QStringLiteral("<img src=\"https://c/&quot;x&quot;.png\">")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(MarkdownLinkTargets::replaceTarget(c.markdown, c.source, c.remote), c.expected) << c.markdown.toStdString();
    }
    EXPECT_EQ(MarkdownLinkTargets::htmlFormOfTarget(QStringLiteral("a b&c'd.png")), QStringLiteral("a%20b&amp;c&#x27;d.png"));
}
