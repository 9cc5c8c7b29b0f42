/* Linearisation curve and look-up table of device family 9 (512 output channels). */
#ifndef TQ70_M26_LIN_H
#define TQ70_M26_LIN_H

#include <stdint.h>

#include "lin.h"

namespace zq {

constexpr float M26_LIN_MAX_DIFF = 3.5f;
constexpr int M26_LUT_CHANNELS = 512;

/* Builds and checks the curve (limit 3.5 channels); need_low_line makes the 31.7 keV line
 * mandatory. A lin_curve_result. */
int m26_lin_generate_curve(lin_assigned_peaks* assigned_peaks, lin_curve* curve, int need_low_line);

/* table[i] = the 512-channel output channel of input channel i (channels entries); hist counts
 * the outputs (1024 counters, the last used one, 511, reset to 0). Either may be null. 0; -1 when
 * channels is not a positive multiple of 1024 (table and hist cleared). */
int m26_lin_generate_lut(const lin_curve* curve, int channels, int16_t* table, int32_t* hist);

} // namespace zq

#endif
