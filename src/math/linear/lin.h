/* Linearisation of a detector's energy response: calibration-source lines found in spectra, the
 * piecewise curve from measured to nominal channel, and its check. Log lines go to level "LIN".
 * Nominal channels use the default calibration of 3 keV per channel over 1024 channels. */
#ifndef TQ70_LIN_H
#define TQ70_LIN_H

#include <stdint.h>

namespace zq {

constexpr int MAX_ASSIGNED_PEAKS = 64;
constexpr int LIN_SOURCE_TYPES = 16;
constexpr int LIN_CHANNELS = 1024;
constexpr int LIN_MAX_PEAKS = 20;           /* peaks searched per spectrum */

/* Default calibration a0, a1, a2 of the nominal channels. */
constexpr double LIN_CALIB_A0 = 0.0, LIN_CALIB_A1 = 3.0, LIN_CALIB_A2 = 0.0;

/* Results of the curve generators. */
enum lin_curve_result {
    LIN_OK = 0,
    LIN_NO_59KEV = -1,
    LIN_NO_662KEV = -2,
    LIN_NO_32KEV = -3,
    LIN_NO_1173KEV = -4,
    LIN_NO_2615KEV = -5,
    LIN_LINE_DIFF = -6,       /* a line's calculated channel is more than the limit off nominal */
    LIN_AVERAGE_DIFF = -7,    /* the root mean square difference exceeds the limit */
    LIN_DEGENERATE = -8,      /* two lines at one channel: a slope or part would divide by zero */
};

struct lin_assigned_peak {
    double nominal;   /* nominal channel of the line's energy */
    double found;     /* centroid channel of the peak assigned to the line */
    double corr;      /* found after the gain and offset correction */
    char nuc[4];      /* short name of the line's source, NUL padded */
};

struct lin_assigned_peaks {
    int32_t num;
    lin_assigned_peak peaks[MAX_ASSIGNED_PEAKS];
};

/* Maps a corrected channel x to its nominal channel y in four parts. */
struct lin_curve {
    double gain, offset;   /* corr = found x gain + offset */
    double x1, x2, x3;     /* ends of parts 1, 2 and 3 */
    double c1;             /* part 1: y = x + c1 (x - x1)^2 */
    double k2, q2;         /* part 2: y = k2 x + q2 */
    double k4, q4;         /* part 4: y = k4 x + q4 */
    double p3, p2, p1, p0; /* part 3: y = p3 x^3 + p2 x^2 + p1 x + p0 */
};

/* One input spectrum; the slot index is the source type (1 to 6 have lines). */
struct lin_spectrum {
    int32_t present;
    const int32_t* counts;
    uint32_t channels;     /* slots with fewer than 1024 channels are skipped */
};

/* Searches every present spectrum and assigns the lines of its source type; the list is cleared
 * first and ordered by nominal channel. */
void lin_assign_peaks(const lin_spectrum spectra[LIN_SOURCE_TYPES], double resolution,
                      lin_assigned_peaks* assigned_peaks, int bgo);

/* Searches one spectrum of 1024 channels and appends the lines of source type `type`. 0. */
int lin_analyze(unsigned type, const int32_t* counts, double resolution, lin_assigned_peaks* assigned_peaks,
                int bgo);

/* The first entry whose nominal channel lies within 0.5 of channel: its corr (use_corr) or found
 * into value, its nominal into nominal; 0, or -1 (outputs untouched). */
int lin_find_values(const lin_assigned_peaks* assigned_peaks, double channel, double* value, double* nominal,
                    int use_corr);

/* The curve at x. */
double lin_calc(const lin_curve* curve, double x);

/* Logs the found-against-nominal table. 0; -1 for an empty list (after the heading). */
int lin_test(const lin_assigned_peaks* assigned_peaks);

/* Nominal channel of an energy under the default calibration. */
double lin_nominal_channel(double energy);

/* A curve value as a table channel: rounded half away from zero, clamped to 0..max; NaN gives 0. */
int lin_lut_channel(double value, int max);

/* Builds the curve from the assigned lines and checks every line against it (shared by the two
 * device families). part_formats: the four part lines of the log. limit: largest accepted
 * difference in channels. A lin_curve_result. */
int lin_generate_curve(lin_assigned_peaks* assigned_peaks, lin_curve* curve, int need_low_line, float limit,
                       const char* const part_formats[4]);

} // namespace zq

#endif
