#include "hoedown/buffer.h"

#include "hoedown/alloc.h"

#include <assert.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef HOEDOWN_ALLOC_STATS
#include <malloc.h>
static _Thread_local size_t stats_live, stats_peak;
static void stats_add(void *p)
{
	if (p) {
		stats_live += malloc_usable_size(p);
		if (stats_live > stats_peak)
			stats_peak = stats_live;
	}
}
static void stats_sub(void *p)
{
	if (p)
		stats_live -= malloc_usable_size(p);
}
void hoedown_stats_free(void *pointer)
{
	stats_sub(pointer);
	free(pointer);
}
void hoedown_alloc_stats(size_t *live, size_t *peak)
{
	*live = stats_live;
	*peak = stats_peak;
}
void hoedown_alloc_stats_reset(void)
{
	stats_peak = stats_live;
}
#else
#define stats_add(p) ((void)0)
#define stats_sub(p) ((void)0)
#endif

#define HOEDOWN_BUFFER_LARGE_SIZE ((size_t)64 * 1024)

static void allocation_failed(void)
{
	fputs("Allocation failed.\n", stderr);
	abort();
}

void *hoedown_alloc_or_abort(size_t size)
{
	void *p = malloc(size);
	if (!p && size)
		allocation_failed();
	stats_add(p);
	return p;
}

void *hoedown_calloc(size_t count, size_t size)
{
	void *p = calloc(count, size);
	if (!p && count && size)
		allocation_failed();
	stats_add(p);
	return p;
}

void *hoedown_realloc(void *pointer, size_t size)
{
	void *p;
	stats_sub(pointer);
	p = realloc(pointer, size);
	if (!p && size)
		allocation_failed();
	stats_add(p);
	return p;
}

void hoedown_buffer_init(hoedown_buffer *buf, size_t unit, hoedown_realloc_callback data_realloc,
                         hoedown_free_callback data_free, hoedown_free_callback buffer_free)
{
	assert(buf);
	buf->data = NULL;
	buf->size = buf->asize = 0;
	buf->unit = unit;
	buf->data_realloc = data_realloc;
	buf->data_free = data_free;
	buf->buffer_free = buffer_free;
}

hoedown_buffer *hoedown_buffer_create(size_t unit)
{
	hoedown_buffer *buf = hoedown_alloc_or_abort(sizeof(hoedown_buffer));
	hoedown_buffer_init(buf, unit, hoedown_realloc, HOEDOWN_FREE, HOEDOWN_FREE);
	return buf;
}

void hoedown_buffer_free(hoedown_buffer *buf)
{
	if (!buf)
		return;
	assert(buf && buf->unit);
	buf->data_free(buf->data);
	if (buf->buffer_free)
		buf->buffer_free(buf);
}

void hoedown_buffer_grow(hoedown_buffer *buf, size_t needed)
{
	size_t capacity;
	assert(buf && buf->unit);
	if (buf->asize >= needed)
		return;
	/* Growth in steps of the unit. Past HOEDOWN_BUFFER_LARGE_SIZE a step is at least a quarter of
	 * the capacity, so very large buffers are not copied over and over by allocators that cannot
	 * extend a block in place. */
	capacity = buf->asize + buf->unit;
	if (buf->asize >= HOEDOWN_BUFFER_LARGE_SIZE && capacity < buf->asize + buf->asize / 4)
		capacity = buf->asize + buf->asize / 4;
	if (capacity < needed) {
		size_t steps = (needed - capacity + buf->unit - 1) / buf->unit;
		if (steps > (SIZE_MAX - capacity) / buf->unit)
			allocation_failed();
		capacity += steps * buf->unit;
	}
	buf->data = buf->data_realloc(buf->data, capacity);
	if (!buf->data)
		allocation_failed();
	buf->asize = capacity;
}

void hoedown_buffer_put(hoedown_buffer *buf, const uint8_t *data, size_t size)
{
	assert(buf && buf->unit);
	if (buf->size + size > buf->asize)
		hoedown_buffer_grow(buf, buf->size + size);
	if (size)
		memcpy(buf->data + buf->size, data, size);
	buf->size += size;
}

void hoedown_buffer_put_cstring(hoedown_buffer *buf, const char *text)
{
	hoedown_buffer_put(buf, (const uint8_t *)text, strlen(text));
}

void hoedown_buffer_putc(hoedown_buffer *buf, uint8_t byte)
{
	assert(buf && buf->unit);
	if (buf->size >= buf->asize)
		hoedown_buffer_grow(buf, buf->size + 1);
	buf->data[buf->size] = byte;
	buf->size += 1;
}

void hoedown_buffer_printf(hoedown_buffer *buf, const char *format, ...)
{
	va_list ap, again;
	int n;
	assert(buf && buf->unit);

	if (buf->size >= buf->asize)
		hoedown_buffer_grow(buf, buf->size + 1);

	va_start(ap, format);
	va_copy(again, ap);
	n = vsnprintf((char *)buf->data + buf->size, buf->asize - buf->size, format, ap);
	va_end(ap);

	if (n < 0) {
		va_end(again);
		return;
	}
	if ((size_t)n >= buf->asize - buf->size) {
		hoedown_buffer_grow(buf, buf->size + (size_t)n + 1);
		n = vsnprintf((char *)buf->data + buf->size, buf->asize - buf->size, format, again);
	}
	va_end(again);
	if (n < 0)
		return;
	buf->size += (size_t)n;
}

const char *hoedown_buffer_cstr(hoedown_buffer *buf)
{
	assert(buf && buf->unit);
	if (buf->size < buf->asize && buf->data[buf->size] == 0)
		return (const char *)buf->data;
	hoedown_buffer_grow(buf, buf->size + 1);
	buf->data[buf->size] = 0;
	return (const char *)buf->data;
}

int hoedown_buffer_has_prefix(const hoedown_buffer *buf, const char *prefix)
{
	size_t i;
	for (i = 0; i < buf->size && prefix[i]; ++i) {
		if (buf->data[i] != (uint8_t)prefix[i])
			return (int)buf->data[i] - (int)(uint8_t)prefix[i];
	}
	return 0;
}
