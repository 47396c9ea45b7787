/* The Markdown parser: document life cycle, first pass (reference and footnote definitions),
 * inline constructs and block rules. It never writes HTML itself; every construct goes to a
 * renderer callback. */
#include "hoedown/document.h"

#include "hoedown/alloc.h"
#include "hoedown/autolink.h"
#include "hoedown/charclass.h"
#include "hoedown/html_blocks.h"
#include "hoedown/stack.h"

#include <assert.h>
#include <stdlib.h>
#include <string.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#define REF_TABLE_SIZE 8

enum { BUFFER_BLOCK = 0, BUFFER_SPAN = 1 };

/* ---------------------------------------------------------------------------------------------
 * Records
 * ------------------------------------------------------------------------------------------- */

struct hoedown_link_ref {
	unsigned int id;
	hoedown_buffer *link;
	hoedown_buffer *title;
	struct hoedown_link_ref *next;
};
typedef struct hoedown_link_ref hoedown_link_ref;

struct hoedown_footnote_ref {
	unsigned int id;
	int is_used;
	unsigned int num;
	hoedown_buffer *contents;
};
typedef struct hoedown_footnote_ref hoedown_footnote_ref;

struct hoedown_footnote_item {
	hoedown_footnote_ref *ref;
	struct hoedown_footnote_item *next;
};
typedef struct hoedown_footnote_item hoedown_footnote_item;

struct hoedown_footnote_list {
	unsigned int count;
	hoedown_footnote_item *head;
	hoedown_footnote_item *tail;
};
typedef struct hoedown_footnote_list hoedown_footnote_list;

/* Lookup index from a label hash to one record: the newest link reference or the first footnote
 * of that hash. It answers exactly what a walk of the lists would answer, in constant time, so
 * documents with very many definitions stay linear. Open addressing, power-of-two capacity. */
struct label_index {
	unsigned int *ids;
	void **items;
	size_t count;
	size_t capacity;
};

/* Per-text caches of one inline parse. They only ever shortcut scans whose outcome they know, so
 * results are exactly those of the plain scans. */
struct next_byte_cache {
	const uint8_t *from;   /* the query that filled the cache */
	const uint8_t *result; /* first occurrence at or after `from`, or the text end */
};

/* The same for a short byte string: its first occurrence starting at or after `from`. */
struct next_sub_cache {
	const uint8_t *from;
	const uint8_t *result;
};

/* The delimiters that find_delim looks for within a frame's text, and what it knows of scans
 * for one of them: once scans to the text end have made many stops, a memo of what a scan that
 * reaches a stop finds, per byte of the text: 0 not known yet, 1 nothing, else 2 + the offset in
 * the text of what it finds. */
enum { DELIM_KINDS = 7 };

struct delim_memo {
	uint32_t *found;
	size_t stops; /* stops made while there was no memo */
};

/* Stops that scans to the end of a text of `n` bytes make before its memo is built. (The engine's
 * tests build the parser once more with other values, to check that the memo changes nothing.) */
#ifndef HOEDOWN_DELIM_MEMO_AFTER
#define HOEDOWN_DELIM_MEMO_AFTER(n) (4 * (n) + 1024)
#endif

struct inline_frame {
	const uint8_t *start;
	const uint8_t *end;
	struct next_byte_cache next_close_bracket; /* ']' */
	struct next_byte_cache next_close_paren;   /* ')' */
	struct next_byte_cache next_close_angle;   /* '>' */
	struct next_byte_cache next_url_stop;      /* '>', quotes, space, line end */
	struct next_sub_cache next_comment_end;    /* "-->" */
	struct next_sub_cache next_math_end[4];    /* "$$", "$", two backslashes and "]" or ")" */
	/* For the double emphasis closers of "*", "_", "~" and "=": the last position p with
	 * p[0] == p[1] == c and p[-1] inside the text and not a space or line end (NULL: none). */
	const uint8_t *last_double[4];
	uint8_t have_double[4];
	/* Code spans: the backtick run that ends at `bt_run_end`, and the longest run after it. */
	const uint8_t *bt_run_start;
	const uint8_t *bt_run_end;
	size_t bt_max_after;
	/* The last link-text label hashed: its bounds, length after line-end folding, and hash. */
	const uint8_t *label_start;
	const uint8_t *label_end;
	size_t label_len;
	unsigned int label_hash;
	/* Link destinations: bytes scanned so far, and the index built once that grows too large. */
	size_t paren_scanned;
	struct paren_index *parens;
	/* Quote spans: the same for runs of double quotes. */
	const uint8_t *dq_run_start;
	const uint8_t *dq_run_end;
	size_t dq_max_after;
	/* What delimiter scans to the text end found, per delimiter (see scan_delim). */
	struct delim_memo delims[DELIM_KINDS];
};

typedef size_t (*char_trigger)(hoedown_buffer *ob, hoedown_document *doc, uint8_t *data, size_t offset,
                               size_t size);

struct hoedown_document {
	hoedown_renderer_callbacks md;
	hoedown_renderer_data data;

	hoedown_link_ref *refs[REF_TABLE_SIZE];
	hoedown_footnote_list footnotes_found;
	hoedown_footnote_list footnotes_used;
	uint8_t active_char[256];
	hoedown_stack work_bufs[2];
	hoedown_extension_flags ext_flags;
	size_t max_nesting;
	int in_link_body;

	struct label_index ref_index;
	struct label_index footnote_index;
	struct inline_frame *frame;
};

/* ---------------------------------------------------------------------------------------------
 * Small helpers
 * ------------------------------------------------------------------------------------------- */

static inline int is_space_nl(uint8_t c)
{
	return c == ' ' || c == '\n';
}

/* The label hash: case-insensitive (ASCII), compared by value alone. */
static unsigned int hash_label(const uint8_t *data, size_t size)
{
	size_t i;
	unsigned int hash = 0;
	for (i = 0; i < size; ++i)
		hash = hd_tolower(data[i]) + (hash << 6) + (hash << 16) - hash;
	return hash;
}

static hoedown_buffer *newbuf(hoedown_document *doc, int type)
{
	static const size_t buf_size[2] = {256, 64};
	hoedown_buffer *work = NULL;
	hoedown_stack *pool = &doc->work_bufs[type];

	if (pool->size < pool->asize && pool->item[pool->size] != NULL) {
		work = pool->item[pool->size++];
		work->size = 0;
	} else {
		work = hoedown_buffer_create(buf_size[type]);
		hoedown_stack_push(pool, work);
	}
	return work;
}

static void popbuf(hoedown_document *doc, int type)
{
	doc->work_bufs[type].size--;
}

static int nesting_exceeded(const hoedown_document *doc)
{
	return doc->work_bufs[BUFFER_SPAN].size + doc->work_bufs[BUFFER_BLOCK].size > doc->max_nesting;
}

/* A borrowed, read-only view of bytes. */
static inline hoedown_buffer view_of(const uint8_t *data, size_t size)
{
	hoedown_buffer v;
	memset(&v, 0, sizeof v);
	v.data = (uint8_t *)data;
	v.size = size;
	return v;
}

/* Content nested deeper than the document allows is kept as plain text: dropping it would lose
 * the writer's words from every rendering. */
static void keep_as_text(hoedown_buffer *ob, hoedown_document *doc, const uint8_t *data, size_t size)
{
	hoedown_buffer work = view_of(data, size);

	if (doc->md.normal_text)
		doc->md.normal_text(ob, &work, &doc->data);
	else
		hd_buffer_put(ob, data, size);
}

/* Copies `src` without the backslashes that escape the byte after them. */
static void unescape_text(hoedown_buffer *ob, const uint8_t *src, size_t size)
{
	size_t i = 0, org;
	while (i < size) {
		const uint8_t *slash = memchr(src + i, '\\', size - i);
		org = i;
		i = slash ? (size_t)(slash - src) : size;
		if (i > org)
			hd_buffer_put(ob, src + org, i - org);
		if (i + 1 >= size)
			break;
		hd_buffer_putc(ob, src[i + 1]);
		i += 2;
	}
}

/* ---------------------------------------------------------------------------------------------
 * Label index
 * ------------------------------------------------------------------------------------------- */

static size_t index_slot(unsigned int id, size_t capacity)
{
	return (size_t)((id * 2654435761u) ^ (id >> 16)) & (capacity - 1);
}

static void index_clear(struct label_index *ix)
{
	HOEDOWN_FREE(ix->ids);
	HOEDOWN_FREE(ix->items);
	memset(ix, 0, sizeof *ix);
}

static void index_grow(struct label_index *ix)
{
	size_t old_capacity = ix->capacity, i;
	unsigned int *old_ids = ix->ids;
	void **old_items = ix->items;

	ix->capacity = old_capacity ? old_capacity * 2 : 64;
	ix->ids = hoedown_calloc(ix->capacity, sizeof(unsigned int));
	ix->items = hoedown_calloc(ix->capacity, sizeof(void *));
	for (i = 0; i < old_capacity; ++i) {
		if (old_items[i]) {
			size_t s = index_slot(old_ids[i], ix->capacity);
			while (ix->items[s])
				s = (s + 1) & (ix->capacity - 1);
			ix->ids[s] = old_ids[i];
			ix->items[s] = old_items[i];
		}
	}
	HOEDOWN_FREE(old_ids);
	HOEDOWN_FREE(old_items);
}

/* Stores `item` for `id`; an existing entry is replaced only when `replace` is set. */
static void index_put(struct label_index *ix, unsigned int id, void *item, int replace)
{
	size_t s;
	if ((ix->count + 1) * 2 > ix->capacity)
		index_grow(ix);
	s = index_slot(id, ix->capacity);
	while (ix->items[s]) {
		if (ix->ids[s] == id) {
			if (replace)
				ix->items[s] = item;
			return;
		}
		s = (s + 1) & (ix->capacity - 1);
	}
	ix->ids[s] = id;
	ix->items[s] = item;
	ix->count++;
}

static void *index_get(const struct label_index *ix, unsigned int id)
{
	size_t s;
	if (!ix->capacity)
		return NULL;
	s = index_slot(id, ix->capacity);
	while (ix->items[s]) {
		if (ix->ids[s] == id)
			return ix->items[s];
		s = (s + 1) & (ix->capacity - 1);
	}
	return NULL;
}

/* ---------------------------------------------------------------------------------------------
 * Link references and footnotes
 * ------------------------------------------------------------------------------------------- */

static hoedown_link_ref *add_link_ref(hoedown_document *doc, const uint8_t *name, size_t name_size)
{
	hoedown_link_ref *ref = hoedown_calloc(1, sizeof(hoedown_link_ref));
	ref->id = hash_label(name, name_size);
	ref->next = doc->refs[ref->id % REF_TABLE_SIZE];
	doc->refs[ref->id % REF_TABLE_SIZE] = ref;
	index_put(&doc->ref_index, ref->id, ref, 1);
	return ref;
}

/* The newest definition whose label has the same hash. */
static hoedown_link_ref *find_link_ref(hoedown_document *doc, const uint8_t *name, size_t length)
{
	return index_get(&doc->ref_index, hash_label(name, length));
}

static void free_link_refs(hoedown_document *doc)
{
	size_t i;
	for (i = 0; i < REF_TABLE_SIZE; ++i) {
		hoedown_link_ref *r = doc->refs[i], *next;
		while (r) {
			next = r->next;
			hoedown_buffer_free(r->link);
			hoedown_buffer_free(r->title);
			HOEDOWN_FREE(r);
			r = next;
		}
		doc->refs[i] = NULL;
	}
	index_clear(&doc->ref_index);
}

static void footnote_list_add(hoedown_footnote_list *list, hoedown_footnote_ref *ref)
{
	hoedown_footnote_item *item = hoedown_calloc(1, sizeof(hoedown_footnote_item));
	item->ref = ref;
	if (list->head == NULL) {
		list->head = list->tail = item;
	} else {
		list->tail->next = item;
		list->tail = item;
	}
	list->count++;
}

static void footnote_list_free(hoedown_footnote_list *list, int free_refs)
{
	hoedown_footnote_item *item = list->head, *next;
	while (item) {
		next = item->next;
		if (free_refs) {
			hoedown_buffer_free(item->ref->contents);
			HOEDOWN_FREE(item->ref);
		}
		HOEDOWN_FREE(item);
		item = next;
	}
	list->head = list->tail = NULL;
	list->count = 0;
}

/* The first definition whose label has the same hash. */
static hoedown_footnote_ref *find_footnote_ref(hoedown_document *doc, const uint8_t *name, size_t length)
{
	return index_get(&doc->footnote_index, hash_label(name, length));
}

static void parse_inline(hoedown_buffer *ob, hoedown_document *doc, uint8_t *data, size_t size);
static void parse_blocks(hoedown_buffer *ob, hoedown_document *doc, uint8_t *data, size_t size);

/* ---------------------------------------------------------------------------------------------
 * First pass: reference and footnote definitions, tab expansion, line ends
 * ------------------------------------------------------------------------------------------- */

/* Up to three leading spaces; returns the position after them, or `end` + 1 on a fourth. */
static size_t skip_up_to_three_spaces(const uint8_t *data, size_t i, size_t end)
{
	size_t n = 0;
	while (n < 3 && i < end && data[i] == ' ') {
		i++;
		n++;
	}
	if (n == 3 && i < end && data[i] == ' ')
		return end + 1;
	return i;
}

/* Position after the line end at `i` ("\r\n" counts as one), or `i` when no line end is there. */
static size_t skip_line_end(const uint8_t *data, size_t i, size_t end)
{
	if (i < end && data[i] == '\r') {
		i++;
		if (i < end && data[i] == '\n')
			i++;
	} else if (i < end && data[i] == '\n') {
		i++;
	}
	return i;
}

static int is_blank_run(const uint8_t *data, size_t size)
{
	size_t i;
	for (i = 0; i < size; ++i)
		if (data[i] != ' ')
			return 0;
	return 1;
}

