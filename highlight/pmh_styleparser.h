/* Editor theme style sheets: the `.style` text format and its parser.
 *
 * A style sheet is a UTF-8 text of rules separated by blank lines. A rule starts with a header
 * line naming an element kind ("H1", "LINK", ...) or one of the editor rules ("editor",
 * "editor-current-line", "editor-selection"); each further line is an attribute
 * "name: value" (or "name = value"). Lines whose first non-blank character is "#" are comments.
 *
 *     editor
 *     foreground: 657b83
 *     background: fdf6e3
 *
 *     H1
 *     foreground: cb4b16
 *     font-style: bold
 *
 * The parser never stops early: every problem is reported through the error callback with the
 * number of the line it is about, and whatever is valid ends up in the sheet.
 */
#ifndef PMH_STYLEPARSER_H
#define PMH_STYLEPARSER_H

#include <stdbool.h>

#include "highlight/pmh_parser.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What an attribute line sets. */
typedef enum {
    pmh_attr_foreground_color = 0, /* "color", "foreground", "foreground-color" */
    pmh_attr_background_color = 1, /* "background", "background-color" */
    pmh_attr_caret_color = 2,      /* "caret", "caret-color" */
    pmh_attr_font_size = 3,        /* "font-size" */
    pmh_attr_font_family = 4,      /* "font-family" */
    pmh_attr_font_style = 5,       /* "font-style" */
    pmh_attr_other = 6             /* any other name: kept, without effect */
} pmh_attr_kind;

/* A colour, each component 0-255. */
typedef struct {
    int red;
    int green;
    int blue;
    int alpha;
} pmh_attr_colour_value;

/* A font size in points; relative sizes ("+2", "-1") are added to the editor's font size. */
typedef struct {
    int size_pt;
    bool is_relative;
} pmh_attr_font_size_value;

/* The flags of a "font-style" list. */
typedef struct {
    bool italic;
    bool bold;
    bool underlined;
    bool strikethrough;
} pmh_font_style_flags;

/* The value of one attribute; which member is set follows from the attribute's kind. */
typedef union {
    pmh_attr_colour_value colour;       /* the three colour kinds */
    pmh_attr_font_size_value font_size; /* pmh_attr_font_size */
    pmh_font_style_flags font_styles;   /* pmh_attr_font_style */
    char *text;                         /* pmh_attr_font_family and pmh_attr_other (owned) */
} pmh_attr_value;

/* One accepted attribute line of a rule. */
typedef struct pmh_style_attribute {
    pmh_element_kind lang_element_type; /* the rule's element kind; pmh_NO_TYPE for editor rules */
    pmh_attr_kind type;
    char *name;                         /* the attribute name as written (owned) */
    pmh_attr_value value;
    struct pmh_style_attribute *next;
} pmh_style_attribute;

/* A parsed sheet, owned by the caller; free it with pmh_release_style_sheet.
 * Every attribute list runs from the rule's last accepted line to its first. */
typedef struct {
    pmh_style_attribute *editor_styles;              /* rule "editor" */
    pmh_style_attribute *editor_current_line_styles; /* rule "editor-current-line" */
    pmh_style_attribute *editor_selection_styles;    /* rule "editor-selection" */
    /* One entry per element rule, in the order of the text (the order of painting); an entry
     * is NULL when all attributes of its rule were ignored; unused entries are NULL. */
    pmh_style_attribute *element_styles[pmh_NUM_LANG_TYPES];
} pmh_style_sheet;

/* Receives one error: the message (UTF-8), the line it is about (counted from 1) and the
 * context pointer given to pmh_parse_style_sheet. */
typedef void (*pmh_stylesheet_err_callback)(const char *message, unsigned line_number, void *context);

/* Parses a style sheet (NUL-terminated UTF-8). Errors go to error_callback when there is one
 * (without one no message is even formatted). Never returns NULL. */
pmh_style_sheet *pmh_parse_style_sheet(const char *text, pmh_stylesheet_err_callback error_callback,
                                       void *error_context);

/* Frees a sheet with all its lists, names and values. NULL is allowed. */
void pmh_release_style_sheet(pmh_style_sheet *sheet);

/* The kind of an attribute name; pmh_attr_other for any name not in the table. */
pmh_attr_kind pmh_attr_kind_by_name(const char *name);

#ifdef __cplusplus
}
#endif

#endif /* PMH_STYLEPARSER_H */
