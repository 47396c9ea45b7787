/* A growable stack of pointers; it does not own what its items point to. */
#ifndef HOEDOWN_STACK_H
#define HOEDOWN_STACK_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

struct hoedown_stack {
	void **item;
	size_t size;  /* items in use */
	size_t asize; /* capacity */
};
typedef struct hoedown_stack hoedown_stack;

void hoedown_stack_init(hoedown_stack *st, size_t initial);
void hoedown_stack_uninit(hoedown_stack *st);
void hoedown_stack_grow(hoedown_stack *st, size_t needed);
void hoedown_stack_push(hoedown_stack *st, void *item);

#ifdef __cplusplus
}
#endif

#endif
