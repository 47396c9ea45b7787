/* The Markdown parser: turns UTF-8 Markdown bytes into calls of a renderer's callbacks. */
#ifndef HOEDOWN_DOCUMENT_H
#define HOEDOWN_DOCUMENT_H

#include "hoedown/buffer.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned int hoedown_extension_flags;
enum {
	HOEDOWN_EXTENSION_TABLES = (1 << 0),
	HOEDOWN_EXTENSION_FENCED_CODE = (1 << 1),
	HOEDOWN_EXTENSION_FOOTNOTES = (1 << 2),
	HOEDOWN_EXTENSION_AUTOLINK = (1 << 3),
	HOEDOWN_EXTENSION_STRIKETHROUGH = (1 << 4),
	HOEDOWN_EXTENSION_UNDERLINE = (1 << 5),
	HOEDOWN_EXTENSION_HIGHLIGHT = (1 << 6),
	HOEDOWN_EXTENSION_QUOTE = (1 << 7),
	HOEDOWN_EXTENSION_SUPERSCRIPT = (1 << 8),
	HOEDOWN_EXTENSION_MATH = (1 << 9),
	HOEDOWN_EXTENSION_NO_INTRA_EMPHASIS = (1 << 11),
	HOEDOWN_EXTENSION_SPACE_HEADERS = (1 << 12),
	HOEDOWN_EXTENSION_MATH_EXPLICIT = (1 << 13),
	HOEDOWN_EXTENSION_DISABLE_INDENTED_CODE = (1 << 14)
};

typedef unsigned int hoedown_list_item_flags;
enum {
	HOEDOWN_LISTITEM_ORDERED = (1 << 0),
	HOEDOWN_LISTITEM_BLOCK = (1 << 1),
	HOEDOWN_LISTITEM_END = (1 << 3)
};

typedef unsigned int hoedown_table_flags;
enum {
	HOEDOWN_TABLE_ALIGN_LEFT = 1,
	HOEDOWN_TABLE_ALIGN_RIGHT = 2,
	HOEDOWN_TABLE_ALIGN_CENTER = 3,
	HOEDOWN_TABLE_ALIGNMASK = 3,
	HOEDOWN_TABLE_HEADER = 4
};

typedef enum hoedown_autolink_type {
	HOEDOWN_AUTOLINK_NONE = 0,  /* not an autolink */
	HOEDOWN_AUTOLINK_NORMAL = 1, /* a URL */
	HOEDOWN_AUTOLINK_EMAIL = 2   /* an e-mail address without "mailto:" */
} hoedown_autolink_type;

/* What every callback receives last: a copy of the renderer's opaque pointer. */
typedef struct hoedown_renderer_data {
	void *opaque;
} hoedown_renderer_data;

/* A renderer: its state pointer and 35 callbacks, any of which may be empty. Each callback gets
 * the output buffer first and the renderer data last; the buffers in between are read-only.
 * Span callbacks return nonzero when they wrote the construct and 0 to leave it as text. */
struct hoedown_renderer_callbacks {
	void *opaque;

	/* block level */
	void (*blockcode)(hoedown_buffer *ob, const hoedown_buffer *text, const hoedown_buffer *lang,
	                  const hoedown_renderer_data *data);
	void (*blockquote)(hoedown_buffer *ob, const hoedown_buffer *content, const hoedown_renderer_data *data);
	void (*header)(hoedown_buffer *ob, const hoedown_buffer *content, int level, const hoedown_renderer_data *data);
	void (*hrule)(hoedown_buffer *ob, const hoedown_renderer_data *data);
	void (*list)(hoedown_buffer *ob, const hoedown_buffer *content, hoedown_list_item_flags flags,
	             const hoedown_renderer_data *data);
	void (*listitem)(hoedown_buffer *ob, const hoedown_buffer *content, hoedown_list_item_flags flags,
	                 const hoedown_renderer_data *data);
	void (*paragraph)(hoedown_buffer *ob, const hoedown_buffer *content, const hoedown_renderer_data *data);
	void (*table)(hoedown_buffer *ob, const hoedown_buffer *content, const hoedown_renderer_data *data);
	void (*table_header)(hoedown_buffer *ob, const hoedown_buffer *content, const hoedown_renderer_data *data);
	void (*table_body)(hoedown_buffer *ob, const hoedown_buffer *content, const hoedown_renderer_data *data);
	void (*table_row)(hoedown_buffer *ob, const hoedown_buffer *content, const hoedown_renderer_data *data);
	void (*table_cell)(hoedown_buffer *ob, const hoedown_buffer *content, hoedown_table_flags flags,
	                   const hoedown_renderer_data *data);
	void (*footnotes)(hoedown_buffer *ob, const hoedown_buffer *content, const hoedown_renderer_data *data);
	void (*footnote_def)(hoedown_buffer *ob, const hoedown_buffer *content, unsigned int num,
	                     const hoedown_renderer_data *data);
	void (*blockhtml)(hoedown_buffer *ob, const hoedown_buffer *text, const hoedown_renderer_data *data);