/* A footnote definition at `beg`: stored, and *last set past it. */
static int is_footnote(const uint8_t *data, size_t beg, size_t end, size_t *last, hoedown_document *doc)
{
	size_t i, id_offset, id_end, start, line_end, ind, first_line;
	int in_empty = 0;
	hoedown_buffer *contents;
	hoedown_footnote_ref *ref;

	i = skip_up_to_three_spaces(data, beg, end);
	if (i >= end || data[i] != '[')
		return 0;
	i++;
	if (i >= end || data[i] != '^')
		return 0;
	i++;
	id_offset = i;
	while (i < end && data[i] != '\n' && data[i] != '\r' && data[i] != ']')
		i++;
	if (i >= end || data[i] != ']')
		return 0;
	id_end = i;
	i++;
	if (i >= end || data[i] != ':')
		return 0;
	i++;

	contents = hoedown_buffer_create(64);
	start = first_line = i;
	while (start < end) {
		line_end = start;
		while (line_end < end && data[line_end] != '\n' && data[line_end] != '\r')
			line_end++;

		if (is_blank_run(data + start, line_end - start)) {
			in_empty = 1;
			start = skip_line_end(data, line_end, end);
			continue;
		}

		ind = 0;
		while (ind < 4 && data[start + ind] == ' ')
			ind++;
		if (ind == 0 && !(start == first_line && data[start] == '\t'))
			break;

		if (in_empty) {
			hd_buffer_putc(contents, '\n');
			in_empty = 0;
		}
		hd_buffer_put(contents, data + start + ind, line_end - start - ind);
		if (line_end < end)
			hd_buffer_putc(contents, '\n');
		start = skip_line_end(data, line_end, end);
	}
	*last = start;

	ref = hoedown_calloc(1, sizeof(hoedown_footnote_ref));
	ref->id = hash_label(data + id_offset, id_end - id_offset);
	ref->contents = contents;
	footnote_list_add(&doc->footnotes_found, ref);
	index_put(&doc->footnote_index, ref->id, ref, 0);
	return 1;
}

/* A link reference definition at `beg`: stored, and *last set past it. */
static int is_ref(const uint8_t *data, size_t beg, size_t end, size_t *last, hoedown_document *doc)
{
	size_t i, id_offset, id_end, link_offset, link_end, title_offset = 0, title_end = 0, line_end = 0;
	int has_line_end = 0;
	hoedown_link_ref *ref;

	i = skip_up_to_three_spaces(data, beg, end);
	if (i >= end || data[i] != '[')
		return 0;
	i++;
	id_offset = i;
	while (i < end && data[i] != '\n' && data[i] != '\r' && data[i] != ']')
		i++;
	if (i >= end || data[i] != ']')
		return 0;
	id_end = i;
	i++;
	if (i >= end || data[i] != ':')
		return 0;
	i++;

	while (i < end && data[i] == ' ')
		i++;
	i = skip_line_end(data, i, end);
	while (i < end && data[i] == ' ')
		i++;
	if (i >= end)
		return 0;

	if (data[i] == '<')
		i++;
	link_offset = i;
	while (i < end && data[i] != ' ' && data[i] != '\n' && data[i] != '\r')
		i++;
	link_end = (i > link_offset && data[i - 1] == '>') ? i - 1 : i;
	if (link_end == link_offset)
		return 0;

	while (i < end && data[i] == ' ')
		i++;
	if (i < end && data[i] != '\n' && data[i] != '\r' && data[i] != '\'' && data[i] != '"' && data[i] != '(')
		return 0;

	if (i >= end || data[i] == '\n' || data[i] == '\r') {
		has_line_end = 1;
		line_end = (i + 1 < end && data[i] == '\r' && data[i + 1] == '\n') ? i + 1 : i;
		i = line_end + 1;
		while (i < end && data[i] == ' ')
			i++;
	}

	if (i + 1 < end && (data[i] == '\'' || data[i] == '"' || data[i] == '(')) {
		size_t le, t_end;
		i++;
		title_offset = i;
		while (i < end && data[i] != '\n' && data[i] != '\r')
			i++;
		le = (i + 1 < end && data[i] == '\r' && data[i + 1] == '\n') ? i + 1 : i;
		t_end = i;
		while (t_end > title_offset && data[t_end - 1] == ' ')
			t_end--;
		if (t_end > title_offset &&
		    (data[t_end - 1] == '\'' || data[t_end - 1] == '"' || data[t_end - 1] == ')')) {
			has_line_end = 1;
			line_end = le;
			title_end = t_end - 1;
		} else {
			title_offset = title_end = 0;
		}
	}

	if (!has_line_end)
		return 0;

	*last = line_end + 1 < end ? line_end + 1 : end;

	ref = add_link_ref(doc, data + id_offset, id_end - id_offset);
	ref->link = hoedown_buffer_create(link_end - link_offset);
	hd_buffer_put(ref->link, data + link_offset, link_end - link_offset);
	if (title_end > title_offset) {
		ref->title = hoedown_buffer_create(title_end - title_offset);
		hd_buffer_put(ref->title, data + title_offset, title_end - title_offset);
	}
	return 1;
}

void hoedown_expand_tabs(hoedown_buffer *ob, const uint8_t *line, size_t size)
{
	size_t i = 0, tab = 0;

	while (i < size) {
		size_t org = i;
		while (i < size && line[i] != '\t') {
			/* count columns, not UTF-8 continuation bytes */
			if ((line[i] & 0xc0) != 0x80)
				tab++;
			i++;
		}
		if (i > org)
			hd_buffer_put(ob, line + org, i - org);
		if (i >= size)
			break;
		do {
			hd_buffer_putc(ob, ' ');
			tab++;
		} while (tab % 4);
		i++;
	}
}

size_t hoedown_code_fence_prefix(const uint8_t *data, size_t size, size_t *width, uint8_t *chr)
{
	size_t i = 0, n = 1;
	uint8_t c;

	if (size < 3)
		return 0;
	while (i < 3 && data[i] == ' ')
		i++;
	if (i + 2 >= size || !(data[i] == '~' || data[i] == '`'))
		return 0;
	c = data[i];
	while (++i < size && data[i] == c)
		++n;
	if (n < 3)
		return 0;
	if (width)
		*width = n;
	if (chr)
		*chr = c;
	return i;
}

/* ---------------------------------------------------------------------------------------------
 * Inline parsing: scan caches
 * ------------------------------------------------------------------------------------------- */

/* First `c` in [from, limit), or `limit`. With a frame that holds the range, the answer comes
 * from (and refills) the frame's cache, so repeated searches from nearby positions are cheap. */
static const uint8_t *next_byte(struct next_byte_cache *cache, const struct inline_frame *f, uint8_t c,
                                const uint8_t *from, const uint8_t *limit)
{
	const uint8_t *r;
	if (from >= limit)
		return limit;
	if (!cache || !f || from < f->start || limit > f->end) {
		r = memchr(from, c, (size_t)(limit - from));
		return r ? r : limit;
	}
	if (!(cache->from && from >= cache->from && from <= cache->result)) {
		r = memchr(from, c, (size_t)(f->end - from));
		cache->from = from;
		cache->result = r ? r : f->end;
	}
	return cache->result < limit ? cache->result : limit;
}

static struct next_byte_cache *frame_cache_for(struct inline_frame *f, uint8_t c)
{
	if (!f)
		return NULL;
	if (c == ']')
		return &f->next_close_bracket;
	if (c == ')')
		return &f->next_close_paren;
	if (c == '>')
		return &f->next_close_angle;
	return NULL;
}


/* First occurrence of `pat` (len >= 1) that starts in [from, end) and fits before `end`, or `end`. */
static const uint8_t *find_sub(const uint8_t *from, const uint8_t *end, const char *pat, size_t len)
{
	const uint8_t *p = from;
	while (p < end && (size_t)(end - p) >= len) {
		p = memchr(p, (uint8_t)pat[0], (size_t)(end - p) - len + 1);
		if (!p)
			break;
		if (memcmp(p, pat, len) == 0)
			return p;
		p++;
	}
	return end;
}

/* find_sub through a cache that belongs to texts ending at `end`. */
static const uint8_t *next_sub(struct next_sub_cache *c, const uint8_t *end, const char *pat, size_t len,
                               const uint8_t *from)
{
	if (from >= end)
		return end;
	if (!c)
		return find_sub(from, end, pat, len);
	if (!(c->from && from >= c->from && from <= c->result)) {
		c->from = from;
		c->result = find_sub(from, end, pat, len);
	}
	return c->result;
}

static const uint8_t url_stop_bytes[256] = {['>'] = 1, ['\''] = 1, ['"'] = 1, [' '] = 1, ['\n'] = 1};

/* First byte of `set` in [from, limit) through a frame cache, or `limit`. */
static const uint8_t *next_in_set(struct next_byte_cache *cache, const struct inline_frame *f, const uint8_t *set,
                                  const uint8_t *from, const uint8_t *limit)
{
	const uint8_t *p;
	if (from >= limit)
		return limit;
	if (cache && f && from >= f->start && limit <= f->end) {
		if (!(cache->from && from >= cache->from && from <= cache->result)) {
			for (p = from; p < f->end && !set[*p]; ++p)
				;
			cache->from = from;
			cache->result = p;
		}
		return cache->result < limit ? cache->result : limit;
	}
	for (p = from; p < limit && !set[*p]; ++p)
		;
	return p;
}

/* 1 when the byte at `i` follows an odd number of backslashes (counted back to `data`). */
static int is_escaped(const uint8_t *data, size_t i)
{
	size_t k = 0;
	while (k < i && data[i - 1 - k] == '\\')
		k++;
	return (int)(k & 1);
}

/* The scan of find_delim: the first unescaped `c` outside code spans and bracketed links, or NULL.
 * It stops to look at each `c`, "[" and "`" (a stop) and goes on from a stop in a way that depends
 * only on the stop's position, the text end and whether the stop is escaped, so every scan that
 * reaches a stop finds the same as any other that reaches it. Scans to the frame's end are given
 * the frame's memo for `c` (`memo`): they answer from it at the first stop it knows; with `write`
 * they store `write` at each stop up to the first one it knows (find_delim runs a scan a second
 * time to store the answer of the first). Stops right after a backslash are neither stored nor
 * looked up, because whether they are escaped depends on where the scan began; no other stop is
 * escaped. `stops` counts the stops made. */
/* The first of bytes `a`, `b` and `c` from `i` on, or `size`; sixteen bytes a step where the
 * processor allows. */
static size_t next_of_three(const uint8_t *data, size_t i, size_t size, uint8_t a, uint8_t b, uint8_t c)
{
#ifdef __SSE2__
	const __m128i va = _mm_set1_epi8((char)a), vb = _mm_set1_epi8((char)b), vc = _mm_set1_epi8((char)c);
	while (i + 16 <= size) {
		__m128i v = _mm_loadu_si128((const __m128i *)(data + i));
		unsigned int mask = (unsigned int)_mm_movemask_epi8(
		    _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb)), _mm_cmpeq_epi8(v, vc)));
		if (mask)
			return i + (size_t)__builtin_ctz(mask);
		i += 16;
	}
#endif
	while (i < size && data[i] != a && data[i] != b && data[i] != c)
		i++;
	return i;
}

static const uint8_t *scan_delim(struct inline_frame *f, uint32_t *memo, uint32_t write, size_t *stops,
                                 const uint8_t *data, size_t size, uint8_t c)
{
	const uint8_t *lim = data + size;
	size_t i = 0;

	while (i < size) {
		const uint8_t *stop;

		i = next_of_three(data, i, size, c, '[', '`');
		if (i == size)
			return NULL;

		stop = data + i;
		(*stops)++;
		if (memo && stop > f->start && stop[-1] != '\\') {
			uint32_t *known = &memo[stop - f->start];
			if (*known)
				return *known == 1 ? NULL : f->start + (*known - 2);
			if (write)
				*known = write;
		}

		if (is_escaped(data, i)) {
			i++;
			continue;
		}

		if (data[i] == c)
			return data + i;

		if (data[i] == '`') {
			size_t span_nb = 0, bt = 0, tmp_i = 0;
			while (i < size && data[i] == '`') {
				i++;
				span_nb++;
			}
			if (i >= size)
				return NULL;
			while (i < size && bt < span_nb) {
				if (!tmp_i && data[i] == c)
					tmp_i = i;
				if (data[i] == '`')
					bt++;
				else
					bt = 0;
				i++;
			}
			if (bt < span_nb)
				return tmp_i ? data + tmp_i : NULL;
		} else { /* '[' */
			const uint8_t *found = NULL;
			uint8_t cc;
			const uint8_t *m, *t;

			i++;
			m = next_byte(frame_cache_for(f, ']'), f, ']', data + i, lim);
			if (c != ']') {
				t = next_byte(NULL, NULL, c, data + i, m);
				if (t < m)
					found = t;
			}
			i = (size_t)(m - data) + 1;
			while (i < size && is_space_nl(data[i]))
				i++;
			if (i >= size)
				return found;

			switch (data[i]) {
			case '[':
				cc = ']';
				break;
			case '(':
				cc = ')';
				break;
			default:
				if (found)
					return found;
				continue;
			}

			i++;
			m = next_byte(frame_cache_for(f, cc), f, cc, data + i, lim);
			if (!found && c != cc) {
				t = next_byte(NULL, NULL, c, data + i, m);
				if (t < m)
					found = t;
			}
			i = (size_t)(m - data);
			if (i >= size)
				return found;
			i++;
		}
	}
	return NULL;
}

static int delim_kind(uint8_t c)
{
	switch (c) {
	case ']': return 0;
	case ')': return 1;
	case '"': return 2;
	case '*': return 3;
	case '_': return 4;
	case '~': return 5;
	case '=': return 6;
	default: return -1;
	}
}

/* First unescaped `c` in the text outside code spans and bracketed links (0: none, or found at
 * the very start). Texts in which scans to the end make many stops (such as "[a][" repeated, whose
 * brackets never balance, so every "[" scans to the end) get a memo that keeps them linear. */
static size_t find_delim(struct inline_frame *f, const uint8_t *data, size_t size, uint8_t c)
{
	const uint8_t *lim = data + size, *found;
	struct delim_memo *memo;
	size_t n, stops = 0;
	int kind;

	if (f && (data < f->start || lim > f->end))
		f = NULL;
	/* No such byte at all: nothing can be found, whatever the spans and links. */
	if (frame_cache_for(f, c) && next_byte(frame_cache_for(f, c), f, c, data, lim) == lim)
		return 0;

	kind = delim_kind(c);
	if (!f || lim != f->end || kind < 0)
		return (found = scan_delim(f, NULL, 0, &stops, data, size, c)) ? (size_t)(found - data) : 0;

	memo = &f->delims[kind];
	n = (size_t)(f->end - f->start);
	found = scan_delim(f, memo->found, 0, &stops, data, size, c);
	if (!memo->found) {
		memo->stops += stops;
		if (memo->stops > HOEDOWN_DELIM_MEMO_AFTER(n) && n < UINT32_MAX - 2)
			memo->found = hoedown_calloc(n, sizeof *memo->found);
	}
	if (memo->found)
		scan_delim(f, memo->found, found ? (uint32_t)(found - f->start) + 2 : 1, &stops, data, size, c);
	return found ? (size_t)(found - data) : 0;
}

