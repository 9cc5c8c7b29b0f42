/* Little-endian field access and fixed-width text fields of device records.
 *
 * Records on the wire are packed little-endian byte images; these helpers read and write their fields at byte
 * offsets whatever the host's byte order and alignment. Shared by the family codecs and the protocol classes.
 */
#ifndef MXX_PACK_H
#define MXX_PACK_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

static inline uint16_t mxx_get_u16(const void* at)
{
    const unsigned char* p = (const unsigned char*)at;
    return (uint16_t)(p[0] | (p[1] << 8));
}

static inline uint32_t mxx_get_u32(const void* at)
{
    const unsigned char* p = (const unsigned char*)at;
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

static inline uint64_t mxx_get_u64(const void* at)
{
    const unsigned char* p = (const unsigned char*)at;
    return (uint64_t)mxx_get_u32(p) | ((uint64_t)mxx_get_u32(p + 4) << 32);
}

static inline int32_t mxx_get_i32(const void* at)
{
    uint32_t u = mxx_get_u32(at);
    int32_t v;
    memcpy(&v, &u, sizeof v);
    return v;
}

static inline float mxx_get_f32(const void* at)
{
    uint32_t u = mxx_get_u32(at);
    float v;
    memcpy(&v, &u, sizeof v);
    return v;
}

static inline void mxx_put_u16(void* at, uint16_t value)
{
    unsigned char* p = (unsigned char*)at;
    p[0] = (unsigned char)(value & 0xFF);
    p[1] = (unsigned char)(value >> 8);
}

static inline void mxx_put_u32(void* at, uint32_t value)
{
    unsigned char* p = (unsigned char*)at;
    p[0] = (unsigned char)(value & 0xFF);
    p[1] = (unsigned char)((value >> 8) & 0xFF);
    p[2] = (unsigned char)((value >> 16) & 0xFF);
    p[3] = (unsigned char)(value >> 24);
}

static inline void mxx_put_u64(void* at, uint64_t value)
{
    unsigned char* p = (unsigned char*)at;
    mxx_put_u32(p, (uint32_t)(value & 0xFFFFFFFFu));
    mxx_put_u32(p + 4, (uint32_t)(value >> 32));
}

static inline void mxx_put_i32(void* at, int32_t value)
{
    uint32_t u;
    memcpy(&u, &value, sizeof u);
    mxx_put_u32(at, u);
}

static inline void mxx_put_f32(void* at, float value)
{
    uint32_t u;
    memcpy(&u, &value, sizeof u);
    mxx_put_u32(at, u);
}

/* Writes a text field of the given width: the bytes of text (length bytes, already in the field's encoding),
 * cut at the width and zero-padded; a text of the full width or longer has no terminating zero. */
static inline void mxx_put_text(void* field, size_t width, const char* text, size_t length)
{
    size_t n = length < width ? length : width;
    if (n > 0)
        memcpy(field, text, n);
    memset((unsigned char*)field + n, 0, width - n);
}

/* Length of the text at the start of a field: up to its first zero byte, at most the width. */
static inline size_t mxx_text_length(const void* field, size_t width)
{
    const void* end = memchr(field, 0, width);
    return end ? (size_t)((const unsigned char*)end - (const unsigned char*)field) : width;
}

#ifdef __cplusplus
}
#endif

#endif
