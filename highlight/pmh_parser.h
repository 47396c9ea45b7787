/* Markdown highlighting parser: turns UTF-8 Markdown text into typed element spans.
 *
 * One call parses a whole text and returns an array of element lists indexed by kind;
 * another sorts each list by position, another releases everything the parse allocated.
 * Positions count characters (Unicode code points) of the input, not bytes and not UTF-16 units.
 * The module keeps no global state: several parses may run at once on different threads.
 */
#ifndef PMH_PARSER_H
#define PMH_PARSER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Element kinds. 0-25 are the language kinds whose names are also the rule names of
 * editor theme files; 26-31 are used inside the parser only. */
typedef enum {
    pmh_LINK = 0,
    pmh_AUTO_LINK_URL = 1,
    pmh_AUTO_LINK_EMAIL = 2,
    pmh_IMAGE = 3,
    pmh_CODE = 4,
    pmh_HTML = 5,
    pmh_HTML_ENTITY = 6,
    pmh_EMPH = 7,
    pmh_STRONG = 8,
    pmh_MARK = 9,
    pmh_LIST_BULLET = 10,
    pmh_LIST_ENUMERATOR = 11,
    pmh_COMMENT = 12,
    pmh_H1 = 13,
    pmh_H2 = 14,
    pmh_H3 = 15,
    pmh_H4 = 16,
    pmh_H5 = 17,
    pmh_H6 = 18,
    pmh_BLOCKQUOTE = 19,
    pmh_VERBATIM = 20,
    pmh_HTMLBLOCK = 21,
    pmh_HRULE = 22,
    pmh_REFERENCE = 23,
    pmh_NOTE = 24, /* never produced; accepted as a theme rule name */
    pmh_STRIKE = 25,

    pmh_RAW_LIST = 26,   /* a chain of spans (in children) to be parsed again as a document */
    pmh_RAW = 27,        /* a span of the character buffer */
    pmh_EXTRA_TEXT = 28, /* inserted text that is not in the buffer (in text) */
    pmh_SEPARATOR = 29,  /* a cut in a chain: the parts around it are parsed separately */
    pmh_NO_TYPE = 30,    /* a carrier of a position, label or address; also "no such kind" */
    pmh_ALL = 31         /* index of the list of every element one parse allocated */
} pmh_element_kind;

/* Number of language kinds (0-25) and of list heads in a parse result. */
#define pmh_NUM_LANG_TYPES 26
#define pmh_NUM_TYPES 32

/* Extension bits for pmh_parse_markdown. */
#define pmh_EXTENSION_NONE 0
#define pmh_EXTENSION_NOTES 1

/* One element. */
typedef struct pmh_Element {
    pmh_element_kind type;
    uint64_t pos;                        /* start, in characters, inclusive */
    uint64_t end;                        /* end, in characters, exclusive */
    struct pmh_Element *next;            /* next element of the same list or chain */
    char *label;                         /* owned or NULL */
    char *address;                       /* owned or NULL */
    struct pmh_Element *next_allocated;  /* next element of the ALL list */
    size_t text_offset;                  /* characters of text already read (EXTRA_TEXT) */
    char *text;                          /* owned inserted text (EXTRA_TEXT) */
    struct pmh_Element *children;        /* first element of a child chain */
} pmh_Element;

/* Parses NUL-terminated UTF-8 text. Always stores an array of pmh_NUM_TYPES list heads in
 * *out_result; release it with pmh_release_elements. */
void pmh_parse_markdown(const char *text, int extensions, pmh_Element ***out_result);

/* Sorts each language list (0-25) by pos, stably. */
void pmh_sort_elements(pmh_Element **result);

/* Frees every element of a parse result with its strings, then the array. NULL is allowed. */
void pmh_release_elements(pmh_Element **result);

/* The kind whose name (e.g. "LINK", "H1", "STRIKE") equals name exactly, else pmh_NO_TYPE. */
pmh_element_kind pmh_element_kind_by_name(const char *name);

/* The name of a language kind ("LINK" ... "STRIKE"), or NULL for any other value. */
const char *pmh_element_kind_name(pmh_element_kind kind);

#ifdef __cplusplus
}
#endif

#endif /* PMH_PARSER_H */