static void free_frame_memos(struct inline_frame *f)
{
	int k;
	for (k = 0; k < DELIM_KINDS; ++k)
		if (f->delims[k].found)
			HOEDOWN_FREE(f->delims[k].found);
}

size_t hoedown_find_delimiter(const uint8_t *data, size_t size, uint8_t delimiter)
{
	return find_delim(NULL, data, size, delimiter);
}

/* Where a link destination that starts at some position ends, for texts in which many
 * destinations are scanned. The scan visits every byte not taken by a backslash before it (a
 * destination never starts right after a backslash, so the visited bytes are the same whatever
 * the start); it ends at the first visited quote after a space or line end, or at the first
 * visited ")" whose parenthesis balance equals the balance at the start. */
struct paren_closer {
	long balance;
	size_t pos;
};

struct paren_index {
	struct paren_closer *closers; /* ordered by balance, then position */
	size_t closer_count;
	size_t *quotes; /* title quotes, by position */
	size_t quote_count;
	long *checkpoint_balance; /* before every 64th byte */
	uint8_t *checkpoint_escaped;
};

static int paren_closer_cmp(const void *a, const void *b)
{
	const struct paren_closer *x = a, *y = b;
	if (x->balance != y->balance)
		return x->balance < y->balance ? -1 : 1;
	return x->pos < y->pos ? -1 : (x->pos > y->pos ? 1 : 0);
}

static struct paren_index *paren_index_build(const uint8_t *s, size_t n)
{
	struct paren_index *ix = hoedown_calloc(1, sizeof *ix);
	size_t x, closers = 0, quotes = 0;
	long balance = 0;
	int escaped = 0;

	for (x = 0; x < n; ++x) {
		if (s[x] == ')')
			closers++;
		else if (s[x] == '\'' || s[x] == '"')
			quotes++;
	}
	ix->closers = hoedown_calloc(closers ? closers : 1, sizeof(struct paren_closer));
	ix->quotes = hoedown_calloc(quotes ? quotes : 1, sizeof(size_t));
	ix->checkpoint_balance = hoedown_calloc(n / 64 + 1, sizeof(long));
	ix->checkpoint_escaped = hoedown_calloc(n / 64 + 1, 1);

	for (x = 0; x < n; ++x) {
		if (x % 64 == 0) {
			ix->checkpoint_balance[x / 64] = balance;
			ix->checkpoint_escaped[x / 64] = (uint8_t)escaped;
		}
		if (escaped) {
			escaped = 0;
			continue;
		}
		if (s[x] == '\\') {
			escaped = 1;
		} else if (s[x] == '(') {
			balance++;
		} else if (s[x] == ')') {
			ix->closers[ix->closer_count].balance = balance;
			ix->closers[ix->closer_count].pos = x;
			ix->closer_count++;
			balance--;
		} else if ((s[x] == '\'' || s[x] == '"') && x > 0 && is_space_nl(s[x - 1])) {
			ix->quotes[ix->quote_count++] = x;
		}
	}
	qsort(ix->closers, ix->closer_count, sizeof(struct paren_closer), paren_closer_cmp);
	return ix;
}

static void paren_index_free(struct paren_index *ix)
{
	if (!ix)
		return;
	HOEDOWN_FREE(ix->closers);
	HOEDOWN_FREE(ix->quotes);
	HOEDOWN_FREE(ix->checkpoint_balance);
	HOEDOWN_FREE(ix->checkpoint_escaped);
	HOEDOWN_FREE(ix);
}

/* End of the destination that starts at `p` (relative to the text), or `n` when the text ends
 * first. */
static size_t paren_index_end(const struct paren_index *ix, const uint8_t *s, size_t n, size_t p)
{
	size_t x = (p / 64) * 64, lo, hi, best = n;
	long balance = ix->checkpoint_balance[p / 64];
	int escaped = ix->checkpoint_escaped[p / 64];

	for (; x < p; ++x) {
		if (escaped) {
			escaped = 0;
			continue;
		}
		if (s[x] == '\\')
			escaped = 1;
		else if (s[x] == '(')
			balance++;
		else if (s[x] == ')')
			balance--;
	}

	/* first closer at (balance, >= p) */
	lo = 0;
	hi = ix->closer_count;
	while (lo < hi) {
		size_t mid = lo + (hi - lo) / 2;
		const struct paren_closer *c = &ix->closers[mid];
		if (c->balance < balance || (c->balance == balance && c->pos < p))
			lo = mid + 1;
		else
			hi = mid;
	}
	if (lo < ix->closer_count && ix->closers[lo].balance == balance)
		best = ix->closers[lo].pos;

	/* first title quote at or after p */
	lo = 0;
	hi = ix->quote_count;
	while (lo < hi) {
		size_t mid = lo + (hi - lo) / 2;
		if (ix->quotes[mid] < p)
			lo = mid + 1;
		else
			hi = mid;
	}
	if (lo < ix->quote_count && ix->quotes[lo] < best)
		best = ix->quotes[lo];
	return best;
}

/* ---------------------------------------------------------------------------------------------
 * Inline parsing
 * ------------------------------------------------------------------------------------------- */

static size_t char_emphasis(hoedown_buffer *, hoedown_document *, uint8_t *, size_t, size_t);
static size_t char_codespan(hoedown_buffer *, hoedown_document *, uint8_t *, size_t, size_t);
static size_t char_linebreak(hoedown_buffer *, hoedown_document *, uint8_t *, size_t, size_t);
static size_t char_link(hoedown_buffer *, hoedown_document *, uint8_t *, size_t, size_t);
static size_t char_image(hoedown_buffer *, hoedown_document *, uint8_t *, size_t, size_t);
static size_t char_langle_tag(hoedown_buffer *, hoedown_document *, uint8_t *, size_t, size_t);
static size_t char_escape(hoedown_buffer *, hoedown_document *, uint8_t *, size_t, size_t);
static size_t char_entity(hoedown_buffer *, hoedown_document *, uint8_t *, size_t, size_t);
static size_t char_autolink_url(hoedown_buffer *, hoedown_document *, uint8_t *, size_t, size_t);
static size_t char_autolink_email(hoedown_buffer *, hoedown_document *, uint8_t *, size_t, size_t);
static size_t char_autolink_www(hoedown_buffer *, hoedown_document *, uint8_t *, size_t, size_t);
static size_t char_superscript(hoedown_buffer *, hoedown_document *, uint8_t *, size_t, size_t);
static size_t char_quote(hoedown_buffer *, hoedown_document *, uint8_t *, size_t, size_t);
static size_t char_math(hoedown_buffer *, hoedown_document *, uint8_t *, size_t, size_t);

enum {
	MD_CHAR_NONE = 0,
	MD_CHAR_EMPHASIS,
	MD_CHAR_CODESPAN,
	MD_CHAR_LINEBREAK,
	MD_CHAR_LINK,
	MD_CHAR_IMAGE,
	MD_CHAR_LANGLE,
	MD_CHAR_ESCAPE,
	MD_CHAR_ENTITY,
	MD_CHAR_AUTOLINK_URL,
	MD_CHAR_AUTOLINK_EMAIL,
	MD_CHAR_AUTOLINK_WWW,
	MD_CHAR_SUPERSCRIPT,
	MD_CHAR_QUOTE,
	MD_CHAR_MATH
};

static const char_trigger markdown_char_ptrs[] = {
	NULL,
	&char_emphasis,
	&char_codespan,
	&char_linebreak,
	&char_link,
	&char_image,
	&char_langle_tag,
	&char_escape,
	&char_entity,
	&char_autolink_url,
	&char_autolink_email,
	&char_autolink_www,
	&char_superscript,
	&char_quote,
	&char_math,
};

/* 1 when the trigger of `action` at data[at] would surely leave its byte as text and write
 * nothing: then the text around it goes to the renderer as one run. */
static inline int trigger_cannot_fire(uint8_t action, const uint8_t *data, size_t at, size_t size, size_t consumed)
{
	switch (action) {
	case MD_CHAR_LINEBREAK: /* two spaces before the line end */
		return at - consumed < 2 || data[at - 1] != ' ' || data[at - 2] != ' ';
	case MD_CHAR_AUTOLINK_URL: /* "://" */
		return size - at < 4 || data[at + 1] != '/' || data[at + 2] != '/';
	case MD_CHAR_AUTOLINK_WWW:
		return size - at < 4 || memcmp(data + at, "www.", 4) != 0;
	default:
		return 0;
	}
}

static void parse_inline(hoedown_buffer *ob, hoedown_document *doc, uint8_t *data, size_t size)
{
	size_t i = 0, end = 0, consumed = 0, n;
	uint8_t action = 0;
	hoedown_buffer work;
	struct inline_frame frame, *outer;

	if (size == 0)
		return;
	if (nesting_exceeded(doc)) {
		keep_as_text(ob, doc, data, size);
		return;
	}

	memset(&frame, 0, sizeof frame);
	frame.start = data;
	frame.end = data + size;
	outer = doc->frame;
	doc->frame = &frame;

	while (i < size) {
		/* copy inactive bytes into the output, and those whose construct cannot start there */
		while (end < size) {
			while (end + 4 <= size && !(doc->active_char[data[end]] | doc->active_char[data[end + 1]] |
			                            doc->active_char[data[end + 2]] | doc->active_char[data[end + 3]]))
				end += 4;
			if (end >= size)
				break;
			action = doc->active_char[data[end]];
			if (action != MD_CHAR_NONE && !(data[end] == '_' && end > 0 && !is_space_nl(data[end - 1])) &&
			    !trigger_cannot_fire(action, data, end, size, consumed))
				break;
			end++;
		}

		if (doc->md.normal_text) {
			work = view_of(data + i, end - i);
			doc->md.normal_text(ob, &work, &doc->data);
		} else {
			hd_buffer_put(ob, data + i, end - i);
		}

		if (end >= size)
			break;
		i = end;

		n = markdown_char_ptrs[action](ob, doc, data + i, i - consumed, size - i);
		if (!n) {
			/* the trigger byte stays as text */
			end = i + 1;
		} else {
			i += n;
			end = i;
			consumed = i;
		}
	}

	paren_index_free(frame.parens);
	free_frame_memos(&frame);
	doc->frame = outer;
}

/* ---------------------------------------------------------------------------------------------
 * Emphasis
 * ------------------------------------------------------------------------------------------- */

static int double_index(uint8_t c)
{
	switch (c) {
	case '*': return 0;
	case '_': return 1;
	case '~': return 2;
	default: return 3;
	}
}

/* The last `c` in data[0..size), or NULL; eight bytes a step while none of them is `c`. */
static const uint8_t *last_byte_of(const uint8_t *data, size_t size, uint8_t c)
{
	const uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
	while (size >= 8) {
		uint64_t w;
		memcpy(&w, data + size - 8, 8);
		w ^= ones * c;
		if ((w - ones) & ~w & highs)
			break;
		size -= 8;
	}
	while (size > 0) {
		if (data[size - 1] == c)
			return data + size - 1;
		size--;
	}
	return NULL;
}

/* 0 when no double closer can follow `from` in the current text: no pair of `c` whose previous
 * byte lies at or after `from` and is neither a space nor a line end. */
static int double_closer_possible(hoedown_document *doc, const uint8_t *from, const uint8_t *end, uint8_t c)
{
	struct inline_frame *f = doc->frame;
	int k = double_index(c);
	if (!f || from < f->start || end != f->end)
		return 1;
	if (!f->have_double[k]) {
		const uint8_t *p, *found = NULL;
		p = (f->end - f->start >= 3) ? f->end - 2 : f->start;
		while (p > f->start) {
			p = last_byte_of(f->start + 1, (size_t)(p - f->start), c);
			if (!p)
				break;
			if (p[1] == c && !is_space_nl(p[-1])) {
				found = p;
				break;
			}
			p--;
		}
		f->last_double[k] = found;
		f->have_double[k] = 1;
	}
	return f->last_double[k] != NULL && f->last_double[k] - 1 >= from;
}

/* Single emphasis after its opening byte. */
static size_t parse_emph1(hoedown_buffer *ob, hoedown_document *doc, uint8_t *data, size_t size, uint8_t c)
{
	size_t i;
	int r = 0;
	hoedown_buffer *work;

	i = find_delim(doc->frame, data, size, c);
	if (!i)
		return 0;

	if (c == '_') {
		if (is_space_nl(data[i - 1]))
			return 0;
		if (i + 1 < size && !is_space_nl(data[i + 1]))
			return 0;
	}
	if (is_space_nl(data[i - 1]))
		return 0;
	if ((doc->ext_flags & HOEDOWN_EXTENSION_NO_INTRA_EMPHASIS) && i + 1 < size && hd_isalnum(data[i + 1]))
		return 0;

	work = newbuf(doc, BUFFER_SPAN);
	parse_inline(work, doc, data, i);
	if (c == '_' && (doc->ext_flags & HOEDOWN_EXTENSION_UNDERLINE))
		r = doc->md.underline ? doc->md.underline(ob, work, &doc->data) : 0;
	else
		r = doc->md.emphasis ? doc->md.emphasis(ob, work, &doc->data) : 0;
	popbuf(doc, BUFFER_SPAN);
	return r ? i + 1 : 0;
}

/* Double emphasis (strikethrough, highlight) after its two opening bytes. */
static size_t parse_emph2(hoedown_buffer *ob, hoedown_document *doc, uint8_t *data, size_t size, uint8_t c)
{
	size_t i = 0, len;
	int r;
	hoedown_buffer *work;
	int (*render)(hoedown_buffer *, const hoedown_buffer *, const hoedown_renderer_data *);

	if (c == '~')
		render = doc->md.strikethrough;
	else if (c == '=')
		render = doc->md.highlight;
	else
		render = doc->md.double_emphasis;

	if (!double_closer_possible(doc, data, data + size, c))
		return 0;

	while (i < size) {
		len = find_delim(doc->frame, data + i, size - i, c);
		if (!len)
			return 0;
		i += len;
		if (i + 1 < size && data[i] == c && data[i + 1] == c && i > 0 && !is_space_nl(data[i - 1])) {
			if (!render)
				return 0;
			work = newbuf(doc, BUFFER_SPAN);
			parse_inline(work, doc, data, i);
			r = render(ob, work, &doc->data);
			popbuf(doc, BUFFER_SPAN);
			return r ? i + 2 : 0;
		}
		i++;
	}
	return 0;
}

