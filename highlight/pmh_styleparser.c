/* Editor theme style sheets: parser of the `.style` text format. */
#include "highlight/pmh_styleparser.h"

#include <assert.h>
#include <ctype.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define EDITOR_RULE_NAME "editor"
#define EDITOR_CURRENT_LINE_RULE_NAME "editor-current-line"
#define EDITOR_SELECTION_RULE_NAME "editor-selection"

/* The state of one parse. */
typedef struct {
    pmh_style_sheet *sheet;
    pmh_stylesheet_err_callback error_callback;
    void *error_context;
    int element_rule_count; /* entries of sheet->element_styles filled so far */
} style_parser;

/* One attribute line split into name and value (both point into the line copy). */
typedef struct {
    char *name;
    char *value;
    unsigned line_number;
} split_attribute;

static void *xmalloc(size_t size)
{
    void *p = malloc(size ? size : 1);
    if (p == NULL) {
        fprintf(stderr, "Allocation failed.\n");
        abort();
    }
    return p;
}

static void *xcalloc(size_t count, size_t size)
{
    void *p = calloc(count ? count : 1, size ? size : 1);
    if (p == NULL) {
        fprintf(stderr, "Allocation failed.\n");
        abort();
    }
    return p;
}

static char *copy_range(const char *start, size_t length)
{
    char *s = xmalloc(length + 1);
    memcpy(s, start, length);
    s[length] = '\0';
    return s;
}

static void report(style_parser *p, unsigned line_number, const char *format, ...)
{
    if (p->error_callback == NULL)
        return;
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int length = vsnprintf(NULL, 0, format, args);
    va_end(args);
    if (length < 0) {
        va_end(again);
        return;
    }
    char *message = xmalloc((size_t)length + 1);
    vsnprintf(message, (size_t)length + 1, format, again);
    va_end(again);
    p->error_callback(message, line_number, p->error_context);
    free(message);
}

static bool is_space(char c)
{
    return isspace((unsigned char)c) != 0;
}

static bool is_blank_line(const char *line)
{
    for (; *line; line++) {
        if (*line != ' ' && *line != '\t')
            return false;
    }
    return true;
}

static bool is_comment_line(const char *line)
{
    while (*line == ' ' || *line == '\t')
        line++;
    return *line == '#';
}

/* A copy of s without white space at either end. */
static char *trimmed_copy(const char *s)
{
    while (is_space(*s))
        s++;
    size_t length = strlen(s);
    while (length > 0 && is_space(s[length - 1]))
        length--;
    return copy_range(s, length);
}

/* The number of characters (code points) of a UTF-8 string; stray bytes count as characters. */
static size_t utf8_length(const char *s)
{
    size_t n = 0;
    for (; *s; s++) {
        if (((unsigned char)*s & 0xC0) != 0x80)
            n++;
    }
    return n;
}

/* The length in bytes of the UTF-8 sequence starting at s (1 for a stray byte). */
static size_t utf8_sequence_length(const char *s)
{
    size_t n = 1;
    if (((unsigned char)*s & 0xC0) != 0xC0)
        return 1;
    while (s[n] != '\0' && ((unsigned char)s[n] & 0xC0) == 0x80 && n < 4)
        n++;
    return n;
}

pmh_attr_kind pmh_attr_kind_by_name(const char *name)
{
    if (name == NULL)
        return pmh_attr_other;
    if (strcmp(name, "color") == 0 || strcmp(name, "foreground") == 0
        || strcmp(name, "foreground-color") == 0)
        return pmh_attr_foreground_color;
    if (strcmp(name, "background") == 0 || strcmp(name, "background-color") == 0)
        return pmh_attr_background_color;
    if (strcmp(name, "caret") == 0 || strcmp(name, "caret-color") == 0)
        return pmh_attr_caret_color;
    if (strcmp(name, "font-size") == 0)
        return pmh_attr_font_size;
    if (strcmp(name, "font-family") == 0)
        return pmh_attr_font_family;
    if (strcmp(name, "font-style") == 0)
        return pmh_attr_font_style;
    return pmh_attr_other;
}

