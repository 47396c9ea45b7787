// The preview asset snippets as members of the application delegate.
#include "app/AppDelegate.h"

#include "render/PreviewAssetSnippets.h"

QUrl AppDelegate::innerPreviewCSSFolderURL() const
{
    return PreviewAssetSnippets::innerPreviewCSSFolderURL();
}

QString AppDelegate::previewAssetFullPath() const
{
    return PreviewAssetSnippets::previewAssetFullPath();
}

QString AppDelegate::highlightjsContent() const
{
    return PreviewAssetSnippets::highlightjsContent();
}

QString AppDelegate::tableBuilderHTMLTemplate() const
{
    return PreviewAssetSnippets::tableBuilderHTMLTemplate();
}

QString AppDelegate::mathChartPreviewHTMLTemplate() const
{
    return PreviewAssetSnippets::mathChartPreviewHTMLTemplate();
}

double AppDelegate::theEditorBottomSpaceHeightDefaultHeight() const
{
    return PreviewAssetSnippets::theEditorBottomSpaceHeightDefaultHeight();
}

void AppDelegate::setTheEditorBottomSpaceHeightDefaultHeight(double height)
{
    PreviewAssetSnippets::setTheEditorBottomSpaceHeightDefaultHeight(height);
}

double AppDelegate::theEditorBottomSpaceHeight() const
{
    return PreviewAssetSnippets::theEditorBottomSpaceHeight();
}

QString AppDelegate::mathJaxSupportScriptString(bool isNetwork) const
{
    return PreviewAssetSnippets::mathJaxSupportScriptString(isNetwork);
}

QString AppDelegate::seqAndFlowChartScriptString(bool isNetwork) const
{
    return PreviewAssetSnippets::seqAndFlowChartScriptString(isNetwork);
}

QString AppDelegate::mermaidChartScriptString(bool isNetwork) const
{
    return PreviewAssetSnippets::mermaidChartScriptString(isNetwork);
}

QString AppDelegate::vizChartScriptString(bool isNetwork) const
{
    return PreviewAssetSnippets::vizChartScriptString(isNetwork);
}

QString AppDelegate::echartsChartScriptString(bool isNetwork) const
{
    return PreviewAssetSnippets::echartsChartScriptString(isNetwork);
}

QString AppDelegate::codeBlockHighlightChartScriptString(bool isNetwork) const
{
    return PreviewAssetSnippets::codeBlockHighlightChartScriptString(isNetwork);
}

QString AppDelegate::evernoteHTML2ENMLScriptString()
{
    return PreviewAssetSnippets::evernoteHTML2ENMLScriptString();
}

QColor AppDelegate::colorEditorUIPaneListDarkTitleColor() const
{
    return PreviewAssetSnippets::colorEditorUIPaneListDarkTitleColor();
}

QColor AppDelegate::colorEditorUIPaneListDarkDesColor() const
{
    return PreviewAssetSnippets::colorEditorUIPaneListDarkDesColor();
}

QColor AppDelegate::colorEditorUIPaneListDarkBGColor() const
{
    return PreviewAssetSnippets::colorEditorUIPaneListDarkBGColor();
}
