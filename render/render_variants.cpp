#include "render/render_variants.h"

#include "hoedown/escape.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

std::atomic<int> kpl_render_generation{0};
std::atomic<int> kpl_position_mark{0};

int kpl_next_render_generation()
{
    return kpl_render_generation.fetch_add(1, std::memory_order_relaxed) + 1;
}

namespace {

hoedown_html_state *stateOf(const hoedown_renderer_data *data)
{
    return static_cast<hoedown_html_state *>(data->opaque);
}

// The generation of the conversion that installed the callbacks. A renderer used outside a
// conversion (no context) reads the process-wide counter.
int generationOf(const hoedown_renderer_data *data)
{
    const auto *ctx = static_cast<const kpl_render_context *>(stateOf(data)->opaque);
    return ctx ? ctx->generation : kpl_render_generation.load(std::memory_order_relaxed);
}

void escapeHtml(hoedown_buffer *ob, const uint8_t *bytes, size_t size)
{
    hoedown_html_escape(ob, bytes, size, 0);
}

void escapeHtml(hoedown_buffer *ob, const hoedown_buffer *buf)
{
    if (buf && buf->size) {
        escapeHtml(ob, buf->data, buf->size);
    }
}

void newlineFirst(hoedown_buffer *ob)
{
    if (ob->size) {
        hoedown_buffer_putc(ob, '\n');
    }
}

void putStr(hoedown_buffer *ob, const char *text)
{
    hoedown_buffer_put_cstring(ob, text);
}

void putBuf(hoedown_buffer *ob, const hoedown_buffer *buf)
{
    if (buf && buf->size) {
        hoedown_buffer_put(ob, buf->data, buf->size);
    }
}

// The task marker at the start of a list item: 0 none, 1 "[ ]", 2 "[x]". `skip` is the length of
// the paragraph's opening tag that starts block content.
int taskMarker(const hoedown_buffer *content, hoedown_list_item_flags flags, const hoedown_html_state *state,
               size_t *skip)
{
    *skip = (flags & HOEDOWN_LISTITEM_BLOCK) ? 3 : 0;
    if (!(state->flags & HOEDOWN_RENDER_TASK_LIST) || content->size < 3 || content->size < *skip + 3) {
        return 0;
    }
    const uint8_t *at = content->data + *skip;
    if (std::memcmp(at, "[ ]", 3) == 0) {
        return 1;
    }
    if (std::memcmp(at, "[x]", 3) == 0) {
        return 2;
    }
    return 0;
}

// Shared by the three list-item variants: the marker texts differ.
void taskListItem(hoedown_buffer *ob, const hoedown_buffer *content, hoedown_list_item_flags flags,
                  const hoedown_renderer_data *data, const char *open, const char *unchecked, const char *checked)
{
    if (!content) {
        putStr(ob, "</li>\n");
        return;
    }
    size_t skip = 0;
    const int marker = taskMarker(content, flags, stateOf(data), &skip);
    if (marker) {
        putStr(ob, open);
        hoedown_buffer_put(ob, content->data, skip);
        putStr(ob, marker == 1 ? unchecked : checked);
        hoedown_html_listitem_text(ob, content, skip + 3, flags, data);
    } else {
        putStr(ob, "<li>");
        hoedown_html_listitem_text(ob, content, 0, flags, data);
    }
    putStr(ob, "</li>\n");
}

// The first "</p>" of a footnote's content, as the standard footnote callback finds it; -1 when none.
long findParagraphClose(const hoedown_buffer *content)
{
    if (!content || content->size < 4) {
        return -1;
    }
    for (size_t i = 0; i + 4 <= content->size; ++i) {
        if (std::memcmp(content->data + i, "</p>", 4) == 0) {
            return long(i);
        }
    }
    return -1;
}

struct Alias {
    const char *key;
    const char *value;
};

constexpr Alias kLanguageAliases[] = {
    {"c++", "cpp"},        {"coffee", "coffeescript"}, {"coffee-script", "coffeescript"}, {"cs", "csharp"},
    {"html", "markup"},    {"jl", "julia"},             {"js", "javascript"},              {"json", "javascript"},
    {"objective-c", "objectivec"}, {"obj-c", "objectivec"}, {"objc", "objectivec"},        {"py", "python"},
    {"rb", "ruby"},        {"sh", "bash"},              {"xml", "markup"},
};

struct ChartLanguage {
    const char *name;
    int flag;
};

constexpr ChartLanguage kChartLanguages[] = {
    {"sequence", HOEDOWN_RENDER_HAS_FLOW_SEQUENCE}, {"flow", HOEDOWN_RENDER_HAS_FLOW_SEQUENCE},
    {"mermaid", HOEDOWN_RENDER_HAS_MERMAID},       {"plantuml", HOEDOWN_RENDER_HAS_PLANTUML},
    {"echarts", HOEDOWN_RENDER_HAS_ECHARTS},       {"dot", HOEDOWN_RENDER_HAS_GRAPHVIZ},
    {"neato", HOEDOWN_RENDER_HAS_GRAPHVIZ},        {"fdp", HOEDOWN_RENDER_HAS_GRAPHVIZ},
    {"sfdp", HOEDOWN_RENDER_HAS_GRAPHVIZ},         {"twopi", HOEDOWN_RENDER_HAS_GRAPHVIZ},
    {"circo", HOEDOWN_RENDER_HAS_GRAPHVIZ},
};

// Heading entry of a TOC: opens and closes the nested lists like the standard TOC renderer, then
// lets `writeLink` write the entry's opening anchor. Headings deeper than the nesting level are
// skipped without counting.
template<typename WriteLink>
void tocEntry(hoedown_buffer *ob, const hoedown_buffer *content, int level, const hoedown_renderer_data *data,
              WriteLink writeLink)
{
    hoedown_html_state *state = stateOf(data);
    if (level > state->toc_data.nesting_level) {
        return;
    }
    if (state->toc_data.current_level == 0) {
        state->toc_data.level_offset = level - 1;
    }
    level -= state->toc_data.level_offset;
    if (level > state->toc_data.current_level) {
        while (level > state->toc_data.current_level) {
            putStr(ob, "<ul>\n<li>\n");
            state->toc_data.current_level++;
        }
    } else if (level < state->toc_data.current_level) {
        putStr(ob, "</li>\n");
        while (level < state->toc_data.current_level) {
            putStr(ob, "</ul>\n</li>\n");
            state->toc_data.current_level--;
        }
        putStr(ob, "<li>\n");
    } else {
        putStr(ob, "</li>\n<li>\n");
    }
    writeLink(state->toc_data.header_count++);
    putBuf(ob, content);
    putStr(ob, "</a>\n");
}

const std::string kDottedRulePng =
    "iVBORw0KGgoAAAANSUhEUgAAACgAAAABCAYAAACsXeyTAAAAEklEQVR42mNIS0srZkACg40PAI6uEHNpGlIaAAAAAElFTkSuQmCC";

struct EvernoteStyles {
    std::string h[6];
    std::string a, table, tr, cell, blockquote, code, pre, precode, hr;

