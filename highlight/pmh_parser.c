/* Markdown highlighting parser: the character buffer, the input reader, the runs of the grammar,
 * mapping run positions back to the text, sorting and releasing results. */
#include "highlight/pmh_parser.h"
#include "highlight/pmh_parser_private.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char *const pmh_kind_names[pmh_NUM_LANG_TYPES] = {
    "LINK", "AUTO_LINK_URL", "AUTO_LINK_EMAIL", "IMAGE", "CODE", "HTML", "HTML_ENTITY",
    "EMPH", "STRONG", "MARK", "LIST_BULLET", "LIST_ENUMERATOR", "COMMENT",
    "H1", "H2", "H3", "H4", "H5", "H6", "BLOCKQUOTE", "VERBATIM", "HTMLBLOCK", "HRULE",
    "REFERENCE", "NOTE", "STRIKE",
};

pmh_element_kind pmh_element_kind_by_name(const char *name)
{
    if (name == NULL)
        return pmh_NO_TYPE;
    for (int i = 0; i < pmh_NUM_LANG_TYPES; i++) {
        if (strcmp(name, pmh_kind_names[i]) == 0)
            return (pmh_element_kind)i;
    }
    return pmh_NO_TYPE;
}

const char *pmh_element_kind_name(pmh_element_kind kind)
{
    if ((unsigned)kind >= pmh_NUM_LANG_TYPES)
        return NULL;
    return pmh_kind_names[kind];
}

/* ---- allocation ---------------------------------------------------------------------------- */

static void pmh_fail(const char *what)
{
    fprintf(stderr, "%s\n", what);
    abort();
}

void *pmh_xmalloc(size_t size)
{
    void *p = malloc(size ? size : 1);
    if (p == NULL)
        pmh_fail("Allocation failed.");
    return p;
}

void *pmh_xrealloc(void *ptr, size_t size)
{
    void *p = realloc(ptr, size ? size : 1);
    if (p == NULL)
        pmh_fail("Allocation failed.");
    return p;
}

static char *pmh_xstrdup(const char *s)
{
    size_t n = strlen(s);
    char *copy = pmh_xmalloc(n + 1);
    memcpy(copy, s, n + 1);
    return copy;
}

/* ---- elements ------------------------------------------------------------------------------ */

/* Elements are carved from blocks that belong to the result; the ALL list still links every
 * element so that release can free their strings. */
#define PMH_BLOCK_ELEMENTS 512

typedef struct pmh_element_block {
    struct pmh_element_block *next;
    size_t used;
    pmh_Element elements[PMH_BLOCK_ELEMENTS];
} pmh_element_block;

typedef struct {
    pmh_Element *lists[pmh_NUM_TYPES]; /* first member: the array handed to the caller */
    pmh_element_block *blocks;
} pmh_result_store;

static pmh_result_store *pmh_store_of(pmh_Element **result)
{
    return (pmh_result_store *)(void *)result;
}

pmh_Element **pmh_new_result(void)
{
    pmh_result_store *store = pmh_xmalloc(sizeof *store);
    memset(store, 0, sizeof *store);
    return store->lists;
}

pmh_Element *pmh_new_element(pmh_parser_state *state, pmh_element_kind type, uint64_t pos, uint64_t end)
{
    pmh_result_store *store = pmh_store_of(state->result);
    pmh_element_block *block = store->blocks;
    if (block == NULL || block->used == PMH_BLOCK_ELEMENTS) {
        block = pmh_xmalloc(sizeof *block);
        block->used = 0;
        block->next = store->blocks;
        store->blocks = block;
    }
    pmh_Element *e = &block->elements[block->used++];
    memset(e, 0, sizeof *e);
    e->type = type;
    e->pos = pos;
    e->end = end;
    e->next_allocated = state->result[pmh_ALL];
    state->result[pmh_ALL] = e;
    return e;
}

pmh_Element *pmh_make_inserted_text(pmh_parser_state *state, const char *string)
{
    if (string == NULL)
        pmh_fail("string != NULL");
    pmh_Element *e = pmh_new_element(state, pmh_EXTRA_TEXT, 0, 0);
    e->text = pmh_xstrdup(string);
    return e;
}

static pmh_Element *pmh_copy_element(pmh_parser_state *state, const pmh_Element *src)
{
    pmh_Element *c = pmh_new_element(state, src->type, src->pos, src->end);
    if (src->label)
        c->label = pmh_xstrdup(src->label);
    if (src->address)
        c->address = pmh_xstrdup(src->address);
    return c;
}

