#include "hoedown/stack.h"

#include "hoedown/alloc.h"
#include "hoedown/buffer.h"

#include <assert.h>
#include <stdlib.h>
#include <string.h>

void hoedown_stack_init(hoedown_stack *st, size_t initial)
{
	assert(st);
	st->item = NULL;
	st->size = st->asize = 0;
	hoedown_stack_grow(st, initial ? initial : 8);
}

void hoedown_stack_uninit(hoedown_stack *st)
{
	assert(st);
	HOEDOWN_FREE(st->item);
}

void hoedown_stack_grow(hoedown_stack *st, size_t needed)
{
	assert(st);
	if (st->asize >= needed)
		return;
	st->item = hoedown_realloc(st->item, needed * sizeof(void *));
	memset(st->item + st->asize, 0, (needed - st->asize) * sizeof(void *));
	st->asize = needed;
	if (st->size > needed)
		st->size = needed;
}

void hoedown_stack_push(hoedown_stack *st, void *item)
{
	assert(st);
	if (st->size >= st->asize)
		hoedown_stack_grow(st, st->size * 2);
	st->item[st->size++] = item;
}
