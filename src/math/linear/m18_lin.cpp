/*
 * Builds the curve with this family's log formats and packs a look-up table of two 10-bit output
 * channels per three bytes. The caller may ask for a window of the byte stream, a per-channel
 * value copy and an output histogram, and always receives a 16-bit byte sum.
 */
#include "m18_lin.h"

#include <string.h>

namespace zq {

int m18_lin_generate_curve(lin_assigned_peaks* assigned_peaks, lin_curve* curve, int need_low_line, float max_diff)
{
    static const char* const part_formats[4] = {
        "1. part <%4.0f-%4.0f> y = x%+f*(x%+f)^2\n",
        "2. part <%4.0f-%4.0f> y = %+f*x%+f\n",
        "3. part <%4.0f-%4.0f> y = %+f*x^3 %+f*x^2 %+f*x %+f\n",
        "4. part <%4.0f-%4.0f> y = %+f*x%+f\n",
    };
    return lin_generate_curve(assigned_peaks, curve, need_low_line, max_diff, part_formats);
}

void m18_lin_generate_lut(const lin_curve* curve, int channels, uint8_t* out, int start, int end, int32_t* values,
                         int32_t* hist, uint16_t* checksum)
{
    if (end > start)
        memset(out, 0, (size_t)end - (size_t)start);
    if (hist != nullptr)
        memset(hist, 0, LIN_CHANNELS * sizeof *hist);
    // Input channels per curve channel: with 2048 channels the divisor is 2, and input channel 7
    // samples the curve at 3.5.
    const double divisor = channels / (double)LIN_CHANNELS;
    uint16_t sum = 0;
    for (int k = 0; k < channels / 2; ++k) {
        const int j = 2 * k;
        // Outputs are clamped to 0..1023, so each fits the ten value bits.
        const int a = lin_lut_channel(lin_calc(curve, j / divisor), LIN_CHANNELS - 1);
        const int b = lin_lut_channel(lin_calc(curve, (j + 1) / divisor), LIN_CHANNELS - 1);
        if (values != nullptr) {
            values[j] = a;
            values[j + 1] = b;
        }
        if (hist != nullptr) {
            hist[a] += 1;
            hist[b] += 1;
        }
        /* Two 12-bit fields, 0 + ten value bits + 1, as one 24-bit big-endian group. */
        const uint8_t bytes[3] = {(uint8_t)(a >> 3), (uint8_t)(((a & 7) << 5) | 0x10 | (b >> 7)),
                                  (uint8_t)(((b & 127) << 1) | 1)};
        // Example: a = 1, b = 2 pack to 0x00, 0x30, 0x05.
        for (int n = 0; n < 3; ++n) {
            const long offset = 3L * k + n;
            // Only bytes inside start..end-1 are stored, shifted down to out[0]. The sum covers
            // every byte, so the checksum does not depend on the window.
            if (offset >= start && offset < end)
                out[offset - start] = bytes[n];
            sum = (uint16_t)(sum + bytes[n]);
        }
    }
    *checksum = sum;
}

} // namespace zq
