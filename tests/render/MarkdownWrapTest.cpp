// MarkdownWrap: the [TOC] replacement and its bound, the settings each entry point follows, the result flags, the
// nesting limit and conversions on many threads at once.
#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

#include "core/MyPreferences.h"
#include "render/KPLMarkdownToHTMLInfo.h"
#include "render/MarkdownWrap.h"

#include <QRegularExpression>
#include <QSemaphore>
#include <QSet>
#include <QThreadPool>

#include <mutex>
#include <thread>
#include <vector>

namespace {

QString withToc(const QString &md, bool isMath = true, QString *toc = nullptr)
{
    return MarkdownWrap::markdownToHtml(md, false, true, true, false, isMath, MarkdownRenderTypeDefault, toc, nullptr);
}

const QString kTocOfH = QStringLiteral("<ul>\n<li>\n<a href=\"#toc_0\">H</a>\n</li>\n</ul>\n");

} // namespace

TEST(MarkdownWrapToc, ReplacesParagraphsHoldingOnlyTheMarker)
{
    // The paragraph's own line ends stay around the inserted TOC.
    EXPECT_EQ(withToc(QStringLiteral("# H\n\n[TOC]\n")), QStringLiteral("<h1 id=\"toc_0\">H</h1>\n\n") + kTocOfH + u'\n');
    EXPECT_EQ(withToc(QStringLiteral("# H\n\n [toc] \n")), QStringLiteral("<h1 id=\"toc_0\">H</h1>\n\n") + kTocOfH + u'\n');
    EXPECT_EQ(withToc(QStringLiteral("# H\n\nsee [TOC]\n")),
              QStringLiteral("<h1 id=\"toc_0\">H</h1>\n\n<p>see [TOC]</p>\n"));
    // Text before the marker keeps the paragraph, inline elements and all.
    EXPECT_EQ(withToc(QStringLiteral("# H\n\n*a* [TOC]\n")),
              QStringLiteral("<h1 id=\"toc_0\">H</h1>\n\n<p><em>a</em> [TOC]</p>\n"));
    EXPECT_EQ(withToc(QStringLiteral("# H\n\nIt has *long* text <b>x</b>\n[TOC]\n")),
              QStringLiteral("<h1 id=\"toc_0\">H</h1>\n\n<p>It has <em>long</em> text <b>x</b>\n[TOC]</p>\n"));
    EXPECT_EQ(withToc(QStringLiteral("[TOC]\n\n# H\n\n[TOC]\n")),
              kTocOfH + QStringLiteral("\n\n<h1 id=\"toc_0\">H</h1>\n\n") + kTocOfH + u'\n');
}

TEST(MarkdownWrapToc, ManyMarkersGetSixteenTablesThenLinksToTheFirst)
{
    // 2,000 headings each followed by a marker: a table at every marker would make 160 MB.
    QString md;
    for (int i = 0; i < 2000; ++i) {
        md += QStringLiteral("# h%1\n[TOC]\n").arg(i);
    }
    QString toc;
    const QString html = withToc(md, true, &toc);
    EXPECT_EQ(html.count(toc), 16);
    EXPECT_LT(html.size(), 17 * toc.size() + 4 * md.size());
    EXPECT_EQ(html.count(QStringLiteral("<a id=\"vorn-toc\"></a>") + toc), 1);
    EXPECT_TRUE(html.startsWith(QStringLiteral("<h1 id=\"toc_0\">h0</h1>\n\n<a id=\"vorn-toc\"></a>") + toc))
        << html.left(200).toStdString();
    EXPECT_EQ(html.count(QStringLiteral("<p><a href=\"#vorn-toc\">[TOC]</a></p>")), 2000 - 16);
    EXPECT_TRUE(html.endsWith(QStringLiteral("<h1 id=\"toc_1999\">h1999</h1>\n\n<p><a href=\"#vorn-toc\">[TOC]</a></p>\n")))
        << html.right(200).toStdString();

    // Sixteen markers or fewer: every one gets the table and no anchor is written.
    QString sixteen = QStringLiteral("# H\n\n");
    for (int i = 0; i < 16; ++i) {
        sixteen += QStringLiteral("[toc]\n\n");
    }
    const QString all = withToc(sixteen);
    EXPECT_EQ(all.count(kTocOfH), 16);
    EXPECT_FALSE(all.contains(QStringLiteral("vorn-toc")));
    // A later marker keeps its own letter case inside the link.
    EXPECT_TRUE(withToc(sixteen + QStringLiteral("[Toc]\n")).endsWith(QStringLiteral("<p><a href=\"#vorn-toc\">[Toc]</a></p>\n")));
}

