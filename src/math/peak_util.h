// Channel/energy conversions and look-ups over a peak list: counts and searches by channel range,
// by closeness, by position ratio, and a matcher for known line patterns among the strongest peaks.
#ifndef TQ70_PEAK_UTIL_H
#define TQ70_PEAK_UTIL_H

#include "zq_peak.h"

namespace zq {

// a2 * ch^2 + a1 * ch + a0, computed in double, rounded to float.
float ch2ene(double ch, double a2, double a1, double a0);
// The channel of an energy: the inverse of ch2ene; NaN when the quadratic never reaches the energy.
float ene2ch(float energy, float a2, float a1, float a0);

// 1 with diff = |reference - value| when reference * lo <= value <= reference * hi, else 0 with
// diff = +infinity.
int peaks_equal(float value, float reference, float lo, float hi, float* diff);
int get_num_singlets(const ZQ_peak* peaks, int n);
// List index of the k-th singlet; the number of singlets when there are fewer than k + 1.
int find_singlet_index(const ZQ_peak* peaks, int n, int k);
// Among peaks whose ratio ref_pos / pos lies in [lo, hi], the one nearest target: 1 with its ratio
// and index, else 0 with ratio 0 and index -1.
int find_peak_with_closest_ratio(float* ratio, int* index, float ref_pos, const ZQ_peak* peaks, int n,
                                 float target, float lo, float hi, int singlets_only);
// Number of peaks with lo <= pos <= hi, also written to count.
int find_peaks_in_range(int* count, const ZQ_peak* peaks, int n, float lo, float hi, int singlets_only);
// The peak of largest positive area with lo <= pos <= hi: 1 with its index, else 0 with index -1;
// count = number of peaks in the range.
int find_max_peak_in_range(int* index, int* count, const ZQ_peak* peaks, int n, float lo, float hi,
                           int singlets_only);
// The peak nearest x in the whole list: 1 with index and found = 1, else 0 with -1 and 0.
int find_closest_peak_in_range(int* index, int* found, const ZQ_peak* peaks, int n, float x,
                               int singlets_only);
// Ordered pairs (i, j) in [lo, hi] with fmin * ratio <= pos(i) / pos(j) <= fmax * ratio: the number of
// such pairs, with i, j the pair nearest the ratio (0, 0 when none).
int find_peaks_with_ratio2(const ZQ_peak* peaks, int n, float ratio, float lo, float hi, float fmin,
                           float fmax, int singlets_only, int* i, int* j);
// The first triple (i, j, k) in [lo, hi] whose pos(i) / pos(j) and pos(i) / pos(k) lie within
// [fmin, fmax] times ratio1 and ratio2: 1, else 0 with all three 0.
int find_peaks_with_ratio3(const ZQ_peak* peaks, int n, float ratio1, float ratio2, float lo, float hi,
                           float fmin, float fmax, int singlets_only, int* i, int* j, int* k);

// Most lines and most strong peaks considered by match_peak_pattern.
constexpr int PATTERN_MAX_LINES = 8;
constexpr int PATTERN_MAX_PEAKS = 8;

// Matches subsets of the given lines (keV) to equally many of the eight strongest peaks by their
// energy ratios (each within [rlo, rhi]), and then the first pattern (rows of nlines flags) whose
// required lines were all matched. Returns the number of matched lines with the pattern's row,
// matched_lines (nlines entries) and matched_peaks (8 entries), or 0 with pattern -1.
// calib holds a0, a1, a2; nlines is at most PATTERN_MAX_LINES.
int match_peak_pattern(const float* lines, const int* patterns, int nlines, int npatterns,
                       const ZQ_peak* peaks, int n, int min_match, float rlo, float rhi, int* matched_lines,
                       int* matched_peaks, const float* calib, int* pattern);

} // namespace zq

#endif
