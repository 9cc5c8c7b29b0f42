/* Linearisation curve and packed look-up table of device family 4 (1024 output channels, 10-bit
 * values packed in pairs of three bytes, with a 16-bit byte sum). */
#ifndef TQ70_M18_LIN_H
#define TQ70_M18_LIN_H

#include <stdint.h>

#include "lin.h"

namespace zq {

/* Builds and checks the curve with the acceptance limit max_diff (channels). A lin_curve_result. */
int m18_lin_generate_curve(lin_assigned_peaks* assigned_peaks, lin_curve* curve, int need_low_line, float max_diff);

/* Packs the output channel of every input channel pair; input channel i maps to the curve at
 * i * 1024 / channels, and an odd last channel is left out. out receives the packed bytes at offsets
 * start..end-1 (end - start bytes, cleared first); checksum the 16-bit sum of all packed bytes;
 * values (one per channel) and hist (1024 counters) may be null. */
void m18_lin_generate_lut(const lin_curve* curve, int channels, uint8_t* out, int start, int end, int32_t* values,
                         int32_t* hist, uint16_t* checksum);

} // namespace zq

#endif