TEST(MarkdownWrapToc, InsertsHeadingTextLiterally)
{
    QString toc;
    const QString html = withToc(QStringLiteral("# Price $1 and C:\\path \\\\1\n\n[TOC]\n"), false, &toc);
    EXPECT_TRUE(toc.contains(QStringLiteral(">Price $1 and C:\\path \\1</a>"))) << toc.toStdString();
    EXPECT_TRUE(html.endsWith(toc + u'\n')) << html.toStdString();
}

TEST(MarkdownWrapSettings, TocSettingOffKeepsTheMarkerAndDropsAnchorsExceptPerDocument)
{
    MyPreferences *prefs = MyPreferences::sharedInstance();
    prefs->setIsRenderTOC(false);
    prefs->setIsSmartypants(false);
    const QString md = QStringLiteral("# H\n\n[TOC]\n");
    EXPECT_EQ(MarkdownWrap::markdownToHtml(md), QStringLiteral("<h1>H</h1>\n\n<p>[TOC]</p>\n"));
    EXPECT_EQ(MarkdownWrap::markdownToHtml(md, false, MarkdownRenderTypeDefault, nullptr),
              QStringLiteral("<h1 id=\"toc_0\">H</h1>\n\n<p>[TOC]</p>\n"));
    // Evernote forces the replacement, but without the setting no TOC pass runs.
    EXPECT_EQ(MarkdownWrap::markdownToEvernotehHtml(md, nullptr),
              QStringLiteral("<div style=\"padding:8px;\"><h1>H</h1>\n\n<p>[TOC]</p>\n</div>"));

    prefs->setIsRenderTOC(true);
    EXPECT_EQ(MarkdownWrap::markdownToHtml(md), QStringLiteral("<h1 id=\"toc_0\">H</h1>\n\n") + kTocOfH + u'\n');
}

TEST(MarkdownWrapSettings, EntryPointsFollowNewlineMathAndSmartypantsSettings)
{
    MyPreferences *prefs = MyPreferences::sharedInstance();
    prefs->setIsRenderTOC(false);
    prefs->setIsTranslateNewlineToBRtags(true);
    prefs->setIsEnableMath(false);
    prefs->setIsSmartypants(true);
    const QString md = QStringLiteral("a\nb \"q\" $x$\n");
    EXPECT_EQ(MarkdownWrap::markdownToHtml(md), QStringLiteral("<p>a<br/>\nb &ldquo;q&rdquo; $x$</p>\n"));
    // The smartypants argument does not matter.
    EXPECT_EQ(MarkdownWrap::markdownToHtml(md, false), MarkdownWrap::markdownToHtml(md));
    // The per-document entry takes the caller's newline rule.
    EXPECT_EQ(MarkdownWrap::markdownToHtml(md, false, MarkdownRenderTypeDefault, nullptr),
              QStringLiteral("<p>a\nb &ldquo;q&rdquo; $x$</p>\n"));

    prefs->setIsEnableMath(true);
    KPLMarkdownToHTMLInfo info;
    EXPECT_EQ(MarkdownWrap::markdownToHtml(QStringLiteral("$x$\n"), MarkdownRenderTypeDefault, &info),
              QStringLiteral("<p>\\(x\\)</p>\n"));
    EXPECT_TRUE(info.isHaveLaTeX());
}

