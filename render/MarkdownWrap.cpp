/*
 * Turns Markdown into an HTML fragment with the hoedown library. The conversion entry points fill
 * in their arguments, largely from MyPreferences, and end in renderHtml, which renders the UTF-8
 * text once for the body and, when a table of contents is asked for, a second time for the table.
 * Both passes number the headings from the same start, so the table's links meet the body's
 * anchors; the table then goes in where [TOC] paragraphs stand. Renderers, buffers and the context
 * belong to one call, while the Evernote switch and the compiled pattern are shared between calls.
 */
#include "render/MarkdownWrap.h"

#include "render/KPLMarkdownToHTMLInfo.h"
#include "render/render_variants.h"

#include "core/KPLFunctions.h"
#include "core/MyPreferences.h"
#include "hoedown/buffer.h"
#include "hoedown/document.h"
#include "hoedown/html.h"

#include <QByteArray>
#include <QList>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

// Picks the Evernote branch in installVariant. It is atomic because one thread may set it while
// others convert.
std::atomic<bool> g_legacyEvernote{false};

constexpr hoedown_extension_flags kTableBuilderExtensions = HOEDOWN_EXTENSION_TABLES;
constexpr hoedown_extension_flags kExtensions =
    HOEDOWN_EXTENSION_TABLES | HOEDOWN_EXTENSION_FENCED_CODE | HOEDOWN_EXTENSION_FOOTNOTES |
    HOEDOWN_EXTENSION_AUTOLINK | HOEDOWN_EXTENSION_STRIKETHROUGH | HOEDOWN_EXTENSION_UNDERLINE |
    HOEDOWN_EXTENSION_HIGHLIGHT | HOEDOWN_EXTENSION_SUPERSCRIPT;
constexpr hoedown_extension_flags kMathExtensions = HOEDOWN_EXTENSION_MATH | HOEDOWN_EXTENSION_MATH_EXPLICIT;
// Pins the flag values at compile time. 0x17F is bits 0 to 6 and bit 8, the eight flags of
// kExtensions; the math pair adds 0x2200, which gives 0x237F. A change to either set has to be
// made here too.
static_assert(kExtensions == 0x17F && (kExtensions | kMathExtensions) == 0x237F);

struct RendererDeleter {
    void operator()(hoedown_renderer_callbacks *r) const { hoedown_html_renderer_destroy(r); }
};
struct DocumentDeleter {
    void operator()(hoedown_document *d) const { hoedown_document_destroy(d); }
};
struct BufferDeleter {
    void operator()(hoedown_buffer *b) const { hoedown_buffer_free(b); }
};
using Renderer = std::unique_ptr<hoedown_renderer_callbacks, RendererDeleter>;
using Document = std::unique_ptr<hoedown_document, DocumentDeleter>;
using Buffer = std::unique_ptr<hoedown_buffer, BufferDeleter>;

// The renderer's opaque field holds hoedown's own HTML state. That state has an opaque field of
// its own, where renderHtml puts the address of its context.
hoedown_html_state *stateOf(hoedown_renderer_callbacks *renderer)
{
    return static_cast<hoedown_html_state *>(renderer->opaque);
}

QString decode(const hoedown_buffer *buf)
{
    // An empty buffer may have no data pointer, and fromUtf8 would turn that into a null QString.
    // The literal keeps the result empty but not null.
    return buf->size ? QString::fromUtf8(reinterpret_cast<const char *>(buf->data), qsizetype(buf->size)) : QStringLiteral("");
}

// Runs one pass. The callbacks have to be in place before the call. What the pass leaves in the
// renderer's state, such as the heading count, can be read afterwards because the caller keeps the
// renderer. The document is destroyed on return; the output buffer passes to the caller.
Buffer renderWith(hoedown_renderer_callbacks *renderer, hoedown_extension_flags extensions, const QByteArray &bytes)
{
    Document doc(hoedown_document_new(renderer, extensions, MarkdownWrap::kMaxNesting));
    Buffer out(hoedown_buffer_create(64));
    hoedown_document_render(doc.get(), out.get(), reinterpret_cast<const uint8_t *>(bytes.constData()),
                            size_t(bytes.size()));
    return out;
}

