/* SmartyPants: typographic quotes, dashes, ellipses, symbols and fractions in rendered HTML. */
#include "hoedown/html.h"

#include "hoedown/charclass.h"

#include <stdio.h>
#include <string.h>

struct smartypants_data {
	int in_squote;
	int in_dquote;
};

typedef size_t (*smartypants_action)(hoedown_buffer *ob, struct smartypants_data *smrt, uint8_t previous_char,
                                     const uint8_t *text, size_t size);

static int word_boundary(uint8_t c)
{
	return c == 0 || hd_isspace(c) || hd_ispunct(c);
}

/* Opens or closes a quote of `quote` ('s' or 'd') when the neighbouring bytes allow it. */
static int smartypants_quotes(hoedown_buffer *ob, uint8_t previous_char, uint8_t next_char, char quote, int *is_open)
{
	char ent[8];

	if (*is_open && !word_boundary(next_char))
		return 0;
	if (!(*is_open) && !word_boundary(previous_char))
		return 0;

	snprintf(ent, sizeof ent, "&%c%cquo;", (*is_open) ? 'r' : 'l', quote);
	*is_open = !(*is_open);
	hoedown_buffer_put_cstring(ob, ent);
	return 1;
}

/* Length of the single-quote form that starts the text: "'", "&#39;", "&#x27;" or "&apos;". */
static size_t squote_len(const uint8_t *text, size_t size)
{
	static const char *const forms[] = {"'", "&#39;", "&#x27;", "&apos;"};
	size_t i;
	for (i = 0; i < sizeof(forms) / sizeof(forms[0]); ++i) {
		size_t len = strlen(forms[i]);
		if (size >= len && memcmp(text, forms[i], len) == 0)
			return len;
	}
	return 0;
}

/* A single-quote form ending at text[0]; `squote_text` holds the form for the fallback. */
static size_t smartypants_squote(hoedown_buffer *ob, struct smartypants_data *smrt, uint8_t previous_char,
                                 const uint8_t *text, size_t size, const uint8_t *squote_text, size_t squote_size)
{
	if (size >= 2) {
		uint8_t t1 = hd_tolower(text[1]);
		size_t next_squote_len = squote_len(text + 1, size - 1);

		/* two single quotes make a double one */
		if (next_squote_len > 0) {
			uint8_t next_char = (size > 1 + next_squote_len) ? text[1 + next_squote_len] : 0;
			if (smartypants_quotes(ob, previous_char, next_char, 'd', &smrt->in_dquote))
				return next_squote_len;
		}

		/* contractions: 's 't 'm 'd */
		if ((t1 == 's' || t1 == 't' || t1 == 'm' || t1 == 'd') && (size == 2 || word_boundary(text[2]))) {
			HOEDOWN_BUFPUTSL(ob, "&rsquo;");
			return 0;
		}

		/* 're 'll 've */
		if (size >= 3) {
			uint8_t t2 = hd_tolower(text[2]);
			if (((t1 == 'r' && t2 == 'e') || (t1 == 'l' && t2 == 'l') || (t1 == 'v' && t2 == 'e')) &&
			    (size == 3 || word_boundary(text[3]))) {
				HOEDOWN_BUFPUTSL(ob, "&rsquo;");
				return 0;
			}
		}
	}

	if (smartypants_quotes(ob, previous_char, size > 1 ? text[1] : 0, 's', &smrt->in_squote))
		return 0;

	hd_buffer_put(ob, squote_text, squote_size);
	return 0;
}

static size_t smartypants_cb__squote(hoedown_buffer *ob, struct smartypants_data *smrt, uint8_t previous_char,
                                     const uint8_t *text, size_t size)
{
	return smartypants_squote(ob, smrt, previous_char, text, size, text, 1);
}