	/* span level */
	int (*autolink)(hoedown_buffer *ob, const hoedown_buffer *link, hoedown_autolink_type type,
	                const hoedown_renderer_data *data);
	int (*codespan)(hoedown_buffer *ob, const hoedown_buffer *text, const hoedown_renderer_data *data);
	int (*double_emphasis)(hoedown_buffer *ob, const hoedown_buffer *content, const hoedown_renderer_data *data);
	int (*emphasis)(hoedown_buffer *ob, const hoedown_buffer *content, const hoedown_renderer_data *data);
	int (*underline)(hoedown_buffer *ob, const hoedown_buffer *content, const hoedown_renderer_data *data);
	int (*highlight)(hoedown_buffer *ob, const hoedown_buffer *content, const hoedown_renderer_data *data);
	int (*quote)(hoedown_buffer *ob, const hoedown_buffer *content, const hoedown_renderer_data *data);
	int (*image)(hoedown_buffer *ob, const hoedown_buffer *link, const hoedown_buffer *title,
	             const hoedown_buffer *alt, const hoedown_renderer_data *data);
	int (*linebreak)(hoedown_buffer *ob, const hoedown_renderer_data *data);
	int (*link)(hoedown_buffer *ob, const hoedown_buffer *content, const hoedown_buffer *link,
	            const hoedown_buffer *title, const hoedown_renderer_data *data);
	int (*triple_emphasis)(hoedown_buffer *ob, const hoedown_buffer *content, const hoedown_renderer_data *data);
	int (*strikethrough)(hoedown_buffer *ob, const hoedown_buffer *content, const hoedown_renderer_data *data);
	int (*superscript)(hoedown_buffer *ob, const hoedown_buffer *content, const hoedown_renderer_data *data);
	int (*footnote_ref)(hoedown_buffer *ob, unsigned int num, const hoedown_renderer_data *data);
	int (*math)(hoedown_buffer *ob, const hoedown_buffer *text, int displaymode, const hoedown_renderer_data *data);
	int (*raw_html)(hoedown_buffer *ob, const hoedown_buffer *text, const hoedown_renderer_data *data);

	/* low level */
	void (*entity)(hoedown_buffer *ob, const hoedown_buffer *text, const hoedown_renderer_data *data);
	void (*normal_text)(hoedown_buffer *ob, const hoedown_buffer *text, const hoedown_renderer_data *data);

	/* document */
	void (*doc_header)(hoedown_buffer *ob, int inline_render, const hoedown_renderer_data *data);
	void (*doc_footer)(hoedown_buffer *ob, int inline_render, const hoedown_renderer_data *data);
};
typedef struct hoedown_renderer_callbacks hoedown_renderer_callbacks;

typedef struct hoedown_document hoedown_document;

/* The most work buffers a document keeps in use, whatever its caller asks for: each one is a level
 * of recursion, and this many fit well in a worker thread's stack. */
#define HOEDOWN_MAX_NESTING 1000

/* A parser for one renderer. The caller keeps the renderer alive until the document is destroyed.
 * `max_nesting` (at most HOEDOWN_MAX_NESTING; more counts as that) bounds the work buffers in use;
 * deeper content is kept as plain text. */
hoedown_document *hoedown_document_new(const hoedown_renderer_callbacks *renderer,
                                       hoedown_extension_flags extensions, size_t max_nesting);

/* Renders a whole text (any bytes, no terminator needed) into `output`. */
void hoedown_document_render(hoedown_document *doc, hoedown_buffer *output, const uint8_t *data, size_t size);

void hoedown_document_destroy(hoedown_document *doc);

/* End of a code fence run at the start of the text (0 when the line opens no fence); the run's
 * width and character go to `width` and `chr` when given. */
size_t hoedown_code_fence_prefix(const uint8_t *data, size_t size, size_t *width, uint8_t *chr);

/* First unescaped `delimiter` byte outside code spans and bracketed links; 0 when none. */
size_t hoedown_find_delimiter(const uint8_t *data, size_t size, uint8_t delimiter);

/* Appends `data` with each tab expanded to the next column that is a multiple of 4. */
void hoedown_expand_tabs(hoedown_buffer *output, const uint8_t *data, size_t size);

#ifdef __cplusplus
}
#endif

#endif
