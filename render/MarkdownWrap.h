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
    // `firstHeadingNumber` is the anchor number of the first heading ("toc_0" unless given).
    static QString markdownToHtml(const QString &markdown, bool smartypants, bool toc, bool replaceTOC,
                                  bool newlineToBR, bool isMath, MarkdownRenderType renderType, QString *tocString,
                                  KPLMarkdownToHTMLInfo *info, int firstHeadingNumber = 0);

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

    // The body of a document whose first line is its title and is shown apart from it (a site's
    // post, a blog post): the text after the first line of `markdown`, rendered as the per-document
    // entry renders, with its headings numbered on from those of the title line as in the whole
    // document. A title written as a heading is "toc_0" in the preview, so the body's first heading
    // is "toc_1" here too, and a link "#toc_2" of the text reaches the same heading everywhere.
    static QString markdownBodyAfterTitleToHtml(const QString &markdown, bool isNewlineBR,
                                                MarkdownRenderType renderType, KPLMarkdownToHTMLInfo *info);
    // The anchored headings that the first line of `markdown` makes, as the whole document is
    // rendered: 1 for a title written as a heading ("# Title", or "Title" over "==="), else 0.
    static int headingsOfTitleLine(const QString &markdown);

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
                              KPLMarkdownToHTMLInfo *info, bool escapeRawHTML, int firstHeadingNumber);
};

namespace MarkdownWrapInternal {
// Renders the Evernote variant the way systems before 10.11 need it (every style inline, no task
// check boxes). Only tests switch it; the program always takes the current branch.
void setUseLegacyEvernoteRenderer(bool legacy);
bool useLegacyEvernoteRenderer();
} // namespace MarkdownWrapInternal
