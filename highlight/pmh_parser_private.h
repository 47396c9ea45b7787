/* Internals shared by the parser module and the generated grammar. Not for other callers. */
#ifndef PMH_PARSER_PRIVATE_H
#define PMH_PARSER_PRIVATE_H

#include "highlight/pmh_parser.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The state of one grammar run. Nested runs share everything but the chain position. */
typedef struct pmh_parser_state {
    const char *text;           /* the caller's input text (not copied) */
    size_t text_len;
    size_t *removed;            /* byte offsets of the bytes not copied into charbuf, ascending */
    size_t removed_count;
    const char *charbuf;        /* one byte per character, followed by "\n\n\0" */
    pmh_Element *current;       /* span of the chain being read; NULL when the chain is used up */
    pmh_Element *first;         /* first span of that chain */
    uint64_t offset;            /* read offset within the current span */
    int extensions;
    pmh_Element **result;       /* the result lists, pmh_NUM_TYPES heads */
    pmh_Element *references;    /* the reference table (REFERENCE elements) */
    pmh_Element **reference_slots; /* the table indexed by label (open addressing) */
    size_t reference_slots_cap;
    uint64_t *pieces;           /* scratch: mapped pieces as pos/end pairs */
    size_t pieces_cap;
    pmh_Element *map_span;      /* where the last mapping found its start: span, run offset, */
    uint64_t map_offset;        /* and the end of the last RAW span before it */
    uint64_t map_previous_end;
    unsigned long transient_ends; /* end-of-input reports that the next read continues past */
    void *grammar_context;      /* the generated parser's context, reused by the runs of one parse */
    int max_run_depth;          /* see PMH_MAX_RUN_DEPTH */
    int deepest;                /* the run is as deep as runs nest: quotes and lists are not read */
} pmh_parser_state;

/* How deep the runs of quotes and list items nest. Each level runs the grammar over what the level
 * above left, so without a bound one line of "> " or "- " repeated takes time that grows with the
 * square of its length; content below the deepest level is read without quotes and lists. */
#define PMH_MAX_RUN_DEPTH 32

/* pmh_parse_markdown with another bound on the depth of nested runs. */
void pmh_parse_markdown_to_depth(const char *text, int extensions, int max_run_depth, pmh_Element ***out_result);

/* Allocation that ends the process on failure. */
void *pmh_xmalloc(size_t size);
void *pmh_xrealloc(void *ptr, size_t size);

/* The input reader: fills buf with up to max characters of the chain; 0 means end of input. */
int pmh_read_input(pmh_parser_state *state, char *buf, int max);

/* An empty result array (release it with pmh_release_elements). */
pmh_Element **pmh_new_result(void);

/* Element construction and bookkeeping (every element goes to the ALL list). */
pmh_Element *pmh_new_element(pmh_parser_state *state, pmh_element_kind type, uint64_t pos, uint64_t end);
pmh_Element *pmh_make_inserted_text(pmh_parser_state *state, const char *string);
void pmh_add_element(pmh_parser_state *state, pmh_Element *elem);
/* Adds a new element of a language kind over the run range [pos, end); takes the strings. */
void pmh_add_new(pmh_parser_state *state, pmh_element_kind type, uint64_t pos, uint64_t end, char *label,
                 char *address);
/* Number of characters the chain of the current run supplies. */
uint64_t pmh_chain_length(const pmh_parser_state *state);
char *pmh_range_text(pmh_parser_state *state, uint64_t start, uint64_t end);
pmh_Element *pmh_find_reference(pmh_parser_state *state, const char *label);

/* Start rules of the grammar. */
enum { PMH_RULE_DOCUMENT = 0, PMH_RULE_REFERENCE_SCAN = 1 };
/* Runs a start rule over the state's chain; actions run only when it succeeds. */
int pmh_run_grammar(pmh_parser_state *state, int start_rule);
/* Frees the context that pmh_run_grammar keeps in *context between runs. */
void pmh_free_grammar_context(void **context);

#ifdef __cplusplus
}
#endif

#endif /* PMH_PARSER_PRIVATE_H */
