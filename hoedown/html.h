/* The HTML renderer and the table-of-contents renderer, and SmartyPants. */
#ifndef HOEDOWN_HTML_H
#define HOEDOWN_HTML_H

#include "hoedown/buffer.h"
#include "hoedown/document.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int hoedown_html_render_flags;
enum {
	HOEDOWN_RENDER_SKIP_HTML = (1 << 0),
	HOEDOWN_RENDER_ESCAPE = (1 << 1),
	HOEDOWN_RENDER_HARD_WRAP = (1 << 2),
	HOEDOWN_RENDER_USE_XHTML = (1 << 3),
	HOEDOWN_RENDER_TASK_LIST = (1 << 4),
	HOEDOWN_RENDER_LINE_NUMBERS = (1 << 5),
	/* set while rendering by the render variants */
	HOEDOWN_RENDER_HAS_MATH = (1 << 6),
	HOEDOWN_RENDER_HAS_CODE_BLOCK = (1 << 7),
	HOEDOWN_RENDER_HAS_FLOW_SEQUENCE = (1 << 8),
	HOEDOWN_RENDER_HAS_MERMAID = (1 << 9),
	HOEDOWN_RENDER_HAS_PLANTUML = (1 << 10),
	HOEDOWN_RENDER_HAS_ECHARTS = (1 << 11),
	HOEDOWN_RENDER_HAS_GRAPHVIZ = (1 << 12)
};

typedef enum hoedown_html_tag {
	HOEDOWN_HTML_TAG_NONE = 0,
	HOEDOWN_HTML_TAG_OPEN = 1,
	HOEDOWN_HTML_TAG_CLOSE = 2
} hoedown_html_tag;

/* The state behind both renderers' `opaque`. */
struct hoedown_html_state {
	void *opaque; /* free for the embedding code */

	struct {
		int header_count;  /* anchored headings written so far: the next anchor number */
		int current_level; /* TOC: depth of the open nested lists */
		int level_offset;  /* TOC: first heading's level minus 1 */
		int nesting_level; /* deepest heading level that gets an anchor or TOC entry */
	} toc_data;

	hoedown_html_render_flags flags;

	/* writes extra attributes into anchor elements when set */
	void (*link_attributes)(hoedown_buffer *ob, const hoedown_buffer *url, const hoedown_renderer_data *data);
};
typedef struct hoedown_html_state hoedown_html_state;

/* HOEDOWN_HTML_TAG_OPEN or _CLOSE when the text starts with that tag of exactly this name. */
hoedown_html_tag hoedown_html_tag_check(const uint8_t *data, size_t size, const char *tagname);

hoedown_renderer_callbacks *hoedown_html_renderer_create(hoedown_html_render_flags render_flags, int nesting_level);
hoedown_renderer_callbacks *hoedown_html_toc_renderer_create(int nesting_level);
void hoedown_html_renderer_destroy(hoedown_renderer_callbacks *renderer);

/* Other names of the two constructors. */
#define hoedown_html_renderer_new hoedown_html_renderer_create
#define hoedown_html_toc_renderer_new hoedown_html_toc_renderer_create

/* Writes a list item's rendered content from byte `start` on; with hard wrap, the item's text
 * lines are joined with line breaks. */
void hoedown_html_listitem_text(hoedown_buffer *ob, const hoedown_buffer *content, size_t start,
                                hoedown_list_item_flags flags, const hoedown_renderer_data *data);

/* Rewrites rendered HTML typographically (curly quotes, dashes, ellipses, symbols, fractions). */
void hoedown_smartypants_render(hoedown_buffer *ob, const uint8_t *data, size_t size);

#ifdef __cplusplus
}
#endif

#endif
