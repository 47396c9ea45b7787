#pragma once

// The parser built twice more under other names, with the memo of its delimiter scans built at
// the first scan (`memo_always_`) and never (`memo_never_`). Both must render exactly as the
// parser itself does.

#include "hoedown/document.h"

#ifdef __cplusplus
extern "C" {
#endif

hoedown_document *memo_always_document_new(const hoedown_renderer_callbacks *renderer,
                                            hoedown_extension_flags extensions, size_t max_nesting);
void memo_always_document_render(hoedown_document *doc, hoedown_buffer *output, const uint8_t *data, size_t size);
void memo_always_document_destroy(hoedown_document *doc);

hoedown_document *memo_never_document_new(const hoedown_renderer_callbacks *renderer,
                                           hoedown_extension_flags extensions, size_t max_nesting);
void memo_never_document_render(hoedown_document *doc, hoedown_buffer *output, const uint8_t *data, size_t size);
void memo_never_document_destroy(hoedown_document *doc);

#ifdef __cplusplus
}
#endif