/* Triple emphasis after its three opening bytes. */
static size_t parse_emph3(hoedown_buffer *ob, hoedown_document *doc, uint8_t *data, size_t size, uint8_t c)
{
	size_t i;
	int r;
	hoedown_buffer *work;

	i = find_delim(doc->frame, data, size, c);
	if (!i || is_space_nl(data[i - 1]))
		return 0;
	if (i + 2 < size && data[i + 1] == c && data[i + 2] == c && doc->md.triple_emphasis) {
		work = newbuf(doc, BUFFER_SPAN);
		parse_inline(work, doc, data, i);
		r = doc->md.triple_emphasis(ob, work, &doc->data);
		popbuf(doc, BUFFER_SPAN);
		return r ? i + 3 : 0;
	}
	return 0;
}

static size_t char_emphasis(hoedown_buffer *ob, hoedown_document *doc, uint8_t *data, size_t offset, size_t size)
{
	uint8_t c = data[0];
	size_t ret;

	if (doc->ext_flags & HOEDOWN_EXTENSION_NO_INTRA_EMPHASIS) {
		if (offset > 0 && !is_space_nl(data[-1]) && data[-1] != '>' && data[-1] != '(')
			return 0;
	}
	if (size < 3)
		return 0;

	if (data[1] != c) {
		if (c == '~' || c == '=' || is_space_nl(data[1]))
			return 0;
		ret = parse_emph1(ob, doc, data + 1, size - 1, c);
		return ret ? ret + 1 : 0;
	}
	if (data[2] != c) {
		if (size < 4 || is_space_nl(data[2]))
			return 0;
		ret = parse_emph2(ob, doc, data + 2, size - 2, c);
		return ret ? ret + 2 : 0;
	}
	if (size >= 5 && data[3] != c) {
		if (c == '~' || c == '=' || is_space_nl(data[3]))
			return 0;
		ret = parse_emph3(ob, doc, data + 3, size - 3, c);
		return ret ? ret + 3 : 0;
	}
	return 0;
}

/* ---------------------------------------------------------------------------------------------
 * Code spans, line breaks, entities, escapes, math
 * ------------------------------------------------------------------------------------------- */

/* The end of the code span whose opening backtick run starts at `data` (just after its closing
 * run), or 0 when no run of as many backticks follows; `*run` gets the opening run's length. */
static size_t codespan_end(struct inline_frame *f, const uint8_t *data, size_t size, size_t *run)
{
	size_t end, nb = 0, i = 0, longest = 0;

	if (f && f->bt_run_start && data >= f->bt_run_start && data < f->bt_run_end && f->end == data + size) {
		/* inside a run already known to find no closer of its own length */
		nb = (size_t)(f->bt_run_end - data);
		*run = nb;
		if (nb > f->bt_max_after)
			return 0;
	} else {
		while (nb < size && data[nb] == '`')
			nb++;
		*run = nb;
	}

	for (end = nb; end < size && i < nb; end++) {
		if (data[end] == '`') {
			i++;
			if (i > longest)
				longest = i;
		} else {
			i = 0;
		}
	}
	if (i < nb) {
		if (f && f->end == data + size) {
			f->bt_run_start = data;
			f->bt_run_end = data + nb;
			f->bt_max_after = longest;
		}
		return 0;
	}
	return end;
}

static size_t char_codespan(hoedown_buffer *ob, hoedown_document *doc, uint8_t *data, size_t offset, size_t size)
{
	size_t end, nb = 0, f_begin, f_end;
	hoedown_buffer work;
	int r;

	end = codespan_end(doc->frame, data, size, &nb);
	if (!end)
		return 0;

	f_begin = nb;
	while (f_begin < end && data[f_begin] == ' ')
		f_begin++;
	f_end = end - nb;
	while (f_end > nb && data[f_end - 1] == ' ')
		f_end--;

	if (f_begin < f_end) {
		work = view_of(data + f_begin, f_end - f_begin);
		r = doc->md.codespan(ob, &work, &doc->data);
	} else {
		r = doc->md.codespan(ob, NULL, &doc->data);
	}
	return r ? end : 0;
}

static size_t char_linebreak(hoedown_buffer *ob, hoedown_document *doc, uint8_t *data, size_t offset, size_t size)
{
	if (offset < 2 || data[-1] != ' ' || data[-2] != ' ')
		return 0;
	while (ob->size && ob->data[ob->size - 1] == ' ')
		ob->size--;
	return doc->md.linebreak(ob, &doc->data) ? 1 : 0;
}

static size_t char_entity(hoedown_buffer *ob, hoedown_document *doc, uint8_t *data, size_t offset, size_t size)
{
	size_t end = 1;
	hoedown_buffer work;

	if (end < size && data[end] == '#')
		end++;
	while (end < size && hd_isalnum(data[end]))
		end++;
	if (end < size && data[end] == ';')
		end++;
	else
		return 0;

	if (doc->md.entity) {
		work = view_of(data, end);
		doc->md.entity(ob, &work, &doc->data);
	} else {
		hd_buffer_put(ob, data, end);
	}
	return end;
}

static int is_all_space_nl(const uint8_t *data, size_t size)
{
	size_t i;
	for (i = 0; i < size; ++i)
		if (!is_space_nl(data[i]))
			return 0;
	return 1;
}

/* Whether a code span opens in data[from, to): an unescaped backtick run that a later run of as
 * many backticks closes, anywhere before `size`. */
static int codespan_opens_within(struct inline_frame *f, const uint8_t *data, size_t from, size_t to, size_t size)
{
	size_t j = from, nb;
	const uint8_t *p;

	while (j < to) {
		p = memchr(data + j, '`', to - j);
		if (!p)
			return 0;
		j = (size_t)(p - data);
		if (is_escaped(data, j)) {
			j++;
			continue;
		}
		if (codespan_end(f, data + j, size - j, &nb))
			return 1;
		j += nb;
	}
	return 0;
}

static size_t parse_math(hoedown_buffer *ob, hoedown_document *doc, uint8_t *data, size_t offset, size_t size,
                         const char *end, size_t delimsz, int displaymode)
{
	hoedown_buffer text;
	size_t i = delimsz;

	struct inline_frame *f = doc->frame;
	struct next_sub_cache *cache = NULL;
	const uint8_t *p;

	if (!doc->md.math || size <= delimsz)
		return 0;

	if (f && data + size == f->end)
		cache = &f->next_math_end[end[0] == '$' ? (delimsz == 2 ? 0 : 1) : (end[2] == ']' ? 2 : 3)];

	/* the first occurrence of the closing delimiter that no backslash escapes */
	p = data + i;
	while (1) {
		p = next_sub(cache, data + size, end, delimsz, p);
		if (p >= data + size)
			return 0;
		i = (size_t)(p - data);
		if (!is_escaped(data, i))
			break;
		p++;
	}

	/* Code binds tighter than math: a code span that opens before the closing delimiter keeps
	 * its text, and the delimiter stays plain text. */
	if (codespan_opens_within(f, data, delimsz, i, size))
		return 0;

	text = view_of(data + delimsz, i - delimsz);
	if (delimsz == 2 && end[0] == '$' && !(doc->ext_flags & HOEDOWN_EXTENSION_MATH_EXPLICIT))
		displaymode = is_all_space_nl(data - offset, offset) &&
		              is_all_space_nl(data + i + delimsz, size - i - delimsz);

	if (!doc->md.math(ob, &text, displaymode, &doc->data))
		return 0;
	return i + delimsz;
}

static size_t char_math(hoedown_buffer *ob, hoedown_document *doc, uint8_t *data, size_t offset, size_t size)
{
	if (size > 1 && data[1] == '$')
		return parse_math(ob, doc, data, offset, size, "$$", 2, 1);
	if (doc->ext_flags & HOEDOWN_EXTENSION_MATH_EXPLICIT)
		return parse_math(ob, doc, data, offset, size, "$", 1, 0);
	return 0;
}

static size_t char_escape(hoedown_buffer *ob, hoedown_document *doc, uint8_t *data, size_t offset, size_t size)
{
	static const char escape_chars[] = "\\`*_{}[]()#+-.!:|&<>^~=\"$";
	hoedown_buffer work;
	size_t w;

	if (size > 1) {
		if ((doc->ext_flags & HOEDOWN_EXTENSION_MATH) && size > 2 && data[1] == '\\' &&
		    (data[2] == '[' || data[2] == '(')) {
			const char *end = data[2] == '[' ? "\\\\]" : "\\\\)";
			w = parse_math(ob, doc, data, offset, size, end, 3, data[2] == '[');
			if (w)
				return w;
		}
		if (data[1] == 0 || !strchr(escape_chars, data[1]))
			return 0;
		if (doc->md.normal_text) {
			work = view_of(data + 1, 1);
			doc->md.normal_text(ob, &work, &doc->data);
		} else {
			hd_buffer_putc(ob, data[1]);
		}
		return 2;
	}

	/* a backslash that ends the text */
	if (doc->md.normal_text) {
		work = view_of(data, 1);
		doc->md.normal_text(ob, &work, &doc->data);
	} else {
		hd_buffer_putc(ob, data[0]);
	}
	return 1;
}

/* ---------------------------------------------------------------------------------------------
 * Links, images, footnote references
 * ------------------------------------------------------------------------------------------- */

static unsigned int pow_hash_base(size_t n)
{
	unsigned int result = 1, base = 65599u;
	while (n) {
		if (n & 1)
			result *= base;
		base *= base;
		n >>= 1;
	}
	return result;
}

/* The hash of a shortcut or implicit reference label: the link text data[1..txt_e) with each line
 * end turned into a space, or dropped when a space precedes it. Nested brackets ask for the labels
 * of ever shorter suffixes of one text; those are derived from the previous hash (the hash is a
 * polynomial in unsigned arithmetic, so dropping the first byte is exact). */
static unsigned int link_text_hash(hoedown_document *doc, const uint8_t *data, size_t txt_e)
{
	struct inline_frame *f = doc->frame;
	unsigned int hash = 0;
	size_t j, len = 0;

	if (f && f->label_end == data + txt_e && f->label_start + 1 == data + 1 && f->label_len > 0) {
		uint8_t first = f->label_start[0];
		unsigned int t = (first == '\n') ? ' ' : hd_tolower(first);
		/* the dropped byte always folds to exactly one byte: it follows a "[" */
		f->label_hash -= t * pow_hash_base(f->label_len - 1);
		f->label_len -= 1;
		f->label_start = data + 1;
		return f->label_hash;
	}

	for (j = 1; j < txt_e; ++j) {
		if (data[j] != '\n') {
			hash = hd_tolower(data[j]) + hash * 65599u;
			len++;
		} else if (data[j - 1] != ' ') {
			hash = ' ' + hash * 65599u;
			len++;
		}
	}
	if (f) {
		f->label_start = data + 1;
		f->label_end = data + txt_e;
		f->label_len = len;
		f->label_hash = hash;
	}
	return hash;
}

/* Bytes that may end or nest an inline link destination. */
static const uint8_t link_dest_stop[256] = {
	['\\'] = 1, ['('] = 1, [')'] = 1, ['\''] = 1, ['"'] = 1,
};

