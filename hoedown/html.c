/* The HTML renderer and the table-of-contents renderer. */
#include "hoedown/html.h"

#include "hoedown/alloc.h"
#include "hoedown/charclass.h"
#include "hoedown/escape.h"

#include <stdlib.h>
#include <string.h>

#define USE_XHTML(state) ((state)->flags & HOEDOWN_RENDER_USE_XHTML)

static inline hoedown_html_state *state_of(const hoedown_renderer_data *data)
{
	return (hoedown_html_state *)data->opaque;
}

static inline void escape_html(hoedown_buffer *ob, const uint8_t *source, size_t length)
{
	hoedown_html_escape(ob, source, length, 0);
}

static inline void escape_href(hoedown_buffer *ob, const uint8_t *source, size_t length)
{
	hoedown_href_escape(ob, source, length);
}

/* The number in decimal, as "%d" writes it. */
static void put_decimal(hoedown_buffer *ob, int value)
{
	uint8_t digits[12];
	size_t n = sizeof digits;
	unsigned int v = value < 0 ? 0u - (unsigned int)value : (unsigned int)value;
	do {
		digits[--n] = (uint8_t)('0' + v % 10);
		v /= 10;
	} while (v);
	if (value < 0)
		digits[--n] = '-';
	hd_buffer_put(ob, digits + n, sizeof digits - n);
}

static inline void newline_first(hoedown_buffer *ob)
{
	if (ob->size)
		hd_buffer_putc(ob, '\n');
}

hoedown_html_tag hoedown_html_tag_check(const uint8_t *data, size_t size, const char *tagname)
{
	size_t i;
	int closed = 0;

	if (size < 3 || data[0] != '<')
		return HOEDOWN_HTML_TAG_NONE;

	i = 1;
	if (data[i] == '/') {
		closed = 1;
		i++;
	}
	for (; i < size; ++i, ++tagname) {
		if (*tagname == 0)
			break;
		if (data[i] != (uint8_t)*tagname)
			return HOEDOWN_HTML_TAG_NONE;
	}
	if (i == size)
		return HOEDOWN_HTML_TAG_NONE;
	if (*tagname != 0)
		return HOEDOWN_HTML_TAG_NONE;
	if (hd_isspace(data[i]) || data[i] == '>')
		return closed ? HOEDOWN_HTML_TAG_CLOSE : HOEDOWN_HTML_TAG_OPEN;
	return HOEDOWN_HTML_TAG_NONE;
}

/* The close of an anchor's opening tag, with the embedder's extra attributes when it has any. */
static void attribute_close(hoedown_buffer *ob, const hoedown_buffer *link, const hoedown_renderer_data *data)
{
	hoedown_html_state *state = state_of(data);
	if (state->link_attributes) {
		hd_buffer_putc(ob, '"');
		state->link_attributes(ob, link, data);
		hd_buffer_putc(ob, '>');
	} else {
		HOEDOWN_BUFPUTSL(ob, "\">");
	}
}

/* ---------------------------------------------------------------------------------------------
 * Span callbacks
 * ------------------------------------------------------------------------------------------- */

static int rndr_autolink(hoedown_buffer *ob, const hoedown_buffer *link, hoedown_autolink_type type,
                         const hoedown_renderer_data *data)
{
	if (!link || !link->size)
		return 0;

	HOEDOWN_BUFPUTSL(ob, "<a href=\"");
	if (type == HOEDOWN_AUTOLINK_EMAIL)
		HOEDOWN_BUFPUTSL(ob, "mailto:");
	escape_href(ob, link->data, link->size);
	attribute_close(ob, link, data);

	if (link->size >= 7 && hoedown_buffer_has_prefix(link, "mailto:") == 0)
		escape_html(ob, link->data + 7, link->size - 7);
	else
		escape_html(ob, link->data, link->size);

	HOEDOWN_BUFPUTSL(ob, "</a>");
	return 1;
}