    EvernoteStyles()
    {
        const std::string font =
            "font-family: 'PT Sans','SF UI Display', '.PingFang SC','PingFang SC', 'Neue Haas Grotesk Text Pro', "
            "'Arial Nova', 'Segoe UI', 'Microsoft YaHei', 'Microsoft JhengHei', 'Helvetica Neue', "
            "'Source Han Sans SC', 'Noto Sans CJK SC', 'Source Han Sans CN', 'Noto Sans SC', 'Source Han Sans TC', "
            "'Noto Sans CJK TC', 'Hiragino Sans GB', sans-serif;text-rendering:optimizelegibility;margin-bottom:1em;"
            "font-weight:bold; line-height: 1.3em;";
        const std::string underline =
            "position:relative;padding-top:1em;padding-bottom:0.2em;margin-bottom:1em;"
            "background:url('data:image/png;base64," + kDottedRulePng + "') bottom left repeat-x;";
        h[0] = font + " " + underline + " " + "font-size: 1.6em;";
        h[1] = font + " " + underline + " " + "padding-top:0.8em;font-size: 1.4em;";
        h[2] = font + " " + "font-size: 1.2em;";
        h[3] = font + " " + "font-size: 1.1em;";
        h[4] = font + " " + "font-size: 1.0em;";
        h[5] = font + " " + "font-size: 0.9em;";
        a = "color:#1863a1;";
        table = "border-collapse:collapse;border-spacing:0;margin-top: 0.8em;margin-bottom: 1.4em;";
        tr = "background-color: #fff;border-top: 1px solid #ccc;";
        cell = "padding: 5px 14px;border: 1px solid #ddd;";
        blockquote = "font-style:italic;font-size:1.1em;line-height:1.5em;padding-left:1em; border-left:4px solid "
                     "#D5D5D5;margin-left: 0;margin-right: 0; margin-bottom: 1.5em;";
        code = "font-family:Menlo,Monaco,'Andale Mono','lucida console','Courier New',monospace;display:inline-block;"
               "white-space:no-wrap;background:#fff;font-size:13px;line-height:1.5em;color:#555;border:1px solid "
               "#ddd;-webkit-border-radius:0.4em;-moz-border-radius:0.4em;-ms-border-radius:0.4em;-o-border-radius:"
               "0.4em;padding:2px 8px;margin:-1px 4px;";
        pre = "-webkit-border-radius:0.4em;-moz-border-radius:0.4em;-ms-border-radius:0.4em;-o-border-radius:0.4em;"
              "border-radius:0.4em;border:1px solid #e7dec3;line-height:1.45em;font-size:13px;margin-bottom:2.1em;"
              "padding:.8em 1em;color:#586e75;overflow:auto; background-color:#fdf6e3;";
        precode = "background:none;border:none;padding:0.3em;";
        hr = "height: 0;margin: 15px 0;overflow: hidden;background: transparent;border: 0;border-bottom: 1px solid "
             "#ddd;";
    }
};

const EvernoteStyles &evernoteStyles()
{
    static const EvernoteStyles styles;
    return styles;
}

} // namespace

