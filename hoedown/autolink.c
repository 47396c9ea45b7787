#include "hoedown/autolink.h"

#include "hoedown/charclass.h"

#include <string.h>

int hoedown_autolink_safe_prefix(const uint8_t *data, size_t size)
{
	static const char *const prefixes[] = {"http://", "https://", "/", "#", "ftp://", "mailto:"};
	size_t p, i;
	for (p = 0; p < sizeof(prefixes) / sizeof(prefixes[0]); ++p) {
		size_t len = strlen(prefixes[p]);
		if (size <= len)
			continue;
		for (i = 0; i < len; ++i)
			if (hd_tolower(data[i]) != (uint8_t)prefixes[p][i])
				break;
		if (i == len && hd_isalnum(data[len]))
			return 1;
	}
	return 0;
}

size_t hoedown_autolink_domain_length(const uint8_t *data, size_t size)
{
	size_t i, separators = 0;
	if (size == 0 || !hd_isalnum(data[0]))
		return 0;
	for (i = 1; i + 1 < size; ++i) {
		if (data[i] == '.' || data[i] == ':')
			separators++;
		else if (!hd_isalnum(data[i]) && data[i] != '-')
			break;
	}
	return separators ? i : 0;
}

size_t hoedown_autolink_trim_end(const uint8_t *data, size_t end)
{
	const uint8_t *lt = memchr(data, '<', end);
	uint8_t last, open;
	size_t i, opening = 0, closing = 0;

	if (lt)
		end = (size_t)(lt - data);

	while (end > 0) {
		last = data[end - 1];
		if (strchr("?!.,:", last) && last) {
			end--;
		} else if (last == ';') {
			size_t k = end - 1;
			while (k > 0 && hd_isalpha(data[k - 1]))
				k--;
			/* k is the first letter of the run before ';' */
			if (k < end - 1 && k > 0 && data[k - 1] == '&')
				end = k - 1;
			else
				end--;
		} else {
			break;
		}
	}
	if (end == 0)
		return 0;

	last = data[end - 1];
	switch (last) {
	case '"': open = '"'; break;
	case '\'': open = '\''; break;
	case ')': open = '('; break;
	case ']': open = '['; break;
	case '}': open = '{'; break;
	default: return end;
	}
	for (i = 0; i < end; ++i) {
		if (data[i] == open)
			opening++;
		else if (data[i] == last)
			closing++;
	}
	if (opening != closing)
		end--;
	return end;
}

size_t hoedown_autolink_www(size_t *rewind_p, hoedown_buffer *link, uint8_t *data, size_t max_rewind, size_t size)
{
	size_t end;
	if (max_rewind > 0 && !hd_ispunct(data[-1]) && !hd_isspace(data[-1]))
		return 0;
	if (size < 4 || memcmp(data, "www.", 4) != 0)
		return 0;
	end = hoedown_autolink_domain_length(data, size);
	if (end == 0)
		return 0;
	while (end < size && !hd_isspace(data[end]))
		end++;
	end = hoedown_autolink_trim_end(data, end);
	if (end == 0)
		return 0;
	hd_buffer_put(link, data, end);
	*rewind_p = 0;
	return end;
}

size_t hoedown_autolink_email(size_t *rewind_p, hoedown_buffer *link, uint8_t *data, size_t max_rewind, size_t size)
{
	size_t rewind, end, ats = 0, dots = 0;

	for (rewind = 0; rewind < max_rewind; ++rewind) {
		uint8_t c = data[-1 - (ptrdiff_t)rewind];
		if (hd_isalnum(c) || c == '.' || c == '+' || c == '-' || c == '_')
			continue;
		break;
	}
	if (rewind == 0)
		return 0;

	for (end = 0; end < size; ++end) {
		uint8_t c = data[end];
		if (hd_isalnum(c))
			continue;
		if (c == '@') {
			/* a second '@' makes this no address, whatever follows: stop here, or a run of
			 * "a@a@..." would scan to its end from every '@' */
			if (++ats > 1)
				return 0;
		} else if (c == '.' && end + 1 < size)
			dots++;
		else if (c != '-' && c != '_')
			break;
	}
	if (end < 2 || ats != 1 || dots == 0 || !hd_isalpha(data[end - 1]))
		return 0;
	end = hoedown_autolink_trim_end(data, end);
	if (end == 0)
		return 0;
	hd_buffer_put(link, data - rewind, end + rewind);
	*rewind_p = rewind;
	return end;
}

size_t hoedown_autolink_url(size_t *rewind_p, hoedown_buffer *link, uint8_t *data, size_t max_rewind, size_t size)
{
	size_t rewind = 0, end, domain;

	if (size < 4 || data[1] != '/' || data[2] != '/')
		return 0;
	while (rewind < max_rewind && hd_isalpha(data[-1 - (ptrdiff_t)rewind]))
		rewind++;
	if (!hoedown_autolink_safe_prefix(data - rewind, size + rewind))
		return 0;
	end = 3;
	domain = hoedown_autolink_domain_length(data + end, size - end);
	if (domain == 0)
		return 0;
	end += domain;
	while (end < size && !hd_isspace(data[end]))
		end++;
	end = hoedown_autolink_trim_end(data, end);
	if (end == 0)
		return 0;
	hd_buffer_put(link, data - rewind, end + rewind);
	*rewind_p = rewind;
	return end;
}
