/* Word mask of firmware containers and the word checksum of an image.
 *
 * An image is read as consecutive 32-bit little-endian words from its first byte; the last one to three
 * bytes of a size that is not a multiple of 4 belong to no word. A masked image stores every word i as the
 * plain word XOR kfw_mask_word(i), so masking twice gives the plain image back. Plain C: the firmware
 * container code and the simulated probe both link it. */
#ifndef KFW_MASK_H
#define KFW_MASK_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The mask value of word index i; depends on nothing else. */
uint32_t kfw_mask_word(uint32_t index);

/* Masks (or unmasks) every whole word of the image in place. */
void kfw_mask_image(uint8_t* image, size_t size);

/* XOR of the whole words of the image; with masked set, of each word XOR its mask value. */
uint32_t kfw_word_checksum(const uint8_t* image, size_t size, int masked);

#ifdef __cplusplus
}
#endif

#endif
