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
    int32_t left;    /* first channel of the peak region (a doublet component's pos - fwhm may lie below 0) */
    int32_t right;   /* last channel of the peak region, inclusive (may lie beyond the spectrum likewise) */
    int32_t roi;     /* gross counts */
    int32_t bg;      /* background counts */
    int32_t area;    /* net area */
    int32_t dublet;  /* 0 singlet, 1 large doublet, 2 narrow doublet, 5 large doublet kept with its parts */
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