static void free_attributes(pmh_style_attribute *list)
{
    while (list != NULL) {
        pmh_style_attribute *next = list->next;
        if (list->type == pmh_attr_font_family || list->type == pmh_attr_other)
            free(list->value.text);
        free(list->name);
        free(list);
        list = next;
    }
}

void pmh_release_style_sheet(pmh_style_sheet *sheet)
{
    if (sheet == NULL)
        return;
    free_attributes(sheet->editor_styles);
    free_attributes(sheet->editor_current_line_styles);
    free_attributes(sheet->editor_selection_styles);
    for (int i = 0; i < pmh_NUM_LANG_TYPES; i++)
        free_attributes(sheet->element_styles[i]);
    free(sheet);
}

/* Reads a colour value; false (after reporting) when it is not one. */
static bool read_colour(style_parser *p, const char *raw_value, unsigned line_number,
                        pmh_attr_colour_value *out)
{
    char *value = trimmed_copy(raw_value);
    size_t length = utf8_length(value);
    if (length != 6 && length != 8) {
        report(p, line_number,
               "Value '%s' is not a valid color value: it should be a hexadecimal number, 6 or 8 "
               "characters long.",
               value);
        free(value);
        return false;
    }
    char *end = NULL;
    long long number = strtoll(value, &end, 16);
    if (end == NULL || *end != '\0') {
        /* Name the whole character, so a non-ASCII one reads as itself. */
        const char *bad = end != NULL ? end : value;
        int bad_length = (int)utf8_sequence_length(bad);
        report(p, line_number,
               "Value '%s' is not a valid color value: the character '%.*s' is invalid. The color "
               "value should be a hexadecimal number, 6 or 8 characters long.",
               value, bad_length, bad);
        free(value);
        return false;
    }
    unsigned long long bits = (unsigned long long)number;
    out->alpha = length == 8 ? (int)((bits >> 24) & 0xFF) : 255;
    out->red = (int)((bits >> 16) & 0xFF);
    out->green = (int)((bits >> 8) & 0xFF);
    out->blue = (int)(bits & 0xFF);
    free(value);
    return true;
}

/* Reads a font size the way strtol reads base 10; false (after reporting) without a number. */
static bool read_font_size(style_parser *p, const char *attribute_name, const char *raw_value,
                           unsigned line_number, pmh_attr_font_size_value *out)
{
    char *end = NULL;
    long number = strtol(raw_value, &end, 10);
    if (end == raw_value) {
        report(p, line_number, "Value '%s' is invalid for attribute '%s'", raw_value, attribute_name);
        return false;
    }
    if (number > INT_MAX)
        number = INT_MAX;
    if (number < INT_MIN)
        number = INT_MIN;
    const char *first = raw_value;
    while (is_space(*first))
        first++;
    out->size_pt = (int)number;
    out->is_relative = *first == '+' || *first == '-';
    return true;
}

/* Reads a comma-separated style list; unknown items are reported and skipped. */
static void read_font_styles(style_parser *p, const char *attribute_name, const char *raw_value,
                             unsigned line_number, pmh_font_style_flags *out)
{
    memset(out, 0, sizeof *out);
    const char *item = raw_value;
    for (;;) {
        const char *comma = strchr(item, ',');
        size_t length = comma != NULL ? (size_t)(comma - item) : strlen(item);
        char *raw_item = copy_range(item, length);
        char *word = trimmed_copy(raw_item);
        free(raw_item);
        for (char *c = word; *c; c++)
            *c = (char)tolower((unsigned char)*c);
        if (strcmp(word, "italic") == 0)
            out->italic = true;
        else if (strcmp(word, "bold") == 0)
            out->bold = true;
        else if (strcmp(word, "underlined") == 0)
            out->underlined = true;
        else if (strcmp(word, "through") == 0)
            out->strikethrough = true;
        else
            report(p, line_number, "Value '%s' is invalid for attribute '%s'", word, attribute_name);
        free(word);
        if (comma == NULL)
            break;
        item = comma + 1;
    }
}

