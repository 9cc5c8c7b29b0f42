/* Nuclide library: one block of little-endian bytes, a 20-byte header and the nuclide records, in a
 * full form (144-byte slots) or a compact form (used records with their filled lines only).
 * Every entry point takes the number of bytes the caller holds and never reads beyond it. */
#ifndef TQ70_NUCLIB_H
#define TQ70_NUCLIB_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace zq {

constexpr uint32_t NUCLIB_MAGIC = 0xBDDA;
constexpr uint32_t NUCLIB_VERSION = 0x1001;
constexpr uint32_t NUCLIB_RECORD_MARKER = 0xABCA;   /* used record; 0 marks a free slot */

constexpr size_t NUCLIB_HEADER_SIZE = 20;
constexpr size_t NUCLIB_RECORD_HEAD = 24;          /* record bytes before the lines */
constexpr size_t NUCLIB_LINE_SIZE = 8;             /* energy and intensity */
constexpr uint32_t NUCLIB_SLOT_LINES = 15;
constexpr size_t NUCLIB_SLOT_SIZE = NUCLIB_RECORD_HEAD + NUCLIB_SLOT_LINES * NUCLIB_LINE_SIZE; /* 144 */
constexpr uint32_t NUCLIB_FULL_SLOTS = 27;
constexpr size_t NUCLIB_FULL_SIZE = NUCLIB_HEADER_SIZE + NUCLIB_FULL_SLOTS * NUCLIB_SLOT_SIZE; /* 3908 */

/* Header field offsets. */
constexpr size_t NUCLIB_OFF_MAGIC = 0, NUCLIB_OFF_VERSION = 4, NUCLIB_OFF_SIZE = 8, NUCLIB_OFF_XOR = 12,
                 NUCLIB_OFF_COUNT = 16;
/* Record field offsets. */
constexpr size_t NUCREC_OFF_MARKER = 0, NUCREC_OFF_CODE = 4, NUCREC_OFF_ACTIVITY_FACTOR = 8,
                 NUCREC_OFF_REQUIRED_HITS = 12, NUCREC_OFF_KEY_LINES = 16, NUCREC_OFF_LINE_COUNT = 20,
                 NUCREC_OFF_LINES = 24;

/* Results of nuclib_check_library. */
enum nuclib_check_result {
    NUCLIB_VALID = 1,        /* the only result a caller takes as valid */
    NUCLIB_MISMATCH = 0,     /* magic, version, non-zero size or non-zero xor does not match */
    NUCLIB_BAD_MARKER = -1,  /* a record marker is neither 0xABCA nor 0 */
    NUCLIB_TRUNCATED = -2,   /* the header or a record reaches beyond the bytes given */
};

/* Little-endian field access. */
inline uint32_t nuclib_u32(const uint8_t* p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
inline float nuclib_f32(const uint8_t* p)
{
    const uint32_t bits = nuclib_u32(p);
    float value;
    memcpy(&value, &bits, sizeof value);
    return value;
}
inline void nuclib_put_u32(uint8_t* p, uint32_t value)
{
    p[0] = (uint8_t)value;
    p[1] = (uint8_t)(value >> 8);
    p[2] = (uint8_t)(value >> 16);
    p[3] = (uint8_t)(value >> 24);
}

/* 1 when the library of `length` bytes is valid, else a nuclib_check_result. Bytes after the
 * last record are allowed and not read. */
int nuclib_check_library(const uint8_t* library, size_t length);

/* Converts a full-form library into the compact form. compact holds `capacity` bytes (as many as
 * the full form suffices). 0 with *length = bytes written; -1 when the input is not valid or the
 * result fails the check, -2 when compact is too small; *length is 0 on failure. */
int nuclib_compress(const uint8_t* full, size_t full_length, uint8_t* compact, size_t capacity,
                    size_t* length);

/* Converts a compact library of `length` bytes into the full form of NUCLIB_FULL_SIZE bytes
 * (count 27, size 3888, xor 0); records after the 27th are dropped. 0; -1 when the input is not
 * valid or the result fails the check; -2 when capacity is below NUCLIB_FULL_SIZE. */
int nuclib_uncompress(const uint8_t* compact, size_t length, uint8_t* full, size_t capacity);

/* Address of record `index` (from 0) of a library of `length` bytes; null when the library holds
 * fewer records or the record does not fit the bytes given. */
const uint8_t* get_nuclide(const uint8_t* library, size_t length, uint32_t index);

/* Bytes a record spans from `record`: 24 + 8 x line count when used, 144 when free, 0 for an
 * unknown marker or a record that does not fit the `available` bytes. */
size_t nuclib_record_extent(const uint8_t* record, size_t available);

} // namespace zq

#endif