static uint64_t pmh_span_length(const pmh_Element *s)
{
    if (s->type == pmh_EXTRA_TEXT)
        return strlen(s->text);
    if (s->type == pmh_RAW)
        return s->end > s->pos ? s->end - s->pos : 0;
    return 0;
}

/* Maps the run range [pos, end) to buffer positions over the chain of the current run. The full
 * mapped range goes to *c_pos and *c_end; when the range crosses spans, the pieces (one per RAW
 * span part, in chain order) are stored in state->pieces and their count is returned. */
static size_t pmh_map_range(pmh_parser_state *state, uint64_t pos, uint64_t end, uint64_t *c_pos, uint64_t *c_end)
{
    uint64_t cpos = pos, cend = end;
    uint64_t offset = 0, previous_end = 0;
    int start_found = 0, end_found = 0, split = 0;
    size_t count = 0;
    pmh_Element *from = state->first;

    /* Elements are mostly mapped in increasing order: resume the walk at the span where the last
     * mapped start was found when that span begins strictly before this start (every span before
     * it then ends before the start, so the walk would pass them without effect). */
    if (state->map_span != NULL && state->map_offset < pos) {
        from = state->map_span;
        offset = state->map_offset;
        previous_end = state->map_previous_end;
    }

    for (pmh_Element *s = from; s != NULL; s = s->next) {
        uint64_t len = pmh_span_length(s);
        int start_here = 0;
        if (split && s->type == pmh_RAW) {
            cpos = s->pos;
            split = 0;
        }
        if (!start_found && offset <= pos && pos <= offset + len) {
            cpos = s->type == pmh_RAW ? s->pos + pos - offset : previous_end;
            start_found = 1;
            start_here = 1;
            state->map_span = s;
            state->map_offset = offset;
            state->map_previous_end = previous_end;
        }
        if (!end_found && offset <= end && end <= offset + len) {
            cend = s->type == pmh_RAW ? s->pos + end - offset : previous_end;
            end_found = 1;
        }
        if (start_found && end_found)
            break;
        if (s->type == pmh_RAW)
            previous_end = s->end;
        if (start_found) {
            if (s->type == pmh_RAW) {
                uint64_t piece_start = start_here ? cpos : s->pos;
                if (piece_start < s->end) {
                    if (count == state->pieces_cap) {
                        state->pieces_cap = state->pieces_cap ? state->pieces_cap * 2 : 16;
                        state->pieces = pmh_xrealloc(state->pieces, sizeof(uint64_t) * 2 * state->pieces_cap);
                    }
                    state->pieces[2 * count] = piece_start;
                    state->pieces[2 * count + 1] = s->end;
                    count++;
                }
            }
            split = 1;
        }
        offset += len;
    }
    *c_pos = cpos;
    *c_end = cend;
    return count;
}

/* Maps an element of the current run to buffer positions. The element itself takes the mapped
 * range; when it crosses spans, copies of it for each piece come first. Returns the first of the
 * chain (pieces linked through next, the element itself last with next NULL). */
static pmh_Element *pmh_map_to_buffer(pmh_parser_state *state, pmh_Element *elem)
{
    elem->next = NULL;
    if (elem->type == pmh_EXTRA_TEXT)
        return elem;
    uint64_t cpos, cend;
    size_t count = pmh_map_range(state, elem->pos, elem->end, &cpos, &cend);
    pmh_Element *first = NULL, *last = NULL;
    for (size_t i = 0; i < count; i++) {
        pmh_Element *piece = pmh_copy_element(state, elem);
        piece->pos = state->pieces[2 * i];
        piece->end = state->pieces[2 * i + 1];
        if (last)
            last->next = piece;
        else
            first = piece;
        last = piece;
    }
    elem->pos = cpos;
    elem->end = cend;
    if (last) {
        last->next = elem;
        return first;
    }
    return elem;
}

void pmh_add_element(pmh_parser_state *state, pmh_Element *elem)
{
    if (elem == NULL)
        pmh_fail("elem != NULL");
    if (elem->type == pmh_RAW_LIST) {
        pmh_Element *mapped_head = NULL, *mapped_tail = NULL;
        for (pmh_Element *s = elem->children, *next; s != NULL; s = next) {
            next = s->next;
            pmh_Element *pieces = pmh_map_to_buffer(state, s);
            pmh_Element *last = pieces;
            while (last->next)
                last = last->next;
            if (mapped_tail)
                mapped_tail->next = pieces;
            else
                mapped_head = pieces;
            mapped_tail = last;
        }
        elem->children = mapped_head;
        elem->next = state->result[pmh_RAW_LIST];
        state->result[pmh_RAW_LIST] = elem;
        return;
    }
    pmh_Element *pieces = pmh_map_to_buffer(state, elem);
    pmh_Element *last = pieces;
    while (last->next)
        last = last->next;
    last->next = state->result[elem->type];
    state->result[elem->type] = pieces;
}

