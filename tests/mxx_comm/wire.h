// Frames as the tests write and read them, encoded here independently of the layer.
#pragma once

#include <cstdint>
#include <vector>

namespace wire {

using Bytes = std::vector<uint8_t>;

struct Frame {
    uint16_t id = 0;
    uint16_t word = 0;
    uint8_t status = 0;
    Bytes payload;
    Bytes raw; // the frame's bytes as they came
};

inline uint8_t xorOf(const uint8_t *bytes, size_t n)
{
    uint8_t x = 0;
    for (size_t i = 0; i < n; ++i)
        x ^= bytes[i];
    return x;
}

// A frame with the given fields; lengthField overrides the length field (the header check follows it).
inline Bytes encode(uint16_t id, uint16_t word, uint8_t status, const Bytes &payload, int lengthField = -1)
{
    const unsigned length = lengthField >= 0 ? unsigned(lengthField) : unsigned(payload.size() + 1);
    Bytes b = {'Q', 'I', 'R', 'T', uint8_t(id), uint8_t(id >> 8), uint8_t(length), uint8_t(length >> 8),
               uint8_t(word), uint8_t(word >> 8), status};
    b.push_back(xorOf(b.data(), b.size()));
    if (lengthField == 0)
        return b;
    b.insert(b.end(), payload.begin(), payload.end());
    b.push_back(xorOf(payload.data(), payload.size()));
    return b;
}

inline Bytes encode(const Frame &f)
{
    return encode(f.id, f.word, f.status, f.payload);
}

inline Bytes operator+(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes text(const char *s, size_t width)
{
    Bytes b(width, 0);
    for (size_t i = 0; i < width && s[i]; ++i)
        b[i] = uint8_t(s[i]);
    return b;
}

} // namespace wire
