/*
 * Computes dose from counts in 256 bins of four channels, each bin sum times its table weight,
 * plus Geiger-Mueller rates with dead-time correction and conversion from gray.
 */
#include "dose.h"

namespace zq {

namespace {

template <typename Count>
float weighted_dose(const Count* counts, float factor, float divisor)
{
    float sum = 0;
    for (int b = 0; b < DOSE_BINS; ++b) {
        const Count* bin = counts + 4 * b;
        // Bin b covers channels 4b to 4b+3; the sum is formed in unsigned arithmetic, so it wraps
        // rather than overflowing a signed int.
        const int32_t bin_counts = (int32_t)((uint32_t)bin[0] + (uint32_t)bin[1] + (uint32_t)bin[2] + (uint32_t)bin[3]);
        sum += (float)bin_counts * effi_nai_2x2[b];
    }
    return factor * sum / divisor;
}

} // namespace

float dose_calc(const int32_t counts[DOSE_CHANNELS], float factor, float divisor)
{
    return weighted_dose(counts, factor, divisor);
}

float dose_calc16(const uint16_t counts[DOSE_CHANNELS], float factor, float divisor)
{
    return weighted_dose(counts, factor, divisor);
}

float dose_calc_gm(int32_t counts, int32_t time, float factor, float dead_time)
{
    if (time <= 0)
        return DOSE_GM_NO_TIME;
    const float rate = (float)((double)counts / (double)time);
    if (rate * dead_time >= 1.0f)
        return DOSE_GM_SATURATED;
    // Example: 1000 counts over time 10 give r = 100; with dead time 0.001, 100 / 0.9 = 111.1.
    const float corrected = rate / (1.0f - rate * dead_time);
    return factor * corrected;
}

float dose_conv(float value, int32_t type)
{
    switch (type) {
    case DOSE_GRAY: return value;
    case DOSE_SIEVERT: return (float)((double)value * 1.142);
    case DOSE_ROENTGEN: return (float)((double)value * 0.1);
    default: return 0.0f;
    }
}

} // namespace zq
