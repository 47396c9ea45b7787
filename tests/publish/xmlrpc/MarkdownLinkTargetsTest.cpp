#include "publish/core/MarkdownLinkTargets.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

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
