// A preview page in the form the page builder makes, with the real preview libraries: math, a code
// block, a mermaid chart and a local image all render through our scheme under the page's policy.
#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"
#include "tests/platform/web/WebTestHelpers.h"
#include "platform/web/WebPage.h"
#include "platform/web/WebPageReadyWatcher.h"
#include "platform/web/WebPageSource.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

using WebTest::evaluate;

namespace {

QString previewAssetFolder()
{
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../share/vorn/PreviewAsset"));
}

TEST(PreviewAssetPageTest, RendersMathCodeChartsAndImagesBeforeReportingReady)
{
    const QString assets = QDir::cleanPath(previewAssetFolder());
    if (!QFileInfo::exists(assets + "/MathJax/MathJax.js") || !QFileInfo::exists(assets + "/mermaid/mermaid.min.js")) {
        GTEST_SKIP() << "the preview libraries are not installed (tools/setup.sh)";
    }
    const QString docs = VornTest::homePath() + "/library/docs";
    VornTest::writeFile(docs + "/media/1/pic.png", WebTest::pngBytes(40, 30));
    WebPageSource source;
    source.baseFolder = docs;
    source.documentRoot = docs;
    source.resourceRoots = {assets};
    source.html = QStringLiteral(
        "<!DOCTYPE html><html>\n\n<head>\n<meta charset=\"utf-8\">\n<title></title>\n"
        "<link rel=\"stylesheet\" type=\"text/css\" href=\"%1/previewCSS/vorn-default.css\">"
        "<script type=\"text/x-mathjax-config\">var isVornMathJaxRenderReady = 'no'; function theVornMathJaxRenderIsReady(key){ "
        "return isVornMathJaxRenderReady; }; MathJax.Hub.Register.StartupHook('End', function () { isVornMathJaxRenderReady = 'yes'; }); "
        "</script><script type=\"text/javascript\" src=\"%1/MathJax/MathJax.js?config=TeX-AMS_SVG-full\"></script>"
        "<script>MathJax.Hub.Config({showProcessingMessages: false,messageStyle: \"none\",SVG: { font: \"Latin-Modern\" },"
        "TeX: { equationNumbers: { autoNumber: \"AMS\" } } });</script>"
        "<link rel=\"stylesheet\" type=\"text/css\" href=\"%1/font-awesome/css/font-awesome.min.css\" />"
        "<script src=\"%1/mermaid/mermaid.min.js\"></script><script src=\"%1/prism/prism.js\"></script>\n"
        "</head><body><div class=\"markdown-body\">\n"
        "<h1 id=\"toc_0\">Heading</h1><p>Inline \\(x^2 + y^2\\) and display:</p><p>$$\\int_0^1 f(x)\\,dx$$</p>"
        "<pre><code class=\"language-cpp\">int main() { return 0; }</code></pre>"
        "<div><div id=\"vorn-chart-ele-0\" class=\"mermaid\">graph TD\nA--&gt;B</div></div>"
        "<p><img id=\"pic\" src=\"media/1/pic.png\"></p>"
        "<script>mermaid.initialize({startOnLoad: true});</script>"
        "\n</div></body>\n\n</html>\n").arg(assets);

    WebPage page(WebPage::Kind::Preview);
    ASSERT_TRUE(WebTest::loadAndWait(page, source));
    bool finished = false;
    bool ready = false;
    WebPageReadyWatcher::watch(&page, [&](bool r) {
        finished = true;
        ready = r;
    }, 35000);
    ASSERT_TRUE(WebTest::waitUntil([&] { return finished; }, 40000));
    EXPECT_TRUE(ready);
    EXPECT_GE(evaluate(page, "document.querySelectorAll('.MathJax_SVG svg, .MathJax_SVG_Display svg').length").toInt(), 2);
    EXPECT_GT(evaluate(page, "document.querySelectorAll('code.language-cpp .token').length").toInt(), 0);
    EXPECT_EQ(evaluate(page, "document.querySelectorAll('#vorn-chart-ele-0 svg').length").toInt(), 1);
    EXPECT_EQ(evaluate(page, "document.getElementById('pic').naturalWidth").toInt(), 40);
}

} // namespace