const char *kpl_evernote_inline_style(const char *name)
{
    const EvernoteStyles &s = evernoteStyles();
    if (!name) {
        return " ";
    }
    if (name[0] == 'h' && name[1] >= '1' && name[1] <= '6' && name[2] == '\0') {
        return s.h[name[1] - '1'].c_str();
    }
    const struct {
        const char *name;
        const std::string *style;
    } table[] = {
        {"a", &s.a},          {"table", &s.table}, {"tr", &s.tr},     {"th", &s.cell},
        {"td", &s.cell},      {"blockquote", &s.blockquote},          {"code", &s.code},
        {"pre", &s.pre},      {"precode", &s.precode},                {"hr", &s.hr},
    };
    for (const auto &row : table) {
        if (std::strcmp(row.name, name) == 0) {
            return row.style->c_str();
        }
    }
    return " ";
}

// ---- list items ----------------------------------------------------------------------------------

void kpl_rndr_task_listitem(hoedown_buffer *ob, const hoedown_buffer *content, hoedown_list_item_flags flags,
                            const hoedown_renderer_data *data)
{
    const bool xhtml = stateOf(data)->flags & HOEDOWN_RENDER_USE_XHTML;
    taskListItem(ob, content, flags, data, "<li class=\"task-list-item\">",
                 xhtml ? "<input disabled=\"disabled\" type=\"checkbox\" />"
                       : "<input disabled=\"disabled\" type=\"checkbox\">",
                 xhtml ? "<input disabled=\"disabled\" type=\"checkbox\" checked />"
                       : "<input disabled=\"disabled\" type=\"checkbox\" checked>");
}

// Evernote's own to-do element, written before the paragraph's opening tag of block content.
void kpl_rndr_evernote_listitem(hoedown_buffer *ob, const hoedown_buffer *content, hoedown_list_item_flags flags,
                                const hoedown_renderer_data *data)
{
    if (!content) {
        putStr(ob, "</li>\n");
        return;
    }
    size_t skip = 0;
    const int marker = taskMarker(content, flags, stateOf(data), &skip);
    if (marker) {
        putStr(ob, marker == 1 ? "<li><en-todo/>" : "<li><en-todo checked=\"true\"/>");
        hoedown_buffer_put(ob, content->data, skip);
        hoedown_html_listitem_text(ob, content, skip + 3, flags, data);
    } else {
        putStr(ob, "<li>");
        hoedown_html_listitem_text(ob, content, 0, flags, data);
    }
    putStr(ob, "</li>\n");
}