static size_t char_link(hoedown_buffer *ob, hoedown_document *doc, uint8_t *data, size_t offset, size_t size)
{
	int is_img = (offset && data[-1] == '!' && !is_escaped(data - offset, offset - 1));
	int is_footnote = ((doc->ext_flags & HOEDOWN_EXTENSION_FOOTNOTES) && size > 1 && data[1] == '^');
	size_t i = 1, txt_e, link_b = 0, link_e = 0, title_b = 0, title_e = 0;
	hoedown_buffer *content = NULL, *u_link = NULL;
	const hoedown_buffer *link = NULL, *title = NULL;
	hoedown_buffer *link_buf = NULL, *title_buf = NULL;
	size_t org_work_size = doc->work_bufs[BUFFER_SPAN].size;
	struct inline_frame *f = doc->frame;
	int ret = 0;

	if (is_footnote) {
		if (!doc->md.footnote_ref)
			goto cleanup;
	} else if ((is_img && !doc->md.image) || (!is_img && !doc->md.link)) {
		goto cleanup;
	}
	/* no link inside the text of a link: the inner one stays text (images are fine) */
	if (!is_img && !is_footnote && doc->in_link_body)
		goto cleanup;

	/* the closing bracket of the link text; an image's text may be empty ("![](pic.png)"), which
	 * the delimiter search cannot report (its 0 means none) */
	if (is_img && size > 1 && data[1] == ']') {
		txt_e = 1;
	} else {
		txt_e = find_delim(doc->frame, data + 1, size - 1, ']');
		if (!txt_e)
			goto cleanup;
		txt_e += 1;
	}
	i = txt_e + 1;

	if (is_footnote) {
		hoedown_footnote_ref *fr;
		if (txt_e < 3)
			goto cleanup;
		fr = find_footnote_ref(doc, data + 2, txt_e - 2);
		if (fr && !fr->is_used) {
			footnote_list_add(&doc->footnotes_used, fr);
			fr->is_used = 1;
			fr->num = doc->footnotes_used.count;
			ret = doc->md.footnote_ref(ob, fr->num, &doc->data);
		}
		goto cleanup;
	}

	while (i < size && is_space_nl(data[i]))
		i++;

	if (i < size && data[i] == '(') {
		/* inline form */
		size_t nb_p = 0;
		i++;
		while (i < size && is_space_nl(data[i]))
			i++;
		link_b = i;

		/* without any ')' ahead the link cannot close */
		if (next_byte(frame_cache_for(doc->frame, ')'), doc->frame, ')', data + i, data + size) == data + size)
			goto cleanup;

		if (f && f->parens && data + size == f->end) {
			/* positions in the index count from the start of the text, not from this link */
			i = paren_index_end(f->parens, f->start, (size_t)(f->end - f->start), (size_t)(data + i - f->start)) -
			    (size_t)(data - f->start);
		} else {
			size_t scan_start = i;
			while (i < size) {
				if (!link_dest_stop[data[i]]) {
					i++;
					while (i + 4 <= size && !(link_dest_stop[data[i]] | link_dest_stop[data[i + 1]] |
					                          link_dest_stop[data[i + 2]] | link_dest_stop[data[i + 3]]))
						i += 4;
				} else if (data[i] == '\\') {
					i += 2;
				} else if (data[i] == '(') {
					nb_p++;
					i++;
				} else if (data[i] == ')') {
					if (nb_p == 0)
						break;
					nb_p--;
					i++;
				} else if (is_space_nl(data[i - 1]) && (data[i] == '\'' || data[i] == '"')) {
					break;
				} else {
					i++;
				}
			}
			/* texts that make many long scans get an index that answers them directly */
			if (f && data + size == f->end) {
				size_t n = (size_t)(f->end - f->start);
				f->paren_scanned += (i < size ? i : size) - scan_start;
				if (f->paren_scanned > 8 * n + 4096)
					f->parens = paren_index_build(f->start, n);
			}
		}
		if (i >= size)
			goto cleanup;
		link_e = i;

		if (data[i] == '\'' || data[i] == '"') {
			uint8_t qtype = data[i];
			int in_title = 1;
			i++;
			title_b = i;
			for (; i < size; i++) {
				if (data[i] == '\\')
					i++;
				else if (data[i] == qtype)
					in_title = 0;
				else if (data[i] == ')' && !in_title)
					break;
			}
			if (i >= size)
				goto cleanup;

			title_e = i - 1;
			while (title_e > title_b && is_space_nl(data[title_e]))
				title_e--;
			if (data[title_e] != '\'' && data[title_e] != '"') {
				title_b = title_e = 0;
				link_e = i;
			}
		}

		while (link_e > link_b && is_space_nl(data[link_e - 1]))
			link_e--;
		if (link_e - link_b >= 2 && data[link_b] == '<' && data[link_e - 1] == '>') {
			link_b++;
			link_e--;
		}

		if (link_e > link_b) {
			link_buf = newbuf(doc, BUFFER_SPAN);
			hd_buffer_put(link_buf, data + link_b, link_e - link_b);
			link = link_buf;
		}
		if (title_e > title_b) {
			title_buf = newbuf(doc, BUFFER_SPAN);
			hd_buffer_put(title_buf, data + title_b, title_e - title_b);
			title = title_buf;
		}
		i++;
	} else if (i < size && data[i] == '[') {
		/* reference form */
		hoedown_link_ref *lr;
		const uint8_t *close;

		i++;
		link_b = i;
		close = next_byte(frame_cache_for(doc->frame, ']'), doc->frame, ']', data + i, data + size);
		i = (size_t)(close - data);
		if (i >= size)
			goto cleanup;
		link_e = i;

		if (!doc->ref_index.count)
			goto cleanup;
		if (link_b == link_e) {
			/* an empty text names no label */
			if (txt_e == 1)
				goto cleanup;
			lr = index_get(&doc->ref_index, link_text_hash(doc, data, txt_e));
		} else {
			lr = find_link_ref(doc, data + link_b, link_e - link_b);
		}
		if (!lr)
			goto cleanup;
		link = lr->link;
		title = lr->title;
		i++;
	} else {
		/* shortcut form */
		hoedown_link_ref *lr;

		if (!doc->ref_index.count || txt_e == 1)
			goto cleanup;
		lr = index_get(&doc->ref_index, link_text_hash(doc, data, txt_e));
		if (!lr)
			goto cleanup;
		link = lr->link;
		title = lr->title;
		i = txt_e + 1;
	}

	if (txt_e > 1) {
		content = newbuf(doc, BUFFER_SPAN);
		if (is_img) {
			hd_buffer_put(content, data + 1, txt_e - 1);
		} else {
			doc->in_link_body = 1;
			parse_inline(content, doc, data + 1, txt_e - 1);
			doc->in_link_body = 0;
		}
	}

	if (link) {
		u_link = newbuf(doc, BUFFER_SPAN);
		unescape_text(u_link, link->data, link->size);
	}

	if (is_img)
		ret = doc->md.image(ob, u_link, title, content, &doc->data);
	else
		ret = doc->md.link(ob, content, u_link, title, &doc->data);

cleanup:
	doc->work_bufs[BUFFER_SPAN].size = org_work_size;
	return ret ? i : 0;
}

static size_t char_image(hoedown_buffer *ob, hoedown_document *doc, uint8_t *data, size_t offset, size_t size)
{
	size_t ret;
	if (size < 2 || data[1] != '[')
		return 0;
	ret = char_link(ob, doc, data + 1, offset + 1, size - 1);
	return ret ? ret + 1 : 0;
}

/* ---------------------------------------------------------------------------------------------
 * Tags and autolinks
 * ------------------------------------------------------------------------------------------- */

/* Length of the UTF-8 sequence of a letter outside ASCII at `data`, or 0: a well-formed sequence
 * of two to four bytes whose character is neither a control, a space, nor in the blocks of
 * punctuation and symbols (Latin-1's signs, general punctuation to the miscellaneous symbols and
 * arrows, CJK punctuation, the specials and the private use area). Domain names written in their
 * own script (IDN) are made of such letters, with their combining marks. */
static size_t utf8_letter_length(const uint8_t *data, size_t size)
{
	uint32_t c;
	size_t n, k;
	if (data[0] >= 0xC2 && data[0] <= 0xDF) {
		n = 2;
		c = data[0] & 0x1F;
	} else if (data[0] >= 0xE0 && data[0] <= 0xEF) {
		n = 3;
		c = data[0] & 0x0F;
	} else if (data[0] >= 0xF0 && data[0] <= 0xF4) {
		n = 4;
		c = data[0] & 0x07;
	} else {
		return 0;
	}
	if (n > size)
		return 0;
	for (k = 1; k < n; ++k) {
		if ((data[k] & 0xC0) != 0x80)
			return 0;
		c = (c << 6) | (data[k] & 0x3F);
	}
	/* overlong forms, surrogates and code points past Unicode */
	if ((n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF))
		return 0;
	if (c < 0xC0 || c == 0xD7 || c == 0xF7 || (c >= 0x2000 && c <= 0x2BFF) || (c >= 0x3000 && c <= 0x303F) ||
	    (c >= 0xE000 && c <= 0xF8FF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF20) ||
	    (c >= 0xFFF0 && c <= 0xFFFF))
		return 0;
	return n;
}

/* Length of an e-mail autolink body from its "@" through the closing ">", or 0. The domain may
 * hold letters outside ASCII. */
static size_t is_mail_autolink(const uint8_t *data, size_t size)
{
	size_t i, n, nb = 0;
	for (i = 0; i < size; ++i) {
		if (hd_isalnum(data[i]))
			continue;
		if (data[i] >= 0x80) {
			if ((n = utf8_letter_length(data + i, size - i)) == 0)
				return 0;
			i += n - 1;
			continue;
		}
		switch (data[i]) {
		case '@':
			nb++;
			/* fall through */
		case '-':
		case '.':
		case '_':
			break;
		case '>':
			return (nb == 1) ? i + 1 : 0;
		default:
			return 0;
		}
	}
	return 0;
}

/* Whether the byte at `at` ends a tag name: white space, "/" or ">" (or the end of the text, where
 * the tag is unfinished anyway). "<hr@example.org>" names no tag "hr". */
static inline int ends_tag_name(const uint8_t *data, size_t size, size_t at)
{
	return at >= size || hd_isspace(data[at]) || data[at] == '/' || data[at] == '>';
}

/* Whether the `len` bytes at `name` name a tag: an ASCII letter, then letters, digits or "-". Text
 * in angle brackets with any other name ("<3 hearts>", "<a+b>", "<$5>") is no tag and shows as
 * written. */
static int is_tag_name(const uint8_t *name, size_t len)
{
	size_t i;
	if (len == 0 || !hd_isalpha(name[0]))
		return 0;
	for (i = 1; i < len; ++i)
		if (!hd_isalnum(name[i]) && name[i] != '-')
			return 0;
	return 1;
}

/* Length of the tag or autolink at `data` (which starts with "<"), 0 when there is none. */
static size_t tag_length(hoedown_document *doc, const uint8_t *data, size_t size, hoedown_autolink_type *autolink)
{
	size_t i, j, name_start, name_end;
	const uint8_t *gt;
	struct inline_frame *f = doc->frame;
	struct next_byte_cache *gt_cache = frame_cache_for(f, '>');

	*autolink = HOEDOWN_AUTOLINK_NONE;
	if (size < 3)
		return 0;

	/* a comment: its "-->" must end at position 5 or later */
	if (size > 5 && data[1] == '!' && data[2] == '-' && data[3] == '-') {
		const uint8_t *close = next_sub((f && data + size == f->end) ? &f->next_comment_end : NULL, data + size,
		                                "-->", 3, data + 3);
		if (close < data + size)
			return (size_t)(close - data) + 3;
	}

	i = name_start = (data[1] == '/') ? 2 : 1;
	if (!hd_isalnum(data[i]))
		return 0;

	while (i < size && (hd_isalnum(data[i]) || data[i] == '.' || data[i] == '+' || data[i] == '-'))
		i++;
	name_end = i;

	if (i > 1 && i < size && data[i] == '@') {
		if ((j = is_mail_autolink(data + i, size - i)) != 0) {
			*autolink = HOEDOWN_AUTOLINK_EMAIL;
			return i + j;
		}
	}

	if (i > 2 && i < size && data[i] == ':') {
		*autolink = HOEDOWN_AUTOLINK_NORMAL;
		i++;
	}

	if (i >= size) {
		*autolink = HOEDOWN_AUTOLINK_NONE;
	} else if (*autolink) {
		j = i;
		/* the scan below can only stop at one of these bytes */
		if (next_in_set(f ? &f->next_url_stop : NULL, f, url_stop_bytes, data + i, data + size) >= data + size)
			return 0;
		while (i < size) {
			if (data[i] == '\\')
				i += 2;
			else if (data[i] == '>' || data[i] == '\'' || data[i] == '"' || data[i] == ' ' || data[i] == '\n')
				break;
			else
				i++;
		}
		if (i >= size)
			return 0;
		if (i > j && data[i] == '>')
			return i + 1;
		*autolink = HOEDOWN_AUTOLINK_NONE;
	}

	/* no autolink: a tag, whose name ends at white space, "/" or ">" */
	if (!ends_tag_name(data, size, name_end) || !is_tag_name(data + name_start, name_end - name_start))
		return 0;
	gt = next_byte(gt_cache, f, '>', data + i, data + size);
	if (gt >= data + size)
		return 0;
	return (size_t)(gt - data) + 1;
}

static size_t char_langle_tag(hoedown_buffer *ob, hoedown_document *doc, uint8_t *data, size_t offset, size_t size)
{
	hoedown_autolink_type altype = HOEDOWN_AUTOLINK_NONE;
	size_t end = tag_length(doc, data, size, &altype);
	hoedown_buffer work = view_of(data, end);
	int ret = 0;

	/* an autolink inside the text of a link stays text */
	if (altype != HOEDOWN_AUTOLINK_NONE && doc->in_link_body)
		return 0;
	if (end > 2) {
		if (doc->md.autolink && altype != HOEDOWN_AUTOLINK_NONE) {
			hoedown_buffer *u_link = newbuf(doc, BUFFER_SPAN);
			unescape_text(u_link, data + 1, end - 2);
			ret = doc->md.autolink(ob, u_link, altype, &doc->data);
			popbuf(doc, BUFFER_SPAN);
		} else if (doc->md.raw_html) {
			ret = doc->md.raw_html(ob, &work, &doc->data);
		}
	}
	return ret ? end : 0;
}

static size_t char_autolink_url(hoedown_buffer *ob, hoedown_document *doc, uint8_t *data, size_t offset, size_t size)
{
	hoedown_buffer *link;
	size_t link_len, rewind = 0;

	if (!doc->md.autolink || doc->in_link_body)
		return 0;
	link = newbuf(doc, BUFFER_SPAN);
	if ((link_len = hoedown_autolink_url(&rewind, link, data, offset, size)) > 0) {
		ob->size = ob->size >= rewind ? ob->size - rewind : 0;
		doc->md.autolink(ob, link, HOEDOWN_AUTOLINK_NORMAL, &doc->data);
	}
	popbuf(doc, BUFFER_SPAN);
	return link_len;
}

static size_t char_autolink_email(hoedown_buffer *ob, hoedown_document *doc, uint8_t *data, size_t offset, size_t size)
{
	hoedown_buffer *link;
	size_t link_len, rewind = 0;

	if (!doc->md.autolink || doc->in_link_body)
		return 0;
	link = newbuf(doc, BUFFER_SPAN);
	if ((link_len = hoedown_autolink_email(&rewind, link, data, offset, size)) > 0) {
		ob->size = ob->size >= rewind ? ob->size - rewind : 0;
		doc->md.autolink(ob, link, HOEDOWN_AUTOLINK_EMAIL, &doc->data);
	}
	popbuf(doc, BUFFER_SPAN);
	return link_len;
}

static size_t char_autolink_www(hoedown_buffer *ob, hoedown_document *doc, uint8_t *data, size_t offset, size_t size)
{
	hoedown_buffer *link, *link_url, *link_text;
	size_t link_len, rewind = 0;

	if (!doc->md.link || doc->in_link_body)
		return 0;
	link = newbuf(doc, BUFFER_SPAN);
	if ((link_len = hoedown_autolink_www(&rewind, link, data, offset, size)) > 0) {
		link_url = newbuf(doc, BUFFER_SPAN);
		HOEDOWN_BUFPUTSL(link_url, "http://");
		hd_buffer_put(link_url, link->data, link->size);

		ob->size = ob->size >= rewind ? ob->size - rewind : 0;
		if (doc->md.normal_text) {
			link_text = newbuf(doc, BUFFER_SPAN);
			doc->md.normal_text(link_text, link, &doc->data);
			doc->md.link(ob, link_text, link_url, NULL, &doc->data);
			popbuf(doc, BUFFER_SPAN);
		} else {
			doc->md.link(ob, link, link_url, NULL, &doc->data);
		}
		popbuf(doc, BUFFER_SPAN);
	}
	popbuf(doc, BUFFER_SPAN);
	return link_len;
}

/* ---------------------------------------------------------------------------------------------
 * Superscript and quotes
 * ------------------------------------------------------------------------------------------- */

static size_t char_superscript(hoedown_buffer *ob, hoedown_document *doc, uint8_t *data, size_t offset, size_t size)
{
	size_t sup_start, sup_len;
	hoedown_buffer *sup;

	if (!doc->md.superscript || size < 2)
		return 0;

	if (data[1] == '(') {
		size_t close;
		if (size > 2 && data[2] == ')')
			return 3;
		sup_start = 2;
		close = find_delim(doc->frame, data + 2, size - 2, ')');
		if (!close)
			return 0;
		sup_len = close + 2;
	} else {
		sup_start = sup_len = 1;
		while (sup_len < size && data[sup_len] != ' ' && data[sup_len] != '\n')
			sup_len++;
		if (sup_len == sup_start)
			return 0;
	}

	sup = newbuf(doc, BUFFER_SPAN);
	parse_inline(sup, doc, data + sup_start, sup_len - sup_start);
	doc->md.superscript(ob, sup, &doc->data);
	popbuf(doc, BUFFER_SPAN);

	return (sup_start == 2) ? sup_len + 1 : sup_len;
}

