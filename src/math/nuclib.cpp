/*
 * Validates, converts and indexes nuclide libraries held as little-endian byte blocks. Every walk
 * steps from the header through the records by nuclib_record_extent, which returns 0 for anything
 * that does not fit the bytes left. nuclib_check_library confirms magic, version, record markers
 * and extents, and the header's size and XOR when those are non-zero. compress and uncompress run
 * it on their input before walking and on their output before reporting success. Both conversions
 * drop free slots: compress cuts each record at its first zero energy, while uncompress pads every
 * used record to a 15-line slot.
 */
#include "nuclib.h"

namespace zq {

namespace {

/* XOR of a run of bytes folded into the running value. */
uint8_t fold_xor(uint8_t value, const uint8_t* bytes, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        value ^= bytes[i];
    return value;
}

/* Walks `count` records from the header; counts and XORs their bytes. 0, or a negative
 * nuclib_check_result. */
int walk_records(const uint8_t* library, size_t length, size_t* walked, uint8_t* xor_value)
{
    // The count comes from the header; the loop stops early at the first record that does not fit.
    const uint32_t count = nuclib_u32(library + NUCLIB_OFF_COUNT);
    size_t offset = NUCLIB_HEADER_SIZE;
    *walked = 0;
    *xor_value = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // offset never passes length, since each step adds an extent no larger than available.
        const size_t available = length - offset;
        // The marker is read only when four bytes remain; with fewer, nuclib_record_extent returns
        // 0 and the walk reports truncation.
        if (available >= 4) {
            const uint32_t marker = nuclib_u32(library + offset);
            if (marker != NUCLIB_RECORD_MARKER && marker != 0)
                return NUCLIB_BAD_MARKER;
        }
        const size_t extent = nuclib_record_extent(library + offset, available);
        if (extent == 0)
            return NUCLIB_TRUNCATED;
        *xor_value = fold_xor(*xor_value, library + offset, extent);
        // walked ends as the byte count of all records, the value the header's size field must
        // equal when it is non-zero.
        offset += extent;
        *walked += extent;
    }
    return 0;
}

} // namespace

size_t nuclib_record_extent(const uint8_t* record, size_t available)
{
    // A used record needs its 24-byte head before its line count can be read.
    if (available < NUCLIB_RECORD_HEAD)
        return 0;
    const uint32_t marker = nuclib_u32(record + NUCREC_OFF_MARKER);
    // A free slot always spans a full 144-byte slot.
    if (marker == 0)
        return available >= NUCLIB_SLOT_SIZE ? NUCLIB_SLOT_SIZE : 0;
    if (marker != NUCLIB_RECORD_MARKER)
        return 0;
    // 64-bit arithmetic keeps 24 + 8 x count from wrapping: 3 lines give 48 bytes.
    const uint64_t lines = nuclib_u32(record + NUCREC_OFF_LINE_COUNT);
    const uint64_t extent = NUCLIB_RECORD_HEAD + lines * NUCLIB_LINE_SIZE;
    return extent <= available ? (size_t)extent : 0;
}

int nuclib_check_library(const uint8_t* library, size_t length)
{
    if (library == nullptr || length < NUCLIB_HEADER_SIZE)
        return NUCLIB_TRUNCATED;
    if (nuclib_u32(library + NUCLIB_OFF_MAGIC) != NUCLIB_MAGIC
        || nuclib_u32(library + NUCLIB_OFF_VERSION) != NUCLIB_VERSION)
        return NUCLIB_MISMATCH;
    size_t walked;
    uint8_t xor_value;
    const int walk = walk_records(library, length, &walked, &xor_value);
    if (walk != 0)
        return walk;
    const uint32_t size = nuclib_u32(library + NUCLIB_OFF_SIZE);
    const uint32_t stored_xor = nuclib_u32(library + NUCLIB_OFF_XOR);
    // A zero size or XOR field skips that comparison, which uncompress relies on for its XOR of 0.
    if ((size != 0 && size != walked) || (stored_xor != 0 && stored_xor != xor_value))
        return NUCLIB_MISMATCH;
    return NUCLIB_VALID;
}