// The anchored headings of a text, as the body pass of a conversion counts them.
int headingCount(const QByteArray &bytes)
{
    if (bytes.trimmed().isEmpty()) {
        return 0;
    }
    Renderer renderer(hoedown_html_renderer_create(HOEDOWN_RENDER_USE_XHTML, 6));
    // The HTML is dropped at once; the pass is run for the counter, which starts at 0 and goes up
    // by one per anchored heading.
    renderWith(renderer.get(), kExtensions, bytes);
    return stateOf(renderer.get())->toc_data.header_count;
}

// Swaps callbacks of a fresh HTML renderer for those of the render type; a callback not named here
// stays hoedown's own. It has to run before renderWith.
void installVariant(hoedown_renderer_callbacks *r, MarkdownRenderType renderType, bool isMath)
{
    if (renderType == MarkdownRenderTypeEvernote) {
        if (isSystemAtLeast10_11() && !MarkdownWrapInternal::useLegacyEvernoteRenderer()) {
            r->listitem = kpl_rndr_task_listitem;
            r->blockcode = kpl_rndr_evernote_blockcode_indented;
            if (isMath) {
                r->math = kpl_rndr_evernote_math;
            }
        } else {
            // Taken when isSystemAtLeast10_11() is false or the legacy switch is on. The math
            // callback is left at the renderer's default here.
            r->listitem = kpl_rndr_evernote_listitem;
            r->header = kpl_rndr_evernote_header;
            r->footnote_def = kpl_rndr_evernote_footnote_def;
            r->footnote_ref = kpl_rndr_evernote_footnote_ref;
            r->footnotes = kpl_rndr_evernote_footnotes;
            r->blockcode = kpl_rndr_evernote_blockcode;
            r->table = kpl_rndr_evernote_table;
            r->table_row = kpl_rndr_evernote_table_row;
            r->table_cell = kpl_rndr_evernote_table_cell;
            r->blockquote = kpl_rndr_evernote_blockquote;
            r->codespan = kpl_rndr_evernote_codespan;
            r->hrule = kpl_rndr_evernote_hrule;
            r->link = kpl_rndr_evernote_link;
        }
        r->image = kpl_rndr_evernote_image;
        r->highlight = kpl_rndr_evernote_highlight;
        return;
    }
    // The general set comes first so that the switch can override single entries: EPUB ends with
    // its own listitem but keeps the general image, blockcode and math.
    r->listitem = kpl_rndr_task_listitem;
    r->image = kpl_rndr_image;
    r->blockcode = kpl_rndr_blockcode;
    // Set whatever isMath says: renderHtml adds the math extensions only when isMath is true, and
    // those flags make the parser look for formulas.
    r->math = kpl_rndr_math;
    switch (renderType) {
    case MarkdownRenderTypeEPUB:
        r->listitem = kpl_rndr_epub_listitem;
        break;
    case MarkdownRenderTypeLatexPublish:
        r->math = kpl_rndr_latex_math;
        break;
    case MarkdownRenderTypePDF:
        r->header = kpl_rndr_pdf_header;
        r->footnote_def = kpl_rndr_pdf_footnote_def;
        r->footnote_ref = kpl_rndr_pdf_footnote_ref;
        r->link = kpl_rndr_pdf_link;
        break;
    default:
        break;
    }
}

// A paragraph holding only [TOC] (any letter case), the marker captured. The opening tag may not
// run past its own ">", so text before a marker in the same paragraph is never taken. Compiled
// once; matching is thread-safe.
const QRegularExpression &tocParagraphPattern()
{
    static const QRegularExpression pattern = [] {
        QRegularExpression re(QStringLiteral("<p[^>]*>\\s*(\\[TOC\\])\\s*</p>"),
                              QRegularExpression::CaseInsensitiveOption);
        re.optimize();
        return re;
    }();
    return pattern;
}