static size_t smartypants_cb__parens(hoedown_buffer *ob, struct smartypants_data *smrt, uint8_t previous_char,
                                     const uint8_t *text, size_t size)
{
	if (size >= 3) {
		uint8_t t1 = hd_tolower(text[1]);
		uint8_t t2 = hd_tolower(text[2]);

		if (t1 == 'c' && t2 == ')') {
			HOEDOWN_BUFPUTSL(ob, "&copy;");
			return 2;
		}
		if (t1 == 'r' && t2 == ')') {
			HOEDOWN_BUFPUTSL(ob, "&reg;");
			return 2;
		}
		if (size >= 4 && t1 == 't' && t2 == 'm' && text[3] == ')') {
			HOEDOWN_BUFPUTSL(ob, "&trade;");
			return 3;
		}
	}
	hd_buffer_putc(ob, text[0]);
	return 0;
}

static size_t smartypants_cb__dash(hoedown_buffer *ob, struct smartypants_data *smrt, uint8_t previous_char,
                                   const uint8_t *text, size_t size)
{
	if (size >= 3 && text[1] == '-' && text[2] == '-') {
		HOEDOWN_BUFPUTSL(ob, "&mdash;");
		return 2;
	}
	if (size >= 2 && text[1] == '-') {
		HOEDOWN_BUFPUTSL(ob, "&ndash;");
		return 1;
	}
	hd_buffer_putc(ob, text[0]);
	return 0;
}

static size_t smartypants_cb__amp(hoedown_buffer *ob, struct smartypants_data *smrt, uint8_t previous_char,
                                  const uint8_t *text, size_t size)
{
	size_t len;

	if (size >= 6 && memcmp(text, "&quot;", 6) == 0) {
		if (smartypants_quotes(ob, previous_char, size >= 7 ? text[6] : 0, 'd', &smrt->in_dquote))
			return 5;
	}

	len = squote_len(text, size);
	if (len > 1)
		return (len - 1) + smartypants_squote(ob, smrt, previous_char, text + (len - 1), size - (len - 1), text, len);

	if (size >= 4 && memcmp(text, "&#0;", 4) == 0)
		return 3;

	hd_buffer_putc(ob, '&');
	return 0;
}

static size_t smartypants_cb__period(hoedown_buffer *ob, struct smartypants_data *smrt, uint8_t previous_char,
                                     const uint8_t *text, size_t size)
{
	if (size >= 3 && text[1] == '.' && text[2] == '.') {
		HOEDOWN_BUFPUTSL(ob, "&hellip;");
		return 2;
	}
	if (size >= 5 && text[1] == ' ' && text[2] == '.' && text[3] == ' ' && text[4] == '.') {
		HOEDOWN_BUFPUTSL(ob, "&hellip;");
		return 4;
	}
	hd_buffer_putc(ob, text[0]);
	return 0;
}

static size_t smartypants_cb__backtick(hoedown_buffer *ob, struct smartypants_data *smrt, uint8_t previous_char,
                                       const uint8_t *text, size_t size)
{
	if (size >= 2 && text[1] == '`') {
		if (smartypants_quotes(ob, previous_char, size >= 3 ? text[2] : 0, 'd', &smrt->in_dquote))
			return 1;
	}
	hd_buffer_putc(ob, text[0]);
	return 0;
}

static size_t smartypants_cb__number(hoedown_buffer *ob, struct smartypants_data *smrt, uint8_t previous_char,
                                     const uint8_t *text, size_t size)
{
	if (word_boundary(previous_char) && size >= 3) {
		if (text[0] == '1' && text[1] == '/' && text[2] == '2') {
			if (size == 3 || word_boundary(text[3])) {
				HOEDOWN_BUFPUTSL(ob, "&frac12;");
				return 2;
			}
		}
		if (text[0] == '1' && text[1] == '/' && text[2] == '4') {
			if (size == 3 || word_boundary(text[3]) ||
			    (size >= 5 && hd_tolower(text[3]) == 't' && hd_tolower(text[4]) == 'h')) {
				HOEDOWN_BUFPUTSL(ob, "&frac14;");
				return 2;
			}
		}
		if (text[0] == '3' && text[1] == '/' && text[2] == '4') {
			if (size == 3 || word_boundary(text[3]) ||
			    (size >= 6 && hd_tolower(text[3]) == 't' && hd_tolower(text[4]) == 'h' && hd_tolower(text[5]) == 's')) {
				HOEDOWN_BUFPUTSL(ob, "&frac34;");
				return 2;
			}
		}
	}
	hd_buffer_putc(ob, text[0]);
	return 0;
}

