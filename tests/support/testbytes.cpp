/*
 * Builds little-endian byte sequences. The put functions overwrite bytes at an offset in an
 * existing buffer. The other functions return new buffers, which operator+ joins.
 */
#include "testbytes.h"

#include <cstring>

// The buffer must already hold at + 2 bytes; indexing never grows it.
void putU16(Bytes& b, std::size_t at, uint16_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

void putU32(Bytes& b, std::size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

void putF32(Bytes& b, std::size_t at, float v)
{
    uint32_t u;
    // memcpy takes the float's bit pattern, which is then written as a 32-bit value.
    std::memcpy(&u, &v, 4);
    putU32(b, at, u);
}

Bytes le32(uint32_t value)
{
    return {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
}

Bytes le32(std::initializer_list<uint32_t> values)
{
    Bytes b;
    for (uint32_t v : values)
        b = b + le32(v);
    return b;
}

Bytes zeros(std::size_t n)
{
    return Bytes(n, 0);
}

Bytes textField(const std::string& text, std::size_t width)
{
    Bytes field(width, 0);
    for (std::size_t i = 0; i < width && i < text.size(); ++i)
        field[i] = uint8_t(text[i]);
    return field;
}

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes pattern(std::size_t size, int seed)
{
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i)
        b[i] = uint8_t(seed + 13 * i + (i >> 8));
    return b;
}