// Markers that receive the whole table. The table grows with the headings, so a copy at every
// marker of a document with many of both would grow with their product.
constexpr qsizetype kMaxTOCCopies = 16;
// Where the markers after those link to: an anchor before the first table, written only then.
const char kFirstTOCAnchor[] = "vorn-toc";

// Puts `toc` in place of the first kMaxTOCCopies [TOC] paragraphs, literally (no back-references
// are expanded); any later marker becomes a link to the first table.
QString replaceTOCParagraphs(const QString &body, const QString &toc)
{
    // Collected before anything is written, since the anchor in front of the first table is needed
    // only when the total is above kMaxTOCCopies. With 18 markers, indexes 0 to 15 get the table
    // and 16 and 17 become links.
    QList<QRegularExpressionMatch> matches;
    auto it = tocParagraphPattern().globalMatch(body);
    while (it.hasNext()) {
        matches.append(it.next());
    }
    if (matches.isEmpty()) {
        return body;
    }
    const bool linkLaterMarkers = matches.size() > kMaxTOCCopies;
    const QString anchor = QLatin1String(kFirstTOCAnchor);

    QString out;
    qsizetype last = 0;
    for (qsizetype i = 0; i < matches.size(); ++i) {
        const QRegularExpressionMatch &m = matches[i];
        out += QStringView(body).mid(last, m.capturedStart() - last);
        if (i < kMaxTOCCopies) {
            if (i == 0 && linkLaterMarkers) {
                out += QStringLiteral("<a id=\"%1\"></a>").arg(anchor);
            }
            out += toc;
        } else {
            // The paragraph stays; its marker links to the first table.
            out += QStringView(body).mid(m.capturedStart(), m.capturedStart(1) - m.capturedStart());
            // captured(1) keeps the marker's letter case, so [toc] stays [toc] as the text of the
            // link.
            out += QStringLiteral("<a href=\"#%1\">").arg(anchor) + m.captured(1) + QStringLiteral("</a>");
            out += QStringView(body).mid(m.capturedEnd(1), m.capturedEnd() - m.capturedEnd(1));
        }
        last = m.capturedEnd();
    }
    out += QStringView(body).mid(last);
    return out;
}

} // namespace

namespace MarkdownWrapInternal {
void setUseLegacyEvernoteRenderer(bool legacy)
{
    g_legacyEvernote.store(legacy);
}
bool useLegacyEvernoteRenderer()
{
    return g_legacyEvernote.load();
}
} // namespace MarkdownWrapInternal

QString MarkdownWrap::markdownToHtml(const QString &markdown, bool smartypants, bool toc, bool replaceTOC,
                                     bool newlineToBR, bool isMath, MarkdownRenderType renderType, QString *tocString,
                                     KPLMarkdownToHTMLInfo *info, int firstHeadingNumber)
{
    return renderHtml(markdown, smartypants, toc, replaceTOC, newlineToBR, isMath, renderType, tocString, info, false,
                      firstHeadingNumber);
}

// With toc false no heading gets an anchor and no table is made, so a [TOC] paragraph stays as
// text, for the Evernote type too.
QString MarkdownWrap::markdownToHtmlEscapingRawHTML(const QString &markdown, MarkdownRenderType renderType)
{
    const MyPreferences *prefs = MyPreferences::sharedInstance();
    return renderHtml(markdown, prefs->isSmartypants(), false, false, prefs->isTranslateNewlineToBRtags(),
                      prefs->isEnableMath(), renderType, nullptr, nullptr, true, 0);
}

