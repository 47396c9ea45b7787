// Pages of the page builder in the real web engine, off-screen, with the real preview libraries.
#include <gtest/gtest.h>

#include "tests/render/FakePageDocument.h"
#include "tests/support/TestSupport.h"
#include "tests/platform/web/WebTestHelpers.h"

#include "core/MyPreferences.h"
#include "platform/ResourceFolder.h"
#include "platform/web/WebPage.h"
#include "platform/web/WebPageReadyWatcher.h"
#include "platform/web/WebPageSource.h"
#include "render/KPLDocumentPageBuilder.h"

#include <QDir>
#include <QFileInfo>
#include <zlib.h>

using WebTest::evaluate;

namespace {

bool previewLibrariesInstalled()
{
    const QString assets = ResourceFolder::filePath(QStringLiteral("PreviewAsset"));
    return QFileInfo::exists(assets + QStringLiteral("/MathJax/MathJax.js")) &&
           QFileInfo::exists(assets + QStringLiteral("/mermaid/mermaid.min.js")) &&
           QFileInfo::exists(assets + QStringLiteral("/prism/prism.js"));
}

class PageBuilderWebTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!previewLibrariesInstalled()) {
            GTEST_SKIP() << "the preview libraries are not installed (tools/setup.sh)";
        }
        MyPreferences *prefs = MyPreferences::sharedInstance();
        prefs->setPreviewCSSName(QStringLiteral("vorn-default"));
        prefs->setIsEnableMath(true);
        prefs->setIsDebugCSSStyle(false);
        folder = VornTest::homePath() + QStringLiteral("/notes");
        QDir().mkpath(folder);
        doc.file = QUrl::fromLocalFile(folder + QStringLiteral("/note.md"));
        doc.themesFolder = QUrl::fromLocalFile(VornTest::homePath() + QStringLiteral("/themes/PreviewCSS"));
    }

    // Loads the document's preview page as the program does and waits until it reports ready.
    bool loadPreview(WebPage &page)
    {
        const KPLDocumentPageSnapshot snapshot = doc.snapshot();
        WebPageSource source;
        source.html = builder.markdownPreviewHtml(doc.text, snapshot);
        source.baseFolder = snapshot.baseFolder;
        source.documentRoot = snapshot.documentRoot;
        source.resourceRoots = {ResourceFolder::path(), snapshot.userStyleSheetFolder};
        if (!WebTest::loadAndWait(page, source)) {
            return false;
        }
        bool finished = false;
        bool ready = false;
        WebPageReadyWatcher::watch(&page, [&](bool r) {
            finished = true;
            ready = r;
        }, 35000);
        return WebTest::waitUntil([&] { return finished; }, 40000) && ready;
    }

    QString folder;
    FakePageDocument doc;
    KPLDocumentPageBuilder builder;
};

TEST_F(PageBuilderWebTest, PreviewPageTypesetsMathColoursCodeDrawsMermaidAndShowsLocalImages)
{
    VornTest::writeFile(folder + QStringLiteral("/images/pic.png"), WebTest::pngBytes(40, 30));
    doc.text = QStringLiteral("# Heading\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n"
                              "Inline $x^2 + y^2$ and display:\n\n$$\\int_0^1 f(x)\\,dx$$\n\n"
                              "```cpp\nint main() { return 0; }\n```\n\n"
                              "```mermaid\ngraph TD\nA-->B\n```\n\n"
                              "![pic](images/pic.png)\n\n![](images/pic.png)\n");
    WebPage page(WebPage::Kind::Preview);
    ASSERT_TRUE(loadPreview(page));
    EXPECT_GE(evaluate(page, QStringLiteral("document.querySelectorAll('.MathJax_SVG svg, .MathJax_SVG_Display svg').length")).toInt(), 2);
    EXPECT_GT(evaluate(page, QStringLiteral("document.querySelectorAll('code.language-cpp .token').length")).toInt(), 0);
    EXPECT_EQ(evaluate(page, QStringLiteral("document.querySelectorAll('#vorn-chart-ele-0.mermaid svg').length")).toInt(), 1);
    EXPECT_EQ(evaluate(page, QStringLiteral("document.querySelector('img[alt=pic]').naturalWidth")).toInt(), 40);
    // A pasted picture: no alternative text.
    EXPECT_EQ(evaluate(page, QStringLiteral("document.querySelector('img[alt=\"\"]').naturalWidth")).toInt(), 40);
    EXPECT_EQ(evaluate(page, QStringLiteral("document.querySelectorAll('pre code.language-mermaid').length")).toInt(), 0);
    // The built-in style sheet applied.
    EXPECT_GT(evaluate(page, QStringLiteral("document.styleSheets.length")).toInt(), 0);
    EXPECT_GT(evaluate(page, QStringLiteral("document.styleSheets[0].cssRules.length")).toInt(), 0);
}

