/*
 * Checks the HTML pages built from Markdown for three uses: preview, export and Evernote. The
 * fixture points a fake document at a note and a themes folder, gives the shared preferences known
 * values and wraps the page builder in one helper for each use. Tests change preferences or
 * document fields between calls and look for text in the result. Since every call takes a new
 * snapshot and builds the page anew, a change shows in the next page.
 */
#include "tests/render/FakePageDocument.h"
#include "tests/support/TestSupport.h"

#include "core/MyPreferences.h"
#include "render/KPLDocumentPageBuilder.h"
#include "render/KPLMarkdownToHTMLInfo.h"
#include "render/PreviewAssetSnippets.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

class PageBuilderPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = VornTest::homePath() + QStringLiteral("/notes");
        QDir().mkpath(folder);
        doc.file = QUrl::fromLocalFile(folder + QStringLiteral("/note.md"));
        doc.themesFolder = QUrl::fromLocalFile(VornTest::homePath() + QStringLiteral("/themes/PreviewCSS"));
        QDir().mkpath(doc.themesFolder.toLocalFile());
        // These preferences outlive a single test, and tests below change them, so they are put
        // back to known values here.
        prefs = MyPreferences::sharedInstance();
        prefs->setPreviewCSSName(QStringLiteral("vorn-default"));
        prefs->setIsEnableMath(true);
        prefs->setIsDebugCSSStyle(false);
        prefs->setIsTranslateNewlineToBRtags(false);
        prefs->setEditorTextIndentVal(0);
    }

    QString page(const QString &string, const QString &title, KPLMarkdownToHTMLInfo *info, bool isShowCode, bool isEvernote,
                 bool isPreview)
    {
        return KPLDocumentPageBuilder::makeHTML(doc.snapshot(), string, title, info, isShowCode, isEvernote, isPreview);
    }
    QString preview(const QString &markdown) { return page(markdown, QString(), nullptr, false, false, true); }
    QString exportPage(const QString &markdown) { return page(markdown, QString(), nullptr, false, false, false); }
    QString evernote(const QString &markdown) { return page(markdown, QString(), nullptr, false, true, false); }

    QString folder;
    FakePageDocument doc;
    MyPreferences *prefs = nullptr;
};

TEST_F(PageBuilderPageTest, PreviewPageLinksTheStyleSheetAndEndsWithRoomToScroll)
{
    const QString page = preview(QStringLiteral("# Title\n\nText"));
    EXPECT_TRUE(page.startsWith(QStringLiteral("<!DOCTYPE html><html>\n\n<head>\n<meta charset=\"utf-8\">\n<title></title>\n")));
    EXPECT_TRUE(page.contains(QStringLiteral("<link rel=\"stylesheet\" type=\"text/css\" href=\"")));
    EXPECT_TRUE(page.contains(QStringLiteral("/previewCSS/vorn-default.css\">")));
    // The line break in the search matters: an inlined sheet starts on its own line, while the
    // paragraph indent rule follows its style tag directly.
    EXPECT_FALSE(page.contains(QStringLiteral("<style>\n")));
    EXPECT_TRUE(page.contains(QStringLiteral("<div class=\"markdown-body\">\n")));
    EXPECT_TRUE(page.endsWith(QStringLiteral("<br /><br /><br /><br /><br />\n</div></body>\n\n</html>\n")));
    // Heading ids count from zero, so the first heading gets toc_0.
    EXPECT_TRUE(page.contains(QStringLiteral("<h1 id=\"toc_0\">Title</h1>")));
}

TEST_F(PageBuilderPageTest, ExportPageInlinesTheStyleSheetAndHasNoScrollRoom)
{
    const QString page = exportPage(QStringLiteral("Text"));
    EXPECT_TRUE(page.contains(QStringLiteral("<style>\n")));
    EXPECT_FALSE(page.contains(QStringLiteral("<link rel=\"stylesheet\"")));
    EXPECT_FALSE(page.contains(QStringLiteral("<br /><br /><br /><br /><br />")));
}