/* Makes the record of one split attribute line, or NULL when its value is rejected. */
static pmh_style_attribute *make_attribute(style_parser *p, pmh_element_kind element_type,
                                           const split_attribute *line)
{
    pmh_attr_kind kind = pmh_attr_kind_by_name(line->name);
    pmh_attr_value value;
    memset(&value, 0, sizeof value);
    switch (kind) {
    case pmh_attr_foreground_color:
    case pmh_attr_background_color:
    case pmh_attr_caret_color:
        if (!read_colour(p, line->value, line->line_number, &value.colour))
            return NULL;
        break;
    case pmh_attr_font_size:
        if (!read_font_size(p, line->name, line->value, line->line_number, &value.font_size))
            return NULL;
        break;
    case pmh_attr_font_style:
        read_font_styles(p, line->name, line->value, line->line_number, &value.font_styles);
        break;
    case pmh_attr_font_family:
    case pmh_attr_other:
        value.text = trimmed_copy(line->value);
        break;
    }
    pmh_style_attribute *attribute = xcalloc(1, sizeof *attribute);
    attribute->lang_element_type = element_type;
    attribute->type = kind;
    attribute->name = copy_range(line->name, strlen(line->name));
    attribute->value = value;
    attribute->next = NULL;
    return attribute;
}

/* Splits an attribute line into name and value in place; false when it has no operator. */
static bool split_attribute_line(char *line, split_attribute *out)
{
    char *name = line;
    while (is_space(*name))
        name++;
    char *name_end = name;
    while (*name_end != '\0' && *name_end != ':' && *name_end != '=' && *name_end != '#')
        name_end++;
    char *op = name_end;
    while (*op != '\0' && *op != ':' && *op != '=')
        op++;
    if (*op == '\0')
        return false;
    char *value = op + 1;
    char *value_end = strchr(value, '#');
    if (value_end != NULL)
        *value_end = '\0';
    char *trim = name_end;
    while (trim > name && is_space(trim[-1]))
        trim--;
    *trim = '\0';
    out->name = name;
    out->value = value;
    return true;
}

/* Handles one rule: lines[0] is its header, lines[1..count-1] the rest of its run. */
static void parse_rule(style_parser *p, char **lines, const unsigned *line_numbers, size_t count)
{
    const char *header = lines[0];
    while (is_space(*header))
        header++;
    size_t name_length = 0;
    while (header[name_length] != '\0' && !is_space(header[name_length])
           && header[name_length] != '#' && header[name_length] != ':'
           && header[name_length] != '=')
        name_length++;
    char *rule_name = copy_range(header, name_length);

    if (count == 1) {
        report(p, line_numbers[0], "No style attributes defined for style rule '%s'", rule_name);
        free(rule_name);
        return;
    }

    /* The whole line is needed for the message, so split a copy. */
    split_attribute *attributes = xcalloc(count, sizeof *attributes);
    char **copies = xcalloc(count, sizeof *copies);
    size_t attribute_count = 0;
    for (size_t i = 1; i < count; i++) {
        if (is_comment_line(lines[i]))
            continue;
        copies[i] = copy_range(lines[i], strlen(lines[i]));
        split_attribute split;
        if (!split_attribute_line(copies[i], &split)) {
            report(p, line_numbers[i],
                   "Invalid attribute definition: str does not contain an assignment operator "
                   "(%s): '%s'",
                   "':' or '='", lines[i]);
            continue;
        }
        split.line_number = line_numbers[i];
        attributes[attribute_count++] = split;
    }

    if (attribute_count > 0) {
        pmh_element_kind element_type = pmh_element_kind_by_name(rule_name);
        pmh_style_attribute **editor_slot = NULL;
        bool valid = true;
        if (element_type == pmh_NO_TYPE) {
            if (strcmp(rule_name, EDITOR_RULE_NAME) == 0)
                editor_slot = &p->sheet->editor_styles;
            else if (strcmp(rule_name, EDITOR_CURRENT_LINE_RULE_NAME) == 0)
                editor_slot = &p->sheet->editor_current_line_styles;
            else if (strcmp(rule_name, EDITOR_SELECTION_RULE_NAME) == 0)
                editor_slot = &p->sheet->editor_selection_styles;
            else {
                report(p, line_numbers[0],
                       "Style rule '%s' is not a language element type name or one of the "
                       "following: 'editor', 'editor-current-line', 'editor-selection'",
                       rule_name);
                valid = false;
            }
        } else if (p->element_rule_count >= pmh_NUM_LANG_TYPES) {
            report(p, line_numbers[0],
                   "Style rule '%s' is ignored: a style sheet holds at most %d element rules",
                   rule_name, pmh_NUM_LANG_TYPES);
            valid = false;
        }
        if (valid) {
            pmh_style_attribute *list = NULL;
            for (size_t i = 0; i < attribute_count; i++) {
                pmh_style_attribute *attribute = make_attribute(p, element_type, &attributes[i]);
                if (attribute != NULL) {
                    attribute->next = list;
                    list = attribute;
                }
            }
            if (editor_slot != NULL) {
                free_attributes(*editor_slot);
                *editor_slot = list;
            } else {
                p->sheet->element_styles[p->element_rule_count++] = list;
            }
        }
    }

    for (size_t i = 0; i < count; i++)
        free(copies[i]);
    free(copies);
    free(attributes);
    free(rule_name);
}

