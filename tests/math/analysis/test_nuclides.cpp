// Nuclide codes and names, and the nuclide library: check, compact and full forms, record lookup.
#include "defnuclibu.h"
#include "nuclib.h"
#include "nucname.h"

#include "LibraryBuilder.h"

#include <gtest/gtest.h>

#include <string>

using namespace zq;
using analysistest::LibraryBuilder;

namespace {

// Fills the buffer with 'x' first, so any byte get_nuclide_name leaves unwritten shows up in the
// result; the string runs to the first NUL the call writes.
std::string nameOf(uint32_t code)
{
    char text[NUCLIDE_NAME_SIZE];
    memset(text, 'x', sizeof text);
    get_nuclide_name(code, text);
    return text;
}

// Uses the same 'x' prefill as nameOf, so get_nuclide_type must write the whole category text and
// its terminator.
std::string typeOf(uint32_t code)
{
    char text[NUCLIDE_TYPE_SIZE];
    memset(text, 'x', sizeof text);
    get_nuclide_type(code, text);
    return text;
}

// Packs the element into bits 0-7, the mass into bits 8-16 (so at most 511), the category into
// bits 17-19 and the flags above them. For example, code(55, 137, 1) = 0x37 | 0x8900 | 0x20000 =
// 0x28937, the raw Cs-137 case below.
uint32_t code(uint32_t element, uint32_t mass, uint32_t category, uint32_t flags = 0)
{
    return element | (mass << 8) | (category << 17) | flags;
}

// Bit 20 adds the "m" suffix and bit 21 the "sh" suffix to the name, as the Tc-99m and Cs-137sh
// cases show.
const uint32_t meta = 1u << 20, sh = 1u << 21;

} // namespace

TEST(NuclideNames, NamesAndCategories)
{
    struct Case { uint32_t code; const char* name; const char* type; };
    // A mass of 0 drops the "-mass" part. Element 128 reads "Unidentified" with no category text,
    // and 200-203 name the material classes. Elements 104, 119 and 204-255 read "Undefined", and
    // categories 4 and 7 give an empty category text.
    const Case cases[] = {
        {code(27, 60, 1), "Co-60", "IND"},
        {code(43, 99, 2, meta), "Tc-99m", "MED"},
        {code(55, 137, 1, sh), "Cs-137sh", "IND"},
        {code(19, 40, 0), "K-40", "NAT"},
        {code(92, 235, 3), "U-235", "SNM"},
        {0x28937, "Cs-137", "IND"},
        {0x2813, "K-40", "NAT"},
        {0x6EB5C, "U-235", "SNM"},
        {code(128, 0, 0), "Unidentified", ""},
        {code(128, 137, 1), "Unidentified-137", ""},
        {code(200, 0, 0), "NU", "NAT"},
        {code(201, 0, 1), "DU", "IND"},
        {code(202, 0, 3), "LEU", "SNM"},
        {code(203, 0, 3), "HEU", "SNM"},
        {0, "", "NAT"},
        {code(204, 0, 0), "Undefined", "NAT"},
        {code(255, 0, 0), "Undefined", "NAT"},
        {code(150, 7, 0), "Undefined-7", "NAT"},
        {code(104, 0, 0), "Undefined", "NAT"},
        {code(105, 0, 0), "Db", "NAT"},
        {code(103, 0, 0), "Lr", "NAT"},
        {code(111, 0, 0), "Rg", "NAT"},
        {code(112, 0, 0), "Uub", "NAT"},
        {code(113, 0, 0), "UUt", "NAT"},
        {code(118, 0, 0), "UUo", "NAT"},
        {code(119, 0, 0), "Undefined", "NAT"},
        {code(1, 3, 0), "H-3", "NAT"},
        {code(2, 0, 0), "He", "NAT"},
        {code(26, 0, 0), "Fe", "NAT"},
        {code(53, 131, 2), "I-131", "MED"},
        {code(74, 0, 0), "W", "NAT"},
        {code(47, 109, 1), "Ag-109", "IND"},
        {code(48, 100, 1), "Cd-100", "IND"},
        {code(48, 511, 1), "Cd-511", "IND"},
        {code(55, 137, 4), "Cs-137", ""},
        {code(55, 137, 7), "Cs-137", ""},
        {code(55, 137, 1) | 0xFFC00000u, "Cs-137", "IND"}, // bits 22-31 are not read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nameOf(c.code), c.name);
        EXPECT_EQ(typeOf(c.code), c.type);
    }
}

