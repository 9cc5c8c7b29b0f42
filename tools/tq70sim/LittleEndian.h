// Little-endian field access for the probe's records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tq70sim {

using Bytes = std::vector<uint8_t>;

inline void putU16(Bytes& b, size_t at, uint16_t v)
{
    b.at(at + 1);
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

inline void putU32(Bytes& b, size_t at, uint32_t v)
{
    b.at(at + 3);
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

inline void putU64(Bytes& b, size_t at, uint64_t v)
{
    putU32(b, at, uint32_t(v));
    putU32(b, at + 4, uint32_t(v >> 32));
}

inline void putF32(Bytes& b, size_t at, float v)
{
    uint32_t u;
    std::memcpy(&u, &v, 4);
    putU32(b, at, u);
}

// Text field: the bytes of the text cut at the width, zero-padded.
inline void putText(Bytes& b, size_t at, size_t width, const std::string& text)
{
    b.at(at + width - 1);
    for (size_t i = 0; i < width; ++i)
        b[at + i] = i < text.size() ? uint8_t(text[i]) : 0;
}

inline uint16_t getU16(const Bytes& b, size_t at)
{
    if (at + 2 > b.size())
        return 0;
    return uint16_t(b[at] | (b[at + 1] << 8));
}

inline uint32_t getU32(const Bytes& b, size_t at)
{
    if (at + 4 > b.size())
        return 0;
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | b[at + i];
    return v;
}

// Text up to its first zero byte, never beyond the field or the buffer.
inline std::string getText(const Bytes& b, size_t at, size_t width)
{
    std::string s;
    for (size_t i = at; i < at + width && i < b.size() && b[i] != 0; ++i)
        s.push_back(char(b[i]));
    return s;
}

} // namespace tq70sim