static int rndr_codespan(hoedown_buffer *ob, const hoedown_buffer *text, const hoedown_renderer_data *data)
{
	HOEDOWN_BUFPUTSL(ob, "<code>");
	if (text)
		escape_html(ob, text->data, text->size);
	HOEDOWN_BUFPUTSL(ob, "</code>");
	return 1;
}

#define WRAPPED_SPAN(name, open, close)                                                                  \
	static int name(hoedown_buffer *ob, const hoedown_buffer *content, const hoedown_renderer_data *data) \
	{                                                                                                    \
		if (!content || !content->size)                                                                  \
			return 0;                                                                                    \
		HOEDOWN_BUFPUTSL(ob, open);                                                                      \
		hd_buffer_put(ob, content->data, content->size);                                            \
		HOEDOWN_BUFPUTSL(ob, close);                                                                     \
		return 1;                                                                                        \
	}

WRAPPED_SPAN(rndr_double_emphasis, "<strong>", "</strong>")
WRAPPED_SPAN(rndr_emphasis, "<em>", "</em>")
WRAPPED_SPAN(rndr_underline, "<u>", "</u>")
WRAPPED_SPAN(rndr_highlight, "<mark>", "</mark>")
WRAPPED_SPAN(rndr_quote, "<q>", "</q>")
WRAPPED_SPAN(rndr_triple_emphasis, "<strong><em>", "</em></strong>")
WRAPPED_SPAN(rndr_strikethrough, "<del>", "</del>")
WRAPPED_SPAN(rndr_superscript, "<sup>", "</sup>")

static int rndr_linebreak(hoedown_buffer *ob, const hoedown_renderer_data *data)
{
	hoedown_html_state *state = state_of(data);
	if (USE_XHTML(state))
		HOEDOWN_BUFPUTSL(ob, "<br/>\n");
	else
		HOEDOWN_BUFPUTSL(ob, "<br>\n");
	return 1;
}

static int rndr_link(hoedown_buffer *ob, const hoedown_buffer *content, const hoedown_buffer *link,
                     const hoedown_buffer *title, const hoedown_renderer_data *data)
{
	HOEDOWN_BUFPUTSL(ob, "<a href=\"");
	if (link && link->size)
		escape_href(ob, link->data, link->size);
	if (title && title->size) {
		HOEDOWN_BUFPUTSL(ob, "\" title=\"");
		escape_html(ob, title->data, title->size);
	}
	attribute_close(ob, link, data);
	if (content && content->size)
		hd_buffer_put(ob, content->data, content->size);
	HOEDOWN_BUFPUTSL(ob, "</a>");
	return 1;
}

static int rndr_image(hoedown_buffer *ob, const hoedown_buffer *link, const hoedown_buffer *title,
                      const hoedown_buffer *alt, const hoedown_renderer_data *data)
{
	hoedown_html_state *state = state_of(data);
	if (!link || !link->size)
		return 0;

	HOEDOWN_BUFPUTSL(ob, "<img src=\"");
	escape_href(ob, link->data, link->size);
	HOEDOWN_BUFPUTSL(ob, "\" alt=\"");
	if (alt && alt->size)
		escape_html(ob, alt->data, alt->size);
	if (title && title->size) {
		HOEDOWN_BUFPUTSL(ob, "\" title=\"");
		escape_html(ob, title->data, title->size);
	}
	if (USE_XHTML(state))
		HOEDOWN_BUFPUTSL(ob, "\"/>");
	else
		HOEDOWN_BUFPUTSL(ob, "\">");
	return 1;
}

static int rndr_raw_html(hoedown_buffer *ob, const hoedown_buffer *text, const hoedown_renderer_data *data)
{
	hoedown_html_state *state = state_of(data);

	if (state->flags & HOEDOWN_RENDER_ESCAPE) {
		escape_html(ob, text->data, text->size);
		return 1;
	}
	if (state->flags & HOEDOWN_RENDER_SKIP_HTML)
		return 1;
	hd_buffer_put(ob, text->data, text->size);
	return 1;
}