TEST(MarkdownWrapInfo, AnInfoPassedTwiceKeepsEveryFlag)
{
    KPLMarkdownToHTMLInfo info;
    EXPECT_FALSE(info.isChartMermaid() || info.isHaveLaTeX() || info.isHaveCodeBlock() || info.isChartVIZ() ||
                 info.isChartECharts() || info.isChartPlantUML() || info.isChartOldFlowSeq());
    MarkdownWrap::markdownToHtml(QStringLiteral("```mermaid\nA\n```\n"), false, false, false, false, true,
                                 MarkdownRenderTypeDefault, nullptr, &info);
    MarkdownWrap::markdownToHtml(QStringLiteral("$x$\n"), false, false, false, false, true, MarkdownRenderTypeDefault,
                                 nullptr, &info);
    EXPECT_TRUE(info.isChartMermaid());
    EXPECT_TRUE(info.isHaveCodeBlock());
    EXPECT_TRUE(info.isHaveLaTeX());
    EXPECT_FALSE(info.isChartVIZ());
}

namespace {

// A list ten levels deep whose items hold emphasis, links, code and a quote, as real notes do.
QString deepRealisticList()
{
    QString md;
    for (int d = 1; d <= 10; ++d) {
        const QString indent(4 * (d - 1), QLatin1Char(' '));
        md += indent + QStringLiteral("- item %1 with *em %1*, **strong %1**, a [link %1](https://example.com/%1) and `code %1`\n").arg(d);
        md += indent + QStringLiteral("    > quote %1 with *emphasis %1*\n").arg(d);
        md += QStringLiteral("\n");
    }
    return md;
}

} // namespace

TEST(MarkdownWrapNesting, ARealisticTenLevelListRendersWhole)
{
    const QString html = MarkdownWrap::markdownToHtml(deepRealisticList(), false, true, true, true, true,
                                                      MarkdownRenderTypeDefault, nullptr, nullptr);
    for (int d = 1; d <= 10; ++d) {
        EXPECT_TRUE(html.contains(QStringLiteral("<em>em %1</em>").arg(d))) << d;
        EXPECT_TRUE(html.contains(QStringLiteral("<strong>strong %1</strong>").arg(d))) << d;
        EXPECT_TRUE(html.contains(QStringLiteral("<a href=\"https://example.com/%1\">link %1</a>").arg(d))) << d;
        EXPECT_TRUE(html.contains(QStringLiteral("<code>code %1</code>").arg(d))) << d;
        EXPECT_TRUE(html.contains(QStringLiteral("quote %1 with <em>emphasis %1</em>").arg(d))) << d;
    }
    EXPECT_EQ(html.count(QStringLiteral("<ul>")), 10);
}

TEST(MarkdownWrapNesting, AHundredThousandLevelsRenderOnAPoolWorkerWithoutCrashing)
{
    const int depth = 100000;
    const QStringList documents = {
        QString(depth, QLatin1Char('>')) + QStringLiteral(" deep quote\n"),
        [&] {
            QString md;
            for (int d = 0; d < 300; ++d) {
                md += QString(2 * d, QLatin1Char(' ')) + QStringLiteral("- level\n");
            }
            return md;
        }(),
        QString(depth, QLatin1Char('[')) + QStringLiteral("x") + QString(depth, QLatin1Char(']')) + u'\n',
        QString(depth, QLatin1Char('*')) + QStringLiteral("x") + QString(depth, QLatin1Char('*')) + u'\n',
        QStringLiteral("- ").repeated(depth) + QStringLiteral("x\n"),
    };
    for (const QString &md : documents) {
        QString html;
        QSemaphore done;
        QThreadPool::globalInstance()->start([&] {
            html = MarkdownWrap::markdownToHtml(md, false, true, true, true, true, MarkdownRenderTypeDefault,
                                                nullptr, nullptr);
            done.release();
        });
        ASSERT_TRUE(done.tryAcquire(1, 120000));
        EXPECT_FALSE(html.isEmpty());
    }
}

