/* HTML and URL escaping for everything the renderers write. */
#ifndef HOEDOWN_ESCAPE_H
#define HOEDOWN_ESCAPE_H

#include "hoedown/buffer.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Escapes " & ' < > (and / as "&#47;" when `secure` is set). */
void hoedown_html_escape(hoedown_buffer *output, const uint8_t *data, size_t size, int secure);

/* Percent-escapes a link target; & and ' become the entities "&amp;" and "&#x27;". */
void hoedown_href_escape(hoedown_buffer *output, const uint8_t *data, size_t size);

#ifdef __cplusplus
}
#endif

#endif