static size_t smartypants_cb__dquote(hoedown_buffer *ob, struct smartypants_data *smrt, uint8_t previous_char,
                                     const uint8_t *text, size_t size)
{
	if (!smartypants_quotes(ob, previous_char, size > 1 ? text[1] : 0, 'd', &smrt->in_dquote))
		HOEDOWN_BUFPUTSL(ob, "&quot;");
	return 0;
}

static size_t smartypants_cb__ltag(hoedown_buffer *ob, struct smartypants_data *smrt, uint8_t previous_char,
                                   const uint8_t *text, size_t size)
{
	static const char *const skip_tags[] = {"pre", "code", "var", "samp", "kbd", "math", "script", "style"};
	static const size_t skip_tags_count = sizeof(skip_tags) / sizeof(skip_tags[0]);
	size_t tag, i = 0;

	/* comments are copied whole */
	if (size >= 5 && memcmp(text, "<!--", 4) == 0) {
		i = 6;
		while (i < size && !(text[i - 2] == '-' && text[i - 1] == '-' && text[i] == '>'))
			i++;
		if (i >= size) {
			hd_buffer_put(ob, text, size);
			return size;
		}
		hd_buffer_put(ob, text, i + 1);
		return i;
	}

	while (i < size && text[i] != '>')
		i++;

	for (tag = 0; tag < skip_tags_count; ++tag) {
		if (hoedown_html_tag_check(text, size, skip_tags[tag]) == HOEDOWN_HTML_TAG_OPEN)
			break;
	}

	if (tag < skip_tags_count) {
		for (;;) {
			while (i < size && text[i] != '<')
				i++;
			if (i == size)
				break;
			if (hoedown_html_tag_check(text + i, size - i, skip_tags[tag]) == HOEDOWN_HTML_TAG_CLOSE)
				break;
			i++;
		}
		while (i < size && text[i] != '>')
			i++;
	}

	if (i >= size) {
		hd_buffer_put(ob, text, size);
		return size;
	}
	hd_buffer_put(ob, text, i + 1);
	return i;
}

static size_t smartypants_cb__escape(hoedown_buffer *ob, struct smartypants_data *smrt, uint8_t previous_char,
                                     const uint8_t *text, size_t size)
{
	if (size < 2) {
		hd_buffer_putc(ob, text[0]);
		return 0;
	}
	switch (text[1]) {
	case '\\':
	case '"':
	case '\'':
	case '.':
	case '-':
	case '`':
		hd_buffer_putc(ob, text[1]);
		return 1;
	default:
		hd_buffer_putc(ob, '\\');
		return 0;
	}
}

static const uint8_t smartypants_cb_chars[256] = {
	['"'] = 1, ['&'] = 2, ['\''] = 3, ['('] = 4, ['-'] = 5, ['.'] = 6,
	['1'] = 7, ['3'] = 7, ['<'] = 8, ['\\'] = 9, ['`'] = 10,
};

static const smartypants_action smartypants_cb_ptrs[] = {
	NULL,
	smartypants_cb__dquote,
	smartypants_cb__amp,
	smartypants_cb__squote,
	smartypants_cb__parens,
	smartypants_cb__dash,
	smartypants_cb__period,
	smartypants_cb__number,
	smartypants_cb__ltag,
	smartypants_cb__escape,
	smartypants_cb__backtick,
};

void hoedown_smartypants_render(hoedown_buffer *ob, const uint8_t *text, size_t size)
{
	size_t i;
	struct smartypants_data smrt = {0, 0};

	if (!text)
		return;

	hoedown_buffer_grow(ob, size);

	for (i = 0; i < size; ++i) {
		size_t org = i;
		uint8_t action = 0;

		while (i < size && (action = smartypants_cb_chars[text[i]]) == 0)
			i++;
		if (i > org)
			hd_buffer_put(ob, text + org, i - org);

		if (i < size)
			i += smartypants_cb_ptrs[action](ob, &smrt, i ? text[i - 1] : 0, text + i, size - i);
	}
}
