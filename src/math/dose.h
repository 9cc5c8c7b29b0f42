/* Dose from a 1024-channel spectrum through a weighting table, Geiger-Mueller dose rate with
 * dead-time correction, and conversion between dose units. */
#ifndef TQ70_DOSE_H
#define TQ70_DOSE_H

#include <stdint.h>

namespace zq {

constexpr int DOSE_CHANNELS = 1024;
constexpr int DOSE_BINS = 256;   /* four channels per bin */

/* Dose weight of one count in each bin of a 2" x 2" NaI detector. */
extern const float effi_nai_2x2[DOSE_BINS];

/* Dose units. */
enum dose_unit : int32_t { DOSE_GRAY = 0, DOSE_SIEVERT = 1, DOSE_ROENTGEN = 2 };

/* dose_calc_gm results that are no rate. */
constexpr float DOSE_GM_SATURATED = -1.0f;  /* rate x dead time is 1 or more: the tube is saturated */
constexpr float DOSE_GM_NO_TIME = -2.0f;    /* time is 0 or negative */

/* factor x (sum over bins of the bin's counts x its weight) / divisor. */
float dose_calc(const int32_t counts[DOSE_CHANNELS], float factor, float divisor);
float dose_calc16(const uint16_t counts[DOSE_CHANNELS], float factor, float divisor);

/* factor x r / (1 - r x dead_time) with r = counts / time; DOSE_GM_NO_TIME or DOSE_GM_SATURATED
 * where that is no rate. */
float dose_calc_gm(int32_t counts, int32_t time, float factor, float dead_time);

/* A value in gray converted to the unit `type`: gray unchanged, sievert x 1.142, roentgen x 0.1;
 * 0 for any other type. */
float dose_conv(float value, int32_t type);

} // namespace zq

#endif