static size_t char_quote(hoedown_buffer *ob, hoedown_document *doc, uint8_t *data, size_t offset, size_t size)
{
	struct inline_frame *f = doc->frame;
	size_t nq = 0, i, k, end = 0, f_begin, f_end, longest = 0;
	hoedown_buffer *work = NULL;
	int r;

	if (!doc->md.quote)
		return 0;

	if (f && f->dq_run_start && data >= f->dq_run_start && data < f->dq_run_end && f->end == data + size) {
		nq = (size_t)(f->dq_run_end - data);
		if (nq > f->dq_max_after)
			return 0;
	} else {
		while (nq < size && data[nq] == '"')
			nq++;
	}

	i = nq;
	while (i < size) {
		size_t len = find_delim(f, data + i, size - i, '"');
		if (!len)
			break;
		i += len;
		k = 0;
		while (k < nq && i + k < size && data[i + k] == '"')
			k++;
		if (k > longest)
			longest = k;
		if (k == nq) {
			end = i + nq;
			break;
		}
		i += k;
	}
	if (!end) {
		if (f && f->end == data + size) {
			f->dq_run_start = data;
			f->dq_run_end = data + nq;
			f->dq_max_after = longest;
		}
		return 0;
	}

	f_begin = nq;
	while (f_begin < end && data[f_begin] == ' ')
		f_begin++;
	f_end = end - nq;
	while (f_end > nq && data[f_end - 1] == ' ')
		f_end--;

	if (f_begin < f_end) {
		work = newbuf(doc, BUFFER_SPAN);
		parse_inline(work, doc, data + f_begin, f_end - f_begin);
	}
	r = doc->md.quote(ob, work, &doc->data);
	if (work)
		popbuf(doc, BUFFER_SPAN);
	return r ? end : 0;
}

/* ---------------------------------------------------------------------------------------------
 * Block-level line tests
 * ------------------------------------------------------------------------------------------- */

/* Length of a line of only spaces (its "\n" included), 0 when the line holds anything else. */
static size_t is_empty(const uint8_t *data, size_t size)
{
	size_t i;
	for (i = 0; i < size && data[i] != '\n'; i++)
		if (data[i] != ' ')
			return 0;
	return i < size ? i + 1 : i;
}

static int is_hrule(const uint8_t *data, size_t size)
{
	size_t i = 0, n = 0;
	uint8_t c;

	if (size < 3)
		return 0;
	while (i < 3 && data[i] == ' ')
		i++;
	if (i + 2 >= size || (data[i] != '*' && data[i] != '-' && data[i] != '_'))
		return 0;
	c = data[i];
	while (i < size && data[i] != '\n') {
		if (data[i] == c)
			n++;
		else if (data[i] != ' ')
			return 0;
		i++;
	}
	return n >= 3;
}

static size_t prefix_quote(const uint8_t *data, size_t size)
{
	size_t i = 0;
	while (i < 3 && i < size && data[i] == ' ')
		i++;
	if (i < size && data[i] == '>') {
		if (i + 1 < size && data[i + 1] == ' ')
			return i + 2;
		return i + 1;
	}
	return 0;
}

static size_t prefix_code(const uint8_t *data, size_t size)
{
	if (size >= 4 && data[0] == ' ' && data[1] == ' ' && data[2] == ' ' && data[3] == ' ')
		return 4;
	return 0;
}

static size_t prefix_uli(const uint8_t *data, size_t size)
{
	size_t i = 0;
	while (i < 3 && i < size && data[i] == ' ')
		i++;
	if (i + 1 >= size || (data[i] != '*' && data[i] != '+' && data[i] != '-') || data[i + 1] != ' ')
		return 0;
	return i + 2;
}

static size_t prefix_oli(const uint8_t *data, size_t size)
{
	size_t i = 0;
	while (i < 3 && i < size && data[i] == ' ')
		i++;
	if (i >= size || !hd_isdigit(data[i]))
		return 0;
	while (i < size && hd_isdigit(data[i]))
		i++;
	if (i + 1 >= size || data[i] != '.' || data[i + 1] != ' ')
		return 0;
	return i + 2;
}

static int is_atxheader(const hoedown_document *doc, const uint8_t *data, size_t size)
{
	if (size == 0 || data[0] != '#')
		return 0;
	if (doc->ext_flags & HOEDOWN_EXTENSION_SPACE_HEADERS) {
		size_t level = 0;
		while (level < size && level < 6 && data[level] == '#')
			level++;
		if (level < size && data[level] != ' ')
			return 0;
	}
	return 1;
}

/* Setext underline: 1 for "=" lines, 2 for lines of at least two "-". */
static int is_headerline(const uint8_t *data, size_t size)
{
	size_t i = 0;
	if (size == 0)
		return 0;
	if (data[0] == '=') {
		for (i = 1; i < size && data[i] == '='; i++)
			;
		while (i < size && data[i] == ' ')
			i++;
		return (i >= size || data[i] == '\n') ? 1 : 0;
	}
	if (data[0] == '-') {
		for (i = 1; i < size && data[i] == '-'; i++)
			;
		if (i < 2)
			return 0;
		while (i < size && data[i] == ' ')
			i++;
		return (i >= size || data[i] == '\n') ? 2 : 0;
	}
	return 0;
}

/* End of the line that starts at `i`: the position after its "\n", or `size`. */
static size_t line_end_after(const uint8_t *data, size_t i, size_t size)
{
	const uint8_t *nl = (i < size) ? memchr(data + i, '\n', size - i) : NULL;
	return nl ? (size_t)(nl - data) + 1 : size;
}

/* ---------------------------------------------------------------------------------------------
 * Block rules: headers, rules, code
 * ------------------------------------------------------------------------------------------- */

static size_t parse_atxheader(hoedown_buffer *ob, hoedown_document *doc, uint8_t *data, size_t size)
{
	size_t level = 0, i, end, skip;
	hoedown_buffer *work;

	while (level < size && level < 6 && data[level] == '#')
		level++;
	for (i = level; i < size && data[i] == ' '; i++)
		;
	for (end = i; end < size && data[end] != '\n'; end++)
		;
	skip = end;
	while (end && data[end - 1] == '#')
		end--;
	while (end && data[end - 1] == ' ')
		end--;

	if (end > i) {
		work = newbuf(doc, BUFFER_SPAN);
		parse_inline(work, doc, data + i, end - i);
		if (doc->md.header)
			doc->md.header(ob, work, (int)level, &doc->data);
		popbuf(doc, BUFFER_SPAN);
	}
	return skip;
}

static size_t parse_fencedcode(hoedown_buffer *ob, hoedown_document *doc, uint8_t *data, size_t size)
{
	size_t w, width = 0, i, j, first_end, lang_start, lang_end, text_start, text_end, line, next;
	uint8_t chr = 0;
	hoedown_buffer text, lang;
	int closed = 0;

	first_end = line_end_after(data, 0, size);
	j = (first_end > 0 && data[first_end - 1] == '\n') ? first_end - 1 : first_end;
	w = hoedown_code_fence_prefix(data, j, &width, &chr);
	if (!w)
		return 0;

	i = w;
	while (i < j && data[i] == ' ')
		i++;
	lang_start = i;
	while (i < j && data[i] != ' ')
		i++;
	lang_end = i;

	for (i = lang_start + 2; i + 2 < j; i++)
		if (data[i] == chr && data[i + 1] == chr && data[i + 2] == chr)
			return 0;

	text_start = first_end;
	text_end = size;
	next = size;
	for (line = text_start; line < size; line = next) {
		size_t w2, width2 = 0, le;
		uint8_t chr2 = 0;
		next = line_end_after(data, line, size);
		le = (data[next - 1] == '\n') ? next - 1 : next;
		w2 = hoedown_code_fence_prefix(data + line, le - line, &width2, &chr2);
		if (w2 && w2 == w && width2 == width && chr2 == chr && is_blank_run(data + line + w2, le - line - w2)) {
			text_end = line;
			closed = 1;
			break;
		}
	}
	if (!closed)
		next = size;

	if (doc->md.blockcode) {
		text = view_of(data + text_start, text_end - text_start);
		lang = view_of(data + lang_start, lang_end - lang_start);
		doc->md.blockcode(ob, text.size ? &text : NULL, lang.size ? &lang : NULL, &doc->data);
	}
	return next;
}

static size_t parse_blockcode(hoedown_buffer *ob, hoedown_document *doc, uint8_t *data, size_t size)
{
	size_t beg = 0, end, pre;
	hoedown_buffer *work = newbuf(doc, BUFFER_BLOCK);

	while (beg < size) {
		end = line_end_after(data, beg, size);
		pre = prefix_code(data + beg, end - beg);
		if (pre)
			beg += pre;
		else if (!is_empty(data + beg, end - beg))
			break;

		if (beg < end) {
			if (is_empty(data + beg, end - beg))
				hd_buffer_putc(work, '\n');
			else
				hd_buffer_put(work, data + beg, end - beg);
		}
		beg = end;
	}

	while (work->size && work->data[work->size - 1] == '\n')
		work->size -= 1;
	hd_buffer_putc(work, '\n');

	if (doc->md.blockcode)
		doc->md.blockcode(ob, work, NULL, &doc->data);
	popbuf(doc, BUFFER_BLOCK);
	return beg;
}

/* ---------------------------------------------------------------------------------------------
 * Block rules: quotes, paragraphs
 * ------------------------------------------------------------------------------------------- */

static size_t parse_blockquote(hoedown_buffer *ob, hoedown_document *doc, uint8_t *data, size_t size)
{
	size_t beg = 0, end = 0, pre, work_size = 0;
	uint8_t *work_data = NULL;
	hoedown_buffer *out = newbuf(doc, BUFFER_BLOCK);

	while (beg < size) {
		end = line_end_after(data, beg, size);
		pre = prefix_quote(data + beg, end - beg);
		if (pre) {
			beg += pre;
		} else if (is_empty(data + beg, end - beg) &&
		           (end >= size || (prefix_quote(data + end, size - end) == 0 && !is_empty(data + end, size - end)))) {
			break;
		}

		if (beg < end) {
			/* join the lines in place over the stripped prefixes */
			if (!work_data)
				work_data = data + beg;
			else if (data + beg != work_data + work_size)
				memmove(work_data + work_size, data + beg, end - beg);
			work_size += end - beg;
		}
		beg = end;
	}

	parse_blocks(out, doc, work_data, work_size);
	if (doc->md.blockquote)
		doc->md.blockquote(ob, out, &doc->data);
	popbuf(doc, BUFFER_BLOCK);
	return end;
}

static int starts_list_marker(const uint8_t *data, size_t size)
{
	if (size >= 2 && (data[0] == '*' || data[0] == '+' || data[0] == '-') && data[1] == ' ')
		return 1;
	if (size >= 3 && hd_isdigit(data[0]) && data[1] == '.' && data[2] == ' ')
		return 1;
	return 0;
}

/* A fence line ends a paragraph unless it holds a code span between two runs of three. */
static int fence_ends_paragraph(const uint8_t *data, size_t size)
{
	size_t w, j, run = 0, width = 0;
	uint8_t chr = 0;
	w = hoedown_code_fence_prefix(data, size, &width, &chr);
	if (!w)
		return 0;
	j = w;
	while (j < size && data[j] != '\n' && data[j] != chr)
		j++;
	if (j >= size || data[j] != chr)
		return 1;
	while (j < size && data[j] == chr) {
		run++;
		j++;
	}
	return run < 3;
}

static size_t parse_paragraph(hoedown_buffer *ob, hoedown_document *doc, uint8_t *data, size_t size)
{
	size_t i = 0, end = 0, work_size;
	int level = 0;
	hoedown_buffer *tmp;

	while (i < size) {
		end = line_end_after(data, i, size);

		if (is_empty(data + i, size - i))
			break;
		if (i > 0 && starts_list_marker(data + i, size - i)) {
			end = i;
			break;
		}
		if (i > 0 && (doc->ext_flags & HOEDOWN_EXTENSION_FENCED_CODE) && fence_ends_paragraph(data + i, end - i)) {
			end = i;
			break;
		}
		/* an underline needs a text line above it; alone it is an ordinary line */
		if (i > 0 && (level = is_headerline(data + i, size - i)) != 0)
			break;
		if (i > 0 && (is_atxheader(doc, data + i, size - i) || is_hrule(data + i, size - i) ||
		              prefix_quote(data + i, size - i))) {
			end = i;
			break;
		}
		i = end;
	}

	work_size = i;
	while (work_size && data[work_size - 1] == '\n')
		work_size--;

	if (!level) {
		tmp = newbuf(doc, BUFFER_BLOCK);
		parse_inline(tmp, doc, data, work_size);
		if (doc->md.paragraph)
			doc->md.paragraph(ob, tmp, &doc->data);
		popbuf(doc, BUFFER_BLOCK);
	} else {
		size_t beg_last = work_size, prev;
		while (beg_last && data[beg_last - 1] != '\n')
			beg_last--;
		if (beg_last > 0) {
			prev = beg_last;
			while (prev && data[prev - 1] == '\n')
				prev--;
			if (prev > 0) {
				tmp = newbuf(doc, BUFFER_BLOCK);
				parse_inline(tmp, doc, data, prev);
				if (doc->md.paragraph)
					doc->md.paragraph(ob, tmp, &doc->data);
				popbuf(doc, BUFFER_BLOCK);
			}
		}
		tmp = newbuf(doc, BUFFER_SPAN);
		parse_inline(tmp, doc, data + beg_last, work_size - beg_last);
		if (doc->md.header)
			doc->md.header(ob, tmp, level, &doc->data);
		popbuf(doc, BUFFER_SPAN);
	}
	return end;
}

/* ---------------------------------------------------------------------------------------------
 * Block rules: lists
 * ------------------------------------------------------------------------------------------- */