void kpl_rndr_epub_listitem(hoedown_buffer *ob, const hoedown_buffer *content, hoedown_list_item_flags flags,
                            const hoedown_renderer_data *data)
{
    if (!content) {
        putStr(ob, "</li>\n");
        return;
    }
    size_t skip = 0;
    const int marker = taskMarker(content, flags, stateOf(data), &skip);
    if (marker) {
        putStr(ob, marker == 1 ? "<li>[ ] " : "<li>[x] ");
        hoedown_buffer_put(ob, content->data, skip);
        hoedown_html_listitem_text(ob, content, skip + 3, flags, data);
    } else {
        putStr(ob, "<li>");
        hoedown_html_listitem_text(ob, content, 0, flags, data);
    }
    putStr(ob, "</li>\n");
}

// ---- code blocks ---------------------------------------------------------------------------------

int kpl_blockcode_open(const hoedown_renderer_data *data, const hoedown_buffer *lang, hoedown_buffer *ob)
{
    hoedown_html_state *state = stateOf(data);
    newlineFirst(ob);
    state->flags |= HOEDOWN_RENDER_HAS_CODE_BLOCK;
    const char *lineNumbers = (state->flags & HOEDOWN_RENDER_LINE_NUMBERS) ? " class=\"line-numbers\"" : "";

    if (!lang || !lang->size) {
        hoedown_buffer_printf(ob, "<pre%s><code class=\"language-text\">", lineNumbers);
        return 1;
    }

    const QByteArray lower =
        QString::fromUtf8(reinterpret_cast<const char *>(lang->data), qsizetype(lang->size)).toLower().toUtf8();
    QByteArray className = lower;
    for (const Alias &alias : kLanguageAliases) {
        if (lower == alias.key) {
            className = alias.value;
            break;
        }
    }
    int result = 1;
    for (const ChartLanguage &chart : kChartLanguages) {
        if (lower == chart.name) {
            state->flags |= chart.flag;
            if (chart.flag == HOEDOWN_RENDER_HAS_PLANTUML || chart.flag == HOEDOWN_RENDER_HAS_ECHARTS) {
                result = 0;
            }
            break;
        }
    }
    hoedown_buffer_printf(ob, "<pre%s><code class=\"language-", lineNumbers);
    escapeHtml(ob, reinterpret_cast<const uint8_t *>(className.constData()), size_t(className.size()));
    putStr(ob, "\">");
    return result;
}

void kpl_rndr_blockcode(hoedown_buffer *ob, const hoedown_buffer *text, const hoedown_buffer *lang,
                        const hoedown_renderer_data *data)
{
    kpl_blockcode_open(data, lang, ob);
    escapeHtml(ob, text);
    putStr(ob, "</code></pre>\n");
}

// Evernote drops leading white space of code lines, so each unit of indentation (a space, or four
// for a tab) becomes a marker that the publisher later turns into a non-breaking space. Works on
// the bytes: the split characters are ASCII, so UTF-8 text passes through unchanged.
void kpl_rndr_evernote_blockcode_indented(hoedown_buffer *ob, const hoedown_buffer *text, const hoedown_buffer *lang,
                                          const hoedown_renderer_data *data)
{
    const int ordinary = kpl_blockcode_open(data, lang, ob);
    if (text && text->size) {
        if (ordinary) {
            static const char marker[] = "vorn_evernote_space_indent";
            size_t start = 0;
            while (true) {
                size_t end = start;
                while (end < text->size && text->data[end] != '\n') {
                    ++end;
                }
                size_t width = 0;
                size_t i = start;
                for (; i < end && (text->data[i] == ' ' || text->data[i] == '\t'); ++i) {
                    width += text->data[i] == '\t' ? 4 : 1;
                }
                for (size_t w = 0; w < width; ++w) {
                    hoedown_buffer_put(ob, reinterpret_cast<const uint8_t *>(marker), sizeof(marker) - 1);
                }
                escapeHtml(ob, text->data + i, end - i);
                hoedown_buffer_putc(ob, '\n');
                if (end >= text->size) {
                    break;
                }
                start = end + 1;
            }
        } else {
            escapeHtml(ob, text);
        }
    }
    putStr(ob, "</code></pre>\n");
}

