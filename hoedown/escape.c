#include "hoedown/escape.h"

#include <string.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

/* 0: copied as is; otherwise the index of the replacement in html_escapes. The second table
 * leaves "/" alone, for output that need not be secure. */
static const uint8_t html_escape_table[256] = {
	['"'] = 1, ['&'] = 2, ['\''] = 3, ['/'] = 4, ['<'] = 5, ['>'] = 6,
};
static const uint8_t html_escape_table_plain[256] = {
	['"'] = 1, ['&'] = 2, ['\''] = 3, ['<'] = 5, ['>'] = 6,
};

static const char *const html_escapes[] = {"", "&quot;", "&amp;", "&#39;", "&#47;", "&lt;", "&gt;"};
static const uint8_t html_escape_length[] = {0, 6, 5, 5, 5, 4, 4};

/* The first byte from `i` on that html_escape_table (secure) or html_escape_table_plain marks. */
static size_t next_html_special(const uint8_t *data, size_t i, size_t size, int secure)
{
	const uint8_t *table = secure ? html_escape_table : html_escape_table_plain;
#ifdef __SSE2__
	const __m128i quot = _mm_set1_epi8('"'), amp = _mm_set1_epi8('&'), apos = _mm_set1_epi8('\'');
	const __m128i lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>');
	const __m128i slash = secure ? _mm_set1_epi8('/') : lt;
	while (i + 16 <= size) {
		__m128i v = _mm_loadu_si128((const __m128i *)(data + i));
		__m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quot), _mm_cmpeq_epi8(v, amp)),
		                           _mm_or_si128(_mm_cmpeq_epi8(v, apos), _mm_cmpeq_epi8(v, lt)));
		unsigned int mask;
		hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(v, gt), _mm_cmpeq_epi8(v, slash)));
		mask = (unsigned int)_mm_movemask_epi8(hit);
		if (mask)
			return i + (size_t)__builtin_ctz(mask);
		i += 16;
	}
	if (i < size && size >= 16) {
		/* the last 16 bytes, of which those before `i` were looked at already */
		size_t last = size - 16;
		__m128i v = _mm_loadu_si128((const __m128i *)(data + last));
		__m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quot), _mm_cmpeq_epi8(v, amp)),
		                           _mm_or_si128(_mm_cmpeq_epi8(v, apos), _mm_cmpeq_epi8(v, lt)));
		unsigned int mask;
		hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(v, gt), _mm_cmpeq_epi8(v, slash)));
		mask = (unsigned int)_mm_movemask_epi8(hit) >> (i - last);
		return mask ? i + (size_t)__builtin_ctz(mask) : size;
	}
#endif
	while (i + 4 <= size && !(table[data[i]] | table[data[i + 1]] | table[data[i + 2]] | table[data[i + 3]]))
		i += 4;
	while (i < size && !table[data[i]])
		i++;
	return i;
}

void hoedown_html_escape(hoedown_buffer *ob, const uint8_t *data, size_t size, int secure)
{
	const uint8_t *table = secure ? html_escape_table : html_escape_table_plain;
	size_t i = 0, mark;

	if (!ob->unit || ob->size + size > ob->asize)
		hoedown_buffer_grow(ob, ob->size + size);
	while (1) {
		mark = i;
		i = next_html_special(data, i, size, secure);
		if (mark == 0 && i >= size) {
			hd_buffer_put(ob, data, size);
			return;
		}
		if (i > mark)
			hd_buffer_put(ob, data + mark, i - mark);
		if (i >= size)
			break;
		{
			uint8_t e = table[data[i]];
			hd_buffer_put(ob, (const uint8_t *)html_escapes[e], html_escape_length[e]);
		}
		i++;
	}
}

