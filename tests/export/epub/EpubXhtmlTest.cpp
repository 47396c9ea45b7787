// Rendered page bodies become well-formed XHTML, and texts are escaped for XML once.
#include "EpubFixture.h"

#include "export/EpubXhtml.h"

using namespace EpubTest;

TEST(EpubXhtml, BodiesBecomeWellFormedXhtml)
{
    const QList<std::pair<QString, QString>> cases = {
        {"<p>a &copy; b&nbsp;c &amp; &lt;d&gt;</p>", "<p>a \u00a9 b\u00a0c &amp; &lt;d&gt;</p>"},
        {"<p>one<br>two<hr></p>", "<p>one<br />two</p><hr />"},
        {"<p>open <em>unclosed", "<p>open <em>unclosed</em></p>"},
        {"<img src=media/1/a%20b.png alt=x>", "<img src=\"media/1/a%20b.png\" alt=\"x\" />"},
        {"<p><mark>hi</mark> <mark class=\"big\">there</mark> <u>under</u></p>",
         "<p><span class=\"mark\">hi</span> <span class=\"mark big\">there</span> "
         "<span class=\"underline\">under</span></p>"},
        {"<p>a<!-- x -- y -->b<?php echo 1 ?></p>", "<p>ab</p>"},
        {"<p></p><div></div>", "<p></p><div></div>"},
        {"<table><tr><td>1</table>", "<table><tr><td>1</td></tr></table>"},
        {"<style>p{}</style><p>s</p>", "<style><![CDATA[p{}]]></style><p>s</p>"},
        {"plain & text", "plain &amp; text"},
        {QStringLiteral("<p>form\ffeed\x01 &#1; \U0001F600</p>"), QStringLiteral("<p>formfeed  \U0001F600</p>")},
        {"", ""},
    };
    for (const auto &[html, xhtml] : cases) {
        SCOPED_TRACE(html.toStdString());
        const QString out = EpubXhtml::wellFormedBody(html);
        EXPECT_EQ(out, xhtml);
        bool ok = false;
        elementsOf(("<div>" + out + "</div>").toUtf8(), &ok);
        EXPECT_TRUE(ok) << out.toStdString();
    }
}

TEST(EpubXhtml, EscapingCoversEveryMarkupCharacterOnce)
{
    EXPECT_EQ(EpubXhtml::escape("Tom & <Jerry> \"q\" 'a' &amp;"),
              "Tom &amp; &lt;Jerry&gt; &quot;q&quot; &#39;a&#39; &amp;amp;");
    EXPECT_EQ(EpubXhtml::escape(QString()), "");
    EXPECT_EQ(EpubXhtml::escape("\u4e2d\u6587"), "\u4e2d\u6587");
    EXPECT_EQ(EpubXhtml::escape(QStringLiteral("a\x02" "b\tc") + QChar(0xFFFF) + QChar(0xD800)), "ab\tc");
}

TEST(EpubXhtml, TextPastHundredsOfNestedElementsIsKept)
{
    for (const int depth : {300, 5000}) {
        const QString html = QStringLiteral("<div>").repeated(depth) + QStringLiteral("deep <mark>m</mark>")
                             + QStringLiteral("</div>").repeated(depth) + QStringLiteral("<p>after</p>");
        const QString out = EpubXhtml::wellFormedBody(html);
        EXPECT_TRUE(out.contains(QStringLiteral("deep <span class=\"mark\">m</span>"))) << depth;
        EXPECT_TRUE(out.endsWith(QStringLiteral("<p>after</p>"))) << depth;
        EXPECT_EQ(out.count(QStringLiteral("<div>")), depth);
    }
}
