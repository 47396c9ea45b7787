/* The HTML block-level tag names the block parser recognises. */
#ifndef HOEDOWN_HTML_BLOCKS_H
#define HOEDOWN_HTML_BLOCKS_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The lower-case tag name when `name` (compared without ASCII case) is a block tag, else NULL. */
const char *hoedown_block_tag_lookup(const char *name, size_t length);

#ifdef __cplusplus
}
#endif

#endif
