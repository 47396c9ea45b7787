/* Character classes of the C locale; bytes from 0x80 up belong to none of them. */
#ifndef HOEDOWN_CHARCLASS_H
#define HOEDOWN_CHARCLASS_H

#include <stdint.h>

static inline int hd_isalpha(uint8_t c) { return (uint8_t)((c | 0x20) - 'a') < 26; }
static inline int hd_isdigit(uint8_t c) { return (uint8_t)(c - '0') < 10; }
static inline int hd_isalnum(uint8_t c) { return hd_isalpha(c) || hd_isdigit(c); }
static inline int hd_isspace(uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
static inline int hd_ispunct(uint8_t c)
{
	return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
}
static inline uint8_t hd_tolower(uint8_t c) { return (c >= 'A' && c <= 'Z') ? (uint8_t)(c + 32) : c; }

#endif