static int rndr_footnote_ref(hoedown_buffer *ob, unsigned int num, const hoedown_renderer_data *data)
{
	hoedown_buffer_printf(ob, "<sup id=\"fnref%d\"><a href=\"#fn%d\" rel=\"footnote\">%d</a></sup>", (int)num, (int)num, (int)num);
	return 1;
}

static int rndr_math(hoedown_buffer *ob, const hoedown_buffer *text, int displaymode, const hoedown_renderer_data *data)
{
	hd_buffer_put(ob, (const uint8_t *)(displaymode ? "\\[" : "\\("), 2);
	escape_html(ob, text->data, text->size);
	hd_buffer_put(ob, (const uint8_t *)(displaymode ? "\\]" : "\\)"), 2);
	return 1;
}

static void rndr_normal_text(hoedown_buffer *ob, const hoedown_buffer *content, const hoedown_renderer_data *data)
{
	if (content && content->size)
		escape_html(ob, content->data, content->size);
}

/* ---------------------------------------------------------------------------------------------
 * Block callbacks
 * ------------------------------------------------------------------------------------------- */

static void rndr_blockcode(hoedown_buffer *ob, const hoedown_buffer *text, const hoedown_buffer *lang,
                           const hoedown_renderer_data *data)
{
	newline_first(ob);
	if (lang) {
		HOEDOWN_BUFPUTSL(ob, "<pre><code class=\"language-");
		escape_html(ob, lang->data, lang->size);
		HOEDOWN_BUFPUTSL(ob, "\">");
	} else {
		HOEDOWN_BUFPUTSL(ob, "<pre><code>");
	}
	if (text)
		escape_html(ob, text->data, text->size);
	HOEDOWN_BUFPUTSL(ob, "</code></pre>\n");
}

static void rndr_blockquote(hoedown_buffer *ob, const hoedown_buffer *content, const hoedown_renderer_data *data)
{
	newline_first(ob);
	HOEDOWN_BUFPUTSL(ob, "<blockquote>\n");
	if (content)
		hd_buffer_put(ob, content->data, content->size);
	HOEDOWN_BUFPUTSL(ob, "</blockquote>\n");
}

static void rndr_header(hoedown_buffer *ob, const hoedown_buffer *content, int level, const hoedown_renderer_data *data)
{
	hoedown_html_state *state = state_of(data);

	newline_first(ob);
	HOEDOWN_BUFPUTSL(ob, "<h");
	put_decimal(ob, level);
	if (level <= state->toc_data.nesting_level) {
		HOEDOWN_BUFPUTSL(ob, " id=\"toc_");
		put_decimal(ob, state->toc_data.header_count++);
		hd_buffer_putc(ob, '"');
	}
	hd_buffer_putc(ob, '>');
	if (content)
		hd_buffer_put(ob, content->data, content->size);
	HOEDOWN_BUFPUTSL(ob, "</h");
	put_decimal(ob, level);
	HOEDOWN_BUFPUTSL(ob, ">\n");
}

static void rndr_hrule(hoedown_buffer *ob, const hoedown_renderer_data *data)
{
	hoedown_html_state *state = state_of(data);
	newline_first(ob);
	if (USE_XHTML(state))
		HOEDOWN_BUFPUTSL(ob, "<hr/>\n");
	else
		HOEDOWN_BUFPUTSL(ob, "<hr>\n");
}