int nuclib_compress(const uint8_t* full, size_t full_length, uint8_t* compact, size_t capacity,
                    size_t* length)
{
    *length = 0;
    // The input has passed the check, so each extent in the loop below is non-zero and the walk
    // stays within full_length.
    if (nuclib_check_library(full, full_length) != NUCLIB_VALID)
        return -1;
    if (capacity < NUCLIB_HEADER_SIZE)
        return -2;
    // The header is zeroed here; count, size and XOR are filled once the records are written.
    memset(compact, 0, NUCLIB_HEADER_SIZE);
    nuclib_put_u32(compact + NUCLIB_OFF_MAGIC, NUCLIB_MAGIC);
    nuclib_put_u32(compact + NUCLIB_OFF_VERSION, NUCLIB_VERSION);

    const uint32_t count = nuclib_u32(full + NUCLIB_OFF_COUNT);
    size_t in = NUCLIB_HEADER_SIZE;
    size_t out = NUCLIB_HEADER_SIZE;
    uint32_t kept_records = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* record = full + in;
        const size_t extent = nuclib_record_extent(record, full_length - in);
        in += extent;
        if (nuclib_u32(record + NUCREC_OFF_MARKER) == 0)
            continue;
        const uint32_t line_count = nuclib_u32(record + NUCREC_OFF_LINE_COUNT);
        uint32_t kept = 0;
        // Lines are kept up to the first one whose energy is 0.0, reading no further than
        // line_count. Example: 15 lines with 4 non-zero energies before a zero give 24 + 32 = 56
        // bytes.
        while (kept < line_count
               && nuclib_f32(record + NUCREC_OFF_LINES + kept * NUCLIB_LINE_SIZE) != 0.0f)
            ++kept;
        const size_t bytes = NUCLIB_RECORD_HEAD + (size_t)kept * NUCLIB_LINE_SIZE;
        if (capacity - out < bytes)
            return -2;
        memcpy(compact + out, record, bytes);
        // The line count is rewritten to kept, so the compact record's extent matches the bytes
        // copied.
        nuclib_put_u32(compact + out + NUCREC_OFF_LINE_COUNT, kept);
        out += bytes;
        ++kept_records;
    }
    const size_t size = out - NUCLIB_HEADER_SIZE;
    nuclib_put_u32(compact + NUCLIB_OFF_COUNT, kept_records);
    nuclib_put_u32(compact + NUCLIB_OFF_SIZE, (uint32_t)size);
    // The XOR covers exactly the record bytes written, the same range walk_records folds.
    nuclib_put_u32(compact + NUCLIB_OFF_XOR, fold_xor(0, compact + NUCLIB_HEADER_SIZE, size));
    // The output is checked before *length is set, so *length stays 0 if the check fails.
    if (nuclib_check_library(compact, out) != NUCLIB_VALID)
        return -1;
    *length = out;
    return 0;
}

int nuclib_uncompress(const uint8_t* compact, size_t length, uint8_t* full, size_t capacity)
{
    if (nuclib_check_library(compact, length) != NUCLIB_VALID)
        return -1;
    if (capacity < NUCLIB_FULL_SIZE)
        return -2;
    // Zero fill leaves unused lines and unused slots as zeros; a zeroed slot has marker 0 and
    // counts as free.
    memset(full, 0, NUCLIB_FULL_SIZE);
    nuclib_put_u32(full + NUCLIB_OFF_MAGIC, NUCLIB_MAGIC);
    nuclib_put_u32(full + NUCLIB_OFF_VERSION, NUCLIB_VERSION);
    nuclib_put_u32(full + NUCLIB_OFF_SIZE, (uint32_t)(NUCLIB_FULL_SIZE - NUCLIB_HEADER_SIZE));
    // Declaring 27 slots makes every walk of the result take 27 steps of 144 bytes.
    nuclib_put_u32(full + NUCLIB_OFF_COUNT, NUCLIB_FULL_SLOTS);

    /* Records are walked by the same extents as the check; a free slot in the input takes no
     * output slot, so the used records fill the first slots in order. */
    const uint32_t count = nuclib_u32(compact + NUCLIB_OFF_COUNT);
    size_t in = NUCLIB_HEADER_SIZE;
    uint32_t slots = 0;
    for (uint32_t i = 0; i < count && slots < NUCLIB_FULL_SLOTS; ++i) {
        const uint8_t* record = compact + in;
        const size_t extent = nuclib_record_extent(record, length - in);
        in += extent;
        if (nuclib_u32(record + NUCREC_OFF_MARKER) == 0)
            continue;
        uint8_t* slot = full + NUCLIB_HEADER_SIZE + (size_t)slots++ * NUCLIB_SLOT_SIZE;
        // Copying at most 144 bytes keeps at most 15 lines of a longer record.
        memcpy(slot, record, extent < NUCLIB_SLOT_SIZE ? extent : NUCLIB_SLOT_SIZE);
        // A line count of 15 makes every used slot span 144 bytes, whatever lines it had.
        nuclib_put_u32(slot + NUCREC_OFF_LINE_COUNT, NUCLIB_SLOT_LINES);
    }
    return nuclib_check_library(full, NUCLIB_FULL_SIZE) == NUCLIB_VALID ? 0 : -1;
}

const uint8_t* get_nuclide(const uint8_t* library, size_t length, uint32_t index)
{
    // index is checked against the header's count before any walking.
    if (library == nullptr || length < NUCLIB_HEADER_SIZE || index >= nuclib_u32(library + NUCLIB_OFF_COUNT))
        return nullptr;
    size_t offset = NUCLIB_HEADER_SIZE;
    // The walk returns null as soon as an earlier record does not fit.
    for (uint32_t i = 0; i < index; ++i) {
        const size_t extent = nuclib_record_extent(library + offset, length - offset);
        if (extent == 0)
            return nullptr;
        offset += extent;
    }
    // The record itself must fit too, so a returned address always has its full extent inside
    // length.
    return nuclib_record_extent(library + offset, length - offset) != 0 ? library + offset : nullptr;
}

} // namespace zq
