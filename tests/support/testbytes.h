#ifndef TESTS_SUPPORT_TESTBYTES_H
#define TESTS_SUPPORT_TESTBYTES_H

// Little-endian pieces for writing expected request and frame bytes out by hand.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

void putU16(Bytes& b, std::size_t at, uint16_t v);
void putU32(Bytes& b, std::size_t at, uint32_t v);
void putF32(Bytes& b, std::size_t at, float v);

Bytes le32(uint32_t value);
Bytes le32(std::initializer_list<uint32_t> values);
Bytes zeros(std::size_t n);
// The bytes of text, cut at width and zero-padded to it.
Bytes textField(const std::string& text, std::size_t width);
Bytes operator+(Bytes a, const Bytes& b);

// Bytes that differ from their neighbours and do not repeat every 256 bytes; seed makes them differ between
// uses.
Bytes pattern(std::size_t size, int seed);

#endif
