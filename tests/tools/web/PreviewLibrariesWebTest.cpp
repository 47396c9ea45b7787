// The preview libraries assembled into share/vorn/PreviewAsset work in the real web engine: each
// chart library draws, MathJax typesets through the local snippet, Prism highlights with line
// numbers, and the table builder's converter writes GFM tables.
#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

#include "render/PreviewAssetSnippets.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QWebEnginePage>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

// Off-screen and, as root in CI, without the engine's sandbox and GPU. Set before the test main
// creates the application object (the test registration's environment reaches only its first
// variable into discovered tests).
const bool kWebEngineEnvironment = [] {
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS")) {
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    }
    return true;
}();

class Page
{
public:
    // Loads `body` with `head` (script elements) from a page inside the preview asset folder.
    bool load(const QString &head, const QString &body)
    {
        const QString html = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\">") + head +
                             QStringLiteral("</head><body>") + body + QStringLiteral("</body></html>");
        auto result = std::make_shared<std::optional<bool>>();
        const auto connection = QObject::connect(&m_page, &QWebEnginePage::loadFinished,
                                                 [result](bool success) { *result = success; });
        m_page.setHtml(html, QUrl::fromLocalFile(PreviewAssetSnippets::previewAssetFullPath() + QStringLiteral("/")));
        waitUntil([&] { return result->has_value(); }, 60000);
        QObject::disconnect(connection);
        return result->value_or(false);
    }

    // Runs `script` until it yields a true value (or the time runs out); returns its last value.
    // Answers are kept in shared state: one may arrive after its wait has given up.
    QVariant poll(const QString &script, int timeoutMs = 60000)
    {
        struct Answer {
            bool arrived = false;
            QVariant value;
        };
        QElapsedTimer clock;
        clock.start();
        QVariant last;
        while (clock.elapsed() < timeoutMs) {
            auto answer = std::make_shared<Answer>();
            m_page.runJavaScript(script, [answer](const QVariant &v) {
                answer->value = v;
                answer->arrived = true;
            });
            waitUntil([&] { return answer->arrived; }, int(std::max<qint64>(1, timeoutMs - clock.elapsed())));
            if (!answer->arrived) {
                break;
            }
            last = answer->value;
            if (last.isValid() && last.toBool() && last.toString() != QLatin1String("0")) {
                break;
            }
            waitUntil([] { return false; }, 100);
        }
        return last;
    }

private:
    template<typename Done>
    static void waitUntil(Done done, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < timeoutMs) {
            QEventLoop loop;
            QTimer::singleShot(50, &loop, &QEventLoop::quit);
            loop.exec();
        }
    }

    QWebEnginePage m_page;
};

QString script(const char *relative)
{
    return QStringLiteral("<script src=\"%1/%2\"></script>")
        .arg(PreviewAssetSnippets::previewAssetFullPath(), QLatin1String(relative));
}

} // namespace

TEST(PreviewLibrariesWeb, SequenceAndFlowChartsDrawWithRaphael)
{
    Page page;
    ASSERT_TRUE(page.load(PreviewAssetSnippets::seqAndFlowChartScriptString(false),
                          QStringLiteral("<div id=\"s\"></div><div id=\"f\"></div>")));
    const QVariant drawn = page.poll(QStringLiteral(
        "(function(){ try {"
        " Diagram.parse('Alice->Bob: hello').drawSVG('s', {theme: 'simple'});"
        " flowchart.parse('st=>start: Begin\\ne=>end: Finish\\nst->e').drawSVG('f');"
        " return document.querySelector('#s svg') && document.querySelector('#f svg') &&"
        "  document.querySelector('#s').textContent.indexOf('hello') >= 0 &&"
        "  document.querySelector('#f').textContent.indexOf('Begin') >= 0;"
        "} catch (e) { return 'error: ' + e; } })()"));
    EXPECT_EQ(drawn, QVariant(true)) << drawn.toString().toStdString();
}

