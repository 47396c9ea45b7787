// The preview snippets and the library files they load.
#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

#include "core/MyPreferences.h"
#include "render/PreviewAssetSnippets.h"

#include <QFileInfo>

// The tests of the local forms compare text only and would not notice a missing file, so this one
// looks for the files themselves.
TEST(PreviewAssetSnippets, LibraryFilesAreInTheResourceFolder)
{
    const QString base = PreviewAssetSnippets::previewAssetFullPath();
    const char *const files[] = {
        "MathJax/MathJax.js", "MathJax/config/TeX-AMS_SVG-full.js", "MathJax/config/TeX-AMS-MML_HTMLorMML.js",
        "flowseq/raphael.min.js", "flowseq/underscore-min.js", "flowseq/flowchart.min.js",
        "flowseq/sequence-diagram-min.js", "font-awesome/css/font-awesome.min.css", "mermaid/mermaid.min.js",
        "viz/viz.js", "viz/full.render.js", "echarts/echarts.min.js", "prism/prism.js",
        "highlightjs/highlight.pack.js", "other/html2enml.js", "vornjs/jquery.min.js", "other/to-markdown.js",
        "previewCSS/vorn-default.css", "previewCSS/vorn-dark.css",
    };
    for (const char *file : files) {
        // A folder with the right name fails here too, since isFile is true only for files and
        // links to files.
        EXPECT_TRUE(QFileInfo(base + u'/' + QLatin1String(file)).isFile()) << file;
    }
    EXPECT_EQ(PreviewAssetSnippets::innerPreviewCSSFolderURL().toLocalFile(), base + QStringLiteral("/previewCSS"));
    EXPECT_TRUE(QFileInfo::exists(base + QStringLiteral("/../evernote.css")));
}

TEST(PreviewAssetSnippets, LocalMathJaxNamesTheFontSetting)
{
    MyPreferences *prefs = MyPreferences::sharedInstance();
    // With no font name set, the script falls back to Latin-Modern; a name that is set goes into
    // the script as written.
    prefs->setLatexFontName(QString());
    const QString local = PreviewAssetSnippets::mathJaxSupportScriptString(false);
    // The configuration comes first, so the ready flag is already 'no' when MathJax.js loads.
    EXPECT_TRUE(local.startsWith(QStringLiteral("<script type=\"text/x-mathjax-config\">var isVornMathJaxRenderReady = 'no';")));
    EXPECT_TRUE(local.contains(QStringLiteral("<script type=\"text/javascript\" src=\"") +
                               PreviewAssetSnippets::previewAssetFullPath() +
                               QStringLiteral("/MathJax/MathJax.js?config=TeX-AMS_SVG-full\"></script>")));
    EXPECT_TRUE(local.endsWith(QStringLiteral("SVG: { font: \"Latin-Modern\" },TeX: { equationNumbers: { autoNumber: "
                                              "\"AMS\" } } });</script>")));
    prefs->setLatexFontName(QStringLiteral("TeX"));
    EXPECT_TRUE(PreviewAssetSnippets::mathJaxSupportScriptString(false).contains(QStringLiteral("SVG: { font: \"TeX\" }")));
}