int MarkdownWrap::headingsOfTitleLine(const QString &markdown)
{
    // The title line with the line after it (which makes "Title" over "===" a heading), less what
    // that next line makes by itself.
    const qsizetype firstBreak = markdown.indexOf(QLatin1Char('\n'));
    if (firstBreak < 0) {
        return headingCount(markdown.toUtf8());
    }
    const qsizetype secondBreak = markdown.indexOf(QLatin1Char('\n'), firstBreak + 1);
    const QString twoLines = secondBreak < 0 ? markdown : markdown.left(secondBreak);
    const QString nextLine = twoLines.mid(firstBreak + 1);
    // For "# A" over "# B" the counts are 2 and 1, which leaves 1; for "A" over "# B" they are 1
    // and 1, which leaves 0. The floor covers a first line that swallows the next line's heading,
    // where 0 less 1 would be negative.
    return std::max(0, headingCount(twoLines.toUtf8()) - headingCount(nextLine.toUtf8()));
}

QString MarkdownWrap::markdownBodyAfterTitleToHtml(const QString &markdown, bool isNewlineBR,
                                                   MarkdownRenderType renderType, KPLMarkdownToHTMLInfo *info)
{
    // The body keeps the title line's break, so it starts as the line after the title does.
    const qsizetype lineBreak = markdown.indexOf(QLatin1Char('\n'));
    const QString body = lineBreak < 0 ? QString() : markdown.mid(lineBreak);
    const MyPreferences *prefs = MyPreferences::sharedInstance();
    // For "# T" followed by "## A", headingsOfTitleLine gives 1, so A becomes toc_1. Anchors are
    // made even when the TOC setting is off; the setting decides only about the [TOC] paragraph.
    return markdownToHtml(body, prefs->isSmartypants(), true, prefs->isRenderTOC(), isNewlineBR, prefs->isEnableMath(),
                          renderType, nullptr, info, headingsOfTitleLine(markdown));
}

QString MarkdownWrap::renderHtml(const QString &markdown, bool smartypants, bool toc, bool replaceTOC,
                                 bool newlineToBR, bool isMath, MarkdownRenderType renderType, QString *tocString,
                                 KPLMarkdownToHTMLInfo *info, bool escapeRawHTML, int firstHeadingNumber)
{
    // One generation for the body pass and the TOC pass of this conversion.
    kpl_render_context context;
    // The two renderers below hold the context's address, so it is declared ahead of them and
    // outlives both.
    context.generation = kpl_next_render_generation();

    hoedown_extension_flags extensions = kTableBuilderExtensions;
    if (renderType != MarkdownRenderTypeTableBuilder) {
        extensions = kExtensions | (isMath ? kMathExtensions : 0);
    }
    hoedown_html_render_flags renderFlags = HOEDOWN_RENDER_USE_XHTML | HOEDOWN_RENDER_TASK_LIST;
    if (newlineToBR) {
        renderFlags |= HOEDOWN_RENDER_HARD_WRAP;
    }
    if (escapeRawHTML) {
        renderFlags |= HOEDOWN_RENDER_ESCAPE;
    }
    if (MyPreferences::sharedInstance()->isEnableCodeblockLineNumber()) {
        renderFlags |= HOEDOWN_RENDER_LINE_NUMBERS;
    }
    // Headings up to this level get an anchor, so 0 turns anchors off.
    const int nestingLevel = toc ? 6 : 0;
    const QByteArray bytes = markdown.toUtf8();

    QString body;
    {
        Renderer renderer(hoedown_html_renderer_create(renderFlags, nestingLevel));
        stateOf(renderer.get())->opaque = &context;
        stateOf(renderer.get())->toc_data.header_count = firstHeadingNumber;
        // Taken before installVariant, which replaces link for PDF and for the legacy Evernote
        // branch; later it would hold the variant's callback instead of hoedown's.
        context.html_link = renderer->link;
        installVariant(renderer.get(), renderType, isMath);
        Buffer out = renderWith(renderer.get(), extensions, bytes);
        if (info) {
            // Read here because the state goes away with the renderer at the end of this block.
            // The TOC pass reports nothing to info.
            info->addRenderFlags(stateOf(renderer.get())->flags);
        }
        if (smartypants && renderType != MarkdownRenderTypeTableBuilder) {
            Buffer pretty(hoedown_buffer_create(64));
            // Works on the finished HTML, not on the Markdown. The source buffer has to stay alive
            // until this returns; the move below then frees it.
            hoedown_smartypants_render(pretty.get(), out->data, out->size);
            out = std::move(pretty);
        }
        body = decode(out.get());
    }

    if (renderType == MarkdownRenderTypeEvernote) {
        // Has an effect only with toc on, since the replacement sits inside the toc branch.
        replaceTOC = true;
    }
    if (toc) {
        Renderer renderer(hoedown_html_toc_renderer_create(6));
        stateOf(renderer.get())->opaque = &context;
        // The table links to the headings by the numbers the body pass gave them.
        stateOf(renderer.get())->toc_data.header_count = firstHeadingNumber;
        if (renderType == MarkdownRenderTypeEvernote) {
            renderer->header = kpl_toc_evernote_header;
        } else if (renderType == MarkdownRenderTypePDF) {
            renderer->header = kpl_toc_pdf_header;
        }
        // The same bytes and extensions as in the body pass: a different set could find other
        // headings and shift the numbers behind the links.
        Buffer out = renderWith(renderer.get(), extensions, bytes);
        QString tocHtml = decode(out.get());
        // The caller gets the table bare, before the Evernote wrapper, and whether or not it is
        // put into the body. With toc off, tocString is left untouched.
        if (tocString) {
            *tocString = tocHtml;
        }
        if (renderType == MarkdownRenderTypeEvernote) {
            tocHtml = QStringLiteral("<div class=\"vorn-toc\"><p>") + tocHtml + QStringLiteral("</p></div>");
        }
        if (replaceTOC) {
            body = replaceTOCParagraphs(body, tocHtml);
        }
    }

    if (renderType == MarkdownRenderTypeEvernote) {
        body = QStringLiteral("<div style=\"padding:8px;\">") + body + QStringLiteral("</div>");
    }
    return body;
}