TEST(NuclideNames, LongestNameFitsItsBuffer)
{
    // Takes the widest parts, "Unidentified" plus "-511" (the largest 9-bit mass) plus "m" and
    // "sh", which makes 12 + 4 + 1 + 2 = 19 characters. Those fill the name buffer exactly,
    // leaving one byte for the terminator.
    const std::string name = nameOf(code(128, 511, 0, meta | sh));
    EXPECT_EQ(name, "Unidentified-511msh");
    EXPECT_EQ(name.size(), size_t(NUCLIDE_NAME_SIZE - 1));
}

// ---- library ---------------------------------------------------------------------------------

namespace {

const uint8_t* defaultLibrary()
{
    return def_nuclide_lib_bytes();
}

std::vector<uint8_t> defaultCopy()
{
    // Gives the tests a writable copy of the default library's NUCLIB_FULL_SIZE bytes, so they can
    // change header fields and records.
    return std::vector<uint8_t>(defaultLibrary(), defaultLibrary() + NUCLIB_FULL_SIZE);
}

// Listed lines per record of the default library, in slot order.
const int defaultLineCounts[27] = {10, 9, 5, 4, 3, 13, 13, 10, 5, 3, 6, 4, 8, 3, 2, 1, 2, 1, 2, 2, 3, 2, 2, 2, 1, 2, 2};

} // namespace

TEST(NuclideLibrary, DefaultLibraryIsValid)
{
    EXPECT_EQ(nuclib_check_library(defaultLibrary(), NUCLIB_FULL_SIZE), 1);
    const std::vector<uint8_t> bytes = defaultCopy();
    // The header is 20 bytes: magic at 0, version at 4, record size at 8, record xor at 12 and
    // record count at 16. The default library stores 0 for the size and the xor.
    EXPECT_EQ(LibraryBuilder::getU32(bytes, 8), 0u);
    EXPECT_EQ(LibraryBuilder::getU32(bytes, 12), 0u);
    EXPECT_EQ(LibraryBuilder::getU32(bytes, 16), 27u);

    const uint8_t* first = get_nuclide(defaultLibrary(), NUCLIB_FULL_SIZE, 0);
    // The first record starts right after the 20-byte header.
    ASSERT_EQ(first, defaultLibrary() + 20);
    EXPECT_EQ(nameOf(nuclib_u32(first + 4)), "Ra-226");
    EXPECT_EQ(typeOf(nuclib_u32(first + 4)), "IND");

    // Fields read at record offsets: +4 nuclide code, +8 a float that is 1.0 here, +12 and +16 two
    // counts, +20 line count, +24 first line energy.
    struct Slot { int index; const char* name; const char* type; uint32_t hits, keys; float energy0; };
    const Slot slots[] = {
        {1, "Eu-152", "IND", 3, 7, 40}, {5, "Th-232", "IND", 3, 9, 77}, {9, "Pu-239", "SNM", 2, 3, -6666},
        {14, "Cs-137", "IND", 1, 1, 662}, {15, "K-40", "NAT", 1, 1, 1460}, {17, "Tc-99m", "MED", 1, 1, 141},
        {26, "Xe-133", "IND", 2, 2, 80},
    };
    for (const Slot& s : slots) {
        SCOPED_TRACE(s.name);
        const uint8_t* record = get_nuclide(defaultLibrary(), NUCLIB_FULL_SIZE, s.index);
        // Full-form records are 144 bytes each: a 24-byte head plus 15 lines of 8 bytes.
        ASSERT_EQ(record, defaultLibrary() + 20 + 144 * s.index);
        EXPECT_EQ(nameOf(nuclib_u32(record + 4)), s.name);
        EXPECT_EQ(typeOf(nuclib_u32(record + 4)), s.type);
        EXPECT_EQ(nuclib_f32(record + 8), 1.0f);
        EXPECT_EQ(nuclib_u32(record + 12), s.hits);
        EXPECT_EQ(nuclib_u32(record + 16), s.keys);
        // In the full form every slot declares 15 lines, however many it lists.
        EXPECT_EQ(nuclib_u32(record + 20), 15u);
        EXPECT_EQ(nuclib_f32(record + 24), s.energy0);
    }
    // Index 27 is one past the last record, so the lookup gives nullptr.
    EXPECT_EQ(get_nuclide(defaultLibrary(), NUCLIB_FULL_SIZE, 27), nullptr);
}