static size_t parse_listitem(hoedown_buffer *ob, hoedown_document *doc, uint8_t *data, size_t size,
                             hoedown_list_item_flags *flags)
{
	hoedown_buffer *work, *inter;
	size_t beg = 0, end, pre, sublist = 0, orgpre = 0, i;
	int in_empty = 0, has_inside_empty = 0, in_fence = 0;

	while (orgpre < 3 && orgpre < size && data[orgpre] == ' ')
		orgpre++;

	beg = prefix_uli(data, size);
	if (!beg)
		beg = prefix_oli(data, size);
	if (!beg)
		return 0;

	end = line_end_after(data, beg, size);

	work = newbuf(doc, BUFFER_SPAN);
	inter = newbuf(doc, BUFFER_SPAN);

	hd_buffer_put(work, data + beg, end - beg);
	beg = end;

	while (beg < size) {
		size_t has_next_uli = 0, has_next_oli = 0;

		end = line_end_after(data, beg, size);

		if (is_empty(data + beg, end - beg)) {
			in_empty = 1;
			beg = end;
			continue;
		}

		i = 0;
		while (i < 4 && beg + i < end && data[beg + i] == ' ')
			i++;
		pre = i;

		if ((doc->ext_flags & HOEDOWN_EXTENSION_FENCED_CODE) &&
		    hoedown_code_fence_prefix(data + beg + i, end - beg - i, NULL, NULL))
			in_fence = !in_fence;

		if (!in_fence) {
			has_next_uli = prefix_uli(data + beg + i, end - beg - i);
			has_next_oli = prefix_oli(data + beg + i, end - beg - i);
		}

		if (has_next_uli || has_next_oli) {
			if (in_empty)
				has_inside_empty = 1;
			if (pre <= orgpre) {
				if (in_empty) {
					*flags |= HOEDOWN_LISTITEM_BLOCK;
					if (((*flags & HOEDOWN_LISTITEM_ORDERED) && has_next_uli) ||
					    (!(*flags & HOEDOWN_LISTITEM_ORDERED) && has_next_oli))
						*flags |= HOEDOWN_LISTITEM_END;
				}
				break;
			}
			if (!sublist)
				sublist = work->size;
		} else if ((in_empty && pre == 0) || is_hrule(data + beg + i, end - beg - i)) {
			*flags |= HOEDOWN_LISTITEM_END;
			break;
		}

		if (in_empty) {
			hd_buffer_putc(work, '\n');
			has_inside_empty = 1;
			in_empty = 0;
		}
		hd_buffer_put(work, data + beg + i, end - beg - i);
		beg = end;
	}

	if (has_inside_empty)
		*flags |= HOEDOWN_LISTITEM_BLOCK;

	if (*flags & HOEDOWN_LISTITEM_BLOCK) {
		if (sublist && sublist < work->size) {
			parse_blocks(inter, doc, work->data, sublist);
			parse_blocks(inter, doc, work->data + sublist, work->size - sublist);
		} else {
			parse_blocks(inter, doc, work->data, work->size);
		}
	} else {
		if (sublist && sublist < work->size) {
			parse_inline(inter, doc, work->data, sublist);
			parse_blocks(inter, doc, work->data + sublist, work->size - sublist);
		} else {
			parse_inline(inter, doc, work->data, work->size);
		}
	}

	if (doc->md.listitem)
		doc->md.listitem(ob, inter, *flags, &doc->data);

	popbuf(doc, BUFFER_SPAN);
	popbuf(doc, BUFFER_SPAN);
	return beg;
}

static size_t parse_list(hoedown_buffer *ob, hoedown_document *doc, uint8_t *data, size_t size,
                         hoedown_list_item_flags flags)
{
	hoedown_buffer *work = newbuf(doc, BUFFER_BLOCK);
	size_t i = 0, j;

	while (i < size) {
		j = parse_listitem(work, doc, data + i, size - i, &flags);
		i += j;
		if (!j || (flags & HOEDOWN_LISTITEM_END))
			break;
	}

	if (doc->md.list)
		doc->md.list(ob, work, flags, &doc->data);
	popbuf(doc, BUFFER_BLOCK);
	return i;
}

/* ---------------------------------------------------------------------------------------------
 * Block rules: tables
 * ------------------------------------------------------------------------------------------- */

static void parse_table_row(hoedown_buffer *ob, hoedown_document *doc, uint8_t *data, size_t size, size_t columns,
                            const hoedown_table_flags *col_data, hoedown_table_flags header_flag)
{
	size_t i = 0, col, len, cell_start, cell_end;
	hoedown_buffer *row_work;

	if (!doc->md.table_cell || !doc->md.table_row)
		return;

	row_work = newbuf(doc, BUFFER_SPAN);

	if (i < size && data[i] == '|')
		i++;

	for (col = 0; col < columns && i < size; ++col) {
		hoedown_buffer *cell_work = newbuf(doc, BUFFER_SPAN);

		while (i < size && is_space_nl(data[i]))
			i++;
		cell_start = i;

		len = find_delim(NULL, data + i, size - i, '|');
		if (len == 0 && i < size && data[i] != '|')
			len = size - i;
		i += len;

		cell_end = i;
		while (cell_end > cell_start && is_space_nl(data[cell_end - 1]))
			cell_end--;

		parse_inline(cell_work, doc, data + cell_start, cell_end - cell_start);
		doc->md.table_cell(row_work, cell_work, col_data[col] | header_flag, &doc->data);

		popbuf(doc, BUFFER_SPAN);
		i++;
	}

	for (; col < columns; ++col) {
		hoedown_buffer empty_cell = view_of(NULL, 0);
		doc->md.table_cell(row_work, &empty_cell, col_data[col] | header_flag, &doc->data);
	}

	doc->md.table_row(ob, row_work, &doc->data);
	popbuf(doc, BUFFER_SPAN);
}

static size_t parse_table_header(hoedown_buffer *ob, hoedown_document *doc, uint8_t *data, size_t size,
                                 size_t *columns, hoedown_table_flags **column_data)
{
	size_t i = 0, col, header_end, under_end;
	long pipes = 0;

	{
		const uint8_t *nl = memchr(data, '\n', size);
		size_t j;
		i = nl ? (size_t)(nl - data) : size;
		if (i == size || !memchr(data, '|', i))
			return 0;
		for (j = 0; j < i; ++j)
			pipes += data[j] == '|';
	}

	header_end = i;
	while (header_end > 0 && data[header_end - 1] == ' ')
		header_end--;

	if (data[0] == '|')
		pipes--;
	if (header_end && data[header_end - 1] == '|')
		pipes--;
	if (pipes < 0)
		return 0;

	*columns = (size_t)pipes + 1;
	*column_data = hoedown_calloc(*columns, sizeof(hoedown_table_flags));

	/* the underline */
	i++;
	if (i < size && data[i] == '|')
		i++;

	under_end = i;
	while (under_end < size && data[under_end] != '\n')
		under_end++;

	for (col = 0; col < *columns && i < under_end; ++col) {
		size_t dashes = 0;

		while (i < under_end && data[i] == ' ')
			i++;
		if (i < under_end && data[i] == ':') {
			i++;
			(*column_data)[col] |= HOEDOWN_TABLE_ALIGN_LEFT;
			dashes++;
		}
		while (i < under_end && data[i] == '-') {
			i++;
			dashes++;
		}
		if (i < under_end && data[i] == ':') {
			i++;
			(*column_data)[col] |= HOEDOWN_TABLE_ALIGN_RIGHT;
			dashes++;
		}
		while (i < under_end && data[i] == ' ')
			i++;
		if (i < under_end && data[i] != '|' && data[i] != '+')
			break;
		if (dashes < 3)
			break;
		i++;
	}

	if (col < *columns)
		return 0;

	parse_table_row(ob, doc, data, header_end, *columns, *column_data, HOEDOWN_TABLE_HEADER);
	return under_end < size ? under_end + 1 : size;
}

static size_t parse_table(hoedown_buffer *ob, hoedown_document *doc, uint8_t *data, size_t size)
{
	size_t i, columns = 0;
	hoedown_table_flags *col_data = NULL;
	hoedown_buffer *work = newbuf(doc, BUFFER_BLOCK);
	hoedown_buffer *header_work = newbuf(doc, BUFFER_SPAN);
	hoedown_buffer *body_work = newbuf(doc, BUFFER_BLOCK);

	i = parse_table_header(header_work, doc, data, size, &columns, &col_data);
	if (i > 0) {
		while (i < size) {
			size_t row_start = i, pipes = 0;
			while (i < size && data[i] != '\n')
				if (data[i++] == '|')
					pipes++;
			if (pipes == 0 || i == size) {
				i = row_start;
				break;
			}
			parse_table_row(body_work, doc, data + row_start, i - row_start, columns, col_data, 0);
			i++;
		}

		if (doc->md.table_header)
			doc->md.table_header(work, header_work, &doc->data);
		if (doc->md.table_body)
			doc->md.table_body(work, body_work, &doc->data);
		if (doc->md.table)
			doc->md.table(ob, work, &doc->data);
	}

	HOEDOWN_FREE(col_data);
	popbuf(doc, BUFFER_BLOCK);
	popbuf(doc, BUFFER_SPAN);
	popbuf(doc, BUFFER_BLOCK);
	return i;
}

/* ---------------------------------------------------------------------------------------------
 * Block rules: HTML blocks
 * ------------------------------------------------------------------------------------------- */

/* Answers "first closing tag at or after `from`" for one tag within one block text; valid while
 * the bytes from `from` on stay unchanged, which holds because the block parser only rewrites
 * text it has already passed. */
struct close_cache {
	const char *tag;
	const uint8_t *from;
	const uint8_t *tag_start; /* NULL: none */
	const uint8_t *after;
};

struct block_frame {
	const uint8_t *end;
	struct close_cache loose[4];
	struct close_cache strict[4];
	struct next_sub_cache next_comment_end;
	unsigned int next_slot;
};

/* "</tag>" at `p` followed only by spaces up to a "\n" or the end; *after is past that "\n". */
static int closing_tag_at(const uint8_t *p, const uint8_t *end, const char *tag, size_t taglen, const uint8_t **after)
{
	size_t k;
	const uint8_t *q;
	if ((size_t)(end - p) < taglen + 3 || p[0] != '<' || p[1] != '/' || p[2 + taglen] != '>')
		return 0;
	for (k = 0; k < taglen; ++k)
		if (hd_tolower(p[2 + k]) != (uint8_t)tag[k])
			return 0;
	q = p + taglen + 3;
	while (q < end && *q == ' ')
		q++;
	if (q < end && *q != '\n')
		return 0;
	*after = q < end ? q + 1 : end;
	return 1;
}

/* A closing tag that ends its line also satisfies the strict rule when its line does not begin
 * with a space (the first line of a block begins with "<") and the next line is blank or absent. */
static int strict_ok(const uint8_t *text, const uint8_t *tag_start, const uint8_t *after, const uint8_t *end)
{
	const uint8_t *line = tag_start;
	while (line > text && line[-1] != '\n')
		line--;
	if (line > text && *line == ' ')
		return 0;
	if (after >= end)
		return 1;
	return is_empty(after, (size_t)(end - after)) != 0;
}

static struct close_cache *close_cache_slot(struct block_frame *bf, struct close_cache *slots, const char *tag)
{
	unsigned int k;
	for (k = 0; k < 4; ++k)
		if (slots[k].tag == tag)
			return &slots[k];
	k = bf->next_slot++ % 4;
	memset(&slots[k], 0, sizeof slots[k]);
	slots[k].tag = tag;
	return &slots[k];
}

/* The first closing tag of `tag` at or after `from`, loose or strict; returns its start. */
static const uint8_t *find_closing(struct block_frame *bf, int strict, const uint8_t *text, const uint8_t *from,
                                   const char *tag, const uint8_t **after)
{
	struct close_cache *c = close_cache_slot(bf, strict ? bf->strict : bf->loose, tag);
	size_t taglen = strlen(tag);
	const uint8_t *p, *a = NULL, *end = bf->end;

	if (c->from && from >= c->from && (!c->tag_start || from <= c->tag_start)) {
		*after = c->after;
		return c->tag_start;
	}

	p = from;
	while (p < end) {
		p = memchr(p, '<', (size_t)(end - p));
		if (!p)
			break;
		if (closing_tag_at(p, end, tag, taglen, &a) && (!strict || strict_ok(text, p, a, end)))
			break;
		p++;
	}
	if (p && p >= end)
		p = NULL;
	c->from = from;
	c->tag_start = p;
	c->after = p ? a : NULL;
	*after = c->after;
	return p;
}

static size_t parse_htmlblock(hoedown_buffer *ob, hoedown_document *doc, uint8_t *data, size_t size,
                              struct block_frame *bf, const uint8_t *text)
{
	hoedown_buffer work;
	size_t i, j, first_end, tag_end = 0;
	int blank_after_tag = 0;
	const char *curtag = NULL;
	const uint8_t *gt;

	if (size < 2 || data[0] != '<')
		return 0;

	/* the tag name: up to the first space or ">" (a name longer than any block tag is none) */
	i = 1;
	while (i < size && i <= 11 && data[i] != '>' && data[i] != ' ')
		i++;
	if (i < size && (data[i] == '>' || data[i] == ' '))
		curtag = hoedown_block_tag_lookup((const char *)data + 1, i - 1);

	first_end = line_end_after(data, 0, size);
	j = (data[first_end - 1] == '\n') ? first_end - 1 : first_end;
	gt = memchr(data, '>', j);
	if (gt) {
		tag_end = (size_t)(gt - data) + 1;
		blank_after_tag = is_blank_run(data + tag_end, j - tag_end);
	}

	if (curtag) {
		size_t split = 0, block_end = 0, close_start = 0;
		const uint8_t *cs, *after = NULL;

		cs = find_closing(bf, 1, text, data, curtag, &after);
		if (!cs && strcmp(curtag, "ins") && strcmp(curtag, "del"))
			cs = find_closing(bf, 0, text, data, curtag, &after);

		if (cs) {
			close_start = (size_t)(cs - data);
			block_end = (size_t)(after - data);

			/* the first blank line after the first line splits the block; only one before the
			 * closing tag can matter */
			if (strcmp(curtag, "script") && strcmp(curtag, "pre") && strcmp(curtag, "style")) {
				size_t line = first_end, next;
				while (line < close_start) {
					next = line_end_after(data, line, size);
					if (is_empty(data + line, next - line)) {
						split = (data[next - 1] == '\n') ? next - 1 : next;
						break;
					}
					line = next;
				}
			}

			if (split && split < close_start) {
				hd_buffer_put(ob, data, split);
				parse_blocks(ob, doc, data + split, close_start - split);
				hd_buffer_put(ob, data + close_start, block_end - close_start);
			} else {
				work = view_of(data, block_end);
				doc->md.blockhtml(ob, &work, &doc->data);
			}
			return block_end;
		}

		if (tag_end) {
			hd_buffer_put(ob, data, tag_end);
			return tag_end;
		}
		return 0;
	}

