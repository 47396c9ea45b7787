/* Detection of bare URLs, e-mail addresses and www addresses in running text. */
#ifndef HOEDOWN_AUTOLINK_H
#define HOEDOWN_AUTOLINK_H

#include "hoedown/buffer.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when the text begins with a safe link prefix followed by a letter or digit. */
int hoedown_autolink_safe_prefix(const uint8_t *data, size_t size);

/* Length of a domain at the start of the text, 0 when there is none. */
size_t hoedown_autolink_domain_length(const uint8_t *data, size_t size);

/* New end of a link candidate of `end` bytes after dropping trailing punctuation, or 0. */
size_t hoedown_autolink_trim_end(const uint8_t *data, size_t end);

/* Each detector looks at `data` (the active byte "w", "@" or ":"), may look back at most
 * `max_rewind` bytes and forward `size` bytes. On success it appends the whole link to `link`,
 * stores the number of link bytes before the active byte in `rewind_p` and returns the number
 * of link bytes from the active byte on; otherwise it returns 0 and appends nothing. */
size_t hoedown_autolink_www(size_t *rewind_p, hoedown_buffer *link, uint8_t *data,
                            size_t max_rewind, size_t size);
size_t hoedown_autolink_email(size_t *rewind_p, hoedown_buffer *link, uint8_t *data,
                              size_t max_rewind, size_t size);
size_t hoedown_autolink_url(size_t *rewind_p, hoedown_buffer *link, uint8_t *data,
                            size_t max_rewind, size_t size);

#ifdef __cplusplus
}
#endif

#endif
