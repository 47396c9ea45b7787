/* Growable byte buffers and the engine's allocation functions. */
#ifndef HOEDOWN_BUFFER_H
#define HOEDOWN_BUFFER_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__) || defined(__clang__)
#define HOEDOWN_ATTR_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define HOEDOWN_ATTR_PRINTF(fmt, args)
#endif

typedef void *(*hoedown_realloc_callback)(void *pointer, size_t size);
typedef void (*hoedown_free_callback)(void *pointer);

/* A growable run of bytes. `unit` 0 marks a borrowed, read-only view into another buffer. */
struct hoedown_buffer {
	uint8_t *data;   /* contents; not zero-terminated unless hoedown_buffer_cstr made it so */
	size_t size;     /* bytes in use */
	size_t asize;    /* bytes allocated at data */
	size_t unit;     /* growth step in bytes; 0 for a borrowed view */

	hoedown_realloc_callback data_realloc;
	hoedown_free_callback data_free;
	hoedown_free_callback buffer_free;
};
typedef struct hoedown_buffer hoedown_buffer;

/* malloc, calloc and realloc that print "Allocation failed.\n" and abort when memory runs out. */
void *hoedown_alloc_or_abort(size_t size);
void *hoedown_calloc(size_t count, size_t size);
void *hoedown_realloc(void *pointer, size_t size);

void hoedown_buffer_init(hoedown_buffer *buf, size_t unit, hoedown_realloc_callback data_realloc,
                         hoedown_free_callback data_free, hoedown_free_callback buffer_free);
hoedown_buffer *hoedown_buffer_create(size_t unit);
void hoedown_buffer_free(hoedown_buffer *buf);

/* Ensures asize >= needed, growing linearly in steps of the unit. */
void hoedown_buffer_grow(hoedown_buffer *buf, size_t needed);
void hoedown_buffer_put(hoedown_buffer *buf, const uint8_t *data, size_t size);
void hoedown_buffer_put_cstring(hoedown_buffer *buf, const char *text);
void hoedown_buffer_putc(hoedown_buffer *buf, uint8_t byte);
void hoedown_buffer_printf(hoedown_buffer *buf, const char *format, ...) HOEDOWN_ATTR_PRINTF(2, 3);

/* The contents followed by a zero byte that lies outside the contents. */
const char *hoedown_buffer_cstr(hoedown_buffer *buf);

/* Difference at the first differing byte, 0 when none differs within the shorter of the two. */
int hoedown_buffer_has_prefix(const hoedown_buffer *buf, const char *prefix);

/* hoedown_buffer_put and hoedown_buffer_putc for the engine's own hot paths: the same checks and
 * effect, without a call when the buffer has room. */
static inline void hd_buffer_put(hoedown_buffer *buf, const uint8_t *data, size_t size)
{
	if (!buf || !buf->unit || buf->size + size > buf->asize) {
		hoedown_buffer_put(buf, data, size);
		return;
	}
	if (size)
		memcpy(buf->data + buf->size, data, size);
	buf->size += size;
}

static inline void hd_buffer_putc(hoedown_buffer *buf, uint8_t byte)
{
	if (!buf || !buf->unit || buf->size >= buf->asize) {
		hoedown_buffer_putc(buf, byte);
		return;
	}
	buf->data[buf->size++] = byte;
}

/* Appends a string literal. */
#define HOEDOWN_BUFPUTSL(output, literal) \
	hd_buffer_put(output, (const uint8_t *)(literal), sizeof(literal) - 1)

#ifdef __cplusplus
}
#endif

#endif