void kpl_rndr_evernote_blockcode(hoedown_buffer *ob, const hoedown_buffer *text, const hoedown_buffer *lang,
                                 const hoedown_renderer_data *data)
{
    newlineFirst(ob);
    hoedown_buffer_printf(ob, "<pre style=\"%s\"><code style=\"%s %s\">", kpl_evernote_inline_style("pre"),
                          kpl_evernote_inline_style("code"), kpl_evernote_inline_style("precode"));
    escapeHtml(ob, text);
    putStr(ob, "</code></pre>\n");
}

// ---- images --------------------------------------------------------------------------------------

int kpl_rndr_image_sized(hoedown_buffer *ob, const hoedown_buffer *link, const hoedown_buffer *title,
                         const hoedown_buffer *alt, const hoedown_renderer_data *data, int evernote)
{
    if (!link || !link->size) {
        return 0;
    }
    const hoedown_html_state *state = stateOf(data);
    putStr(ob, "<img src=\"");
    hoedown_href_escape(ob, link->data, link->size);
    putStr(ob, "\" alt=\"");

    // The suffix "-<letter><digits>" at the end of the alternative text.
    bool suffix = false;
    long width = 0;
    size_t hyphen = 0;
    const char *cls = "";
    const char *style = "";
    if (alt && alt->size) {
        size_t pos = alt->size;
        long value = 0;
        long power = 1;
        bool overflow = false;
        while (pos > 0 && alt->data[pos - 1] >= '0' && alt->data[pos - 1] <= '9') {
            const long digit = alt->data[pos - 1] - '0';
            if (digit && power > 9000000) {
                overflow = true;
                break;
            }
            value += digit * power;
            if (value > 9000000) {
                overflow = true;
                break;
            }
            if (power <= 9000000) {
                power *= 10;
            }
            --pos;
        }
        if (!overflow && pos >= 2 && alt->data[pos - 2] == '-') {
            suffix = true;
            switch (alt->data[pos - 1]) {
            case 'l':
                cls = " class=\"vn_img_left\"";
                style = "display: block; float: left; margin: 0px 8px 8px 0px;";
                break;
            case 'c':
            case 'm':
                cls = " class=\"vn_img_center\"";
                style = "display: block; clear:both; margin: 0 auto;";
                break;
            case 'r':
                cls = " class=\"vn_img_right\"";
                style = "display: block; float: right; margin: 0px 0px 8px 8px;";
                break;
            case 'w':
                break;
            default:
                suffix = false;
            }
            if (suffix) {
                width = value;
                hyphen = pos - 2;
            }
        }
    }

    if (!suffix) {
        escapeHtml(ob, alt);
    } else {
        escapeHtml(ob, alt->data, hyphen);
        if (width >= 1) {
            hoedown_buffer_printf(ob, "\"%s style=\"width:%ldpx;%s", cls, width, style);
        } else {
            hoedown_buffer_printf(ob, "\"%s style=\"%s", cls, style);
        }
    }
    if (evernote) {
        if (suffix) {
            hoedown_buffer_printf(ob, " %s ", kpl_evernote_inline_style("img"));
            if (width >= 1) {
                hoedown_buffer_printf(ob, "width:%ldpx;", width);
            }
        } else {
            hoedown_buffer_printf(ob, "\" style=\"%s ", kpl_evernote_inline_style("img"));
        }
    }
    if (title && title->size) {
        putStr(ob, "\" title=\"");
        escapeHtml(ob, title);
    }
    putStr(ob, (state->flags & HOEDOWN_RENDER_USE_XHTML) ? "\"/>" : "\">");
    return 1;
}

int kpl_rndr_image(hoedown_buffer *ob, const hoedown_buffer *link, const hoedown_buffer *title,
                   const hoedown_buffer *alt, const hoedown_renderer_data *data)
{
    return kpl_rndr_image_sized(ob, link, title, alt, data, 0);
}

int kpl_rndr_evernote_image(hoedown_buffer *ob, const hoedown_buffer *link, const hoedown_buffer *title,
                            const hoedown_buffer *alt, const hoedown_renderer_data *data)
{
    return kpl_rndr_image_sized(ob, link, title, alt, data, 1);
}

