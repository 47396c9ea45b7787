/* Declarations for the generated grammar (pmh_grammar.leg); included at the top of its output. */
#ifndef PMH_GRAMMAR_SUPPORT_H
#define PMH_GRAMMAR_SUPPORT_H

#include "highlight/pmh_parser_private.h"

#include <stdlib.h>
#include <string.h>

/* Operations queued by the grammar and run, in order, once the start rule has succeeded. */
enum {
    PMH_OP_ADD,            /* add an element of kind over [a, b) */
    PMH_OP_ATX,            /* add an ATX heading over [a, b); its level is the length of the "#" run */
    PMH_OP_LABEL,          /* push a label carrier: "[" at a, label = text between the brackets */
    PMH_OP_SOURCE,         /* push a carrier whose address is the text of [a, b) */
    PMH_OP_EXPLICIT_LINK,  /* pop source and label, push a LINK over [a, b) */
    PMH_OP_REFLINK_DOUBLE, /* pop two labels, push a LINK over [a, b) when the second is defined, else nothing */
    PMH_OP_REFLINK_SINGLE, /* pop a label, push a LINK over [a, b) when it is defined, else nothing */
    PMH_OP_LINK_ADD,       /* pop a produced link and add it as LINK */
    PMH_OP_IMAGE_ADD,      /* pop a produced link and add it as IMAGE, starting one earlier */
    PMH_OP_AUTOLINK_URL,   /* add AUTO_LINK_URL over [a, b), address = text inside the brackets */
    PMH_OP_AUTOLINK_EMAIL, /* pop the address carrier, add AUTO_LINK_EMAIL over [a, b) */
    PMH_OP_REFERENCE,      /* pop source and label, add REFERENCE over [a, b) */
    PMH_OP_CHAIN_BEGIN,    /* start collecting a chain */
    PMH_OP_CHAIN_SPAN,     /* append a RAW span over [a, b) */
    PMH_OP_CHAIN_TEXT,     /* append an inserted text of kind line feeds */
    PMH_OP_CHAIN_SEP,      /* append a SEPARATOR */
    PMH_OP_CHAIN_END       /* add the chain as a RAW_LIST */
};

typedef struct {
    int op;
    int kind;
    int a;
    int b;
} pmh_thunk_record;

typedef struct {
    pmh_Element *head;
    pmh_Element *tail;
} pmh_chain_builder;

/* Bounds for scans that would otherwise make some inputs quadratic (each of many openers
 * scanning to the end of its paragraph, line or text). A scan that fails leaves a record of
 * where it went; a later attempt of the same rule whose scan would start at one of those places
 * must fail the same way, because it would read the same characters in the same steps, so it
 * fails at once. Records are only kept for scans that met no temporary end of input, since the
 * reader answers such an end only once. */

/* Scans that step over inlines or chunks: the record is the list of step positions. */
enum {
    PMH_SCAN_STRONG_STAR,
    PMH_SCAN_STRONG_UNDERSCORE,
    PMH_SCAN_EMPH_STAR,
    PMH_SCAN_EMPH_UNDERSCORE,
    PMH_SCAN_STRIKE,
    PMH_SCAN_MARK,
    PMH_SCAN_LABEL,
    PMH_SCAN_CODE_1,
    PMH_SCAN_CODE_2,
    PMH_SCAN_CODE_3,
    PMH_SCAN_CODE_4,
    PMH_SCAN_CODE_5,
    PMH_SCAN_CODE_TILDE3,
    PMH_SCAN_CODE_TILDE4,
    PMH_SCAN_CODE_TILDE5,
    PMH_SCAN_INLINE_NOTE,
    PMH_SCAN_COUNT
};

typedef struct {
    int *failed;        /* step positions of the last failed scan, ascending */
    int failed_len, failed_cap;
    int *steps;         /* step positions of the scan in progress */
    int steps_len, steps_cap;
    unsigned long ends_at_start;
    int active;
    int spoiled;
} pmh_scan_record;

/* Scans that step one character at a time: every position between start and stop is a step. */
enum {
    PMH_SPAN_COMMENT,
    PMH_SPAN_SCRIPT,
    PMH_SPAN_STYLE,
    PMH_SPAN_MATH,
    PMH_SPAN_TITLE_SINGLE,
    PMH_SPAN_TITLE_DOUBLE,
    PMH_SPAN_AUTOLINK_URL,
    PMH_SPAN_AUTOLINK_EMAIL,
    PMH_SPAN_NOTE_REFERENCE,
    PMH_SPAN_HTML_BLOCK, /* one per block tag */
    PMH_SPAN_COUNT = PMH_SPAN_HTML_BLOCK + 32
};

