// The render variants through the core conversion: exact HTML of each variant's callbacks.
#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

#include "core/MyPreferences.h"
#include "render/KPLMarkdownToHTMLInfo.h"
#include "render/MarkdownWrap.h"
#include "render/render_variants.h"

#include <QRegularExpression>
#include <QSet>

namespace {

struct Options {
    bool smartypants = false;
    bool toc = false;
    bool replaceTOC = false;
    bool newlineToBR = false;
    bool isMath = true;
};

QString convert(const QString &md, MarkdownRenderType type, Options o = {}, KPLMarkdownToHTMLInfo *info = nullptr,
                QString *toc = nullptr)
{
    return MarkdownWrap::markdownToHtml(md, o.smartypants, o.toc, o.replaceTOC, o.newlineToBR, o.isMath, type, toc,
                                        info);
}

const QString kBox = QStringLiteral("<input disabled=\"disabled\" type=\"checkbox\" />");
const QString kChecked = QStringLiteral("<input disabled=\"disabled\" type=\"checkbox\" checked />");

class LegacyEvernote
{
public:
    LegacyEvernote() { MarkdownWrapInternal::setUseLegacyEvernoteRenderer(true); }
    ~LegacyEvernote() { MarkdownWrapInternal::setUseLegacyEvernoteRenderer(false); }
};

} // namespace

TEST(RenderVariants, TaskItemsNeedLowerCaseMarkerAndKeepTheParagraphTag)
{
    EXPECT_EQ(convert(QStringLiteral("- [ ] a\n- [x] b\n- [X] c\n- [x]\n"), MarkdownRenderTypeDefault),
              QStringLiteral("<ul>\n<li class=\"task-list-item\">") + kBox + QStringLiteral(" a</li>\n") +
                  QStringLiteral("<li class=\"task-list-item\">") + kChecked + QStringLiteral(" b</li>\n") +
                  QStringLiteral("<li>[X] c</li>\n") + QStringLiteral("<li class=\"task-list-item\">") + kChecked +
                  QStringLiteral("</li>\n</ul>\n"));

    const QString loose = convert(QStringLiteral("- [ ] a\n\n- b\n"), MarkdownRenderTypeDefault);
    EXPECT_TRUE(loose.contains(QStringLiteral("<li class=\"task-list-item\"><p>") + kBox + QStringLiteral(" a</p>")))
        << loose.toStdString();
}

TEST(RenderVariants, EpubAndEvernoteWriteTheirOwnTaskMarkers)
{
    EXPECT_EQ(convert(QStringLiteral("- [ ] a\n- [x] b\n"), MarkdownRenderTypeEPUB),
              QStringLiteral("<ul>\n<li>[ ]  a</li>\n<li>[x]  b</li>\n</ul>\n"));

    const QString current = convert(QStringLiteral("- [x] b\n"), MarkdownRenderTypeEvernote);
    EXPECT_TRUE(current.contains(QStringLiteral("<li class=\"task-list-item\">") + kChecked + QStringLiteral(" b</li>")));

    LegacyEvernote legacy;
    EXPECT_EQ(convert(QStringLiteral("- [ ] a\n- [x] b\n"), MarkdownRenderTypeEvernote),
              QStringLiteral("<div style=\"padding:8px;\"><ul>\n<li><en-todo/> a</li>\n"
                             "<li><en-todo checked=\"true\"/> b</li>\n</ul>\n</div>"));
}

TEST(RenderVariants, ImageSuffixSetsAlignmentAndWidth)
{
    struct Case {
        const char *alt;
        const char *expected; // what follows src="a.png" alt="
    };
    const Case cases[] = {
        {"Photo-c", "Photo\" class=\"vn_img_center\" style=\"display: block; clear:both; margin: 0 auto;\"/>"},
        {"Photo-m", "Photo\" class=\"vn_img_center\" style=\"display: block; clear:both; margin: 0 auto;\"/>"},
        {"Photo-l300",
         "Photo\" class=\"vn_img_left\" style=\"width:300px;display: block; float: left; margin: 0px 8px 8px 0px;\"/>"},
        {"Photo-w120", "Photo\" style=\"width:120px;\"/>"},
        {"Photo-c9000001", "Photo-c9000001\"/>"},
        {"Photo-c9000000", "Photo\" class=\"vn_img_center\" style=\"width:9000000px;display: block; clear:both; "
                           "margin: 0 auto;\"/>"},
        {"Photo-c100000000000000000000000", "Photo-c100000000000000000000000\"/>"},
        {"Photo-x300", "Photo-x300\"/>"},
        {"-r", "\" class=\"vn_img_right\" style=\"display: block; float: right; margin: 0px 0px 8px 8px;\"/>"},
        {"a<b-w0", "a&lt;b\" style=\"\"/>"},
    };
    for (const Case &c : cases) {
        const QString md = QStringLiteral("![%1](a.png)\n").arg(QString::fromUtf8(c.alt));
        EXPECT_EQ(convert(md, MarkdownRenderTypeDefault),
                  QStringLiteral("<p><img src=\"a.png\" alt=\"") + QString::fromUtf8(c.expected) +
                      QStringLiteral("</p>\n"))
            << c.alt;
    }
    EXPECT_EQ(convert(QStringLiteral("![a-c](x.png \"T\")\n"), MarkdownRenderTypeDefault),
              QStringLiteral("<p><img src=\"x.png\" alt=\"a\" class=\"vn_img_center\" style=\"display: block; "
                             "clear:both; margin: 0 auto;\" title=\"T\"/></p>\n"));
}

