/* Peak record of the peak search: fourteen 32-bit words, records follow each other in an array. */
#ifndef TQ70_ZQ_PEAK_H
#define TQ70_ZQ_PEAK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZQ_peak {
    float amplitude; /* height above the baseline at the centroid */
    float fwhm;      /* full width at half maximum, channels */
    float pos;       /* centroid channel */
    float rel_fwhm;  /* fwhm * 100 / pos, percent */
    float energy;    /* keV */
    float bg_a0;     /* baseline intercept */
    float bg_a1;     /* baseline slope */
    float qfit;      /* quality of the Gaussian fit */
    int32_t left;    /* first channel of the peak region */
    int32_t right;   /* last channel of the peak region, inclusive */
    int32_t roi;     /* gross counts */
    int32_t bg;      /* background counts */
    int32_t area;    /* net area */
    int32_t dublet;  /* doublet class, 0 = singlet */
} ZQ_peak;

#ifdef __cplusplus
static_assert(sizeof(ZQ_peak) == 56, "ZQ_peak is fourteen 32-bit words");
#else
_Static_assert(sizeof(ZQ_peak) == 56, "ZQ_peak is fourteen 32-bit words");
#endif

#ifdef __cplusplus
}
#endif

#endif