// ---- math ----------------------------------------------------------------------------------------

int kpl_rndr_math(hoedown_buffer *ob, const hoedown_buffer *text, int displaymode, const hoedown_renderer_data *data)
{
    stateOf(data)->flags |= HOEDOWN_RENDER_HAS_MATH;
    putStr(ob, displaymode ? "\\[" : "\\(");
    escapeHtml(ob, text);
    putStr(ob, displaymode ? "\\]" : "\\)");
    return 1;
}

int kpl_rndr_latex_math(hoedown_buffer *ob, const hoedown_buffer *text, int displaymode,
                        const hoedown_renderer_data *data)
{
    putStr(ob, "$latex ");
    escapeHtml(ob, text);
    putStr(ob, " $");
    return 1;
}

int kpl_rndr_evernote_math(hoedown_buffer *ob, const hoedown_buffer *text, int displaymode,
                           const hoedown_renderer_data *data)
{
    stateOf(data)->flags |= HOEDOWN_RENDER_HAS_MATH;
    if (displaymode) {
        putStr(ob, "<div style=\"padding:2px;\"  class=\"vornlatextohtml\">\\[");
        escapeHtml(ob, text);
        putStr(ob, "\\]</div>");
    } else {
        putStr(ob, "<span style=\"padding:2px;display:inline-block !important;\" class=\"vornlatextohtml\">\\(");
        escapeHtml(ob, text);
        putStr(ob, "\\)</span>");
    }
    return 1;
}

// ---- PDF -----------------------------------------------------------------------------------------

void kpl_rndr_pdf_header(hoedown_buffer *ob, const hoedown_buffer *content, int level,
                         const hoedown_renderer_data *data)
{
    hoedown_html_state *state = stateOf(data);
    const int generation = generationOf(data);
    newlineFirst(ob);
    const int n = state->toc_data.header_count++;
    hoedown_buffer_printf(ob, "<h%d id=\"p%d_toc_%d\">", level, generation, n);
    putBuf(ob, content);
    const int mark = kpl_position_mark.fetch_add(1, std::memory_order_relaxed) + 1;
    hoedown_buffer_printf(ob,
                          "<a href=\"link://positionMark-%d-%d-p%d_toc_%d\" style=\"text-decoration: none;\">"
                          "&nbsp;</a>",
                          mark, level, generation, n);
    hoedown_buffer_printf(ob, "</h%d>\n", level);
}

void kpl_toc_pdf_header(hoedown_buffer *ob, const hoedown_buffer *content, int level,
                        const hoedown_renderer_data *data)
{
    const int generation = generationOf(data);
    tocEntry(ob, content, level, data,
             [&](int n) { hoedown_buffer_printf(ob, "<a href=\"link://p%d_toc_%d\">", generation, n); });
}

void kpl_rndr_pdf_footnote_def(hoedown_buffer *ob, const hoedown_buffer *content, unsigned int num,
                               const hoedown_renderer_data *data)
{
    const int generation = generationOf(data);
    hoedown_buffer_printf(ob, "\n<li id=\"fn%u_p%d\">\n", num, generation);
    const long close = findParagraphClose(content);
    if (close >= 0) {
        hoedown_buffer_put(ob, content->data, size_t(close));
        hoedown_buffer_printf(ob, "&nbsp;<a href=\"link://fn%u_p%d_ref\" rev=\"footnote\">&#8617;</a>", num,
                              generation);
        hoedown_buffer_put(ob, content->data + close, content->size - size_t(close));
    } else {
        putBuf(ob, content);
    }
    putStr(ob, "</li>\n");
}

int kpl_rndr_pdf_footnote_ref(hoedown_buffer *ob, unsigned int num, const hoedown_renderer_data *data)
{
    const int generation = generationOf(data);
    hoedown_buffer_printf(ob, "<sup id=\"fn%u_p%d_ref\"><a href=\"link://fn%u_p%d\" rel=\"footnote\">%u</a></sup>", num,
                          generation, num, generation, num);
    return 1;
}

