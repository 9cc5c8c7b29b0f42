/* Three-window assay: three window rates, less their background, through a 3 x 3 matrix give the
 * values of three components; the matrix is calibrated from three source spectra and a reference. */
#ifndef TQ70_ASSAY_H
#define TQ70_ASSAY_H

#include <stdint.h>

namespace zq {

constexpr int ASSAY_MAX_CHANNELS = 1024;

/* Spectrum block: five header words, then one count per channel. */
struct assay_spectrum {
    uint32_t reserved0;
    uint32_t reserved1;
    uint32_t live_time;     /* in units of 1/(6 x 10^7) */
    uint32_t reserved3;
    int32_t channels;       /* 1 to 1024 */
    int32_t counts[ASSAY_MAX_CHANNELS];
};

struct assay_result {
    float value1, rate1, value2, rate2, value3, rate3, total;
};

/* Fills result from the spectrum. windows: six bounds in keV (low, high of windows 1 to 3);
 * background: three rates; matrix: 3 x 3 row-major, row = component, column = window, scaled by
 * 10^5; weights: three. 0; -1 (result all zero) for a channel count outside 1..1024, a zero live
 * time or a non-finite result. */
int assay_calc(const assay_spectrum* spectrum, const float windows[6], const float background[3],
               const float matrix[9], const float weights[3], assay_result* result);

/* out = inverse of a (3 x 3 row-major, adjugate over determinant). 0; -1 (out untouched) when a
 * is singular (a determinant within rounding of 0) or the inverse is not finite. */
int matinv(const float a[9], float out[9]);

/* Builds the matrix for assay_calc from three calibration spectra and the reference. factor:
 * four values, one per input spectrum; content: 4 x 3 row-major (spectrum, component). 0; -1
 * (matrix untouched) for a channel count outside 1..1024, a zero live time, a singular system or
 * a non-finite matrix. Window sums keep to each spectrum's channels. */
int assay_calib(const assay_spectrum* s1, const assay_spectrum* s2, const assay_spectrum* s3,
                const assay_spectrum* reference, const float windows[6], const float factor[4],
                const float content[12], float matrix[9]);

} // namespace zq

#endif
