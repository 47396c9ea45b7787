/* The parser without the memo of its delimiter scans (see ParserVariants.h). */
#include <stdint.h>
#define HOEDOWN_DELIM_MEMO_AFTER(n) (SIZE_MAX - 1)
#define hoedown_document_new memo_never_document_new
#define hoedown_document_render memo_never_document_render
#define hoedown_document_destroy memo_never_document_destroy
#define hoedown_code_fence_prefix memo_never_code_fence_prefix
#define hoedown_find_delimiter memo_never_find_delimiter
#define hoedown_expand_tabs memo_never_expand_tabs
#include "hoedown/document.c"