TEST(NuclideLibrary, CheckResults)
{
    std::vector<uint8_t> lib = LibraryBuilder().add(code(55, 137, 1), 1, 1, {{662, 0.85f}}).compact();
    EXPECT_EQ(nuclib_check_library(lib.data(), lib.size()), 1);

    std::vector<uint8_t> version = lib;
    // A changed version or magic word gives 0.
    LibraryBuilder::putU32(version, 4, 0x1000);
    EXPECT_EQ(nuclib_check_library(version.data(), version.size()), 0);

    std::vector<uint8_t> magic = lib;
    LibraryBuilder::putU32(magic, 0, 0xBDDB);
    EXPECT_EQ(nuclib_check_library(magic.data(), magic.size()), 0);

    std::vector<uint8_t> marker = lib;
    // A 1 in the first word of a record makes the library invalid, with result -1.
    LibraryBuilder::putU32(marker, 20, 1);
    EXPECT_EQ(nuclib_check_library(marker.data(), marker.size()), -1);

    // A non-zero xor or size is compared; 0 is not.
    std::vector<uint8_t> sums = lib;
    const uint32_t x = LibraryBuilder::recordXor(sums);
    LibraryBuilder::putU32(sums, 12, x ^ 0x55);
    EXPECT_EQ(nuclib_check_library(sums.data(), sums.size()), 0);
    LibraryBuilder::putU32(sums, 12, x);
    // The size field counts the record bytes after the 20-byte header. Here that is size - 20,
    // which is accepted, while one more is refused.
    LibraryBuilder::putU32(sums, 8, uint32_t(sums.size() - 20));
    EXPECT_EQ(nuclib_check_library(sums.data(), sums.size()), 1);
    LibraryBuilder::putU32(sums, 8, uint32_t(sums.size() - 19));
    EXPECT_EQ(nuclib_check_library(sums.data(), sums.size()), 0);
    // With both fields 0, neither the size nor the xor is compared.
    LibraryBuilder::putU32(sums, 8, 0);
    LibraryBuilder::putU32(sums, 12, 0);
    EXPECT_EQ(nuclib_check_library(sums.data(), sums.size()), 1);
}

TEST(NuclideLibrary, InvalidInputIsRefusedByEveryEntry)
{
    std::vector<uint8_t> bad = defaultCopy();
    // Offset 20 + 144 * 3 is the first word of slot 3.
    LibraryBuilder::putU32(bad, 20 + 144 * 3, 1); // marker of slot 3
    EXPECT_EQ(nuclib_check_library(bad.data(), bad.size()), -1);

    std::vector<uint8_t> out(NUCLIB_FULL_SIZE, 0xAA);
    size_t length = 99;
    EXPECT_EQ(nuclib_compress(bad.data(), bad.size(), out.data(), out.size(), &length), -1);
    // A refused input also sets the output length to 0.
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(out[0], 0xAA); // nothing written
    EXPECT_EQ(nuclib_uncompress(bad.data(), bad.size(), out.data(), out.size()), -1);
    EXPECT_EQ(out[0], 0xAA);
}