// Pasted, dropped and uploaded pictures are written with empty alternative text.
TEST(RenderVariants, PicturesWithoutAlternativeTextShowInEveryVariant)
{
    const QString md = QStringLiteral("![](media/1/p.png) and ![](<media/1/a b.png> \"T\")\n");
    for (const MarkdownRenderType type : {MarkdownRenderTypeDefault, MarkdownRenderTypeEvernote, MarkdownRenderTypePDF,
                                          MarkdownRenderTypeLatexPublish, MarkdownRenderTypeTableBuilder,
                                          MarkdownRenderTypeEPUB}) {
        const QString html = convert(md, type);
        EXPECT_TRUE(html.contains(QStringLiteral("<img src=\"media/1/p.png\" alt=\"\""))) << type << html.toStdString();
        EXPECT_TRUE(html.contains(QStringLiteral("<img src=\"media/1/a%20b.png\" alt=\"\""))) << type;
        EXPECT_FALSE(html.contains(QStringLiteral("![]"))) << type;
    }
    LegacyEvernote legacy;
    EXPECT_TRUE(convert(md, MarkdownRenderTypeEvernote).contains(QStringLiteral("<img src=\"media/1/p.png\" alt=\"\"")));
}

TEST(RenderVariants, EvernoteImagesRepeatTheWidthAfterTheImageStyle)
{
    EXPECT_EQ(convert(QStringLiteral("![Photo](a.png)\n"), MarkdownRenderTypeEvernote),
              QStringLiteral("<div style=\"padding:8px;\"><p><img src=\"a.png\" alt=\"Photo\" style=\"  \"/></p>\n</div>"));
    EXPECT_EQ(convert(QStringLiteral("![Photo-l300](a.png)\n"), MarkdownRenderTypeEvernote),
              QStringLiteral("<div style=\"padding:8px;\"><p><img src=\"a.png\" alt=\"Photo\" class=\"vn_img_left\" "
                             "style=\"width:300px;display: block; float: left; margin: 0px 8px 8px 0px;   "
                             "width:300px;\"/></p>\n</div>"));
}

TEST(RenderVariants, CodeBlocksNameTheirLanguageAndFlagCharts)
{
    KPLMarkdownToHTMLInfo info;
    EXPECT_EQ(convert(QStringLiteral("```JSON\n{\"a\": 1}\n```\n"), MarkdownRenderTypeDefault, {}, &info),
              QStringLiteral("<pre><code class=\"language-javascript\">{&quot;a&quot;: 1}\n</code></pre>\n"));
    EXPECT_TRUE(info.isHaveCodeBlock());
    EXPECT_FALSE(info.isChartMermaid());

    EXPECT_EQ(convert(QStringLiteral("```Mermaid\ngraph TD\n```\n"), MarkdownRenderTypeDefault, {}, &info),
              QStringLiteral("<pre><code class=\"language-mermaid\">graph TD\n</code></pre>\n"));
    EXPECT_TRUE(info.isChartMermaid());

    EXPECT_EQ(convert(QStringLiteral("```\nx < y\n```\n"), MarkdownRenderTypeDefault),
              QStringLiteral("<pre><code class=\"language-text\">x &lt; y\n</code></pre>\n"));
    EXPECT_TRUE(convert(QStringLiteral("```c++\nint\n```\n"), MarkdownRenderTypeDefault)
                    .startsWith(QStringLiteral("<pre><code class=\"language-cpp\">")));

    const std::pair<const char *, bool (KPLMarkdownToHTMLInfo::*)() const> charts[] = {
        {"sequence", &KPLMarkdownToHTMLInfo::isChartOldFlowSeq}, {"flow", &KPLMarkdownToHTMLInfo::isChartOldFlowSeq},
        {"plantuml", &KPLMarkdownToHTMLInfo::isChartPlantUML},   {"echarts", &KPLMarkdownToHTMLInfo::isChartECharts},
        {"dot", &KPLMarkdownToHTMLInfo::isChartVIZ},             {"circo", &KPLMarkdownToHTMLInfo::isChartVIZ},
    };
    for (const auto &[lang, flag] : charts) {
        KPLMarkdownToHTMLInfo one;
        convert(QStringLiteral("```%1\nx\n```\n").arg(QLatin1String(lang)), MarkdownRenderTypeDefault, {}, &one);
        EXPECT_TRUE((one.*flag)()) << lang;
    }
}