// Many conversions at once from plain threads (run a ThreadSanitizer build to check the sharing):
// each PDF body's anchors agree with its own TOC, and no two conversions share a generation.
TEST(MarkdownWrapThreads, ConcurrentConversionsKeepTheirOwnAnchors)
{
    MyPreferences::sharedInstance(); // created before the threads, as the program does at start-up
    const QString md = QStringLiteral("# One\n\n## Two $x$\n\n```mermaid\nA\n```\n\n- [x] done\n\n[TOC]\n\nnote[^1]\n\n[^1]: f\n");
    const QRegularExpression bodyAnchor(QStringLiteral("<h1 id=\"p(\\d+)_toc_0\">"));
    const QRegularExpression markPattern(QStringLiteral("positionMark-(\\d+)-"));
    std::mutex lock;
    QSet<int> generations;
    QSet<int> marks;
    int failures = 0;
    int pdfConversions = 0;
    std::vector<std::thread> threads;
    const int threadCount = 8;
    const int perThread = 40;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                QString toc;
                KPLMarkdownToHTMLInfo info;
                const auto type = (i % 2) ? MarkdownRenderTypePDF : MarkdownRenderType(i % 6);
                const QString html = MarkdownWrap::markdownToHtml(md, t % 2, true, true, true, true, type, &toc, &info);
                bool ok = !html.isEmpty() && (type == MarkdownRenderTypeLatexPublish ||
                                                type == MarkdownRenderTypeTableBuilder || info.isHaveLaTeX());
                if (type == MarkdownRenderTypePDF) {
                    const auto m = bodyAnchor.match(html);
                    ok = ok && m.hasMatch() &&
                         toc.contains(QStringLiteral("<a href=\"link://p%1_toc_0\">").arg(m.captured(1))) &&
                         toc.contains(QStringLiteral("<a href=\"link://p%1_toc_1\">").arg(m.captured(1)));
                    std::lock_guard<std::mutex> guard(lock);
                    ++pdfConversions;
                    if (m.hasMatch()) {
                        ok = ok && !generations.contains(m.captured(1).toInt());
                        generations.insert(m.captured(1).toInt());
                    }
                    for (auto it = markPattern.globalMatch(html); it.hasNext();) {
                        const int mark = it.next().captured(1).toInt();
                        ok = ok && !marks.contains(mark);
                        marks.insert(mark);
                    }
                }
                if (!ok) {
                    std::lock_guard<std::mutex> guard(lock);
                    ++failures;
                }
            }
        });
    }
    for (auto &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, 0);
    EXPECT_GT(pdfConversions, threadCount * perThread / 2);
    EXPECT_EQ(generations.size(), pdfConversions);
    EXPECT_EQ(marks.size(), 2 * pdfConversions);
}

TEST(MarkdownWrapEscapedRawHTML, ToolPagesGetTheDocumentsHTMLAsText)
{
    const struct {
        const char *markdown;
        MarkdownRenderType type;
        const char *present;
        const char *absent;
    } cases[] = {
        {"| h |\n| --- |\n| <img src=x onerror=alert(1)> |\n", MarkdownRenderTypeTableBuilder,
         "<td>&lt;img src=x onerror=alert(1)&gt;</td>", "<img"},
        {"| a&#124;b | `<b>` |\n| --- | --- |\n| 1 | 2 |\n", MarkdownRenderTypeTableBuilder, "<th>a&#124;b</th>", "<b>"},
        {"<div onclick=\"x()\">block</div>\n", MarkdownRenderTypeTableBuilder, "&lt;div onclick=", "<div"},
        {"$x$ <script>alert(1)</script>\n", MarkdownRenderTypeDefault, "&lt;script&gt;", "<script"},
    };
    for (const auto &c : cases) {
        const QString html = MarkdownWrap::markdownToHtmlEscapingRawHTML(QString::fromUtf8(c.markdown), c.type);
        EXPECT_TRUE(html.contains(QLatin1String(c.present))) << c.markdown << "\n" << html.toStdString();
        EXPECT_FALSE(html.contains(QLatin1String(c.absent))) << c.markdown << "\n" << html.toStdString();
    }
    // The table builder still recognises the table.
    EXPECT_TRUE(MarkdownWrap::markdownToHtmlEscapingRawHTML(QStringLiteral("| a |\n| --- |\n| 1 |"),
                                                            MarkdownRenderTypeTableBuilder)
                    .startsWith(QStringLiteral("<table>")));
}
