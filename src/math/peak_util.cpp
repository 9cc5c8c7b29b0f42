/*
 * Searches a list of ZQ_peak records by channel position, area and the dublet flag, and converts
 * between channel and energy under a quadratic calibration. Most public searches share the private
 * filters counts, in_range and counts_in_range, which drop doublets when singlets_only is set and
 * keep positions inside a closed interval. match_peak_pattern chains the private helpers:
 * take_strongest picks up to eight peaks by area, order_by_energy sorts them highest energy first,
 * and subsets of lines and peaks are then tested with ratios_match and first_pattern. Each search
 * sets its outputs to a not-found value (-1 or 0) before it scans.
 */
#include "peak_util.h"

#include <math.h>

namespace zq {

namespace {

bool counts(const ZQ_peak& peak, int singlets_only)
{
    // A peak takes part when singlets_only is zero or when its dublet field is zero.
    return !singlets_only || peak.dublet == 0;
}

bool in_range(float pos, float lo, float hi)
{
    // The interval is closed at both ends. A NaN position fails both comparisons, so it is never
    // in range.
    return lo <= pos && pos <= hi;
}

bool counts_in_range(const ZQ_peak& peak, float lo, float hi, int singlets_only)
{
    return counts(peak, singlets_only) && in_range(peak.pos, lo, hi);
}

bool is_taken(const int* taken, int count, int index)
{
    // Linear scan over the first count entries. The caller holds at most PATTERN_MAX_PEAKS of
    // them, so the cost stays small.
    for (int t = 0; t < count; ++t) {
        if (taken[t] == index)
            return true;
    }
    return false;
}

// Indices of up to eight peaks by descending area (first on ties), with their energies.
int take_strongest(const ZQ_peak* peaks, int n, const float* calib, int* taken, float* energies)
{
    int m = 0;
    // Each round scans all n peaks for the largest area not yet taken. With n = 3 the fourth round
    // finds nothing and stops, so m never exceeds n.
    while (m < PATTERN_MAX_PEAKS) {
        int best = -1;
        for (int p = 0; p < n; ++p) {
            // The strict > keeps the earliest index when areas tie.
            if (!is_taken(taken, m, p) && (best < 0 || peaks[p].area > peaks[best].area))
                best = p;
        }
        if (best < 0)
            break;
        taken[m] = best;
        // calib is stored as a0, a1, a2, so its entries are passed to ch2ene in reverse order.
        energies[m] = ch2ene(peaks[best].pos, calib[2], calib[1], calib[0]);
        ++m;
    }
    return m;
}

// Stable order by energy, highest first.
void order_by_energy(int* taken, float* energies, int m)
{
    // Insertion sort, descending. The strict < never moves an entry past an equal energy, so ties
    // keep their area order. For example, energies 500, 1200, 800 become 1200, 800, 500, with
    // taken permuted the same way.
    for (int s = 1; s < m; ++s) {
        const int index = taken[s];
        const float energy = energies[s];
        int t = s;
        for (; t > 0 && energies[t - 1] < energy; --t) {
            taken[t] = taken[t - 1];
            energies[t] = energies[t - 1];
        }
        taken[t] = index;
        energies[t] = energy;
    }
}

bool ratios_match(const float* lines, const float* peaks, int size, float rlo, float rhi)
{
    for (int q = 0; q + 1 < size; ++q) {
        const float x = (lines[q + 1] / lines[q]) / (peaks[q + 1] / peaks[q]);
        // Written as a negated range so that a NaN quotient (for example a zero energy) also
        // fails.
        if (!(rlo <= x && x <= rhi))
            return false;
    }
    return true;
}

// First pattern row that requires at least one line and only lines taken by the mask; -1 when none.
int first_pattern(const int* patterns, int nlines, int npatterns, unsigned mask)
{
    // patterns is row-major, with flag q of a row at row * nlines + q. Only the low nlines bits of
    // the mask, the line bits, are tested, and a row with no flags never matches.
    for (int row = 0; row < npatterns; ++row) {
        int required = 0;
        bool all_taken = true;
        for (int q = 0; q < nlines; ++q) {
            if (patterns[row * nlines + q]) {
                ++required;
                all_taken = all_taken && (mask >> q & 1u);
            }
        }
        if (required > 0 && all_taken)
            return row;
    }
    return -1;
}

} // namespace

float ch2ene(double ch, double a2, double a1, double a0)
{
    // Evaluated in double, and then rounded once to float.
    return float(a2 * ch * ch + a1 * ch + a0);
}

float ene2ch(float energy, float a2, float a1, float a0)
{
    // Linear calibration: a plain inverse, which needs a nonzero a1.
    if (a2 == 0.0f)
        return (energy - a0) / a1;
    // Discriminant of a2*ch^2 + a1*ch + (a0 - energy) = 0. When it is negative, sqrt gives NaN,
    // that NaN fails the < 0 test below, and NaN is returned.
    const double d = double(a1) * a1 - 4.0 * a2 * (double(a0) - energy);
    double ch = (-a1 + sqrt(d)) / (2.0 * a2);
    // The + root is preferred and the other root is used only when the first is negative. For a0 =
    // 0, a1 = 1, a2 = 0.001 and energy 11: d = 1.044, and ch = (-1 + 1.0218) / 0.002 ≈ 10.9.
    if (ch < 0.0)
        ch = (-a1 - sqrt(d)) / (2.0 * a2);
    return float(ch);
}

int peaks_equal(float value, float reference, float lo, float hi, float* diff)
{
    // The bounds are relative to the reference. With reference 662, lo 0.95 and hi 1.05, values in
    // [628.9, 695.1] match.
    if (reference * lo <= value && value <= reference * hi) {
        *diff = fabsf(reference - value);
        return 1;
    }
    *diff = INFINITY;
    return 0;
}

int get_num_singlets(const ZQ_peak* peaks, int n)
{
    int singlets = 0;
    for (int p = 0; p < n; ++p) {
        // Only records whose dublet field is zero count as singlets.
        if (peaks[p].dublet == 0)
            ++singlets;
    }
    return singlets;
}

int find_singlet_index(const ZQ_peak* peaks, int n, int k)
{
    int singlets = 0;
    for (int p = 0; p < n; ++p) {
        // Doublets are skipped, so k counts singlets only, starting at 0.
        if (peaks[p].dublet != 0)
            continue;
        if (singlets == k)
            return p;
        ++singlets;
    }
    // Not found returns the singlet count. With no singlets that is 0, which is a valid list index
    // when n > 0, so callers must check it against the count themselves.
    return singlets;
}

int find_peak_with_closest_ratio(float* ratio, int* index, float ref_pos, const ZQ_peak* peaks, int n,
                                 float target, float lo, float hi, int singlets_only)
{
    *ratio = 0.0f;
    *index = -1;
    float best = INFINITY;
    for (int p = 0; p < n; ++p) {
        if (!counts(peaks[p], singlets_only))
            continue;
        // The ratio runs from the reference to the candidate, so peaks below ref_pos give ratios
        // above 1. A zero pos gives infinity, which falls outside any finite hi.
        const float r = ref_pos / peaks[p].pos;
        // lo and hi bound the ratio itself, not its distance from target. The strict < keeps the
        // first of equally close peaks.
        if (in_range(r, lo, hi) && fabsf(r - target) < best) {
            best = fabsf(r - target);
            *ratio = r;
            *index = p;
        }
    }
    return *index >= 0 ? 1 : 0;
}

int find_peaks_in_range(int* count, const ZQ_peak* peaks, int n, float lo, float hi, int singlets_only)
{
    *count = 0;
    for (int p = 0; p < n; ++p) {
        if (counts_in_range(peaks[p], lo, hi, singlets_only))
            ++*count;
    }
    // The count is both written and returned, so callers may use either.
    return *count;
}

int find_max_peak_in_range(int* index, int* count, const ZQ_peak* peaks, int n, float lo, float hi,
                           int singlets_only)
{
    *index = -1;
    *count = 0;
    // Starting at 0 means only a positive area can win. The count still includes in-range peaks
    // with non-positive area.
    int best_area = 0;
    for (int p = 0; p < n; ++p) {
        if (!counts_in_range(peaks[p], lo, hi, singlets_only))
            continue;
        ++*count;
        if (peaks[p].area > best_area) {
            best_area = peaks[p].area;
            *index = p;
        }
    }
    return *index >= 0 ? 1 : 0;
}

int find_closest_peak_in_range(int* index, int* found, const ZQ_peak* peaks, int n, float x,
                               int singlets_only)
{
    *index = -1;
    *found = 0;
    float best = INFINITY;
    for (int p = 0; p < n; ++p) {
        if (!counts(peaks[p], singlets_only))
            continue;
        const float distance = fabsf(peaks[p].pos - x);
        // No position range applies: every counted peak competes. It fails only when the list is
        // empty, or when singlets_only is set and every peak is a doublet.
        if (*index < 0 || distance < best) {
            best = distance;
            *index = p;
        }
    }
    *found = *index >= 0 ? 1 : 0;
    return *found;
}

int find_peaks_with_ratio2(const ZQ_peak* peaks, int n, float ratio, float lo, float hi, float fmin,
                           float fmax, int singlets_only, int* i, int* j)
{
    *i = 0;
    *j = 0;
    // The ratio window scales the nominal ratio. For ratio 2.0 with fmin 0.97 and fmax 1.03, the
    // window is [1.94, 2.06].
    const float rmin = fmin * ratio;
    const float rmax = fmax * ratio;
    int hits = 0;
    float best = INFINITY;
    for (int a = 0; a < n; ++a) {
        if (!counts_in_range(peaks[a], lo, hi, singlets_only))
            continue;
        // Pairs are ordered, and b may equal a, which gives r = 1. Such a pair counts only when
        // the window includes 1.
        for (int b = 0; b < n; ++b) {
            if (!counts_in_range(peaks[b], lo, hi, singlets_only))
                continue;
            const float r = peaks[a].pos / peaks[b].pos;
            if (!in_range(r, rmin, rmax))
                continue;
            ++hits;
            // Relative deviation from the nominal ratio. The hits == 1 test seeds the best pair,
            // and the strict < keeps the earliest pair on ties.
            const float deviation = fabsf(1.0f - r / ratio);
            if (hits == 1 || deviation < best) {
                best = deviation;
                *i = a;
                *j = b;
            }
        }
    }
    // Returns every qualifying ordered pair, not just the best one, so callers can demand exactly
    // one.
    return hits;
}

int find_peaks_with_ratio3(const ZQ_peak* peaks, int n, float ratio1, float ratio2, float lo, float hi,
                           float fmin, float fmax, int singlets_only, int* i, int* j, int* k)
{
    *i = 0;
    *j = 0;
    *k = 0;
    // Returns the first triple in loop order, with no ranking by closeness. b and c may be the
    // same peak.
    for (int a = 0; a < n; ++a) {
        if (!counts_in_range(peaks[a], lo, hi, singlets_only))
            continue;
        for (int b = 0; b < n; ++b) {
            if (!counts_in_range(peaks[b], lo, hi, singlets_only) ||
                !in_range(peaks[a].pos / peaks[b].pos, fmin * ratio1, fmax * ratio1))
                continue;
            for (int c = 0; c < n; ++c) {
                if (counts_in_range(peaks[c], lo, hi, singlets_only) &&
                    in_range(peaks[a].pos / peaks[c].pos, fmin * ratio2, fmax * ratio2)) {
                    *i = a;
                    *j = b;
                    *k = c;
                    return 1;
                }
            }
        }
    }
    return 0;
}

int match_peak_pattern(const float* lines, const int* patterns, int nlines, int npatterns,
                       const ZQ_peak* peaks, int n, int min_match, float rlo, float rhi, int* matched_lines,
                       int* matched_peaks, const float* calib, int* pattern)
{
    *pattern = -1;
    // At least two lines are needed to form a ratio. The local arrays hold at most
    // PATTERN_MAX_LINES lines.
    if (nlines <= 1 || n < 0 || nlines > PATTERN_MAX_LINES)
        return 0;

    int taken[PATTERN_MAX_PEAKS];
    float energies[PATTERN_MAX_PEAKS];
    // m is min(n, 8). The peaks are then ordered highest energy first, and their energies come
    // from calib.
    const int m = take_strongest(peaks, n, calib, taken, energies);
    order_by_energy(taken, energies, m);

    // The low nlines bits of the mask pick lines and the next m bits pick strong peaks. Counting
    // down from all bits set to 0 covers every subset, up to 2^16 masks. Masks that include the
    // lowest-energy strong peak come first.
    for (unsigned mask = (1u << (nlines + m)) - 1u;; --mask) {
        float line_energies[PATTERN_MAX_LINES];
        float peak_energies[PATTERN_MAX_PEAKS];
        int line_numbers[PATTERN_MAX_LINES];
        int peak_indices[PATTERN_MAX_PEAKS];
        int size = 0;
        int peak_count = 0;
        // Lines and peaks are collected in list order, so the q-th selected line pairs with the
        // q-th selected peak.
        for (int q = 0; q < nlines; ++q) {
            if (mask >> q & 1u) {
                line_numbers[size] = q;
                line_energies[size++] = lines[q];
            }
        }
        for (int s = 0; s < m; ++s) {
            if (mask >> (nlines + s) & 1u) {
                peak_indices[peak_count] = taken[s];
                peak_energies[peak_count++] = energies[s];
            }
        }
        // Only equal-sized subsets of at least min_match pairs are tested.
        if (size == peak_count && size >= min_match &&
            ratios_match(line_energies, peak_energies, size, rlo, rhi)) {
            // matched_lines and matched_peaks are written on every ratio match, even one whose
            // pattern lookup then fails.
            for (int q = 0; q < size; ++q) {
                matched_lines[q] = line_numbers[q];
                matched_peaks[q] = peak_indices[q];
            }
            *pattern = first_pattern(patterns, nlines, npatterns, mask);
            if (*pattern >= 0)
                return size;
        }
        // The explicit exit at 0 keeps the unsigned counter from wrapping.
        if (mask == 0)
            break;
    }
    return 0;
}

} // namespace zq