TEST(RenderVariants, LineNumbersSettingMarksEveryCodeBlock)
{
    MyPreferences::sharedInstance()->setIsEnableCodeblockLineNumber(true);
    const QString html = convert(QStringLiteral("```\na\n```\n\n```py\nb\n```\n"), MarkdownRenderTypeDefault);
    EXPECT_EQ(html, QStringLiteral("<pre class=\"line-numbers\"><code class=\"language-text\">a\n</code></pre>\n\n"
                                   "<pre class=\"line-numbers\"><code class=\"language-python\">b\n</code></pre>\n"));
}

TEST(RenderVariants, EvernoteCodeLinesKeepTheirIndentationAsMarkers)
{
    MyPreferences::sharedInstance()->setIsEnableCodeblockLineNumber(false);
    const QString marker = QStringLiteral("vorn_evernote_space_indent");
    const QString html = convert(QStringLiteral("```\n\t  x < 1\ny\n```\n"), MarkdownRenderTypeEvernote);
    EXPECT_EQ(html, QStringLiteral("<div style=\"padding:8px;\"><pre><code class=\"language-text\">") +
                        marker.repeated(6) + QStringLiteral("x &lt; 1\ny\n\n</code></pre>\n</div>"));

    // Chart data is left as written.
    const QString chart = convert(QStringLiteral("```plantuml\n  A -> B\n```\n"), MarkdownRenderTypeEvernote);
    EXPECT_TRUE(chart.contains(QStringLiteral("<code class=\"language-plantuml\">  A -&gt; B\n</code>")));
}

TEST(RenderVariants, MathIsWrittenForEachVariant)
{
    KPLMarkdownToHTMLInfo info;
    EXPECT_EQ(convert(QStringLiteral("a $x<1$ b\n"), MarkdownRenderTypeDefault, {}, &info),
              QStringLiteral("<p>a \\(x&lt;1\\) b</p>\n"));
    EXPECT_TRUE(info.isHaveLaTeX());
    EXPECT_EQ(convert(QStringLiteral("$$x$$\n"), MarkdownRenderTypeDefault), QStringLiteral("<p>\\[x\\]</p>\n"));

    KPLMarkdownToHTMLInfo latex;
    EXPECT_EQ(convert(QStringLiteral("a $x<1$ b\n"), MarkdownRenderTypeLatexPublish, {}, &latex),
              QStringLiteral("<p>a $latex x&lt;1 $ b</p>\n"));
    EXPECT_FALSE(latex.isHaveLaTeX());

    EXPECT_EQ(convert(QStringLiteral("a $x$ b\n"), MarkdownRenderTypeEvernote),
              QStringLiteral("<div style=\"padding:8px;\"><p>a <span style=\"padding:2px;display:inline-block "
                             "!important;\" class=\"vornlatextohtml\">\\(x\\)</span> b</p>\n</div>"));

    KPLMarkdownToHTMLInfo off;
    Options noMath;
    noMath.isMath = false;
    EXPECT_EQ(convert(QStringLiteral("a $x$ b\n"), MarkdownRenderTypeDefault, noMath, &off),
              QStringLiteral("<p>a $x$ b</p>\n"));
    EXPECT_FALSE(off.isHaveLaTeX());
}