typedef struct {
    int failed_from, failed_to; /* failed_from > failed_to: nothing recorded */
    int start;
    unsigned long ends_at_start;
} pmh_span_record;

/* Per-run data that lives in the generated parser's context. */
typedef struct {
    pmh_parser_state *state;
    /* One record per queued thunk, indexed like leg's thunk array. */
    pmh_thunk_record *records;
    int records_cap;
    /* Values passed between operations while the thunks run. */
    pmh_Element **values;
    int values_len, values_cap;
    pmh_chain_builder *chains;
    int chains_len, chains_cap;
    /* Nesting depths of the recursive rules (checked while matching). */
    int source_depth;
    int note_depth;
    pmh_scan_record scans[PMH_SCAN_COUNT];
    pmh_span_record spans[PMH_SPAN_COUNT];
} pmh_run_context;

struct _yycontext;
static int pmh_queue(struct _yycontext *yy, int op, int kind, int a, int b);
static int pmh_depth_enter(int *depth, int limit);
static int pmh_scan_open(struct _yycontext *yy, int id);
static int pmh_scan_step(struct _yycontext *yy, int id);
static int pmh_scan_done(struct _yycontext *yy, int id);
static int pmh_scan_failed(struct _yycontext *yy, int id);
static int pmh_scan_moved(struct _yycontext *yy, int id);
static int pmh_span_open(struct _yycontext *yy, int id);
static int pmh_span_failed(struct _yycontext *yy, int id);

#define PMH_MAX_SOURCE_DEPTH 64
#define PMH_MAX_NOTE_DEPTH 1

#define YY_CTX_LOCAL 1
#define YY_CTX_MEMBERS pmh_run_context run;
/* Reads past the end are frequent (every failing alternative probes once): answer them inline. */
#define YY_INPUT(yy, buf, result, max_size) \
    { \
        pmh_parser_state *pmh_s_ = (yy)->run.state; \
        result = pmh_s_->current ? pmh_read_input(pmh_s_, (buf), (max_size)) : 0; \
    }
#define YY_MALLOC(C, N) pmh_xmalloc(N)
#define YY_REALLOC(C, P, N) pmh_xrealloc((P), (N))
#define YY_FREE(C, P) free(P)
#define YY_PARSE(T) static T
#define YY_BUFFER_SIZE 4096

/* Predicate helpers: all succeed unless stated. */
#define OP(op, kind, a, b) pmh_queue(yy, (op), (kind), (a), (b))
#define ADD(kind) OP(PMH_OP_ADD, (kind), yypos0, yy->__pos)
#define NOTES ((yy->run.state->extensions & pmh_EXTENSION_NOTES) != 0)
#define NESTS (!yy->run.state->deepest)
#define DEPTH_ENTER(d) pmh_depth_enter(&yy->run.d, PMH_MAX_##d##_LIMIT)
#define DEPTH_LEAVE(d) (yy->run.d--, 1)
#define DEPTH_LEAVE_FAIL(d) (yy->run.d--, 0)
#define SCAN_OPEN(id) pmh_scan_open(yy, (id))     /* fails when the scan is known to fail */
#define SCAN_STEP(id) pmh_scan_step(yy, (id))
#define SCAN_DONE(id) pmh_scan_done(yy, (id))
#define SCAN_FAILED(id) pmh_scan_failed(yy, (id)) /* always fails */
#define SCAN_MOVED(id) pmh_scan_moved(yy, (id))   /* fails when no step was made */
#define SPAN_OPEN(id) pmh_span_open(yy, (id))     /* fails when the scan is known to fail */
#define SPAN_FAILED(id) pmh_span_failed(yy, (id)) /* always fails */
#define SPAN_MOVED(id) (yy->__pos > yy->run.spans[(id)].start)
#define PMH_MAX_source_depth_LIMIT PMH_MAX_SOURCE_DEPTH
#define PMH_MAX_note_depth_LIMIT PMH_MAX_NOTE_DEPTH

#endif /* PMH_GRAMMAR_SUPPORT_H */
