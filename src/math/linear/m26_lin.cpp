/*
 * Builds the curve with this family's log formats and the 3.5-channel limit, then turns it into a
 * table from each input channel to one of 512 output channels, with an optional histogram of the
 * outputs.
 */
#include "m26_lin.h"

#include <string.h>

namespace zq {

int m26_lin_generate_curve(lin_assigned_peaks* assigned_peaks, lin_curve* curve, int need_low_line)
{
    static const char* const part_formats[4] = {
        "1. part <%4.0f-%4.0f>: y = x%+f*(x%+f)^2\n",
        "2. part <%4.0f-%4.0f>: y = %+f*x%+f\n",
        "3. part <%4.0f-%4.0f>: y = %+f*x^3 %+f*x^2 %+f*x %+f\n",
        "4. part <%4.0f-%4.0f>: y = %+f*x%+f\n",
    };
    return lin_generate_curve(assigned_peaks, curve, need_low_line, M26_LIN_MAX_DIFF, part_formats);
}

int m26_lin_generate_lut(const lin_curve* curve, int channels, int16_t* table, int32_t* hist)
{
    if (table != nullptr && channels > 0)
        memset(table, 0, (size_t)channels * sizeof *table);
    if (hist != nullptr)
        memset(hist, 0, LIN_CHANNELS * sizeof *hist);
    if (channels <= 0 || channels % LIN_CHANNELS != 0)
        return -1;
    // The integer division is exact because channels is a multiple of 1024: 2048 channels give 2,
    // and input channel 100 samples the curve at 50.
    const double divisor = channels / LIN_CHANNELS;
    for (int i = 0; i < channels; ++i) {
        // Halving maps the 1024-channel curve onto 512 channels before rounding; values above 511
        // clamp to 511.
        const int v = lin_lut_channel(lin_calc(curve, i / divisor) / 2, M26_LUT_CHANNELS - 1);
        if (table != nullptr)
            table[i] = (int16_t)v;
        if (hist != nullptr)
            hist[v] += 1;
    }
    if (hist != nullptr)
        hist[M26_LUT_CHANNELS - 1] = 0;
    return 0;
}

} // namespace zq
