#pragma once

#include "nuclib.h"

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace analysistest {

using Line = std::pair<float, float>; // energy keV (negative: marked), intensity

// Writes nuclide libraries byte by byte, independently of the library's own writers.
class LibraryBuilder
{
public:
    // A used record; in the full form it takes a 144-byte slot, in the compact form its lines.
    LibraryBuilder& add(uint32_t code, uint32_t requiredHits, uint32_t keyLines, const std::vector<Line>& lines,
                        float activityFactor = 1.0f)
    {
        m_records.push_back({zq::NUCLIB_RECORD_MARKER, code, activityFactor, requiredHits, keyLines, lines});
        return *this;
    }
    // A free slot (marker 0, all zero).
    LibraryBuilder& addFree()
    {
        m_records.push_back({0, 0, 0, 0, 0, {}});
        return *this;
    }

    // Full form: every record a 144-byte slot with line count 15. Header size and xor 0.
    std::vector<uint8_t> full() const { return build(true); }
    // Compact form: each record with exactly its lines. Header size and xor 0.
    std::vector<uint8_t> compact() const { return build(false); }

    static void putU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes[offset + i] = uint8_t(value >> (8 * i));
    }
    static uint32_t getU32(const std::vector<uint8_t>& bytes, size_t offset)
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= uint32_t(bytes[offset + i]) << (8 * i);
        return value;
    }
    static void putF32(std::vector<uint8_t>& bytes, size_t offset, float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        putU32(bytes, offset, bits);
    }
    // XOR of the record bytes as one byte value.
    static uint32_t recordXor(const std::vector<uint8_t>& bytes)
    {
        uint8_t value = 0;
        for (size_t i = 20; i < bytes.size(); ++i)
            value ^= bytes[i];
        return value;
    }

private:
    struct Record
    {
        uint32_t marker, code;
        float factor;
        uint32_t hits, keys;
        std::vector<Line> lines;
    };

    std::vector<uint8_t> build(bool fullForm) const
    {
        std::vector<uint8_t> bytes(20, 0);
        putU32(bytes, 0, 0xBDDA);
        putU32(bytes, 4, 0x1001);
        putU32(bytes, 16, uint32_t(m_records.size()));
        for (const Record& r : m_records) {
            const size_t at = bytes.size();
            const bool slot = fullForm || r.marker == 0;
            const size_t lineCount = slot ? 15 : r.lines.size();
            bytes.resize(at + 24 + 8 * lineCount, 0); // full-form records keep to 15 lines
            if (r.marker == 0)
                continue;
            putU32(bytes, at, r.marker);
            putU32(bytes, at + 4, r.code);
            putF32(bytes, at + 8, r.factor);
            putU32(bytes, at + 12, r.hits);
            putU32(bytes, at + 16, r.keys);
            putU32(bytes, at + 20, uint32_t(lineCount));
            for (size_t l = 0; l < r.lines.size(); ++l) {
                putF32(bytes, at + 24 + 8 * l, r.lines[l].first);
                putF32(bytes, at + 28 + 8 * l, r.lines[l].second);
            }
        }
        return bytes;
    }

    std::vector<Record> m_records;
};

} // namespace analysistest