TEST(PreviewAssetSnippets, NetworkFormsUseHttpsAndTheListedPaths)
{
    // The host is read from the function, so the tests fix the paths and library versions but not
    // the server; that only has to use https.
    const QString cdn = PreviewAssetSnippets::contentDeliveryNetworkBaseURL();
    EXPECT_TRUE(cdn.startsWith(QStringLiteral("https://")));
    EXPECT_TRUE(PreviewAssetSnippets::plantUMLServerBaseURL().startsWith(QStringLiteral("https://")));
    // Here the loader stands before the configuration, while the local form starts with a
    // configuration block, and no ready flag is set.
    EXPECT_EQ(PreviewAssetSnippets::mathJaxSupportScriptString(true),
              QStringLiteral("<script type=\"text/javascript\" src=\"") + cdn +
                  QStringLiteral("/ajax/libs/mathjax/2.7.1/MathJax.js?config=TeX-AMS-MML_HTMLorMML\"></script>"
                                 "<script type=\"text/x-mathjax-config\">MathJax.Hub.Config({TeX: { equationNumbers: { "
                                 "autoNumber: \"AMS\" } }});</script>"));
    // A single arg call fills in every %1. Raphael and Underscore come before the sequence diagram
    // library, which needs both, and Raphael also before flowchart.
    EXPECT_EQ(PreviewAssetSnippets::seqAndFlowChartScriptString(true),
              QStringLiteral("<script src=\"%1/ajax/libs/raphael/2.2.7/raphael.min.js\"></script>"
                             "<script src=\"%1/ajax/libs/underscore.js/1.9.0/underscore-min.js\"></script>"
                             "<script src=\"%1/ajax/libs/js-sequence-diagrams/1.0.6/sequence-diagram-min.js\"></script>"
                             "<script src=\"%1/ajax/libs/flowchart/1.11.0/flowchart.min.js\"></script>")
                  .arg(cdn));
    // Mermaid labels can hold Font Awesome icons, so that style sheet is loaded with the script.
    EXPECT_EQ(PreviewAssetSnippets::mermaidChartScriptString(true),
              QStringLiteral("<link rel=\"stylesheet\" type=\"text/css\" href=\"%1/ajax/libs/font-awesome/4.7.0/css/"
                             "font-awesome.min.css\" /><script src=\"%1/ajax/libs/mermaid/7.1.2/mermaid.min.js\"></script>")
                  .arg(cdn));
    // Viz.js 2 splits its interface from the rendering engine, so both files are needed.
    EXPECT_EQ(PreviewAssetSnippets::vizChartScriptString(true),
              QStringLiteral("<script src=\"%1/ajax/libs/viz.js/2.0.0/viz.js\"></script><script "
                             "src=\"%1/ajax/libs/viz.js/2.0.0/full.render.js\"></script>")
                  .arg(cdn));
    EXPECT_EQ(PreviewAssetSnippets::echartsChartScriptString(true),
              QStringLiteral("<script src=\"%1/ajax/libs/echarts/4.1.0/echarts.min.js\"></script>").arg(cdn));
}

TEST(PreviewAssetSnippets, LocalFormsLoadFromThePreviewAssetFolder)
{
    const QString a = PreviewAssetSnippets::previewAssetFullPath();
    // The two chart libraries are in the opposite order from the network form. Either order works,
    // as Raphael and Underscore still come first.
    EXPECT_EQ(PreviewAssetSnippets::seqAndFlowChartScriptString(false),
              QStringLiteral("<script src=\"%1/flowseq/raphael.min.js\"></script><script "
                             "src=\"%1/flowseq/underscore-min.js\"></script><script src=\"%1/flowseq/flowchart.min.js\">"
                             "</script><script src=\"%1/flowseq/sequence-diagram-min.js\"></script>")
                  .arg(a));
    EXPECT_EQ(PreviewAssetSnippets::mermaidChartScriptString(false),
              QStringLiteral("<link rel=\"stylesheet\" type=\"text/css\" href=\"%1/font-awesome/css/font-awesome.min.css\" "
                             "/><script src=\"%1/mermaid/mermaid.min.js\"></script>")
                  .arg(a));
    EXPECT_EQ(PreviewAssetSnippets::vizChartScriptString(false),
              QStringLiteral("<script src=\"%1/viz/viz.js\"></script><script src=\"%1/viz/full.render.js\"></script>").arg(a));
    EXPECT_EQ(PreviewAssetSnippets::echartsChartScriptString(false),
              QStringLiteral("<script src=\"%1/echarts/echarts.min.js\"></script>").arg(a));
    EXPECT_EQ(PreviewAssetSnippets::codeBlockHighlightChartScriptString(false),
              QStringLiteral("<script src=\"%1/prism/prism.js\"></script>").arg(a));

    // Pages that leave the program carry the highlighter inline.
    const QString inlined = PreviewAssetSnippets::codeBlockHighlightChartScriptString(true);
    // Checked on its own because the comparison below takes its expected text from the same
    // function: with null content both sides could be an empty script element and still match.
    EXPECT_FALSE(PreviewAssetSnippets::highlightjsContent().isNull());
    EXPECT_EQ(inlined, QStringLiteral("<script>") + PreviewAssetSnippets::highlightjsContent() + QStringLiteral("</script>"));
    EXPECT_TRUE(inlined.contains(QStringLiteral("Prism")));
    // A closing script tag inside the source would end the inline element early and spill the rest
    // onto the page as text.
    EXPECT_FALSE(PreviewAssetSnippets::highlightjsContent().contains(QStringLiteral("</script")));
}