void pmh_add_new(pmh_parser_state *state, pmh_element_kind type, uint64_t pos, uint64_t end, char *label,
                 char *address)
{
    pmh_Element *e = pmh_new_element(state, type, pos, end);
    e->label = label;
    e->address = address;
    pmh_add_element(state, e);
}

uint64_t pmh_chain_length(const pmh_parser_state *state)
{
    uint64_t total = 0;
    for (const pmh_Element *s = state->first; s != NULL; s = s->next)
        total += pmh_span_length(s);
    return total;
}

/* ---- text of a range ----------------------------------------------------------------------- */

/* Byte offset in the input of the character at buffer position pos. The removed offsets r[i] are
 * ascending, so r[i] - i never decreases: the answer is pos plus the number of i with
 * r[i] - i <= pos. */
static size_t pmh_byte_offset(const pmh_parser_state *state, uint64_t pos)
{
    size_t lo = 0, hi = state->removed_count;
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        if (state->removed[mid] - mid <= pos)
            lo = mid + 1;
        else
            hi = mid;
    }
    return (size_t)pos + lo;
}

char *pmh_range_text(pmh_parser_state *state, uint64_t start, uint64_t end)
{
    if (start >= end)
        return NULL;
    uint64_t cpos, cend;
    size_t count = pmh_map_range(state, start, end, &cpos, &cend);
    size_t text_len = state->text_len;
    size_t cap = 64, len = 0;
    char *out = pmh_xmalloc(cap);
    for (size_t i = 0; i <= count; i++) {
        uint64_t p0 = i < count ? state->pieces[2 * i] : cpos;
        uint64_t p1 = i < count ? state->pieces[2 * i + 1] : cend;
        if (p0 >= p1)
            continue;
        size_t b0 = pmh_byte_offset(state, p0);
        size_t b1 = pmh_byte_offset(state, p1);
        if (b0 > text_len)
            b0 = text_len;
        if (b1 > text_len)
            b1 = text_len;
        if (b1 <= b0)
            continue;
        if (len + (b1 - b0) + 1 > cap) {
            while (len + (b1 - b0) + 1 > cap)
                cap *= 2;
            out = pmh_xrealloc(out, cap);
        }
        memcpy(out + len, state->text + b0, b1 - b0);
        len += b1 - b0;
    }
    out[len] = '\0';
    return out;
}

static uint64_t pmh_hash_label(const char *s)
{
    uint64_t h = 1469598103934665603ull; /* FNV-1a */
    for (; *s; s++) {
        h ^= (unsigned char)*s;
        h *= 1099511628211ull;
    }
    return h;
}

/* Indexes the reference table by label: each slot keeps the first (newest) definition of a label,
 * which is the one a walk of the table would find. */
static void pmh_index_references(pmh_parser_state *state)
{
    size_t count = 0;
    for (pmh_Element *r = state->references; r != NULL; r = r->next)
        if (r->label != NULL)
            count++;
    if (count == 0)
        return;
    size_t cap = 16;
    while (cap < count * 2)
        cap *= 2;
    state->reference_slots = pmh_xmalloc(sizeof(pmh_Element *) * cap);
    memset(state->reference_slots, 0, sizeof(pmh_Element *) * cap);
    state->reference_slots_cap = cap;
    for (pmh_Element *r = state->references; r != NULL; r = r->next) {
        if (r->label == NULL)
            continue;
        size_t i = (size_t)pmh_hash_label(r->label) & (cap - 1);
        while (state->reference_slots[i] != NULL && strcmp(state->reference_slots[i]->label, r->label) != 0)
            i = (i + 1) & (cap - 1);
        if (state->reference_slots[i] == NULL)
            state->reference_slots[i] = r;
    }
}

pmh_Element *pmh_find_reference(pmh_parser_state *state, const char *label)
{
    if (label == NULL || state->reference_slots == NULL)
        return NULL;
    size_t cap = state->reference_slots_cap;
    size_t i = (size_t)pmh_hash_label(label) & (cap - 1);
    while (state->reference_slots[i] != NULL) {
        if (strcmp(state->reference_slots[i]->label, label) == 0)
            return state->reference_slots[i];
        i = (i + 1) & (cap - 1);
    }
    return NULL;
}