pmh_style_sheet *pmh_parse_style_sheet(const char *text, pmh_stylesheet_err_callback error_callback,
                                       void *error_context)
{
    style_parser parser;
    parser.sheet = xcalloc(1, sizeof *parser.sheet);
    parser.error_callback = error_callback;
    parser.error_context = error_context;
    parser.element_rule_count = 0;
    if (text == NULL)
        return parser.sheet;

    /* Copy without the byte order mark, with every line end made "\n". */
    if ((unsigned char)text[0] == 0xEF && (unsigned char)text[1] == 0xBB
        && (unsigned char)text[2] == 0xBF)
        text += 3;
    size_t length = strlen(text);
    char *copy = xmalloc(length + 1);
    size_t n = 0;
    for (size_t i = 0; i < length; i++) {
        if (text[i] == '\r') {
            copy[n++] = '\n';
            if (text[i + 1] == '\n')
                i++;
        } else {
            copy[n++] = text[i];
        }
    }
    copy[n] = '\0';

    /* Split into lines; a final line end adds no line. */
    size_t line_count = 0;
    for (size_t i = 0; i < n; i++) {
        if (copy[i] == '\n')
            line_count++;
    }
    if (n > 0 && copy[n - 1] != '\n')
        line_count++;
    char **lines = xcalloc(line_count, sizeof *lines);
    unsigned *numbers = xcalloc(line_count, sizeof *numbers);
    size_t line = 0;
    char *start = copy;
    for (size_t i = 0; i < n && line < line_count; i++) {
        if (copy[i] == '\n') {
            copy[i] = '\0';
            lines[line++] = start;
            start = copy + i + 1;
        }
    }
    if (line < line_count)
        lines[line++] = start;
    assert(line == line_count);
    for (size_t i = 0; i < line_count; i++)
        numbers[i] = (unsigned)(i + 1);

    /* Group the lines into rules: runs of non-blank lines that start with a non-comment. */
    size_t rule_start = 0;
    bool in_rule = false;
    for (size_t i = 0; i <= line_count; i++) {
        bool blank = i == line_count || is_blank_line(lines[i]);
        if (blank) {
            if (in_rule)
                parse_rule(&parser, lines + rule_start, numbers + rule_start, i - rule_start);
            in_rule = false;
        } else if (!in_rule && !is_comment_line(lines[i])) {
            in_rule = true;
            rule_start = i;
        }
    }

    free(numbers);
    free(lines);
    free(copy);
    return parser.sheet;
}