TEST(RenderVariants, PdfAnchorsAgreeWithinAConversionAndDifferBetweenConversions)
{
    Options o;
    o.toc = true;
    const QString md = QStringLiteral("# A\n\n## B\n\ntext[^1]\n\n[^1]: note\n");
    QString toc1;
    const QString body1 = convert(md, MarkdownRenderTypePDF, o, nullptr, &toc1);
    const QRegularExpression heading(QStringLiteral("<h1 id=\"p(\\d+)_toc_0\">A<a href=\"link://positionMark-(\\d+)-1-p(\\d+)_toc_0\" "
                                                    "style=\"text-decoration: none;\">&nbsp;</a></h1>"));
    const auto m = heading.match(body1);
    ASSERT_TRUE(m.hasMatch()) << body1.toStdString();
    const QString g = m.captured(1);
    EXPECT_EQ(m.captured(3), g);
    EXPECT_TRUE(body1.contains(QStringLiteral("<h2 id=\"p%1_toc_1\">B").arg(g)));
    EXPECT_EQ(toc1, QStringLiteral("<ul>\n<li>\n<a href=\"link://p%1_toc_0\">A</a>\n<ul>\n<li>\n"
                                   "<a href=\"link://p%1_toc_1\">B</a>\n</li>\n</ul>\n</li>\n</ul>\n")
                        .arg(g));
    EXPECT_TRUE(body1.contains(
        QStringLiteral("<sup id=\"fn1_p%1_ref\"><a href=\"link://fn1_p%1\" rel=\"footnote\">1</a></sup>").arg(g)));
    EXPECT_TRUE(body1.contains(QStringLiteral("<li id=\"fn1_p%1\">\n<p>note&nbsp;<a href=\"link://fn1_p%1_ref\" "
                                              "rev=\"footnote\">&#8617;</a></p>\n</li>")
                                   .arg(g)))
        << body1.toStdString();

    const QString body2 = convert(md, MarkdownRenderTypePDF, o);
    const auto m2 = heading.match(body2);
    ASSERT_TRUE(m2.hasMatch());
    EXPECT_NE(m2.captured(1), g);
    EXPECT_GT(m2.captured(2).toInt(), m.captured(2).toInt());
}

// The preview names headings toc_<n>; the PDF variant names them after its generation, so links
// to a heading by its place must follow, and links to anything else stay as written.
TEST(RenderVariants, PdfLinksToHeadingsByPlaceLeadToThisConversionsHeadings)
{
    const QString md = QStringLiteral("# A\n\n[one](#toc_1 \"t\") [zero](#toc_0) [far](#toc_42) [padded](#toc_01) "
                                      "[named](#discussion) [sign](#toc_1x) [file](other.md#toc_1) [web](https://a.b/#toc_1)\n");
    const QString body = convert(md, MarkdownRenderTypePDF);
    const QString g = QRegularExpression(QStringLiteral("<h1 id=\"p(\\d+)_toc_0\">")).match(body).captured(1);
    ASSERT_FALSE(g.isEmpty()) << body.toStdString();
    EXPECT_TRUE(body.contains(QStringLiteral("<a href=\"link://p%1_toc_1\" title=\"t\">one</a> "
                                             "<a href=\"link://p%1_toc_0\">zero</a> "
                                             "<a href=\"link://p%1_toc_42\">far</a> "
                                             "<a href=\"#toc_01\">padded</a> <a href=\"#discussion\">named</a> "
                                             "<a href=\"#toc_1x\">sign</a> <a href=\"other.md#toc_1\">file</a> "
                                             "<a href=\"https://a.b/#toc_1\">web</a>")
                                  .arg(g)))
        << body.toStdString();
    // Other variants keep the preview's names.
    EXPECT_TRUE(convert(md, MarkdownRenderTypeDefault).contains(QStringLiteral("<a href=\"#toc_1\" title=\"t\">one</a>")));
}

TEST(RenderVariants, EvernoteTocIsAFlatIndentedBlockAndTheBodyIsWrapped)
{
    Options o;
    o.toc = true;
    QString toc;
    const QString html = convert(QStringLiteral("# A\n\n[TOC]\n\n### B\n"), MarkdownRenderTypeEvernote, o, nullptr, &toc);
    EXPECT_EQ(toc, QStringLiteral("<a href=\"#toc_0\">A</a><br />\n<span>&nbsp;&nbsp;</span>\n<span>&nbsp;&nbsp;"
                                  "</span>\n<a href=\"#toc_1\">B</a><br />\n"));
    EXPECT_EQ(html, QStringLiteral("<div style=\"padding:8px;\"><h1 id=\"toc_0\">A</h1>\n\n<div class=\"vorn-toc\"><p>") +
                        toc + QStringLiteral("</p></div>\n\n<h3 id=\"toc_1\">B</h3>\n</div>"));
    EXPECT_EQ(convert(QString(), MarkdownRenderTypeEvernote), QStringLiteral("<div style=\"padding:8px;\"></div>"));
}