QString MarkdownWrap::markdownToHtml(const QString &markdown)
{
    return markdownToHtml(markdown, true);
}

QString MarkdownWrap::markdownToHtml(const QString &markdown, bool /*smartypants*/)
{
    const MyPreferences *prefs = MyPreferences::sharedInstance();
    // One setting feeds both toc and replaceTOC, so turning it off also removes the heading
    // anchors.
    return markdownToHtml(markdown, prefs->isSmartypants(), prefs->isRenderTOC(), prefs->isRenderTOC(),
                          prefs->isTranslateNewlineToBRtags(), prefs->isEnableMath(), MarkdownRenderTypeDefault,
                          nullptr, nullptr);
}

QString MarkdownWrap::markdownToHtml(const QString &markdown, MarkdownRenderType renderType,
                                     KPLMarkdownToHTMLInfo *info)
{
    const MyPreferences *prefs = MyPreferences::sharedInstance();
    return markdownToHtml(markdown, prefs->isSmartypants(), prefs->isRenderTOC(), prefs->isRenderTOC(),
                          prefs->isTranslateNewlineToBRtags(), prefs->isEnableMath(), renderType, nullptr, info);
}

QString MarkdownWrap::markdownToEvernotehHtml(const QString &markdown, KPLMarkdownToHTMLInfo *info)
{
    return markdownToHtml(markdown, MarkdownRenderTypeEvernote, info);
}

QString MarkdownWrap::markdownToHtml(const QString &markdown, bool isNewlineBR, MarkdownRenderType renderType,
                                     KPLMarkdownToHTMLInfo *info)
{
    const MyPreferences *prefs = MyPreferences::sharedInstance();
    return markdownToHtml(markdown, prefs->isSmartypants(), true, prefs->isRenderTOC(), isNewlineBR,
                          prefs->isEnableMath(), renderType, nullptr, info);
}