TEST(NuclideLibrary, CompressAndUncompressTheDefaultLibrary)
{
    std::vector<uint8_t> compact(NUCLIB_FULL_SIZE);
    size_t length = 0;
    ASSERT_EQ(nuclib_compress(defaultLibrary(), NUCLIB_FULL_SIZE, compact.data(), compact.size(), &length), 0);

    int lines = 0;
    for (int n : defaultLineCounts)
        lines += n;
    ASSERT_EQ(lines, 120);
    // A compact record is a 24-byte head plus 8 bytes per listed line. That gives 27 * 24 + 8 *
    // 120 = 648 + 960 = 1608, and the total length is 20 + 1608 = 1628.
    const size_t size = 27 * 24 + 8 * lines; // 1608
    ASSERT_EQ(length, 20 + size);
    compact.resize(length);
    EXPECT_EQ(LibraryBuilder::getU32(compact, 8), size);
    // The compact form stores a real size and record xor, so both are checked here.
    EXPECT_EQ(LibraryBuilder::getU32(compact, 12), LibraryBuilder::recordXor(compact));
    EXPECT_EQ(LibraryBuilder::getU32(compact, 16), 27u);
    EXPECT_EQ(nuclib_check_library(compact.data(), compact.size()), 1);

    // Each compact record keeps its listed lines.
    for (int i = 0; i < 27; ++i) {
        const uint8_t* record = get_nuclide(compact.data(), compact.size(), i);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(nuclib_u32(record + 20), uint32_t(defaultLineCounts[i])) << "record " << i;
        const uint8_t* slot = defaultLibrary() + 20 + 144 * i;
        // The first 20 bytes and the listed lines match the full slot; only the line count at +20
        // differs.
        EXPECT_EQ(memcmp(record, slot, 20), 0) << "record " << i;
        EXPECT_EQ(memcmp(record + 24, slot + 24, 8 * defaultLineCounts[i]), 0) << "record " << i;
    }

    // Back to the full form: the default records, with size 3888 in place of 0.
    std::vector<uint8_t> full(NUCLIB_FULL_SIZE, 0xAA);
    ASSERT_EQ(nuclib_uncompress(compact.data(), compact.size(), full.data(), full.size()), 0);
    std::vector<uint8_t> expected = defaultCopy();
    // 3888 = 27 * 144, the record bytes of the full form.
    LibraryBuilder::putU32(expected, 8, 3888);
    EXPECT_EQ(full, expected);

    // One byte short of the compact library is refused.
    EXPECT_EQ(nuclib_uncompress(compact.data(), compact.size() - 1, full.data(), full.size()), -1);
}

TEST(NuclideLibrary, FreeSlotsAreDroppedAndUsedRecordsFillTheFirstSlots)
{
    const std::vector<uint8_t> full = LibraryBuilder()
                                          .add(code(55, 137, 1), 1, 1, {{662, 0.85f}, {32, 1}})
                                          .addFree()
                                          .add(code(27, 60, 1), 2, 2, {{1173, 1}, {1332, 1}})
                                          .full();
    // Three slots in the full form give 20 + 3 * 144 = 452 bytes.
    ASSERT_EQ(full.size(), 20u + 3 * 144);
    std::vector<uint8_t> compact(full.size());
    size_t length = 0;
    ASSERT_EQ(nuclib_compress(full.data(), full.size(), compact.data(), compact.size(), &length), 0);
    compact.resize(length);
    // Each used record is 24 + 2 * 8 = 40 bytes, and the free slot takes no space at all.
    EXPECT_EQ(length, 20u + 40 + 40);
    EXPECT_EQ(LibraryBuilder::getU32(compact, 16), 2u);
    // Co-60 moves up from slot 2 to record 1.
    EXPECT_EQ(nuclib_u32(get_nuclide(compact.data(), length, 1) + 4), code(27, 60, 1));

    // A free slot inside a compact library takes no slot either.
    const std::vector<uint8_t> mixed = LibraryBuilder()
                                           .add(code(55, 137, 1), 1, 1, {{662, 0.85f}})
                                           .addFree()
                                           .add(code(27, 60, 1), 2, 2, {{1173, 1}, {1332, 1}})
                                           .compact();
    std::vector<uint8_t> out(NUCLIB_FULL_SIZE);
    ASSERT_EQ(nuclib_uncompress(mixed.data(), mixed.size(), out.data(), out.size()), 0);
    // Co-60 lands in slot 1 at offset 20 + 144, and its line count is widened to 15.
    EXPECT_EQ(nuclib_u32(out.data() + 20 + 144 + 4), code(27, 60, 1));
    EXPECT_EQ(nuclib_u32(out.data() + 20 + 144 + 20), 15u);
    // Slot 2, at offset 20 + 288, stays empty after the two used records.
    EXPECT_EQ(nuclib_u32(out.data() + 20 + 288), 0u);
}