// Reverses PlantUML's 6-bit text alphabet.
QByteArray decodePlantUMLText(const QString &text)
{
    static const QString alphabet = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-_");
    QByteArray bytes;
    for (qsizetype i = 0; i + 3 < text.size(); i += 4) {
        int c[4];
        for (int k = 0; k < 4; ++k) {
            c[k] = int(alphabet.indexOf(text[i + k]));
            if (c[k] < 0) {
                return {};
            }
        }
        bytes.append(char((c[0] << 2) | (c[1] >> 4)));
        bytes.append(char(((c[1] & 15) << 4) | (c[2] >> 2)));
        bytes.append(char(((c[2] & 3) << 6) | c[3]));
    }
    return bytes;
}

// Raw DEFLATE data inflated; the bool says whether the stream ended properly.
std::pair<QByteArray, bool> rawInflate(const QByteArray &deflated)
{
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) {
        return {{}, false};
    }
    QByteArray out;
    char buffer[16384];
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(deflated.constData()));
    z.avail_in = uInt(deflated.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef *>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
    }
    inflateEnd(&z);
    return {out, rc == Z_STREAM_END};
}

TEST_F(PageBuilderWebTest, PlantUMLTextEncodingDecodesBackToTheText)
{
    // A page carrying the chart script (a mermaid block loads it; no PlantUML block, so nothing is
    // asked of a PlantUML server).
    doc.text = QStringLiteral("```mermaid\ngraph TD\nA-->B\n```\n");
    WebPage page(WebPage::Kind::Preview);
    ASSERT_TRUE(loadPreview(page));

    QString repeated;
    for (int i = 0; i < 3000; ++i) {
        repeated += QStringLiteral("Alice -> Bob: message %1\n").arg(i % 37);
    }
    QString pseudoRandom;
    quint32 seed = 12345;
    for (int i = 0; i < 50000; ++i) { // longer than the 32 KiB window, few long matches
        seed = seed * 1103515245u + 12345u;
        pseudoRandom += QChar(u'a' + (seed >> 16) % 26);
        if (i % 61 == 0) {
            pseudoRandom += QStringLiteral("@startuml ");
        }
    }
    const QString cases[] = {
        QString(),
        QStringLiteral("A"),
        QStringLiteral("@startuml\nAlice -> Bob: Hello\n@enduml"),
        QStringLiteral("Bob -> Zoë: Grüße → 日本語 😀\n"),
        QString(300, QLatin1Char('a')), // one match longer than the longest DEFLATE match
        repeated,
        pseudoRandom,
    };
    for (const QString &text : cases) {
        QVariant encoded;
        bool done = false;
        page.callFunction(QStringLiteral("vornPlantUMLEncode"), {text}, [&](const QVariant &v) {
            encoded = v;
            done = true;
        });
        ASSERT_TRUE(WebTest::waitUntil([&] { return done; }, 20000));
        const QString code = encoded.toString();
        EXPECT_EQ(code.size() % 4, 0);
        const auto [inflated, complete] = rawInflate(decodePlantUMLText(code));
        EXPECT_TRUE(complete) << text.left(40).toStdString();
        EXPECT_EQ(inflated, text.toUtf8()) << text.left(40).toStdString();
        if (text == repeated) {
            EXPECT_LT(code.size(), text.size() / 4); // matches were found
        }
    }
}

} // namespace