/* ---- the input reader ---------------------------------------------------------------------- */

static void pmh_enter_span(pmh_parser_state *state, pmh_Element *span)
{
    state->current = span;
    state->offset = span ? span->pos : 0;
}

int pmh_read_input(pmh_parser_state *state, char *buf, int max)
{
    for (;;) {
        pmh_Element *cur = state->current;
        if (cur == NULL || max <= 0)
            return 0;
        if (cur->type == pmh_EXTRA_TEXT) {
            const unsigned char *t = (const unsigned char *)cur->text + cur->text_offset;
            if (*t != '\0') {
                int n = 0;
                /* A 0xFF byte ends the input for good: it is never consumed. */
                while (n < max && t[n] != '\0' && t[n] != 0xFF) {
                    buf[n] = (char)t[n];
                    n++;
                }
                cur->text_offset += (size_t)n;
                return n;
            }
            /* Text used up: the next span becomes current, and this one read is an end. */
            pmh_enter_span(state, cur->next);
            state->transient_ends++;
            return 0;
        }
        if (cur->type != pmh_RAW || state->offset >= cur->end) {
            pmh_enter_span(state, cur->next);
            continue;
        }
        int n = 0;
        while (n < max && state->offset < cur->end) {
            char c = state->charbuf[state->offset];
            if (c == '\0')
                break; /* a NUL ends the input for good: it is never consumed */
            buf[n++] = c;
            state->offset++;
        }
        if (state->offset >= cur->end)
            pmh_enter_span(state, cur->next);
        return n;
    }
}

/* ---- the parse ----------------------------------------------------------------------------- */

/* Runs the chains of quotes and list items, a level at a time: the chains that the runs of one
 * level leave are those of the next level. */
static void pmh_run_nested(pmh_parser_state *main_state)
{
    for (int depth = 1; main_state->result[pmh_RAW_LIST] != NULL; depth++) {
        pmh_Element *lists = main_state->result[pmh_RAW_LIST];
        main_state->result[pmh_RAW_LIST] = NULL;
        for (pmh_Element *list = lists; list != NULL; list = list->next) {
            /* Drop empty RAW spans, then cut the chain at each separator. */
            pmh_Element *kept = NULL, *kept_tail = NULL;
            for (pmh_Element *s = list->children, *next; s != NULL; s = next) {
                next = s->next;
                s->next = NULL;
                if (s->type == pmh_RAW && s->pos >= s->end)
                    continue;
                if (kept_tail)
                    kept_tail->next = s;
                else
                    kept = s;
                kept_tail = s;
            }
            list->children = kept;
            pmh_Element *segment = kept;
            while (segment != NULL) {
                pmh_Element *s = segment, *tail = NULL;
                while (s != NULL && s->type != pmh_SEPARATOR) {
                    tail = s;
                    s = s->next;
                }
                pmh_Element *rest = s ? s->next : NULL;
                if (tail != NULL) {
                    tail->next = NULL;
                    pmh_parser_state nested = *main_state;
                    nested.first = segment;
                    pmh_enter_span(&nested, segment);
                    nested.transient_ends = 0;
                    nested.pieces = NULL;
                    nested.pieces_cap = 0;
                    nested.map_span = NULL;
                    nested.deepest = depth >= main_state->max_run_depth;
                    pmh_run_grammar(&nested, PMH_RULE_DOCUMENT);
                    main_state->grammar_context = nested.grammar_context;
                    free(nested.pieces);
                    /* Lists the nested run added go to the main state's result (shared). */
                }
                segment = rest;
            }
        }
    }
}

void pmh_parse_markdown(const char *text, int extensions, pmh_Element ***out_result)
{
    pmh_parse_markdown_to_depth(text, extensions, PMH_MAX_RUN_DEPTH, out_result);
}