TEST(NuclideLibrary, UncompressKeepsTheFirst27Records)
{
    LibraryBuilder builder;
    for (uint32_t i = 0; i < 30; ++i)
        builder.add(code(1 + i, 10 + i, 0), 1, 1, {{100.0f + i, 0.5f}});
    const std::vector<uint8_t> compact = builder.compact();
    std::vector<uint8_t> full(NUCLIB_FULL_SIZE);
    ASSERT_EQ(nuclib_uncompress(compact.data(), compact.size(), full.data(), full.size()), 0);
    // Records past the 27th are dropped, so the count is capped at 27.
    EXPECT_EQ(LibraryBuilder::getU32(full, 16), 27u);
    for (uint32_t i = 0; i < 27; ++i) {
        const uint8_t* slot = full.data() + 20 + 144 * i;
        EXPECT_EQ(nuclib_u32(slot + 4), code(1 + i, 10 + i, 0));
        EXPECT_EQ(nuclib_f32(slot + 24), 100.0f + i);
        // Each record listed a single line, so the second line's energy at +32 stays 0.
        EXPECT_EQ(nuclib_f32(slot + 32), 0.0f);
    }
}

// Lengths, counts and line counts from outside never lead a walk beyond the bytes given.
TEST(NuclideLibrary, BoundedWalks)
{
    std::vector<uint8_t> compact(NUCLIB_FULL_SIZE);
    size_t length = 0;
    ASSERT_EQ(nuclib_compress(defaultLibrary(), NUCLIB_FULL_SIZE, compact.data(), compact.size(), &length), 0);
    compact.resize(length);

    // Every truncation of a valid library is refused with a negative code.
    for (size_t n = 0; n < compact.size(); ++n)
        ASSERT_LT(nuclib_check_library(compact.data(), n), 0) << n;
    for (size_t n = 0; n < NUCLIB_FULL_SIZE; ++n)
        ASSERT_LT(nuclib_check_library(defaultLibrary(), n), 0) << n;
    // A null library gives -2, the same code as an out-of-bounds walk.
    EXPECT_EQ(nuclib_check_library(nullptr, 100), -2);

    // A huge record count or line count.
    std::vector<uint8_t> count = compact;
    // A record count of 0xFFFFFFFF cannot fit in the bytes given, so the check refuses it and the
    // lookup returns nullptr.
    LibraryBuilder::putU32(count, 16, 0xFFFFFFFFu);
    EXPECT_EQ(nuclib_check_library(count.data(), count.size()), -2);
    EXPECT_EQ(get_nuclide(count.data(), count.size(), 1000), nullptr);
    std::vector<uint8_t> lines = compact;
    // Offset 20 + 20 is the first record's line count. With that count, even record 0 would
    // overrun the buffer, so both lookups fail.
    LibraryBuilder::putU32(lines, 20 + 20, 0xFFFFFFFFu);
    EXPECT_EQ(nuclib_check_library(lines.data(), lines.size()), -2);
    EXPECT_EQ(get_nuclide(lines.data(), lines.size(), 0), nullptr);
    EXPECT_EQ(get_nuclide(lines.data(), lines.size(), 1), nullptr);

    // Output buffers that are too small.
    std::vector<uint8_t> small(compact.size() - 1);
    size_t written = 7;
    // An output buffer one byte short is refused with -2, and the written length is reset to 0.
    EXPECT_EQ(nuclib_compress(defaultLibrary(), NUCLIB_FULL_SIZE, small.data(), small.size(), &written), -2);
    EXPECT_EQ(written, 0u);
    std::vector<uint8_t> full(NUCLIB_FULL_SIZE - 1);
    EXPECT_EQ(nuclib_uncompress(compact.data(), compact.size(), full.data(), full.size()), -2);

    // Bytes after the last record are not read.
    std::vector<uint8_t> trailing = compact;
    trailing.push_back(0x77);
    // The walk stops after the declared records, so an extra trailing byte does not change the
    // result.
    EXPECT_EQ(nuclib_check_library(trailing.data(), trailing.size()), 1);
}