TEST(PreviewLibrariesWeb, MermaidGraphvizAndEChartsDraw)
{
    Page page;
    ASSERT_TRUE(page.load(PreviewAssetSnippets::mermaidChartScriptString(false) +
                              PreviewAssetSnippets::vizChartScriptString(false) +
                              PreviewAssetSnippets::echartsChartScriptString(false),
                          QStringLiteral("<div class=\"mermaid\">graph TD;\nA-->B;</div><div id=\"v\"></div>"
                                         "<div id=\"e\" style=\"width:300px;height:200px\"></div>")));
    page.poll(QStringLiteral(
        "(function(){ mermaid.initialize({startOnLoad: false}); mermaid.init(undefined, '.mermaid');"
        " new Viz().renderSVGElement('digraph { a -> b }').then(function (el) { document.getElementById('v').appendChild(el); });"
        " echarts.init(document.getElementById('e')).setOption({animation: false, xAxis: {data: ['a','b']}, yAxis: {},"
        "  series: [{type: 'bar', data: [1, 2]}]});"
        " return true; })()"));
    const QVariant drawn = page.poll(QStringLiteral(
        "!!(document.querySelector('.mermaid svg') && document.querySelector('#v svg') && document.querySelector('#e canvas'))"));
    EXPECT_EQ(drawn, QVariant(true));
}

TEST(PreviewLibrariesWeb, MathJaxTypesetsWithTheLocalSnippetAndReportsReady)
{
    Page page;
    ASSERT_TRUE(page.load(PreviewAssetSnippets::mathJaxSupportScriptString(false),
                          QStringLiteral("<p>\\(x^2 + 1\\)</p>")));
    EXPECT_EQ(page.poll(QStringLiteral("theVornMathJaxRenderIsReady('') === 'yes'"), 60000), QVariant(true));
    EXPECT_EQ(page.poll(QStringLiteral("!!document.querySelector('.MathJax_SVG svg')")), QVariant(true));
}

TEST(PreviewLibrariesWeb, PrismHighlightsEveryAliasTargetWithLineNumbers)
{
    Page page;
    QString blocks;
    for (const char *lang : {"cpp", "coffeescript", "csharp", "markup", "julia", "javascript", "objectivec", "python",
                             "ruby", "bash", "json", "yaml", "go", "rust", "swift", "java", "sql", "php"}) {
        blocks += QStringLiteral("<pre class=\"line-numbers\"><code class=\"language-%1\">key: &quot;s&quot; &lt;b&gt;1&lt;/b&gt; // c\n</code></pre>")
                      .arg(QLatin1String(lang));
    }
    ASSERT_TRUE(page.load(PreviewAssetSnippets::codeBlockHighlightChartScriptString(false), blocks));
    const QVariant missing = page.poll(QStringLiteral(
        "(function(){ var all = document.querySelectorAll('pre code'); var bad = [];"
        " all.forEach(function (c) { var lang = c.className.replace('language-', '');"
        "  if (!Prism.languages[lang] || !c.querySelector('.token')) bad.push(lang); });"
        " return document.querySelectorAll('.line-numbers-rows').length === all.length && bad.length === 0 ? true : bad.join(','); })()"));
    EXPECT_EQ(missing, QVariant(true)) << missing.toString().toStdString();
}

TEST(PreviewLibrariesWeb, TableConverterAndEvernoteScriptsLoad)
{
    Page page;
    ASSERT_TRUE(page.load(script("vornjs/jquery.min.js") + script("other/to-markdown.js") +
                              script("highlightjs/highlight.pack.js") + script("other/html2enml.js"),
                          QString()));
    const QVariant table = page.poll(QStringLiteral(
        "toMarkdown('<table><thead><tr><th>a</th><th>b</th></tr></thead><tbody><tr><td>1</td><td>2</td></tr></tbody></table>',"
        " {gfm: true})"));
    EXPECT_TRUE(table.toString().contains(QStringLiteral("| a | b |"))) << table.toString().toStdString();
    EXPECT_EQ(page.poll(QStringLiteral("typeof hljs.initHighlightingOnLoad === 'function' && typeof jQuery === 'function'"
                                       " && typeof new html2enml().transCheck2Todo === 'function'")),
              QVariant(true));
}