/* 1 for bytes copied unchanged into a link target. */
static const uint8_t href_safe[256] = {
	['!'] = 1, ['#'] = 1, ['$'] = 1, ['%'] = 1, ['('] = 1, [')'] = 1, ['*'] = 1, ['+'] = 1,
	[','] = 1, ['-'] = 1, ['.'] = 1, ['/'] = 1, [':'] = 1, [';'] = 1, ['='] = 1, ['?'] = 1,
	['@'] = 1, ['_'] = 1,
	['0'] = 1, ['1'] = 1, ['2'] = 1, ['3'] = 1, ['4'] = 1, ['5'] = 1, ['6'] = 1, ['7'] = 1,
	['8'] = 1, ['9'] = 1,
	['A'] = 1, ['B'] = 1, ['C'] = 1, ['D'] = 1, ['E'] = 1, ['F'] = 1, ['G'] = 1, ['H'] = 1,
	['I'] = 1, ['J'] = 1, ['K'] = 1, ['L'] = 1, ['M'] = 1, ['N'] = 1, ['O'] = 1, ['P'] = 1,
	['Q'] = 1, ['R'] = 1, ['S'] = 1, ['T'] = 1, ['U'] = 1, ['V'] = 1, ['W'] = 1, ['X'] = 1,
	['Y'] = 1, ['Z'] = 1,
	['a'] = 1, ['b'] = 1, ['c'] = 1, ['d'] = 1, ['e'] = 1, ['f'] = 1, ['g'] = 1, ['h'] = 1,
	['i'] = 1, ['j'] = 1, ['k'] = 1, ['l'] = 1, ['m'] = 1, ['n'] = 1, ['o'] = 1, ['p'] = 1,
	['q'] = 1, ['r'] = 1, ['s'] = 1, ['t'] = 1, ['u'] = 1, ['v'] = 1, ['w'] = 1, ['x'] = 1,
	['y'] = 1, ['z'] = 1,
};

/* The first byte from `i` on that href_safe leaves out, or `size`. */
static size_t next_href_unsafe(const uint8_t *data, size_t i, size_t size)
{
#ifdef __SSE2__
	/* safe: '!' to 'z' except the quotes, '&', '<', '>', '[' to '^' and '`'; the signed compares
	 * also put every byte from 0x80 up below '!' */
	const __m128i low = _mm_set1_epi8('!'), high = _mm_set1_epi8('z');
	const __m128i quot = _mm_set1_epi8('"'), amp = _mm_set1_epi8('&'), apos = _mm_set1_epi8('\'');
	const __m128i lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>'), grave = _mm_set1_epi8('`');
	const __m128i before_bracket = _mm_set1_epi8('Z'), after_caret = _mm_set1_epi8('_');
	while (i + 16 <= size) {
		__m128i v = _mm_loadu_si128((const __m128i *)(data + i));
		__m128i bad = _mm_or_si128(_mm_cmplt_epi8(v, low), _mm_cmpgt_epi8(v, high));
		unsigned int mask;
		bad = _mm_or_si128(bad, _mm_or_si128(_mm_cmpeq_epi8(v, quot), _mm_cmpeq_epi8(v, amp)));
		bad = _mm_or_si128(bad, _mm_or_si128(_mm_cmpeq_epi8(v, apos), _mm_cmpeq_epi8(v, lt)));
		bad = _mm_or_si128(bad, _mm_or_si128(_mm_cmpeq_epi8(v, gt), _mm_cmpeq_epi8(v, grave)));
		bad = _mm_or_si128(bad, _mm_and_si128(_mm_cmpgt_epi8(v, before_bracket), _mm_cmplt_epi8(v, after_caret)));
		mask = (unsigned int)_mm_movemask_epi8(bad);
		if (mask)
			return i + (size_t)__builtin_ctz(mask);
		i += 16;
	}
#endif
	while (i + 4 <= size && (href_safe[data[i]] & href_safe[data[i + 1]] & href_safe[data[i + 2]] & href_safe[data[i + 3]]))
		i += 4;
	while (i < size && href_safe[data[i]])
		i++;
	return i;
}

void hoedown_href_escape(hoedown_buffer *ob, const uint8_t *data, size_t size)
{
	static const char hex[] = "0123456789ABCDEF";
	size_t i = 0, mark;
	uint8_t pct[3] = {'%', 0, 0};

	if (!ob->unit || ob->size + size > ob->asize)
		hoedown_buffer_grow(ob, ob->size + size);
	while (1) {
		mark = i;
		i = next_href_unsafe(data, i, size);
		if (mark == 0 && i >= size) {
			hd_buffer_put(ob, data, size);
			return;
		}
		if (i > mark)
			hd_buffer_put(ob, data + mark, i - mark);
		if (i >= size)
			break;
		switch (data[i]) {
		case '&':
			HOEDOWN_BUFPUTSL(ob, "&amp;");
			break;
		case '\'':
			HOEDOWN_BUFPUTSL(ob, "&#x27;");
			break;
		default:
			pct[1] = (uint8_t)hex[(data[i] >> 4) & 0xF];
			pct[2] = (uint8_t)hex[data[i] & 0xF];
			hd_buffer_put(ob, pct, 3);
		}
		i++;
	}
}
