/* Internal: how the engine releases memory it allocated through hoedown_alloc_or_abort,
 * hoedown_calloc and hoedown_realloc. A statistics build (HOEDOWN_ALLOC_STATS) counts the
 * engine's live and peak allocation; the normal build uses the C library's free. */
#ifndef HOEDOWN_ALLOC_H
#define HOEDOWN_ALLOC_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef HOEDOWN_ALLOC_STATS
void hoedown_stats_free(void *pointer);
/* Bytes the engine holds now and at most since the last reset, on this thread. */
void hoedown_alloc_stats(size_t *live, size_t *peak);
void hoedown_alloc_stats_reset(void);
#define HOEDOWN_FREE hoedown_stats_free
#else
#include <stdlib.h>
#define HOEDOWN_FREE free
#endif

#ifdef __cplusplus
}
#endif

#endif
