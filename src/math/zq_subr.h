// Peak search over a gamma spectrum of at most 1024 channels: smoothing, candidates, Gaussian fits
// with acceptance rules and doublet decoding, and the peak list. Diagnostics go to the log levels
// "ANAL_PP" (progress), "ANAL_PP2" (rejections) and "ANAL_PP3" (acceptance).
#ifndef TQ70_ZQ_SUBR_H
#define TQ70_ZQ_SUBR_H

#include <stdint.h>

#include "zq_peak.h"

namespace zq {

// Search options.
constexpr unsigned ZQ_FIXED_FWHM = 0x01;    // expected relative FWHM 1.1 x resolution everywhere
constexpr unsigned ZQ_CHECK_FWHM = 0x02;    // class peaks by relative FWHM, reject outside the bounds
constexpr unsigned ZQ_DECODE_DUBLET = 0x04; // split large doublets into two Gaussians
constexpr unsigned ZQ_BG_PASS = 0x08;       // second pass over the spectrum minus the background
constexpr unsigned ZQ_KEEP_DUBLET = 0x10;   // also store a decoded large doublet whole (dublet 5)
constexpr unsigned ZQ_BGO = 0x40;           // width model of a BGO crystal

constexpr int ZQ_MAX_CHANNELS = 1024;
constexpr int ZQ_MAX_GUESSES = 80;
constexpr int ZQ_TMP_BUF_SIZE = 20;

// Unfiltered values of the last channels a smoothing filter has passed, newest first.
struct tmp_buf
{
    float values[ZQ_TMP_BUF_SIZE];
    int held;
};

void tmp_buf_init(tmp_buf* history);
void tmp_buf_insert(tmp_buf* history, float value);
// Unfiltered value of channel k while the filter works on channel i; 0 with *available = 0 when
// neither the buffer nor the history holds it. available may be null.
float tmp_buf_get(const tmp_buf* history, const float* buffer, int channels, int i, int k, int* available);

// Returns the number of peaks written to peaks (at most max_peaks), or -1 for more than 1024
// channels or a resolution that is NaN or infinite (logged under "ANAL_PP2").
// calib holds a0, a1, a2; width and reserved are not read.
int ZQ_search_peaks(const int32_t* spectrum, int channels, float width, float resolution, ZQ_peak* peaks,
                    int max_peaks, const float* calib, int reserved, unsigned flags);

// The search takes a resolution (the width model's parameter) only when it is finite.
bool ZQ_valid_resolution(float resolution);

// Expected relative FWHM in percent at channel ch; spare is not read.
float estimate_rel_fwhm(float ch, int channels, float spare, float p, unsigned flags);
// Moving average whose width follows the width model with parameter p; spare arguments not read.
void ZQ_filter_avg(float* buffer, int channels, float spare, float p, unsigned spare_flags);
// Gaussian kernels of three to nine taps chosen by zone; the last four channels keep their values.
void ZQ_filter_gauss(float* buffer, int channels);
// First difference, rescaled to span -vmax/2 .. vmax/2.
void ZQ_deriv(float* buffer, int channels);
// Local maxima between from and to as candidate channels; spare arguments not read.
int guess_peaks(const float* buffer, int channels, int from, int to, float spare1, float spare2,
                float* guesses, int max_guesses);
// 0 when ch was added, -1 when it is already there or the list is full.
int add_pp(float* guesses, int* count, int channels, int max_guesses, float ch);
// Turns the smoothed spectrum into a background estimate under the given peaks. Returns 0.
int ZQ_bg_spectrum(float* buffer, int channels, const ZQ_peak* peaks, int count, unsigned flags);
// 0 when the candidate was appended, -1 when it duplicates a stored peak or the list is full.
int add_peak(ZQ_peak* peaks, int* count, int max_peaks, float spare1, float spare2, const ZQ_peak* candidate);
// Sets energy of every record from calib (a0, a1, a2); spare is not read.
void calc_energies(ZQ_peak* peaks, int count, const float* calib, int spare);

// Classifies the candidate and hands accepted records to the list: 0, or -1 estimate failed,
// -2 fit failed, -4 relative width out of bounds, -5 invalid position or acceptance rules failed.
int peak_analysis(const float* buffer, int channels, float width, float p, unsigned flags, float candidate,
                  ZQ_peak* peaks, int* count, int max_peaks);
// Region, baseline, height and width around the candidate: 0, or -1 for an empty region.
int estimate_peak_params(const float* buffer, int channels, float candidate, float width, float p,
                         unsigned flags, float spare, ZQ_peak* peak);
// Width bounds b1 < b2 < b3 < b4 (percent) at a channel; null outputs are skipped.
void calc_fwhm_bound(float width, float p, float channel, int channels, unsigned flags, float* b1, float* b2,
                     float* b3, float* b4);
int peak_rel_fwhm(ZQ_peak* peak);
// Gross, background and net counts over left..right (channels outside the spectrum count nothing).
int peak_area(const float* buffer, int channels, float width, ZQ_peak* peak);
float min_peak_amplitude(float pos, int channels);
// Acceptance rules: 0 accepted, -1 rejected.
int peak_check_params(const ZQ_peak* peak, int channels);
// Chord test of a fitted Gaussian over start..end: 1 passed, 0 failed.
int test_fitted_peak(const float* buffer, int channels, int start, int end, float x0, float A, float W,
                     float a0, float a1);
// Solves matrix (n x n by rows) * x = vector in place, n at most ZQ_MATINV_MAX: 0, or -2 when singular.
constexpr int ZQ_MATINV_MAX = 10;
int ZQ_matinv(float* matrix, float* vector, int n);
// Gaussian on a linear baseline fitted over the peak's region: 0, -1 (no fit) or -2 (singular).
int ZQ_gauss(const float* buffer, int channels, ZQ_peak* peak);
// Two Gaussians of one width on a shared baseline: 0, -1 (no fit), -2 (singular) or -3 (bad start or
// a negative component). flags, left, right, width and p are not read.
int ZQ_gauss2(const float* buffer, int channels, unsigned flags, float x1, float x2, float A, float W,
              float a0, float a1, float left, float right, float width, float p, ZQ_peak* out1, ZQ_peak* out2,
              float* q);
// Splits a wide peak, trying second positions from..to-1: 1 when the components went to the list.
int decode_dublet(const float* buffer, ZQ_peak* wide, int channels, float width, float p, unsigned flags,
                  ZQ_peak* peaks, int* count, int max_peaks, int from, int to, float best_q);

} // namespace zq

#endif
