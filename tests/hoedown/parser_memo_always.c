/* The parser with the memo of its delimiter scans built at the first scan (see ParserVariants.h). */
#define HOEDOWN_DELIM_MEMO_AFTER(n) 0
#define hoedown_document_new memo_always_document_new
#define hoedown_document_render memo_always_document_render
#define hoedown_document_destroy memo_always_document_destroy
#define hoedown_code_fence_prefix memo_always_code_fence_prefix
#define hoedown_find_delimiter memo_always_find_delimiter
#define hoedown_expand_tabs memo_always_expand_tabs
#include "hoedown/document.c"
