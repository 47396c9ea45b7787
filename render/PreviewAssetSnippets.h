#pragma once

#include <QColor>
#include <QString>
#include <QUrl>

// The HTML snippets that load the preview libraries (MathJax, Prism, the chart libraries), the two
// editor tool pages, the dark document-list colours and the editor's bottom space. The application
// delegate exposes them under the same names.
//
// Each snippet operation takes one flag: true for a page that leaves the application (libraries
// from the content-delivery network, or inline text), false for a page shown inside it (files of
// the PreviewAsset resource folder). The cached values are computed on first use and kept for the
// life of the process; they are constants, so any thread may read them.
class PreviewAssetSnippets
{
public:
    // The built-in preview style sheets: <resources>/PreviewAsset/previewCSS.
    static QUrl innerPreviewCSSFolderURL();
    // File-system path of <resources>/PreviewAsset.
    static QString previewAssetFullPath();
    // The text of PreviewAsset/prism/prism.js; a null string when it cannot be read.
    static QString highlightjsContent();
    // The table builder page with its ten labels filled in; "{{customScripts}}" stays in its head.
    static QString tableBuilderHTMLTemplate();
    // The inline math preview page; "{{customScripts}}" stays in its head.
    static QString mathChartPreviewHTMLTemplate();
    // What replaces "{{customScripts}}" in the table builder page (jQuery, the HTML-to-Markdown
    // converter and our GFM rules for it, other/vorn-gfm.js) and in the math page (jQuery and the
    // local MathJax), each script followed by a line break.
    static QString tableBuilderScriptsString();
    static QString mathChartPreviewScriptsString();

    // Default empty space below the editor's last line; reads 420 while it is 1 or less.
    static double theEditorBottomSpaceHeightDefaultHeight();
    static void setTheEditorBottomSpaceHeightDefaultHeight(double height);
    // The space below the editor's last line: 0.66 × the larger of the default and, with typewriter
    // scrolling on, the height of the main screen's available area.
    static double theEditorBottomSpaceHeight();

    static QString mathJaxSupportScriptString(bool isNetwork);
    static QString seqAndFlowChartScriptString(bool isNetwork);
    static QString mermaidChartScriptString(bool isNetwork);
    static QString vizChartScriptString(bool isNetwork);
    static QString echartsChartScriptString(bool isNetwork);
    static QString codeBlockHighlightChartScriptString(bool isNetwork);
    // The script that turns an Evernote page into note markup (needs jQuery and other/html2enml.js).
    static QString evernoteHTML2ENMLScriptString();

    // Colours of the document list in dark mode.
    static QColor colorEditorUIPaneListDarkTitleColor();
    static QColor colorEditorUIPaneListDarkDesColor();
    static QColor colorEditorUIPaneListDarkBGColor();

    // Build settings: the content-delivery network's base address (scheme and host) and the
    // PlantUML server's base address.
    static QString contentDeliveryNetworkBaseURL();
    static QString plantUMLServerBaseURL();
};