static void rndr_list(hoedown_buffer *ob, const hoedown_buffer *content, hoedown_list_item_flags flags,
                      const hoedown_renderer_data *data)
{
	newline_first(ob);
	if (flags & HOEDOWN_LISTITEM_ORDERED)
		HOEDOWN_BUFPUTSL(ob, "<ol>\n");
	else
		HOEDOWN_BUFPUTSL(ob, "<ul>\n");
	if (content)
		hd_buffer_put(ob, content->data, content->size);
	if (flags & HOEDOWN_LISTITEM_ORDERED)
		HOEDOWN_BUFPUTSL(ob, "</ol>\n");
	else
		HOEDOWN_BUFPUTSL(ob, "</ul>\n");
}

static int ends_with(const uint8_t *data, size_t size, const char *suffix)
{
	size_t n = strlen(suffix);
	return size >= n && memcmp(data + size - n, suffix, n) == 0;
}

void hoedown_html_listitem_text(hoedown_buffer *ob, const hoedown_buffer *content, size_t start,
                                hoedown_list_item_flags flags, const hoedown_renderer_data *data)
{
	hoedown_html_state *state = state_of(data);
	size_t size, i, line_start, line_end;
	const uint8_t *text;
	int have_previous = 0, previous_breaks = 0;

	if (!content || start >= content->size)
		return;

	size = content->size;
	while (size > start && content->data[size - 1] == '\n')
		size--;
	text = content->data;

	if (!(state->flags & HOEDOWN_RENDER_HARD_WRAP)) {
		hd_buffer_put(ob, text + start, size - start);
		return;
	}

	i = start;
	while (i < size) {
		const uint8_t *nl = memchr(text + i, '\n', size - i);
		line_start = i;
		i = nl ? (size_t)(nl - text) : size;
		line_end = i;
		while (i < size && text[i] == '\n')
			i++;
		if (line_end == line_start)
			continue;

		if (have_previous) {
			if (previous_breaks) {
				/* the newline after the earlier line was written already */
			} else if (text[line_start] == '<') {
				hd_buffer_putc(ob, '\n');
			} else if (USE_XHTML(state)) {
				HOEDOWN_BUFPUTSL(ob, "<br/>\n");
			} else {
				HOEDOWN_BUFPUTSL(ob, "<br>\n");
			}
		}

		hd_buffer_put(ob, text + line_start, line_end - line_start);

		previous_breaks = text[line_start] == '<' ||
		                  (text[line_end - 1] == '>' &&
		                   (ends_with(text + line_start, line_end - line_start, "<br>") ||
		                    ends_with(text + line_start, line_end - line_start, "<br/>") ||
		                    ends_with(text + line_start, line_end - line_start, "</li>")));
		if (previous_breaks && i < size)
			hd_buffer_putc(ob, '\n');
		have_previous = 1;
	}
}

static void rndr_listitem(hoedown_buffer *ob, const hoedown_buffer *content, hoedown_list_item_flags flags,
                          const hoedown_renderer_data *data)
{
	HOEDOWN_BUFPUTSL(ob, "<li>");
	hoedown_html_listitem_text(ob, content, 0, flags, data);
	HOEDOWN_BUFPUTSL(ob, "</li>\n");
}

static void rndr_paragraph(hoedown_buffer *ob, const hoedown_buffer *content, const hoedown_renderer_data *data)
{
	hoedown_html_state *state = state_of(data);
	size_t i = 0;

	newline_first(ob);
	if (!content || !content->size)
		return;
	while (i < content->size && hd_isspace(content->data[i]))
		i++;
	if (i == content->size)
		return;

	HOEDOWN_BUFPUTSL(ob, "<p>");
	if (state->flags & HOEDOWN_RENDER_HARD_WRAP) {
		size_t org;
		while (i < content->size) {
			const uint8_t *nl = memchr(content->data + i, '\n', content->size - i);
			org = i;
			i = nl ? (size_t)(nl - content->data) : content->size;
			if (i > org)
				hd_buffer_put(ob, content->data + org, i - org);
			/* no break after the last line */
			if (i >= content->size - 1)
				break;
			/* A line that already ends in a break (a hard break typed as two trailing
			 * spaces, or a written <br>) gets no second one: that would show an empty line. */
			if (ends_with(content->data + org, i - org, "<br/>") ||
			    ends_with(content->data + org, i - org, "<br>"))
				hd_buffer_putc(ob, '\n');
			else if (USE_XHTML(state))
				HOEDOWN_BUFPUTSL(ob, "<br/>\n");
			else
				HOEDOWN_BUFPUTSL(ob, "<br>\n");
			i++;
		}
	} else {
		hd_buffer_put(ob, content->data + i, content->size - i);
	}
	HOEDOWN_BUFPUTSL(ob, "</p>\n");
}