int kpl_rndr_pdf_link(hoedown_buffer *ob, const hoedown_buffer *content, const hoedown_buffer *link,
                      const hoedown_buffer *title, const hoedown_renderer_data *data)
{
    const auto *ctx = static_cast<const kpl_render_context *>(stateOf(data)->opaque);
    if (!ctx || !ctx->html_link) {
        return 0;
    }
    static const char prefix[] = "#toc_";
    const size_t prefixSize = sizeof prefix - 1;
    // A number as the preview writes it (no leading zero), of at most 9 digits: it stays an int.
    if (link && link->size > prefixSize && link->size <= prefixSize + 9
        && std::memcmp(link->data, prefix, prefixSize) == 0
        && (link->data[prefixSize] != '0' || link->size == prefixSize + 1)
        && std::all_of(link->data + prefixSize, link->data + link->size, [](uint8_t c) { return c >= '0' && c <= '9'; })) {
        const int n = std::atoi(std::string(reinterpret_cast<const char *>(link->data) + prefixSize,
                                            link->size - prefixSize).c_str());
        hoedown_buffer *target = hoedown_buffer_create(32);
        hoedown_buffer_printf(target, "link://p%d_toc_%d", ctx->generation, n);
        const int written = ctx->html_link(ob, content, target, title, data);
        hoedown_buffer_free(target);
        return written;
    }
    return ctx->html_link(ob, content, link, title, data);
}

// ---- Evernote ------------------------------------------------------------------------------------

void kpl_toc_evernote_header(hoedown_buffer *ob, const hoedown_buffer *content, int level,
                             const hoedown_renderer_data *data)
{
    hoedown_html_state *state = stateOf(data);
    if (level > state->toc_data.nesting_level) {
        return;
    }
    for (int i = 1; i < level; ++i) {
        putStr(ob, "<span>&nbsp;&nbsp;</span>\n");
    }
    hoedown_buffer_printf(ob, "<a href=\"#toc_%d\">", state->toc_data.header_count++);
    putBuf(ob, content);
    putStr(ob, "</a><br />\n");
}

int kpl_rndr_evernote_highlight(hoedown_buffer *ob, const hoedown_buffer *content, const hoedown_renderer_data *data)
{
    if (!content || !content->size) {
        return 0;
    }
    putStr(ob, "<strong>");
    putBuf(ob, content);
    putStr(ob, "</strong>");
    return 1;
}

void kpl_rndr_evernote_header(hoedown_buffer *ob, const hoedown_buffer *content, int level,
                              const hoedown_renderer_data *data)
{
    hoedown_html_state *state = stateOf(data);
    newlineFirst(ob);
    hoedown_buffer_printf(ob, "<h%d", level);
    if (level <= state->toc_data.nesting_level) {
        state->toc_data.header_count++;
    }
    char name[4] = {'h', char('0' + (level >= 1 && level <= 6 ? level : 0)), '\0', '\0'};
    hoedown_buffer_printf(ob, " style=\"%s\">", kpl_evernote_inline_style(name));
    putBuf(ob, content);
    hoedown_buffer_printf(ob, "</h%d>\n", level);
}

void kpl_rndr_evernote_footnotes(hoedown_buffer *ob, const hoedown_buffer *content, const hoedown_renderer_data *data)
{
    newlineFirst(ob);
    putStr(ob, "<div>\n");
    hoedown_buffer_printf(ob, "<hr style=\"%s\"/>\n", kpl_evernote_inline_style("hr"));
    putStr(ob, "<ol>\n");
    putBuf(ob, content);
    putStr(ob, "\n</ol>\n</div>\n");
}

void kpl_rndr_evernote_footnote_def(hoedown_buffer *ob, const hoedown_buffer *content, unsigned int num,
                                    const hoedown_renderer_data *data)
{
    putStr(ob, "\n<li>\n");
    const long close = findParagraphClose(content);
    if (close >= 0) {
        hoedown_buffer_put(ob, content->data, size_t(close));
        hoedown_buffer_printf(ob, "&nbsp;<a href=\"#fnref%u\" rev=\"footnote\" style=\"%s\">&#8617;</a>", num,
                              kpl_evernote_inline_style("a"));
        hoedown_buffer_put(ob, content->data + close, content->size - size_t(close));
    } else {
        putBuf(ob, content);
    }
    putStr(ob, "</li>\n");
}