TEST(PreviewAssetSnippets, EditorBottomSpaceFallsBackTo420)
{
    // The height depends on this shared preference, so it is set before the first calculation.
    MyPreferences::sharedInstance()->setTypewriterScrollingState(0);
    // Both 0 and 1 count as not set and give 420.
    for (double unset : {0.0, 1.0}) {
        PreviewAssetSnippets::setTheEditorBottomSpaceHeightDefaultHeight(unset);
        EXPECT_EQ(PreviewAssetSnippets::theEditorBottomSpaceHeightDefaultHeight(), 420.0);
    }
    // The factor is 0.66 in single precision widened to double, giving about 277.2. Writing plain
    // 0.66 would shift the result by about 0.00001, far more than EXPECT_DOUBLE_EQ accepts.
    EXPECT_DOUBLE_EQ(PreviewAssetSnippets::theEditorBottomSpaceHeight(), 420.0 * 0.6600000262260437);
    // 300 gives about 198. The value is kept between calls, so the check under typewriter
    // scrolling below still starts from it.
    PreviewAssetSnippets::setTheEditorBottomSpaceHeightDefaultHeight(300);
    EXPECT_DOUBLE_EQ(PreviewAssetSnippets::theEditorBottomSpaceHeight(), 300.0 * 0.6600000262260437);
    // Without a screen to measure, typewriter scrolling keeps the default.
    MyPreferences::sharedInstance()->setTypewriterScrollingState(1);
    EXPECT_DOUBLE_EQ(PreviewAssetSnippets::theEditorBottomSpaceHeight(), 300.0 * 0.6600000262260437);
}

TEST(PreviewAssetSnippets, ToolPagesAreCompleteWithTheirPlaceholder)
{
    const QString table = PreviewAssetSnippets::tableBuilderHTMLTemplate();
    EXPECT_TRUE(table.contains(QStringLiteral("{{customScripts}}")));
    // Neither a format placeholder nor a doubled percent sign may be left in the finished page;
    // the width rule shows the percent sign in its single form.
    EXPECT_FALSE(table.contains(QStringLiteral("%@")));
    EXPECT_FALSE(table.contains(QStringLiteral("%%")));
    EXPECT_TRUE(table.contains(QStringLiteral("width: 98%;")));
    int at = 0;
    // The keys are the Ctrl keys of this system.
    EXPECT_FALSE(table.contains(QStringLiteral("cmd")));
    for (const char *label : {"Add Row (Ctrl + U)", "Column (Ctrl + I)", "Remove Row (Ctrl + [)", "Column (Ctrl + ])",
                              "Align Left (Ctrl + J)", "Center (Ctrl + K)", "Right (Ctrl + L)", "Next Cell (tab)",
                              "OK (Ctrl + Enter)", "Cancel (esc)"}) {
        // Each search starts where the last label was found, so the labels must occur in this
        // order. A missing label gives -1, which fails the check and, as indexOf reads -1 as the
        // last character, makes the later ones fail too.
        const int found = int(table.indexOf(QString::fromUtf8(label), at));
        EXPECT_GT(found, at) << label;
        at = found;
    }
    // The opening bracket makes the match the full function name, not just the start of a longer
    // one. The order doesn't matter here.
    for (const char *fn : {"function updateContentString(", "function buildTable(", "function insertMarkdown(",
                           "function toGFMMarkdown(", "function closeBuilder(", "function addNewTableRow(",
                           "function removeTableRow(", "function addTableColumn(", "function removeTableColumn(",
                           "function alignTableColumnWith(", "function calWidthAndHeight("}) {
        EXPECT_TRUE(table.contains(QLatin1String(fn))) << fn;
    }

    const QString math = PreviewAssetSnippets::mathChartPreviewHTMLTemplate();
    EXPECT_TRUE(math.contains(QStringLiteral("{{customScripts}}")));
    // Scripts put in for the placeholder come after the MathJax configuration and so can rely on
    // it.
    EXPECT_LT(math.indexOf(QStringLiteral("text/x-mathjax-config")), math.indexOf(QStringLiteral("{{customScripts}}")));
    // The preview object is initialised before the first update, which passes an empty text.
    EXPECT_TRUE(math.contains(QStringLiteral("Preview.Init();\nupdateContentString('');")));

    const QString enml = PreviewAssetSnippets::evernoteHTML2ENMLScriptString();
    EXPECT_TRUE(enml.startsWith(QStringLiteral("<script>")));
    EXPECT_TRUE(enml.endsWith(QStringLiteral("</script><style>.markdown-body{margin:0;padding:0;}</style>")));
}