void pmh_parse_markdown_to_depth(const char *text, int extensions, int max_run_depth, pmh_Element ***out_result)
{
    if (text == NULL)
        text = "";
    pmh_Element **result = pmh_new_result();

    size_t text_len = strlen(text);
    size_t removed_cap = 1024, removed_count = 0;
    size_t *removed = pmh_xmalloc(sizeof(size_t) * removed_cap);
    char *charbuf = pmh_xmalloc(text_len + 3);
    size_t n = 0, i = 0;
    const unsigned char *u = (const unsigned char *)text;
    if (text_len >= 3 && u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF) {
        removed[removed_count++] = 0;
        removed[removed_count++] = 1;
        removed[removed_count++] = 2;
        i = 3;
    }
    for (; i < text_len; i++) {
        if ((u[i] & 0xC0) == 0x80) {
            if (removed_count == removed_cap) {
                removed_cap *= 2;
                removed = pmh_xrealloc(removed, sizeof(size_t) * removed_cap);
            }
            removed[removed_count++] = i;
        } else {
            charbuf[n++] = (char)u[i];
        }
    }
    charbuf[n] = '\n';
    charbuf[n + 1] = '\n';
    charbuf[n + 2] = '\0';

    pmh_parser_state state;
    memset(&state, 0, sizeof state);
    state.text = text;
    state.text_len = text_len;
    state.removed = removed;
    state.removed_count = removed_count;
    state.charbuf = charbuf;
    state.extensions = extensions;
    state.result = result;
    state.max_run_depth = max_run_depth;

    pmh_Element *whole = pmh_new_element(&state, pmh_RAW, 0, (uint64_t)n + 2);
    state.first = whole;

    /* Reference scan: the definitions it finds become the lookup table. */
    pmh_enter_span(&state, whole);
    pmh_run_grammar(&state, PMH_RULE_REFERENCE_SCAN);
    state.references = result[pmh_REFERENCE];
    result[pmh_REFERENCE] = NULL;
    pmh_index_references(&state);

    /* Main run over the whole buffer, then the nested runs of quotes and list items. */
    pmh_enter_span(&state, whole);
    state.transient_ends = 0;
    pmh_run_grammar(&state, PMH_RULE_DOCUMENT);
    pmh_run_nested(&state);

    pmh_free_grammar_context(&state.grammar_context);
    free(state.reference_slots);
    free(state.pieces);
    free(charbuf);
    free(removed);
    *out_result = result;
}

/* ---- sorting and release ------------------------------------------------------------------- */

/* Stable merge sort by pos (equal positions keep their list order), done on an array of the
 * list's elements, then relinked. */
static void pmh_merge_sort_array(pmh_Element **a, pmh_Element **tmp, size_t n)
{
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            size_t mid = lo + width < n ? lo + width : n;
            size_t hi = lo + 2 * width < n ? lo + 2 * width : n;
            size_t i = lo, j = mid, k = lo;
            if (mid >= hi || a[mid - 1]->pos <= a[mid]->pos) {
                memcpy(tmp + lo, a + lo, sizeof(pmh_Element *) * (hi - lo));
                continue;
            }
            while (i < mid && j < hi)
                tmp[k++] = a[j]->pos < a[i]->pos ? a[j++] : a[i++];
            while (i < mid)
                tmp[k++] = a[i++];
            while (j < hi)
                tmp[k++] = a[j++];
        }
        pmh_Element **swap = a; /* the merged runs are in tmp: swap the roles */
        a = tmp;
        tmp = swap;
    }
}

static pmh_Element *pmh_sort_list(pmh_Element *list)
{
    size_t n = 0;
    for (pmh_Element *e = list; e != NULL; e = e->next)
        n++;
    if (n < 2)
        return list;
    pmh_Element **buf = pmh_xmalloc(sizeof(pmh_Element *) * n * 2);
    pmh_Element **a = buf, **tmp = buf + n;
    size_t i = 0;
    for (pmh_Element *e = list; e != NULL; e = e->next)
        a[i++] = e;
    /* Each pass writes into the other half of buf; an odd number of passes ends in tmp. */
    size_t passes = 0;
    for (size_t width = 1; width < n; width *= 2)
        passes++;
    pmh_merge_sort_array(a, tmp, n);
    pmh_Element **sorted = (passes % 2) ? tmp : a;
    for (i = 0; i + 1 < n; i++)
        sorted[i]->next = sorted[i + 1];
    sorted[n - 1]->next = NULL;
    pmh_Element *head = sorted[0];
    free(buf);
    return head;
}

void pmh_sort_elements(pmh_Element **result)
{
    if (result == NULL)
        return;
    for (int i = 0; i < pmh_NUM_LANG_TYPES; i++)
        result[i] = pmh_sort_list(result[i]);
}

void pmh_release_elements(pmh_Element **result)
{
    if (result == NULL)
        return;
    for (pmh_Element *e = result[pmh_ALL]; e != NULL; e = e->next_allocated) {
        free(e->text);
        free(e->label);
        free(e->address);
    }
    pmh_result_store *store = pmh_store_of(result);
    pmh_element_block *block = store->blocks;
    while (block != NULL) {
        pmh_element_block *next = block->next;
        free(block);
        block = next;
    }
    free(store);
}
