#include "hoedown/html_blocks.h"

#include <string.h>

static const char *const block_tags[] = {
	"blockquote", "del", "div", "dl", "fieldset", "figure", "form", "h1", "h2", "h3", "h4", "h5",
	"h6", "iframe", "ins", "math", "noscript", "ol", "p", "pre", "script", "style", "table", "ul",
};

static int lower(int c)
{
	return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

const char *hoedown_block_tag_lookup(const char *name, size_t length)
{
	size_t t, i;
	if (length < 1 || length > 10)
		return NULL;
	for (t = 0; t < sizeof(block_tags) / sizeof(block_tags[0]); ++t) {
		const char *tag = block_tags[t];
		if (tag[0] != lower((unsigned char)name[0]) || strlen(tag) != length)
			continue;
		for (i = 1; i < length; ++i)
			if (tag[i] != lower((unsigned char)name[i]))
				break;
		if (i == length)
			return tag;
	}
	return NULL;
}