	/* a comment */
	if (size > 5 && data[1] == '!' && data[2] == '-' && data[3] == '-') {
		const uint8_t *p = next_sub(data + size == bf->end ? &bf->next_comment_end : NULL, data + size, "-->", 3,
		                            data + 3);
		if (p < data + size) {
			i = (size_t)(p - data) + 3;
			if (i < size && (j = is_empty(data + i, size - i)) != 0) {
				work = view_of(data, i + j);
				doc->md.blockhtml(ob, &work, &doc->data);
				return i + j;
			}
		}
	}

	/* a horizontal rule tag */
	if (size > 4 && (data[1] == 'h' || data[1] == 'H') && (data[2] == 'r' || data[2] == 'R') &&
	    ends_tag_name(data, size, 3)) {
		const uint8_t *p = memchr(data + 3, '>', size - 3);
		if (p) {
			i = (size_t)(p - data) + 1;
			if (i < size && (j = is_empty(data + i, size - i)) != 0) {
				work = view_of(data, i + j);
				doc->md.blockhtml(ob, &work, &doc->data);
				return i + j;
			}
		}
	}

	/* a lone tag on its own line passes through raw; an autolink alone on its line is no tag but
	 * a paragraph holding the link, and so is text in angle brackets that names no tag ("<a@b@c>",
	 * "<3 hearts>", "<$5>") */
	if (tag_end && blank_after_tag) {
		hoedown_autolink_type altype = HOEDOWN_AUTOLINK_NONE;
		if (tag_length(doc, data, tag_end, &altype) != tag_end || altype != HOEDOWN_AUTOLINK_NONE)
			return 0;
		hd_buffer_put(ob, data, tag_end);
		return tag_end;
	}
	return 0;
}

/* ---------------------------------------------------------------------------------------------
 * Block parser
 * ------------------------------------------------------------------------------------------- */

/* Once the blocks parsed at the top level hold this much and at least as much as what is left,
 * the text left moves to the front of its buffer and the buffer shrinks: a long document is not
 * held twice, as its text and as its page, while it renders. */
#define COMPACT_MIN_PARSED ((size_t)1 << 20)

/* Blocks of `data`; with `owner` (the buffer that holds exactly `data`, parsed at the top level)
 * the parsed text is released as it goes. */
static void parse_blocks_of(hoedown_buffer *ob, hoedown_document *doc, uint8_t *data, size_t size,
                            hoedown_buffer *owner)
{
	size_t beg = 0, end, i;
	uint8_t *txt_data;
	struct block_frame bf;

	if (size == 0)
		return;
	if (nesting_exceeded(doc)) {
		keep_as_text(ob, doc, data, size);
		return;
	}

	memset(&bf, 0, sizeof bf);
	bf.end = data + size;

	while (beg < size) {
		txt_data = data + beg;
		end = size - beg;

		if (is_atxheader(doc, txt_data, end)) {
			i = parse_atxheader(ob, doc, txt_data, end);
		} else if (data[beg] == '<' && doc->md.blockhtml &&
		           (i = parse_htmlblock(ob, doc, txt_data, end, &bf, data)) != 0) {
			/* done */
		} else if ((i = is_empty(txt_data, end)) != 0) {
			/* blank line */
		} else if (is_hrule(txt_data, end)) {
			if (doc->md.hrule)
				doc->md.hrule(ob, &doc->data);
			i = line_end_after(txt_data, 0, end);
		} else if ((doc->ext_flags & HOEDOWN_EXTENSION_FENCED_CODE) &&
		           (i = parse_fencedcode(ob, doc, txt_data, end)) != 0) {
			/* done */
		} else if ((doc->ext_flags & HOEDOWN_EXTENSION_TABLES) && (i = parse_table(ob, doc, txt_data, end)) != 0) {
			/* done */
		} else if (prefix_quote(txt_data, end)) {
			i = parse_blockquote(ob, doc, txt_data, end);
		} else if (!(doc->ext_flags & HOEDOWN_EXTENSION_DISABLE_INDENTED_CODE) && prefix_code(txt_data, end)) {
			i = parse_blockcode(ob, doc, txt_data, end);
		} else if (prefix_uli(txt_data, end)) {
			i = parse_list(ob, doc, txt_data, end, 0);
		} else if (prefix_oli(txt_data, end)) {
			i = parse_list(ob, doc, txt_data, end, HOEDOWN_LISTITEM_ORDERED);
		} else {
			i = parse_paragraph(ob, doc, txt_data, end);
		}

		/* every rule consumes something; never stall on an unexpected zero */
		beg += i ? i : line_end_after(txt_data, 0, end);

		if (owner && beg >= COMPACT_MIN_PARSED && beg >= size - beg && beg < size) {
			size -= beg;
			memmove(owner->data, data + beg, size);
			owner->data = owner->data_realloc(owner->data, size);
			if (!owner->data)
				abort();
			owner->size = owner->asize = size;
			data = owner->data;
			beg = 0;
			/* the scan caches point into the text that moved */
			memset(&bf, 0, sizeof bf);
			bf.end = data + size;
		}
	}
}

static void parse_blocks(hoedown_buffer *ob, hoedown_document *doc, uint8_t *data, size_t size)
{
	parse_blocks_of(ob, doc, data, size, NULL);
}

/* ---------------------------------------------------------------------------------------------
 * Document
 * ------------------------------------------------------------------------------------------- */

hoedown_document *hoedown_document_new(const hoedown_renderer_callbacks *renderer, hoedown_extension_flags extensions,
                                       size_t max_nesting)
{
	hoedown_document *doc;

	assert(max_nesting > 0 && renderer);

	doc = hoedown_calloc(1, sizeof(hoedown_document));
	memcpy(&doc->md, renderer, sizeof(hoedown_renderer_callbacks));
	doc->data.opaque = renderer->opaque;

	hoedown_stack_init(&doc->work_bufs[BUFFER_BLOCK], 4);
	hoedown_stack_init(&doc->work_bufs[BUFFER_SPAN], 8);

	memset(doc->active_char, 0, sizeof doc->active_char);

	if (doc->md.emphasis || doc->md.double_emphasis || doc->md.triple_emphasis) {
		doc->active_char['*'] = MD_CHAR_EMPHASIS;
		doc->active_char['_'] = MD_CHAR_EMPHASIS;
		if (extensions & HOEDOWN_EXTENSION_STRIKETHROUGH)
			doc->active_char['~'] = MD_CHAR_EMPHASIS;
		if (extensions & HOEDOWN_EXTENSION_HIGHLIGHT)
			doc->active_char['='] = MD_CHAR_EMPHASIS;
	}
	if ((extensions & HOEDOWN_EXTENSION_UNDERLINE) && doc->md.underline)
		doc->active_char['_'] = MD_CHAR_EMPHASIS;
	if (doc->md.codespan)
		doc->active_char['`'] = MD_CHAR_CODESPAN;
	if (doc->md.linebreak)
		doc->active_char['\n'] = MD_CHAR_LINEBREAK;
	if (doc->md.image || doc->md.link || doc->md.footnotes || doc->md.footnote_ref) {
		doc->active_char['['] = MD_CHAR_LINK;
		doc->active_char['!'] = MD_CHAR_IMAGE;
	}
	doc->active_char['<'] = MD_CHAR_LANGLE;
	doc->active_char['\\'] = MD_CHAR_ESCAPE;
	doc->active_char['&'] = MD_CHAR_ENTITY;
	if (extensions & HOEDOWN_EXTENSION_AUTOLINK) {
		doc->active_char[':'] = MD_CHAR_AUTOLINK_URL;
		doc->active_char['@'] = MD_CHAR_AUTOLINK_EMAIL;
		doc->active_char['w'] = MD_CHAR_AUTOLINK_WWW;
	}
	if (extensions & HOEDOWN_EXTENSION_SUPERSCRIPT)
		doc->active_char['^'] = MD_CHAR_SUPERSCRIPT;
	if (extensions & HOEDOWN_EXTENSION_QUOTE)
		doc->active_char['"'] = MD_CHAR_QUOTE;
	if (extensions & HOEDOWN_EXTENSION_MATH)
		doc->active_char['$'] = MD_CHAR_MATH;

	doc->ext_flags = extensions;
	doc->max_nesting = max_nesting < HOEDOWN_MAX_NESTING ? max_nesting : HOEDOWN_MAX_NESTING;
	doc->in_link_body = 0;
	return doc;
}

void hoedown_document_render(hoedown_document *doc, hoedown_buffer *ob, const uint8_t *data, size_t size)
{
	static const uint8_t UTF8_BOM[] = {0xEF, 0xBB, 0xBF};
	hoedown_buffer *text;
	size_t beg, end, run, next_cr, next_tab;
	int footnotes_enabled, in_fence = 0, has_cr, has_tab;

	text = hoedown_buffer_create(64);
	hoedown_buffer_grow(text, size + 1);

	memset(doc->refs, 0, REF_TABLE_SIZE * sizeof(void *));
	footnotes_enabled = (doc->ext_flags & HOEDOWN_EXTENSION_FOOTNOTES) != 0;
	if (footnotes_enabled) {
		memset(&doc->footnotes_found, 0, sizeof(doc->footnotes_found));
		memset(&doc->footnotes_used, 0, sizeof(doc->footnotes_used));
	}

	beg = 0;
	if (size >= 3 && memcmp(data, UTF8_BOM, 3) == 0)
		beg += 3;

	/* first pass: definitions out, tabs expanded, every line end one "\n". Lines that stay as
	 * they are (no tab, "\n" ends only) are gathered into runs and copied in one go. */
	/* where the next carriage return and tab at or after the line start lie (looked up again
	 * once a line starts past them) */
	{
		const uint8_t *cr = memchr(data + beg, '\r', size - beg), *tab = memchr(data + beg, '\t', size - beg);
		has_cr = cr != NULL;
		has_tab = tab != NULL;
		next_cr = cr ? (size_t)(cr - data) : size;
		next_tab = tab ? (size_t)(tab - data) : size;
	}
	run = beg;
	while (beg < size) {
		const uint8_t *nl;
		size_t lead = 0;

		while (lead < 3 && beg + lead < size && data[beg + lead] == ' ')
			lead++;
		/* only a line starting with a fence or a bracket can toggle a fence or be a definition */
		if (beg + lead < size && (data[beg + lead] == '`' || data[beg + lead] == '~' || data[beg + lead] == '[')) {
			if (hoedown_code_fence_prefix(data + beg, size - beg, NULL, NULL))
				in_fence = !in_fence;

			if ((!in_fence && footnotes_enabled && size - beg >= 4 && is_footnote(data, beg, size, &end, doc)) ||
			    (!in_fence && size - beg >= 4 && is_ref(data, beg, size, &end, doc))) {
				if (beg > run)
					hd_buffer_put(text, data + run, beg - run);
				beg = run = end;
				continue;
			}
		}

		nl = memchr(data + beg, '\n', size - beg);
		end = nl ? (size_t)(nl - data) : size;
		if (has_cr) {
			if (next_cr < beg) {
				const uint8_t *cr = memchr(data + beg, '\r', size - beg);
				next_cr = cr ? (size_t)(cr - data) : size;
			}
			if (next_cr < end)
				end = next_cr;
		}
		if (has_tab && next_tab < beg) {
			const uint8_t *tab = memchr(data + beg, '\t', size - beg);
			next_tab = tab ? (size_t)(tab - data) : size;
		}
		if (has_tab && end > beg && next_tab < end) {
			if (beg > run)
				hd_buffer_put(text, data + run, beg - run);
			hoedown_expand_tabs(text, data + beg, end - beg);
			run = end;
		}
		while (end < size && (data[end] == '\n' || data[end] == '\r')) {
			if (data[end] == '\r') {
				if (end > run)
					hd_buffer_put(text, data + run, end - run);
				if (end + 1 < size && data[end + 1] != '\n')
					hd_buffer_putc(text, '\n');
				run = end + 1;
			}
			end++;
		}
		beg = end;
	}
	if (beg > run)
		hd_buffer_put(text, data + run, beg - run);


	if (doc->md.doc_header)
		doc->md.doc_header(ob, 0, &doc->data);

	if (text->size) {
		if (text->data[text->size - 1] != '\n' && text->data[text->size - 1] != '\r')
			hd_buffer_putc(text, '\n');
		parse_blocks_of(ob, doc, text->data, text->size, text);
	}

	if (footnotes_enabled && doc->footnotes_used.count > 0) {
		hoedown_buffer *work = newbuf(doc, BUFFER_BLOCK);
		hoedown_footnote_item *item;
		for (item = doc->footnotes_used.head; item; item = item->next) {
			hoedown_buffer *tmp = newbuf(doc, BUFFER_SPAN);
			parse_blocks(tmp, doc, item->ref->contents->data, item->ref->contents->size);
			if (doc->md.footnote_def)
				doc->md.footnote_def(work, tmp, item->ref->num, &doc->data);
			popbuf(doc, BUFFER_SPAN);
		}
		if (doc->md.footnotes)
			doc->md.footnotes(ob, work, &doc->data);
		popbuf(doc, BUFFER_BLOCK);
	}

	if (doc->md.doc_footer)
		doc->md.doc_footer(ob, 0, &doc->data);

	hoedown_buffer_free(text);
	free_link_refs(doc);
	if (footnotes_enabled) {
		footnote_list_free(&doc->footnotes_used, 0);
		footnote_list_free(&doc->footnotes_found, 1);
	}
	index_clear(&doc->footnote_index);
	doc->frame = NULL;

	assert(doc->work_bufs[BUFFER_SPAN].size == 0);
	assert(doc->work_bufs[BUFFER_BLOCK].size == 0);
}

void hoedown_document_destroy(hoedown_document *doc)
{
	size_t i;

	for (i = 0; i < doc->work_bufs[BUFFER_SPAN].asize; ++i)
		hoedown_buffer_free(doc->work_bufs[BUFFER_SPAN].item[i]);
	for (i = 0; i < doc->work_bufs[BUFFER_BLOCK].asize; ++i)
		hoedown_buffer_free(doc->work_bufs[BUFFER_BLOCK].item[i]);

	hoedown_stack_uninit(&doc->work_bufs[BUFFER_SPAN]);
	hoedown_stack_uninit(&doc->work_bufs[BUFFER_BLOCK]);

	HOEDOWN_FREE(doc);
}