TEST(RenderVariants, LegacyEvernoteInlinesEveryStyle)
{
    LegacyEvernote legacy;
    KPLMarkdownToHTMLInfo info;
    const QString html = convert(QStringLiteral("### T\n\n> q\n\n`c`\n\n---\n\n[l](http://x \"t\")\n\n"
                                                "|a|b|c|\n|:--|--:|:-:|\n|1|2|3|\n\nn[^1]\n\n[^1]: f\n\n"
                                                "```\ncode\n```\n\n==hi==\n"),
                                 MarkdownRenderTypeEvernote, {}, &info);
    const auto has = [&](const QString &part) {
        EXPECT_TRUE(html.contains(part)) << part.toStdString() << "\n---\n" << html.toStdString();
    };
    has(QStringLiteral("<h3 style=\"%1\">T</h3>\n").arg(QString::fromUtf8(kpl_evernote_inline_style("h3"))));
    EXPECT_TRUE(QString::fromUtf8(kpl_evernote_inline_style("h3")).endsWith(QStringLiteral("line-height: 1.3em; font-size: 1.2em;")));
    EXPECT_TRUE(QString::fromUtf8(kpl_evernote_inline_style("h1")).contains(QStringLiteral(
        "background:url('data:image/png;base64,")));
    has(QStringLiteral("<blockquote style=\"%1\">\n<p>q</p>\n</blockquote>\n").arg(QString::fromUtf8(kpl_evernote_inline_style("blockquote"))));
    has(QStringLiteral("<code style=\"%1\">c</code>").arg(QString::fromUtf8(kpl_evernote_inline_style("code"))));
    has(QStringLiteral("<hr style=\"height: 0;margin: 15px 0;overflow: hidden;background: transparent;border: 0;"
                       "border-bottom: 1px solid #ddd;\"/>\n"));
    has(QStringLiteral("<a style=\"color:#1863a1;\" href=\"http://x\" title=\"t\">l</a>"));
    has(QStringLiteral("<table style=\"border-collapse:collapse;border-spacing:0;margin-top: 0.8em;margin-bottom: 1.4em;\">"));
    has(QStringLiteral("<tr style=\"background-color: #fff;border-top: 1px solid #ccc;\">"));
    has(QStringLiteral("<th style=\"text-align: left; padding: 5px 14px;border: 1px solid #ddd;\">a</th>\n"));
    has(QStringLiteral("<th style=\"text-align: right; padding: 5px 14px;border: 1px solid #ddd;\">b</th>\n"));
    has(QStringLiteral("<td style=\"text-align: center; padding: 5px 14px;border: 1px solid #ddd;\">3</td>\n"));
    has(QStringLiteral("<sup><a href=\"#fn1\" rel=\"footnote\" style=\"color:#1863a1;\">1</a></sup>"));
    has(QStringLiteral("<div>\n<hr style=\"%1\"/>\n<ol>\n\n<li>\n<p>f&nbsp;<a href=\"#fnref1\" rev=\"footnote\" "
                       "style=\"color:#1863a1;\">&#8617;</a></p>\n</li>\n\n</ol>\n</div>\n")
            .arg(QString::fromUtf8(kpl_evernote_inline_style("hr"))));
    has(QStringLiteral("<pre style=\"%1\"><code style=\"%2 %3\">code\n</code></pre>\n")
            .arg(QString::fromUtf8(kpl_evernote_inline_style("pre")), QString::fromUtf8(kpl_evernote_inline_style("code")),
                 QString::fromUtf8(kpl_evernote_inline_style("precode"))));
    has(QStringLiteral("<strong>hi</strong>"));
    EXPECT_FALSE(info.isHaveCodeBlock());
    EXPECT_STREQ(kpl_evernote_inline_style("img"), " ");
    EXPECT_STREQ(kpl_evernote_inline_style("nosuch"), " ");
}

TEST(RenderVariants, TableBuilderRecognisesTablesOnly)
{
    Options o;
    o.smartypants = true;
    KPLMarkdownToHTMLInfo info;
    const QString html = convert(QStringLiteral("|a|b|\n|---|---|\n|1|2|\n\n\"q\" -- $x$ ~~s~~\n\n```\nc\n```\n"),
                                 MarkdownRenderTypeTableBuilder, o, &info);
    EXPECT_TRUE(html.contains(QStringLiteral("<table>"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("&quot;q&quot; -- $x$ ~~s~~"))) << html.toStdString();
    EXPECT_FALSE(html.contains(QStringLiteral("language-")));
    EXPECT_FALSE(info.isHaveLaTeX());
    EXPECT_FALSE(info.isHaveCodeBlock());

    // The default variant does run SmartyPants when asked.
    EXPECT_TRUE(convert(QStringLiteral("\"q\"\n"), MarkdownRenderTypeDefault, o).contains(QStringLiteral("&ldquo;q&rdquo;")));
}
