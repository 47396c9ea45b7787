#pragma once

#include <QString>

class KPLMarkdownToHTMLInfo;

// The render variant of a conversion.
enum MarkdownRenderType : unsigned int {
    MarkdownRenderTypeDefault = 0,       // preview, copy as HTML, HTML export, site pages
    MarkdownRenderTypeEvernote = 1,      // inline styles, <en-todo/> check boxes, wrapped body
    MarkdownRenderTypePDF = 2,           // headings and footnotes with link:// anchors for the outline
    MarkdownRenderTypeLatexPublish = 3,  // math written as $latex ... $
    MarkdownRenderTypeTableBuilder = 4,  // tables only, no SmartyPants
    MarkdownRenderTypeEPUB = 5,          // task items as plain [ ] / [x] text
};

// The one door through which Markdown becomes an HTML body (no html, head or body elements).
// Class operations only, no state. Each call reads the rendering settings from MyPreferences; any
// thread may call any operation at any time.
class MarkdownWrap
{
public:
    // The core conversion. `toc` gives headings anchors and runs the TOC pass; `replaceTOC` puts the
    // TOC in place of paragraphs holding only [TOC]; `tocString` (optional) receives the TOC HTML;
    // `info` (optional) gains the flags of what the body needs.
    static QString markdownToHtml(const QString &markdown, bool smartypants, bool toc, bool replaceTOC,
                                  bool newlineToBR, bool isMath, MarkdownRenderType renderType, QString *tocString,
                                  KPLMarkdownToHTMLInfo *info);

    // Render type 0 with the settings.
    static QString markdownToHtml(const QString &markdown);
    // The same; SmartyPants follows the setting whatever `smartypants` says.
    static QString markdownToHtml(const QString &markdown, bool smartypants);
    // The given render type with the settings.
    static QString markdownToHtml(const QString &markdown, MarkdownRenderType renderType, KPLMarkdownToHTMLInfo *info);
    // Render type 1 with the settings.
    static QString markdownToEvernotehHtml(const QString &markdown, KPLMarkdownToHTMLInfo *info);
    // The per-document entry: the caller's newline rule; headings always carry their anchors, the
    // [TOC] paragraph is replaced when the setting asks for it.
    static QString markdownToHtml(const QString &markdown, bool isNewlineBR, MarkdownRenderType renderType,
                                  KPLMarkdownToHTMLInfo *info);

    // The given render type with the settings (no TOC), the document's raw HTML written as text:
    // for the editor's tool pages, which must never run a document's markup.
    static QString markdownToHtmlEscapingRawHTML(const QString &markdown, MarkdownRenderType renderType);

    // Limit on the engine's work buffers in use: deeper content is left out instead of exhausting
    // the thread's stack. A list ten levels deep with quotes, emphasis and links inside needs about
    // forty.
    static constexpr size_t kMaxNesting = 128;

private:
    static QString renderHtml(const QString &markdown, bool smartypants, bool toc, bool replaceTOC, bool newlineToBR,
                              bool isMath, MarkdownRenderType renderType, QString *tocString,
                              KPLMarkdownToHTMLInfo *info, bool escapeRawHTML);
};

namespace MarkdownWrapInternal {
// Renders the Evernote variant the way systems before 10.11 need it (every style inline, no task
// check boxes). Only tests switch it; the program always takes the current branch.
void setUseLegacyEvernoteRenderer(bool legacy);
bool useLegacyEvernoteRenderer();
} // namespace MarkdownWrapInternal