int kpl_rndr_evernote_footnote_ref(hoedown_buffer *ob, unsigned int num, const hoedown_renderer_data *data)
{
    hoedown_buffer_printf(ob, "<sup><a href=\"#fn%u\" rel=\"footnote\" style=\"%s\">%u</a></sup>", num,
                          kpl_evernote_inline_style("a"), num);
    return 1;
}

void kpl_rndr_evernote_table(hoedown_buffer *ob, const hoedown_buffer *content, const hoedown_renderer_data *data)
{
    newlineFirst(ob);
    hoedown_buffer_printf(ob, "<table style=\"%s\">", kpl_evernote_inline_style("table"));
    putBuf(ob, content);
    putStr(ob, "</table>\n");
}

void kpl_rndr_evernote_table_row(hoedown_buffer *ob, const hoedown_buffer *content, const hoedown_renderer_data *data)
{
    hoedown_buffer_printf(ob, "<tr style=\"%s\">", kpl_evernote_inline_style("tr"));
    putBuf(ob, content);
    putStr(ob, "</tr>\n");
}

void kpl_rndr_evernote_table_cell(hoedown_buffer *ob, const hoedown_buffer *content, hoedown_table_flags flags,
                                  const hoedown_renderer_data *data)
{
    const bool header = flags & HOEDOWN_TABLE_HEADER;
    putStr(ob, header ? "<th" : "<td");
    const char *style = kpl_evernote_inline_style("td");
    switch (flags & HOEDOWN_TABLE_ALIGNMASK) {
    case HOEDOWN_TABLE_ALIGN_LEFT:
        hoedown_buffer_printf(ob, " style=\"text-align: left; %s\">", style);
        break;
    case HOEDOWN_TABLE_ALIGN_RIGHT:
        hoedown_buffer_printf(ob, " style=\"text-align: right; %s\">", style);
        break;
    case HOEDOWN_TABLE_ALIGN_CENTER:
        hoedown_buffer_printf(ob, " style=\"text-align: center; %s\">", style);
        break;
    default:
        hoedown_buffer_printf(ob, " style=\"%s\">", style);
    }
    putBuf(ob, content);
    putStr(ob, header ? "</th>\n" : "</td>\n");
}

void kpl_rndr_evernote_blockquote(hoedown_buffer *ob, const hoedown_buffer *content, const hoedown_renderer_data *data)
{
    newlineFirst(ob);
    hoedown_buffer_printf(ob, "<blockquote style=\"%s\">\n", kpl_evernote_inline_style("blockquote"));
    putBuf(ob, content);
    putStr(ob, "</blockquote>\n");
}

int kpl_rndr_evernote_codespan(hoedown_buffer *ob, const hoedown_buffer *text, const hoedown_renderer_data *data)
{
    hoedown_buffer_printf(ob, "<code style=\"%s\">", kpl_evernote_inline_style("code"));
    escapeHtml(ob, text);
    putStr(ob, "</code>");
    return 1;
}

void kpl_rndr_evernote_hrule(hoedown_buffer *ob, const hoedown_renderer_data *data)
{
    newlineFirst(ob);
    hoedown_buffer_printf(ob, "<hr style=\"%s\"/>\n", kpl_evernote_inline_style("hr"));
}

int kpl_rndr_evernote_link(hoedown_buffer *ob, const hoedown_buffer *content, const hoedown_buffer *link,
                           const hoedown_buffer *title, const hoedown_renderer_data *data)
{
    const hoedown_html_state *state = stateOf(data);
    hoedown_buffer_printf(ob, "<a style=\"%s\" href=\"", kpl_evernote_inline_style("a"));
    if (link && link->size) {
        hoedown_href_escape(ob, link->data, link->size);
    }
    if (title && title->size) {
        putStr(ob, "\" title=\"");
        escapeHtml(ob, title);
    }
    if (state->link_attributes) {
        hoedown_buffer_putc(ob, '"');
        state->link_attributes(ob, link, data);
        hoedown_buffer_putc(ob, '>');
    } else {
        putStr(ob, "\">");
    }
    putBuf(ob, content);
    putStr(ob, "</a>");
    return 1;
}