TEST_F(PageBuilderPageTest, UserStyleSheetIsLinkedOrInlinedFromTheThemesFolder)
{
    // The preference holds the sheet's name without its extension: Mine is looked up as Mine.css
    // in the themes folder.
    VornTest::writeFile(doc.themesFolder.toLocalFile() + QStringLiteral("/Mine.css"), "body { color: #123456; }");
    prefs->setPreviewCSSName(QStringLiteral("Mine"));
    EXPECT_TRUE(preview(QStringLiteral("x")).contains(QStringLiteral("PreviewCSS/Mine.css\">")));
    EXPECT_TRUE(exportPage(QStringLiteral("x")).contains(QStringLiteral("<style>\nbody { color: #123456; }\n</style>\n")));
    // With the debug switch the preview inlines it like an export.
    prefs->setIsDebugCSSStyle(true);
    EXPECT_TRUE(preview(QStringLiteral("x")).contains(QStringLiteral("<style>\nbody { color: #123456; }\n</style>\n")));
    // A sheet that can't be read adds nothing to an export.
    prefs->setPreviewCSSName(QStringLiteral("Missing"));
    EXPECT_FALSE(exportPage(QStringLiteral("x")).contains(QStringLiteral("<style>\n")));
}

TEST_F(PageBuilderPageTest, TitleIsEscapedAsText)
{
    // Left as it is, this title would close the title element and open a script.
    const QString built = page(QStringLiteral("x"), QStringLiteral("a</title><script>b & c"), nullptr, false, false, false);
    EXPECT_TRUE(built.contains(QStringLiteral("<title>a&lt;/title&gt;&lt;script&gt;b &amp; c</title>")));
}

TEST_F(PageBuilderPageTest, FrontMatterShowsAsYamlOnlyInPreviews)
{
    const QString text = QStringLiteral("---\ntitle: Hello\n---\n\nBody");
    const QString page = preview(text);
    EXPECT_TRUE(page.contains(QStringLiteral("language-yaml")));
    EXPECT_TRUE(page.contains(QStringLiteral("title: Hello")));
    EXPECT_FALSE(exportPage(text).contains(QStringLiteral("language-yaml")));
}

TEST_F(PageBuilderPageTest, MathJaxOnlyForMathWithMathEnabled)
{
    // This part is common to the local and the network address and to both configurations, so its
    // absence means no MathJax at all.
    const QString marker = QStringLiteral("MathJax.js?config=");
    EXPECT_FALSE(preview(QStringLiteral("no math here")).contains(marker));
    EXPECT_TRUE(preview(QStringLiteral("inline $$x^2$$ math")).contains(QStringLiteral("MathJax/MathJax.js?config=TeX-AMS_SVG-full")));
    EXPECT_TRUE(exportPage(QStringLiteral("$$x^2$$")).contains(PreviewAssetSnippets::contentDeliveryNetworkBaseURL()));
    // Evernote pages use another MathJax configuration than previews, and must not name both.
    const QString note = evernote(QStringLiteral("$$x^2$$"));
    EXPECT_TRUE(note.contains(QStringLiteral("config=TeX-AMS-MML_HTMLorMML")));
    EXPECT_FALSE(note.contains(QStringLiteral("TeX-AMS_SVG-full")));
    // The formula is the same as before, so the preference alone keeps the script out.
    prefs->setIsEnableMath(false);
    EXPECT_FALSE(preview(QStringLiteral("$$x^2$$")).contains(marker));
}

TEST_F(PageBuilderPageTest, ChartAndCodeScriptsFollowTheBody)
{
    const QString page = preview(QStringLiteral("```mermaid\ngraph TD; A-->B;\n```\n\n```cpp\nint x;\n```\n\n```dot\ndigraph { a -> b }\n```\n"));
    EXPECT_TRUE(page.contains(QStringLiteral("mermaid/mermaid.min.js")));
    EXPECT_TRUE(page.contains(QStringLiteral("prism/prism.js")));
    EXPECT_TRUE(page.contains(QStringLiteral("viz/full.render.js")));
    // The PlantUML encoder comes along with the other charts although the text has no plantuml
    // block.
    EXPECT_TRUE(page.contains(QStringLiteral("vornPlantUMLEncode")));
    const QString plain = preview(QStringLiteral("just text"));
    EXPECT_FALSE(plain.contains(QStringLiteral("vornPlantUMLEncode")));
    // A preview links its style sheet, so the sheet's own rules can't put this word into the page.
    EXPECT_FALSE(plain.contains(QStringLiteral("prism")));
    // An export carries the highlighter inline.
    EXPECT_FALSE(exportPage(QStringLiteral("```cpp\nint x;\n```\n")).contains(QStringLiteral("prism/prism.js\"")));
}