static void rndr_table(hoedown_buffer *ob, const hoedown_buffer *content, const hoedown_renderer_data *data)
{
	newline_first(ob);
	HOEDOWN_BUFPUTSL(ob, "<table>\n");
	hd_buffer_put(ob, content->data, content->size);
	HOEDOWN_BUFPUTSL(ob, "</table>\n");
}

static void rndr_table_header(hoedown_buffer *ob, const hoedown_buffer *content, const hoedown_renderer_data *data)
{
	newline_first(ob);
	HOEDOWN_BUFPUTSL(ob, "<thead>\n");
	hd_buffer_put(ob, content->data, content->size);
	HOEDOWN_BUFPUTSL(ob, "</thead>\n");
}

static void rndr_table_body(hoedown_buffer *ob, const hoedown_buffer *content, const hoedown_renderer_data *data)
{
	newline_first(ob);
	HOEDOWN_BUFPUTSL(ob, "<tbody>\n");
	hd_buffer_put(ob, content->data, content->size);
	HOEDOWN_BUFPUTSL(ob, "</tbody>\n");
}

static void rndr_tablerow(hoedown_buffer *ob, const hoedown_buffer *content, const hoedown_renderer_data *data)
{
	HOEDOWN_BUFPUTSL(ob, "<tr>\n");
	if (content)
		hd_buffer_put(ob, content->data, content->size);
	HOEDOWN_BUFPUTSL(ob, "</tr>\n");
}

static void rndr_tablecell(hoedown_buffer *ob, const hoedown_buffer *content, hoedown_table_flags flags,
                           const hoedown_renderer_data *data)
{
	if (flags & HOEDOWN_TABLE_HEADER)
		HOEDOWN_BUFPUTSL(ob, "<th");
	else
		HOEDOWN_BUFPUTSL(ob, "<td");

	switch (flags & HOEDOWN_TABLE_ALIGNMASK) {
	case HOEDOWN_TABLE_ALIGN_CENTER:
		HOEDOWN_BUFPUTSL(ob, " style=\"text-align: center\">");
		break;
	case HOEDOWN_TABLE_ALIGN_LEFT:
		HOEDOWN_BUFPUTSL(ob, " style=\"text-align: left\">");
		break;
	case HOEDOWN_TABLE_ALIGN_RIGHT:
		HOEDOWN_BUFPUTSL(ob, " style=\"text-align: right\">");
		break;
	default:
		HOEDOWN_BUFPUTSL(ob, ">");
	}

	if (content)
		hd_buffer_put(ob, content->data, content->size);

	if (flags & HOEDOWN_TABLE_HEADER)
		HOEDOWN_BUFPUTSL(ob, "</th>\n");
	else
		HOEDOWN_BUFPUTSL(ob, "</td>\n");
}

static void rndr_footnotes(hoedown_buffer *ob, const hoedown_buffer *content, const hoedown_renderer_data *data)
{
	hoedown_html_state *state = state_of(data);

	newline_first(ob);
	HOEDOWN_BUFPUTSL(ob, "<div class=\"footnotes\">\n");
	if (USE_XHTML(state))
		HOEDOWN_BUFPUTSL(ob, "<hr/>\n");
	else
		HOEDOWN_BUFPUTSL(ob, "<hr>\n");
	HOEDOWN_BUFPUTSL(ob, "<ol>\n");
	if (content)
		hd_buffer_put(ob, content->data, content->size);
	HOEDOWN_BUFPUTSL(ob, "\n</ol>\n</div>\n");
}

