/* The default nuclide library: a full-form library of 27 records (size and xor 0, not checked). */
#ifndef TQ70_DEFNUCLIBU_H
#define TQ70_DEFNUCLIBU_H

#include "nuclib.h"

namespace zq {

/* Host mirror of the full form; the block's bytes are little-endian, as the host's. */
struct nuclib_line_entry {
    float energy;     /* keV; below 0 a marked line, 0 an empty entry */
    float intensity;  /* gamma emissions per decay */
};

struct nuclib_slot {
    uint32_t marker;
    uint32_t code;
    float activity_factor;
    uint32_t required_hits;
    uint32_t key_lines;
    uint32_t line_count;
    nuclib_line_entry lines[NUCLIB_SLOT_LINES];
};

struct nuclib_full_library {
    uint32_t magic;
    uint32_t version;
    uint32_t size;
    uint32_t xor_value;
    uint32_t count;
    nuclib_slot slots[NUCLIB_FULL_SLOTS];
};

static_assert(sizeof(nuclib_slot) == NUCLIB_SLOT_SIZE, "a slot is 144 bytes");
static_assert(sizeof(nuclib_full_library) == NUCLIB_FULL_SIZE, "the full form is 3908 bytes");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the library block is little-endian");

extern const nuclib_full_library def_nuclide_lib_u;

/* The default library as the byte block the library functions take. */
inline const uint8_t* def_nuclide_lib_bytes()
{
    return reinterpret_cast<const uint8_t*>(&def_nuclide_lib_u);
}

} // namespace zq

#endif
