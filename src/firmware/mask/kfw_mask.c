/*
 * Masks firmware images word by word and checksums them, reading each 32-bit word little-endian
 * through get_word and put_word whatever the host byte order is. kfw_mask_image and
 * kfw_word_checksum share kfw_mask_word, so a checksum with masked set equals the checksum of the
 * image masked once more.
 */
#include "kfw_mask.h"

static uint32_t get_word(const uint8_t* at)
{
    return (uint32_t)at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 | (uint32_t)at[3] << 24;
}

static void put_word(uint8_t* at, uint32_t word)
{
    at[0] = (uint8_t)word;
    at[1] = (uint8_t)(word >> 8);
    at[2] = (uint8_t)(word >> 16);
    at[3] = (uint8_t)(word >> 24);
}

/* A 32-bit finaliser over the index: neighbouring words get unrelated masks. */
uint32_t kfw_mask_word(uint32_t index)
{
    uint32_t x = index * 0x9E3779B9u + 0x7F4A7C15u;
    x ^= x >> 16;
    x *= 0x85EBCA6Bu;
    x ^= x >> 13;
    x *= 0xC2B2AE35u;
    x ^= x >> 16;
    return x;
}

void kfw_mask_image(uint8_t* image, size_t size)
{
    /* The one to three bytes past the last whole word are left unchanged. */
    const size_t words = size / 4;
    for (size_t i = 0; i < words; ++i)
        put_word(image + 4 * i, get_word(image + 4 * i) ^ kfw_mask_word((uint32_t)i));
}

uint32_t kfw_word_checksum(const uint8_t* image, size_t size, int masked)
{
    const size_t words = size / 4;
    uint32_t sum = 0;
    for (size_t i = 0; i < words; ++i)
        sum ^= get_word(image + 4 * i) ^ (masked ? kfw_mask_word((uint32_t)i) : 0u);
    return sum;
}