static void rndr_footnote_def(hoedown_buffer *ob, const hoedown_buffer *content, unsigned int num,
                              const hoedown_renderer_data *data)
{
	size_t i = 0;
	int pfound = 0;

	if (content && content->size >= 4) {
		for (i = 0; i + 4 <= content->size; ++i) {
			if (memcmp(content->data + i, "</p>", 4) == 0) {
				pfound = 1;
				break;
			}
		}
	}

	hoedown_buffer_printf(ob, "\n<li id=\"fn%d\">\n", (int)num);
	if (pfound) {
		hd_buffer_put(ob, content->data, i);
		hoedown_buffer_printf(ob, "&nbsp;<a href=\"#fnref%d\" rev=\"footnote\">&#8617;</a>", (int)num);
		hd_buffer_put(ob, content->data + i, content->size - i);
	} else if (content) {
		hd_buffer_put(ob, content->data, content->size);
	}
	HOEDOWN_BUFPUTSL(ob, "</li>\n");
}

static void rndr_raw_block(hoedown_buffer *ob, const hoedown_buffer *text, const hoedown_renderer_data *data)
{
	size_t org, sz;

	if (!text)
		return;
	sz = text->size;
	while (sz > 0 && text->data[sz - 1] == '\n')
		sz--;
	org = 0;
	while (org < sz && text->data[org] == '\n')
		org++;
	if (org >= sz)
		return;

	newline_first(ob);
	hd_buffer_put(ob, text->data + org, sz - org);
	hd_buffer_putc(ob, '\n');
}

/* ---------------------------------------------------------------------------------------------
 * Table of contents
 * ------------------------------------------------------------------------------------------- */

static void toc_header(hoedown_buffer *ob, const hoedown_buffer *content, int level, const hoedown_renderer_data *data)
{
	hoedown_html_state *state = state_of(data);

	if (level > state->toc_data.nesting_level)
		return;

	if (state->toc_data.current_level == 0)
		state->toc_data.level_offset = level - 1;
	level -= state->toc_data.level_offset;

	if (level > state->toc_data.current_level) {
		while (level > state->toc_data.current_level) {
			HOEDOWN_BUFPUTSL(ob, "<ul>\n<li>\n");
			state->toc_data.current_level++;
		}
	} else if (level < state->toc_data.current_level) {
		HOEDOWN_BUFPUTSL(ob, "</li>\n");
		while (level < state->toc_data.current_level) {
			HOEDOWN_BUFPUTSL(ob, "</ul>\n</li>\n");
			state->toc_data.current_level--;
		}
		HOEDOWN_BUFPUTSL(ob, "<li>\n");
	} else {
		HOEDOWN_BUFPUTSL(ob, "</li>\n<li>\n");
	}

	hoedown_buffer_printf(ob, "<a href=\"#toc_%d\">", state->toc_data.header_count++);
	if (content)
		hd_buffer_put(ob, content->data, content->size);
	HOEDOWN_BUFPUTSL(ob, "</a>\n");
}

static int toc_link(hoedown_buffer *ob, const hoedown_buffer *content, const hoedown_buffer *link,
                    const hoedown_buffer *title, const hoedown_renderer_data *data)
{
	if (content && content->size)
		hd_buffer_put(ob, content->data, content->size);
	return 1;
}

static void toc_finalize(hoedown_buffer *ob, int inline_render, const hoedown_renderer_data *data)
{
	hoedown_html_state *state;

	if (inline_render)
		return;
	state = state_of(data);
	while (state->toc_data.current_level > 0) {
		HOEDOWN_BUFPUTSL(ob, "</li>\n</ul>\n");
		state->toc_data.current_level--;
	}
	state->toc_data.header_count = 0;
}