TEST_F(PageBuilderPageTest, EvernotePagesDropMermaidGraphvizAndFlowButKeepEChartsAndPlantUML)
{
    const QString page = evernote(QStringLiteral("```mermaid\ngraph TD; A-->B;\n```\n\n```dot\ndigraph { a }\n```\n\n"
                                                 "```sequence\nA->B: hi\n```\n\n```echarts\noption = {};\n```\n"));
    EXPECT_FALSE(page.contains(QStringLiteral("mermaid.min.js")));
    // This name occurs in both the local and the network address of the library, so neither form
    // can slip through.
    EXPECT_FALSE(page.contains(QStringLiteral("viz.js")));
    EXPECT_FALSE(page.contains(QStringLiteral("sequence-diagram")));
    EXPECT_TRUE(page.contains(QStringLiteral("echarts.min.js")));
    EXPECT_TRUE(page.contains(QStringLiteral("vornPlantUMLEncode")));
    EXPECT_TRUE(page.contains(QStringLiteral("/other/html2enml.js\"></script>")));
    EXPECT_TRUE(page.contains(QStringLiteral("hljs.initHighlightingOnLoad();")));
    EXPECT_FALSE(page.contains(QStringLiteral("<br /><br /><br /><br /><br />")));

    // A plantuml block on its own is enough to bring in the encoder.
    const QString plantuml = evernote(QStringLiteral("```plantuml\nA -> B\n```\n"));
    EXPECT_TRUE(plantuml.contains(QStringLiteral("vornPlantUMLEncode")));
}

TEST_F(PageBuilderPageTest, ExternalFolderNewlineSettingOverridesTheGlobalOne)
{
    prefs->setIsTranslateNewlineToBRtags(true);
    const QString text = QStringLiteral("one\ntwo");
    // The document isn't external yet, so the global setting applies.
    EXPECT_TRUE(preview(text).contains(QStringLiteral("one<br/>")));
    doc.isExternal = true;
    doc.media = QUrl::fromLocalFile(folder);
    doc.mediaType = 10;
    // Value 2 turns line breaks off against a global setting of on; further down, value 1 turns
    // them on against off. In both cases the two settings disagree, so the result shows which one
    // decides.
    doc.newlinesToBR = 2;
    EXPECT_FALSE(preview(text).contains(QStringLiteral("<br/>\ntwo")));
    // The shorter text also catches a break tag written without the slash.
    EXPECT_FALSE(preview(text).contains(QStringLiteral("one<br")));
    prefs->setIsTranslateNewlineToBRtags(false);
    doc.newlinesToBR = 1;
    EXPECT_TRUE(preview(text).contains(QStringLiteral("one<br")));
}

TEST_F(PageBuilderPageTest, RootRelativeImagesOfExternalFolderRootsBecomeRelative)
{
    doc.isExternal = true;
    doc.media = QUrl::fromLocalFile(folder);
    // For this type the leading slash stands for the folder root: /img/a.png is written as
    // img/a.png.
    doc.mediaType = 11;
    EXPECT_TRUE(preview(QStringLiteral("![a](/img/a.png)")).contains(QStringLiteral("src=\"img/a.png\"")));
    // A body rendered by the caller is taken as it is, with its flags.
    KPLMarkdownToHTMLInfo info;
    // The body passed in has no code block, so the flag alone must bring in the highlighter.
    info.setIsHaveCodeBlock(true);
    const QString built = page(QStringLiteral("<p><img src=\"/b.png\"/></p>"), QStringLiteral("T"), &info, true, false, true);
    // The leading slash is removed from a ready-made body too. The closing div follows at once, so
    // this preview has no scroll room at its end, unlike one built from Markdown.
    EXPECT_TRUE(built.contains(QStringLiteral("<p><img src=\"b.png\"/></p>\n</div>")));
    EXPECT_TRUE(built.contains(QStringLiteral("prism/prism.js")));
    EXPECT_TRUE(built.contains(QStringLiteral("background:none !important")));
}

TEST_F(PageBuilderPageTest, ParagraphIndentFromTheSetting)
{
    prefs->setEditorTextIndentVal(2);
    // The setting 2 becomes an indent of 2em. SetUp puts it back to 0 for the next test.
    EXPECT_TRUE(preview(QStringLiteral("x")).contains(QStringLiteral("<style>p{text-indent: 2em !important;}</style>")));
}

} // namespace