/* ---------------------------------------------------------------------------------------------
 * Constructors
 * ------------------------------------------------------------------------------------------- */

static const hoedown_renderer_callbacks toc_callbacks = {
	NULL,

	NULL, /* blockcode */
	NULL, /* blockquote */
	toc_header,
	NULL, /* hrule */
	NULL, /* list */
	NULL, /* listitem */
	NULL, /* paragraph */
	NULL, /* table */
	NULL, /* table_header */
	NULL, /* table_body */
	NULL, /* table_row */
	NULL, /* table_cell */
	NULL, /* footnotes */
	NULL, /* footnote_def */
	NULL, /* blockhtml */

	NULL, /* autolink */
	rndr_codespan,
	rndr_double_emphasis,
	rndr_emphasis,
	rndr_underline,
	rndr_highlight,
	rndr_quote,
	NULL, /* image */
	NULL, /* linebreak */
	toc_link,
	rndr_triple_emphasis,
	rndr_strikethrough,
	rndr_superscript,
	NULL, /* footnote_ref */
	NULL, /* math */
	NULL, /* raw_html */

	NULL, /* entity */
	rndr_normal_text,

	NULL, /* doc_header */
	toc_finalize,
};

static const hoedown_renderer_callbacks html_callbacks = {
	NULL,

	rndr_blockcode,
	rndr_blockquote,
	rndr_header,
	rndr_hrule,
	rndr_list,
	rndr_listitem,
	rndr_paragraph,
	rndr_table,
	rndr_table_header,
	rndr_table_body,
	rndr_tablerow,
	rndr_tablecell,
	rndr_footnotes,
	rndr_footnote_def,
	rndr_raw_block,

	rndr_autolink,
	rndr_codespan,
	rndr_double_emphasis,
	rndr_emphasis,
	rndr_underline,
	rndr_highlight,
	rndr_quote,
	rndr_image,
	rndr_linebreak,
	rndr_link,
	rndr_triple_emphasis,
	rndr_strikethrough,
	rndr_superscript,
	rndr_footnote_ref,
	rndr_math,
	rndr_raw_html,

	NULL, /* entity: copied unchanged by the parser */
	rndr_normal_text,

	NULL, /* doc_header */
	NULL, /* doc_footer */
};

hoedown_renderer_callbacks *hoedown_html_toc_renderer_create(int nesting_level)
{
	hoedown_html_state *state = hoedown_calloc(1, sizeof(hoedown_html_state));
	hoedown_renderer_callbacks *renderer = hoedown_alloc_or_abort(sizeof(hoedown_renderer_callbacks));

	state->toc_data.nesting_level = nesting_level;
	memcpy(renderer, &toc_callbacks, sizeof(hoedown_renderer_callbacks));
	renderer->opaque = state;
	return renderer;
}

hoedown_renderer_callbacks *hoedown_html_renderer_create(hoedown_html_render_flags render_flags, int nesting_level)
{
	hoedown_html_state *state = hoedown_calloc(1, sizeof(hoedown_html_state));
	hoedown_renderer_callbacks *renderer = hoedown_alloc_or_abort(sizeof(hoedown_renderer_callbacks));

	state->flags = render_flags;
	state->toc_data.nesting_level = nesting_level;
	memcpy(renderer, &html_callbacks, sizeof(hoedown_renderer_callbacks));
	if (render_flags & (HOEDOWN_RENDER_SKIP_HTML | HOEDOWN_RENDER_ESCAPE))
		renderer->blockhtml = NULL;
	renderer->opaque = state;
	return renderer;
}

void hoedown_html_renderer_destroy(hoedown_renderer_callbacks *renderer)
{
	if (!renderer)
		return;
	HOEDOWN_FREE(renderer->opaque);
	HOEDOWN_FREE(renderer);
}
