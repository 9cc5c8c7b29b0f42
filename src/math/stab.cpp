/*
 * Decides which natural-background or fallout nuclide families explain a peak list, and picks one
 * reference peak whose nominal and found channels give a gain correction. find_natural_stab sorts
 * the peaks by descending position and runs the family checks in a fixed order. Each check returns
 * STAB_ bits that are ORed into a shared mask, and most checks return 0 without work when a bit
 * they test is already set. Checks write their nominal/found channel pair into per-family slots,
 * and the first slot whose reference bit is set supplies the pair. The gain-corrected positions
 * are then cleared of known lines and small peaks, and any singlet left makes the result
 * STAB_UNEXPLAINED.
 */
#include "stab.h"

#include <math.h>

#include "logging.h"
#include "peak_util.h"

namespace zq {

namespace {

/* Log levels of one check. */
struct check_levels {
    // Level names passed to log_write: the banner line, progress lines, the confirmed-pair lines
    // and the final failure line.
    const char* header;
    const char* work;
    const char* confirmed;
    const char* failed;
};

// The U/Th, Th, U, Cs and K checks share the ANAL_UTH banner level.
const check_levels uth_levels = {"ANAL_UTH", "ANAL_UTH", "ANAL_UTH2", "ANAL_UTH3"};
const check_levels th_levels = {"ANAL_UTH", "ANAL_TH", "ANAL_TH2", "ANAL_TH3"};
const check_levels u_levels = {"ANAL_UTH", "ANAL_U", "ANAL_U2", "ANAL_U3"};
const check_levels cs_levels = {"ANAL_UTH", "ANAL_CS", "ANAL_CS2", "ANAL_CS3"};
const check_levels k_levels = {"ANAL_UTH", "ANAL_K", "ANAL_K2", "ANAL_K3"};
// The K/Po check logs its confirmed pair at the K check's confirmed level.
const check_levels kpo_levels = {"ANAL_KPO", "ANAL_KPO", "ANAL_K2", "ANAL_KPO3"};
const check_levels ku_levels = {"ANAL_KU", "ANAL_KU", "ANAL_KU2", "ANAL_KU3"};
const check_levels kuth_levels = {"ANAL_KUTH", "ANAL_KUTH", "ANAL_KUTH2", "ANAL_KUTH3"};
const check_levels fallout_levels = {"ANAL_F", "ANAL_F", "ANAL_F2", "ANAL_F3"};

// Rows shorter than KNOWN_LINES are padded with zeros, and remove_nuclide_peaks skips those
// entries.
constexpr int KNOWN_ROWS = 5, KNOWN_LINES = 9;

/* Known lines (keV) by family bit: U/Th doublets, thorium, uranium, caesium, potassium. */
const float known_nuclides[KNOWN_ROWS][KNOWN_LINES] = {
    {596, 747},
    {583, 609, 727, 935, 1595, 2104, 2615},
    {609, 768, 1120, 1240, 1310, 1385, 1760, 2204, 2447},
    {32, 662},
    {1460},
};

constexpr int FALLOUT_LINES = 6, FALLOUT_PATTERNS = 3;
// Listed highest energy first, which is the same order in which match_peak_pattern pairs lines
// with its energy-sorted peaks. Each pattern row flags the lines it requires.
const float fallout_lines[FALLOUT_LINES] = {796, 662, 605, 364, 230, 80};
const int fallout_patterns[FALLOUT_PATTERNS * FALLOUT_LINES] = {
    1, 1, 0, 0, 0, 0, /* Cs-134 796 with Cs-137 662 */
    1, 0, 1, 0, 0, 0, /* Cs-134 796 with 605 */
    0, 0, 0, 1, 0, 0, /* I-131 364 */
};

/* Channel of an energy and energy of a channel under the calibration a0, a1, a2. */
float ch(const float* calib, float energy)
{
    // calib holds a0, a1, a2, so the conversion helpers receive its entries in reverse order.
    return ene2ch(energy, calib[2], calib[1], calib[0]);
}

float en(const float* calib, float channel)
{
    return ch2ene(channel, calib[2], calib[1], calib[0]);
}

bool skipped(unsigned mask, int count, int skip_bit)
{
    // A check is skipped when there are no peaks, or when an earlier check already set the bit
    // given as skip_bit.
    return count == 0 || (mask & (unsigned)skip_bit) != 0;
}

int fail(const check_levels& levels, const char* name)
{
    log_write(levels.failed, "%s not confirmed.\n", name);
    return 0;
}

/* Stores the pair and logs the selection with the gain correction. Returns bits. */
int confirm(const check_levels& levels, const char* name, const float* calib, float nominal, float found,
            float* nominal_ch, float* found_ch, int bits)
{
    *nominal_ch = nominal;
    *found_ch = found;
    log_write(levels.confirmed, "%s confirmed, selected %.1f(%.1fch) peak, found on %.1f(%.1fch)\n", name,
              en(calib, nominal), nominal, en(calib, found), found);
    // Gain correction as a percentage: nominal 662 ch with found 650 ch gives (662/650 - 1) * 100
    // ≈ 1.85%.
    log_write(levels.confirmed, "cor gain=%.2f%%\n", (nominal / found - 1) * 100);
    return bits;
}

/* Ratio search: among the peaks, the one whose ratio ref_pos / pos lies within [fmin, fmax] times
 * the nominal ratio and is nearest it. */
bool closest_ratio(float ref_pos, const ZQ_peak* peaks, int count, float nominal, double fmin, double fmax,
                   int singlets_only, float* ratio, int* index)
{
    // The nominal ratio is both the target and the centre of the window. For nominal 4.39 with
    // 0.97 and 1.03, the window is [4.26, 4.52].
    const float lo = (float)(nominal * fmin), hi = (float)(nominal * fmax);
    return find_peak_with_closest_ratio(ratio, index, ref_pos, peaks, count, nominal, lo, hi, singlets_only) != 0;
}

/* One logged ratio search of the U/Th, Th and U checks for `line` keV from a reference peak of
 * `reference` keV. found_text takes 3 x ch(line), the ratio, the nominal ratio and the pos found. */
bool logged_ratio_search(const char* level, const float* calib, float ref_pos, const ZQ_peak* peaks, int count,
                         float reference, float line, double fmin, double fmax, int singlets_only,
                         const char* found_text)
{
    // Ratio of the reference channel to the line channel. Under a calibration linear through zero,
    // 2615/596 ≈ 4.39. Because the ratio runs from the reference, lines below the reference give
    // values above 1.
    const float nominal = ch(calib, reference) / ch(calib, line);
    log_write(level, "Looking for peak with ratio %.2f\n", nominal);
    float ratio;
    int index;
    if (!closest_ratio(ref_pos, peaks, count, nominal, fmin, fmax, singlets_only, &ratio, &index)) {
        log_write(level, "Not found.\n");
        return false;
    }
    // found_text must consume four floats in this order.
    log_write(level, found_text, 3 * ch(calib, line), ratio, nominal, peaks[index].pos);
    return true;
}

/* The first singlet (index 0 without singlets) when its energy lies in [2000, 3000] keV, taken
 * as the Th 2615 keV peak; else -1. */
int thorium_reference(const ZQ_peak* peaks, int count, const float* calib, const check_levels& levels)
{
    // The peaks are sorted by descending position, so this is the highest singlet. With no
    // singlets the call returns 0, so peaks[0] is tested instead.
    const int ref = find_singlet_index(peaks, count, 0);
    // Tests the record's stored energy field, not an energy derived from calib.
    if (!(ref < count && peaks[ref].energy >= 2000.0f && peaks[ref].energy <= 3000.0f)) {
        log_write(levels.failed, "No peak in range.\n");
        return -1;
    }
    log_write(levels.work, "Probably found Th 2615(unlin %.1f) peak, pp=%.1f\n", 3 * ch(calib, 2615), peaks[ref].pos);
    return ref;
}

/* The largest singlet between ch(lo) and ch(hi) when it is the only singlet there, else -1. */
int single_candidate(const ZQ_peak* peaks, int count, const float* calib, float lo, float hi, const char* level)
{
    int index, singlets;
    // With singlets_only set, singlets counts only singlets in the window, and the winner must
    // have positive area.
    if (!find_max_peak_in_range(&index, &singlets, peaks, count, ch(calib, lo), ch(calib, hi), 1)) {
        log_write(level, "No peak in range.\n");
        return -1;
    }
    // Two or more singlets in the window are treated as ambiguous, and the function returns -1
    // without a log line.
    return singlets > 1 ? -1 : index;
}

bool within(float value, float lo, float hi)
{
    return lo <= value && value <= hi;
}

/* Bubble passes: records of greater pos move ahead; equal pos keep their order. */
void sort_peaks(ZQ_peak* peaks, int count)
{
    // Whole records are swapped, so every field moves with pos. Cost is quadratic in count, which
    // find_natural_stab bounds by STAB_MAX_PEAKS.
    for (int pass = 0; pass < count; ++pass) {
        for (int i = 0; i + 1 < count - pass; ++i) {
            if (peaks[i + 1].pos > peaks[i].pos) {
                const ZQ_peak swap = peaks[i];
                peaks[i] = peaks[i + 1];
                peaks[i + 1] = swap;
            }
        }
    }
}

/* Cs check with the given candidate and singlet count. Returns bits (0 failed) and the found pos. */
int cesium_by_singlets(const ZQ_peak* peaks, int count, const float* calib, int candidate, float* found)
{
    // Nominal Cs 662/32 and K 1460/Cs 662 channel ratios. Under a calibration linear through zero
    // these are about 20.7 and 2.205.
    const float x_nom = ch(calib, 662) / ch(calib, 32);
    const float y_nom = ch(calib, 1460) / ch(calib, 662);
    const int singlets = get_num_singlets(peaks, count);
    // The first three singlets, highest position first. An absent one reads as 0.
    const float p0 = singlets > 0 ? peaks[find_singlet_index(peaks, count, 0)].pos : 0;
    const float p1 = singlets > 1 ? peaks[find_singlet_index(peaks, count, 1)].pos : 0;
    const float p2 = singlets > 2 ? peaks[find_singlet_index(peaks, count, 2)].pos : 0;
    const float candidate_pos = peaks[candidate].pos;
    const char* level = cs_levels.work;

    if (singlets == 1) {
        const float gain = ch(calib, 662) / candidate_pos;
        log_write(level, "Found one peak, assuming Cs 662(unlin %.1f) peak, pp=%.1f\n", 3 * ch(calib, 662),
                  candidate_pos);
        // A lone singlet is accepted as Cs 662 when nominal/found lies within 5%. A candidate at
        // 650 ch with nominal 662 ch gives 1.018, which is accepted.
        if (!within(gain, 0.95f, 1.05f)) {
            log_write(level, "Gain shift too high.\n");
            return 0;
        }
        log_write(level, "Gain shift in range.\n");
        *found = candidate_pos;
        return STAB_CS | STAB_REF_CS662;
    }
    // candidate here is a list index, so this case needs the Cs candidate to be the second record.
    // The pair p0/p1 is then matched to K/Cs within 2%, for example [2.161, 2.249] around 2.205,
    // and both families are set.
    if (singlets == 2 && candidate == 1) {
        const float r = p0 / p1;
        if (!within(r, 0.98f * y_nom, 1.02f * y_nom))
            return 0;
        log_write(level, "Found K/Cs 1460(unlin %.1f) peak, ratio=%.4f(%.4fnom), pp=%.1f\n", 3 * ch(calib, 1460), r,
                  y_nom, p1);
        *found = p1;
        return STAB_CS | STAB_K | STAB_REF_CS662;
    }
    if (singlets == 2) {
        const float r = p0 / p1;
        const float gain = ch(calib, 662) / p0;
        // The highest singlet is taken as Cs 662 and the second as the 32 keV line, so their ratio
        // must be large before the accuracy test.
        if (!(r > 5))
            return 0;
        log_write(level, "Found Cs/Cs 32(unlin %.1f) peak, ratio=%.4f(%.4fnom), pp=%.1f\n", 3 * ch(calib, 32), r,
                  x_nom, p0);
        // The check fails only when both the ratio (within 4%) and the gain (within 4%) are out of
        // range.
        if (!within(r, 0.96f * x_nom, 1.04f * x_nom) && !within(gain, 0.96f, 1.04f)) {
            log_write(k_levels.work, "Too inaccurate and gain shift too high.\n");
            return 0;
        }
        *found = p0;
        return STAB_CS | STAB_REF_CS662;
    }
    // Three singlets: the lowest must sit below 100 channels and p0/p1 must match K/Cs within 2%.
    // The middle singlet p1 is the Cs 662 peak.
    if (singlets == 3 && p2 < 100 && within(p0 / p1, 0.98f * y_nom, 1.02f * y_nom)) {
        log_write(level, "Found Cs/Cs/K ratio1=%.4f(%.4fnom),ratio2=%.4f\n", p1 / p2, x_nom, p0 / p1);
        *found = p1;
        return STAB_CS | STAB_K | STAB_REF_CS662;
    }
    return 0;
}

/* One try of the K/U/Th check. */
struct kuth_try {
    // Nominal position ratio of Th 2615 to this try's U line.
    float ratio_b;
    // Lower energy bound of the search window. The upper bound is fixed at 3000 keV.
    float lo_energy;
    // Passed as singlets_only to the triple search.
    int singlets_only;
    // U line energy, used only in the log line.
    float u_line;
};

} // namespace

int check_uranium_thorium(unsigned mask, const ZQ_peak* peaks, int count, const float* calib, int /*reserved*/,
                          float* nominal_ch, float* found_ch)
{
    const char* name = "Uranium/Thorium";
    // This check runs first, when the mask is still 0, so only an empty list skips it.
    if (skipped(mask, count, STAB_UTH))
        return 0;
    log_write(uth_levels.header, "____ U/Th check ___________________________________________\n");
    const int ref = thorium_reference(peaks, count, calib, uth_levels);
    if (ref < 0)
        return fail(uth_levels, name);
    const float ref_pos = peaks[ref].pos;
    // The 596 keV doublet must match within 3%. After it, at least one of U 1760 (any peak) or U
    // 1120 (singlets only) must match within 2%.
    if (!logged_ratio_search(uth_levels.work, calib, ref_pos, peaks, count, 2615, 596, 0.97, 1.03, 0,
                             "Found U/Th dublet 596(unlin %.1f) peak, ratio=%.2f(%.2fnom), pp=%.1f\n"))
        return fail(uth_levels, name);
    const bool u1760 = logged_ratio_search(uth_levels.work, calib, ref_pos, peaks, count, 2615, 1760, 0.98, 1.02, 0,
                                           "Found U 1760(unlin %.1f) peak, ratio=%.2f(%.2fnom), pp=%.1f\n");
    const bool u1120 = logged_ratio_search(uth_levels.work, calib, ref_pos, peaks, count, 2615, 1120, 0.98, 1.02, 1,
                                           "Found U 1120(unlin %.1f) peak, ratio=%.2f(%.2fnom), pp=%.1f\n");
    if (!u1760 && !u1120)
        return fail(uth_levels, name);
    // Success also sets STAB_TH and STAB_U, so the Th and U checks that follow are skipped.
    return confirm(uth_levels, name, calib, ch(calib, 2615), ref_pos, nominal_ch, found_ch,
                   STAB_UTH | STAB_TH | STAB_U | STAB_REF_TH2615);
}

int check_thorium(unsigned mask, const ZQ_peak* peaks, int count, const float* calib, int /*reserved*/,
                  float* nominal_ch, float* found_ch)
{
    const char* name = "Thorium";
    // Skipped when the U/Th check already set STAB_TH.
    if (skipped(mask, count, STAB_TH))
        return 0;
    log_write(th_levels.header, "____ Th check   ___________________________________________\n");
    const int ref = thorium_reference(peaks, count, calib, th_levels);
    if (ref < 0)
        return fail(th_levels, name);
    const float ref_pos = peaks[ref].pos;
    const bool th583 = logged_ratio_search(th_levels.work, calib, ref_pos, peaks, count, 2615, 583, 0.98, 1.02, 0,
                                           "Found Th 583(unlin %.1f) peak, ratio=%.2f(%.2fnom), pp=%.1f\n");
    const bool th1595 = logged_ratio_search(th_levels.work, calib, ref_pos, peaks, count, 2615, 1595, 0.98, 1.02, 1,
                                            "Found Th 1595(unlin %.1f) peak, ratio=%.2f(%.2fnom), pp=%.1f\n");
    // Either Th 583 (any peak) or Th 1595 (singlets only) suffices.
    if (!th583 && !th1595)
        return fail(th_levels, name);
    return confirm(th_levels, name, calib, ch(calib, 2615), ref_pos, nominal_ch, found_ch, STAB_TH | STAB_REF_TH2615);
}

int check_uranium(unsigned mask, const ZQ_peak* peaks, int count, const float* calib, int /*reserved*/,
                  float* nominal_ch, float* found_ch)
{
    const char* name = "Uranium";
    if (skipped(mask, count, STAB_U))
        return 0;
    log_write(u_levels.header, "____ U check    ___________________________________________\n");
    // The first attempt takes the largest singlet in 1400–2200 keV, and the second takes the
    // singlet nearest 1760 keV, which may be the same peak. A missing reference on either attempt
    // ends the check. Both 609 and 1120 must match.
    for (int attempt = 0; attempt < 2; ++attempt) {
        int ref, in_range;
        const int has_ref = attempt == 0
            ? find_max_peak_in_range(&ref, &in_range, peaks, count, ch(calib, 1400), ch(calib, 2200), 1)
            : find_closest_peak_in_range(&ref, &in_range, peaks, count, ch(calib, 1760), 1);
        if (!has_ref) {
            log_write(u_levels.work, "No peak in range.\n");
            return fail(u_levels, name);
        }
        const float ref_pos = peaks[ref].pos;
        log_write(u_levels.work, "Probably found U 1760(unlin %.1f) peak, pp=%.1f\n", 3 * ch(calib, 1760), ref_pos);
        const bool u609 = logged_ratio_search(u_levels.work, calib, ref_pos, peaks, count, 1760, 609, 0.98, 1.02, 0,
                                              "Found U 609(unlin %.1f) peak, ratio=%.2f(%.2fnom), pp=%.1f\n");
        const bool u1120 = logged_ratio_search(u_levels.work, calib, ref_pos, peaks, count, 1760, 1120, 0.98, 1.02, 1,
                                               "Found U 1120(unlin %.1f) peak, ratio=%.2f(%.2fnom), pp=%.1f\n");
        if (u609 && u1120)
            return confirm(u_levels, name, calib, ch(calib, 1760), ref_pos, nominal_ch, found_ch,
                           STAB_U | STAB_REF_U1760);
    }
    return fail(u_levels, name);
}

int check_cesium(unsigned mask, const ZQ_peak* peaks, int count, const float* calib, int /*reserved*/,
                 float* nominal_ch, float* found_ch)
{
    const char* name = "Cesium";
    if (skipped(mask, count, STAB_CS))
        return 0;
    log_write(cs_levels.header, "____ Cs check   ___________________________________________\n");
    // The candidate must be the only singlet in 550–720 keV, and its area must exceed 100.
    const int candidate = single_candidate(peaks, count, calib, 550, 720, cs_levels.work);
    if (candidate < 0)
        return fail(cs_levels, name);
    if (peaks[candidate].area <= 100) {
        log_write(cs_levels.work, "Peak too small.\n");
        return fail(cs_levels, name);
    }
    float found = 0;
    const int bits = cesium_by_singlets(peaks, count, calib, candidate, &found);
    if (bits == 0)
        return fail(cs_levels, name);
    // found is the position that cesium_by_singlets took as Cs 662, which is not always the
    // candidate.
    return confirm(cs_levels, name, calib, ch(calib, 662), found, nominal_ch, found_ch, bits);
}

int check_potassium(unsigned mask, const ZQ_peak* peaks, int count, const float* calib, int /*reserved*/,
                    float* nominal_ch, float* found_ch)
{
    const char* name = "Potassium";
    if (skipped(mask, count, STAB_K))
        return 0;
    log_write(k_levels.header, "____ K check    ___________________________________________\n");
    // Skipped when an earlier check, for example Cs or K/U, set STAB_K. The candidate must be the
    // only singlet in 900–2400 keV.
    const int candidate = single_candidate(peaks, count, calib, 900, 2400, k_levels.work);
    if (candidate < 0)
        return fail(k_levels, name);
    const float candidate_pos = peaks[candidate].pos;
    const float gain = ch(calib, 1460) / candidate_pos;

    const float th_k = ch(calib, 2615) / ch(calib, 1460);
    float ratio;
    int index;
    const int first = find_singlet_index(peaks, count, 0);
    // Th/K is searched from the highest singlet among singlets only, with an asymmetric window of
    // 0.98 to 1.03. A match confirms Th as well as K, with the candidate as the K peak.
    if (closest_ratio(peaks[first].pos, peaks, count, th_k, 0.98, 1.03, 1, &ratio, &index)) {
        log_write(k_levels.work, "Found Th/K ratio=%.4f(%.4fnom)\n", ratio, th_k);
        return confirm(k_levels, name, calib, ch(calib, 1460), candidate_pos, nominal_ch, found_ch,
                       STAB_TH | STAB_K | STAB_REF_K1460);
    }
    int in_range;
    // Counts every peak in the window, doublets included, so a doublet near the candidate also
    // fails the check.
    find_peaks_in_range(&in_range, peaks, count, ch(calib, 900), ch(calib, 2400), 0);
    if (in_range != 1) {
        log_write(k_levels.work, "Too many strange peaks.\n");
        return fail(k_levels, name);
    }
    log_write(k_levels.work, "Found one peak, assuming K 1460(unlin %.1f) peak, pp=%.1f\n", 3 * ch(calib, 1460),
              candidate_pos);
    // This gain window is much wider than the Cs check's 5%.
    if (!within(gain, 0.73f, 1.5f)) {
        log_write(k_levels.work, "Gain shift too high(%.3f).\n", gain);
        return fail(k_levels, name);
    }
    log_write(k_levels.work, "Gain shift in range.\n");
    return confirm(k_levels, name, calib, ch(calib, 1460), candidate_pos, nominal_ch, found_ch,
                   STAB_K | STAB_REF_K1460);
}

int check_potassium_polonium(unsigned mask, const ZQ_peak* peaks, int count, const float* calib, int /*reserved*/,
                             float* nominal_ch, float* found_ch)
{
    if (skipped(mask, count, STAB_K))
        return 0;
    log_write(kpo_levels.header, "____ K/Po check    ________________________________________\n");
    const float lo = ch(calib, 600), hi = ch(calib, 2000);
    const float nominal_ratio = 1.52f;
    int i, j;
    // The ratio is above 1, so pos(i) > pos(j), and i ≠ j because a self-pair gives 1, which is
    // outside the window.
    if (find_peaks_with_ratio2(peaks, count, nominal_ratio, lo, hi, 0.95f, 1.05f, 0, &i, &j) == 0)
        return fail(kpo_levels, "Potassium/Polonium");
    log_write(kpo_levels.work, "Found K/Po ratio=%.4f(%.4fnom)\n", peaks[i].pos / peaks[j].pos, nominal_ratio);
    int in_range;
    find_peaks_in_range(&in_range, peaks, count, lo, hi, 0);
    // Because i and j differ and both lie in the window, a count of 2 means the window holds
    // nothing else.
    if (in_range != 2) {
        log_write(kpo_levels.work, "Too many strange peaks.\n");
        return fail(kpo_levels, "Potassium/Polonium");
    }
    // peaks[i] becomes the K 1460 peak. The returned bits are STAB_PO and the K reference bit, not
    // STAB_K.
    return confirm(kpo_levels, "Potassium", calib, ch(calib, 1460), peaks[i].pos, nominal_ch, found_ch,
                   STAB_PO | STAB_REF_K1460);
}

int check_potassium_uranium(unsigned mask, const ZQ_peak* peaks, int count, const float* calib, int /*reserved*/,
                            float* nominal_ch, float* found_ch)
{
    const char* name = "Potassium";
    if (skipped(mask, count, STAB_K))
        return 0;
    log_write(ku_levels.header, "____ K/U check    ___________________________________________\n");
    const float k_u = ch(calib, 1460) / ch(calib, 596);
    int i, j;
    // Requires exactly one qualifying ordered pair in 420–1830 keV. Under an increasing
    // calibration the nominal ratio is above 1, so i is the higher peak, logged as K.
    if (find_peaks_with_ratio2(peaks, count, k_u, ch(calib, 420), ch(calib, 1830), 0.97f, 1.03f, 0, &i, &j) != 1)
        return fail(ku_levels, name);
    log_write(ku_levels.work, "Probably found U/K ratio=%.4f(%.4fnom)\n", peaks[i].pos / peaks[j].pos, k_u);

    float ratio;
    int index;
    const float u1120 = ch(calib, 609) / ch(calib, 1120);
    const float u1760 = ch(calib, 609) / ch(calib, 1760);
    // peaks[j] is the reference, and the nominal ratios are below 1, so higher peaks are sought. U
    // 1120 is tried among all peaks, then U 1760 among singlets only, and if neither matches, a K
    // gain within 7% is accepted instead.
    if (closest_ratio(peaks[j].pos, peaks, count, u1120, 0.97, 1.03, 0, &ratio, &index)) {
        log_write(ku_levels.work, "K/U confirmed by 1120kev peak. Ratio=%.4f(%.4fnom)\n", ratio, u1120);
    } else if (closest_ratio(peaks[j].pos, peaks, count, u1760, 0.97, 1.03, 1, &ratio, &index)) {
        log_write(ku_levels.work, "K/U confirmed by 1760kev peak. Ratio=%.4f(%.4fnom)\n", ratio, u1760);
    } else {
        const float gain = ch(calib, 1460) / peaks[i].pos;
        if (!within(gain, 0.93f, 1.07f))
            return fail(ku_levels, name);
        log_write(ku_levels.work, "Peak within range,accepting as K/U.\n");
    }
    return confirm(ku_levels, name, calib, ch(calib, 1460), peaks[i].pos, nominal_ch, found_ch,
                   STAB_U | STAB_K | STAB_REF_K1460);
}

int check_potassium_uranium_thorium(unsigned /*mask*/, const ZQ_peak* peaks, int count, const float* calib,
                                    int /*reserved*/, float* nominal_ch, float* found_ch)
{
    log_write(kuth_levels.header, "____ K/U/Th check    ___________________________________________\n");
    // These are plain energy ratios, not channel ratios from calib. The tries run in order and the
    // first success wins, and only the 596 try lowers the window to 400 keV.
    const float th_k = 2615.0f / 1460.0f;
    const kuth_try tries[3] = {
        {2615.0f / 1760.0f, 1000, 0, 1760},
        {2615.0f / 1120.0f, 1000, 1, 1120},
        {2615.0f / 596.0f, 400, 0, 596},
    };
    for (const kuth_try& t : tries) {
        int i, j, k;
        // i is the Th 2615 peak, j the peak at ratio th_k (K 1460), and k the peak at this try's U
        // ratio.
        if (!find_peaks_with_ratio3(peaks, count, th_k, t.ratio_b, ch(calib, t.lo_energy), ch(calib, 3000), 0.98f,
                                    1.02f, t.singlets_only, &i, &j, &k))
            continue;
        log_write(kuth_levels.work, "K/U/Th confirmed:Ratio=%.1f(%.1fnom)/%.1f(%.1fnom)/%.1f(%.1fnom)\n",
                  en(calib, peaks[j].pos), 1460.0, en(calib, peaks[k].pos), t.u_line, en(calib, peaks[i].pos), 2615.0);
        *nominal_ch = ch(calib, 2615);
        *found_ch = peaks[i].pos;
        log_write(kuth_levels.confirmed, "Selected thorium %.1f(%.1fch) peak, found on %.1f(%.1fch)\n",
                  en(calib, *nominal_ch), *nominal_ch, en(calib, *found_ch), *found_ch);
        return STAB_TH | STAB_U | STAB_K | STAB_REF_TH2615;
    }
    return fail(kuth_levels, "K/U/Th");
}

int check_fuku(unsigned /*mask*/, const ZQ_peak* peaks, int count, const float* calib, int /*reserved*/,
               float* nominal_ch, float* found_ch)
{
    log_write(fallout_levels.header, "____ Fukushima bg. test    ___________________________________________\n");
    int matched_lines[FALLOUT_LINES], matched_peaks[PATTERN_MAX_PEAKS], pattern;
    // At least three lines must match, with each pairwise ratio within 3%.
    const int n = match_peak_pattern(fallout_lines, fallout_patterns, FALLOUT_LINES, FALLOUT_PATTERNS, peaks, count,
                                     3, 0.97f, 1.03f, matched_lines, matched_peaks, calib, &pattern);
    if (n == 0)
        return fail(fallout_levels, "Fukushima");
    log_write(fallout_levels.work, "Fukushima confirmed, matched pattern:\n");
    for (int q = 0; q < n; ++q)
        log_write(fallout_levels.confirmed, "nominal %.1fkev found as %.1fkev\n", fallout_lines[matched_lines[q]],
                  en(calib, peaks[matched_peaks[q]].pos));
    /* Patterns 0 and 1 select Cs-134 796 keV (line 0), pattern 2 iodine 364 keV (line 3). */
    const int selected_line = pattern == 2 ? 3 : 0;
    // first_pattern accepts only rows whose flagged lines are all in the mask, and each row flags
    // its selected line, so the loop below finds that line among the matched pairs.
    int found_peak = -1;
    for (int q = 0; q < n; ++q)
        if (matched_lines[q] == selected_line)
            found_peak = matched_peaks[q];
    if (found_peak < 0)
        return fail(fallout_levels, "Fukushima");
    *nominal_ch = ch(calib, fallout_lines[selected_line]);
    *found_ch = peaks[found_peak].pos;
    log_write(fallout_levels.confirmed,
              pattern == 2 ? "Selected iodine %.1f(%.1fch) peak, found on %.1f(%.1fch)\n"
                           : "Selected Cs-134  %.1f(%.1fch) peak, found on %.1f(%.1fch)\n",
              en(calib, *nominal_ch), *nominal_ch, en(calib, *found_ch), *found_ch);
    // The fallout reference pair is stored by the caller in its own slot.
    return STAB_FALLOUT | STAB_REF_FALLOUT;
}

void remove_nuclide_peaks(float* corrected, int count, unsigned mask, const float* calib)
{
    for (int p = 0; p < count; ++p) {
        const float v = corrected[p];
        // A zero entry is already cleared, either below 175 or by an earlier step, and is skipped.
        if (v == 0.0f)
            continue;
        float best = INFINITY, best_channel = 0, best_energy = 0;
        for (int row = 0; row < KNOWN_ROWS; ++row) {
            // Row r of known_nuclides is used only when bit r of mask is set.
            if (!(mask & (1u << row)))
                continue;
            for (float energy : known_nuclides[row]) {
                if (energy == 0.0f)
                    continue;
                const float c = ch(calib, energy);
                float diff;
                // Matches when the corrected position lies within ±5% of the line's channel, and
                // the nearest line wins. A corrected 650 against Cs 662 at channel 662 falls in
                // [628.9, 695.1] with diff 12.
                if (peaks_equal(v, c, 0.95f, 1.05f, &diff) && diff < best) {
                    best = diff;
                    best_channel = c;
                    best_energy = energy;
                }
            }
        }
        // best_energy stays 0 unless some line matched, since padded zero energies are skipped.
        if (best_energy != 0.0f) {
            log_write("ANAL_PP", "Peak %.1f identified as %.1f(%.1fkeV),error=%.2f%%\n", v, best_channel, best_energy,
                      (v / best_channel - 1) * 100);
            corrected[p] = 0;
        }
    }
}

int find_natural_stab(ZQ_peak* peaks, int count, const float* calib, int reserved, float* nominal_ch,
                      float* found_ch, int* mask_out, unsigned options)
{
    *nominal_ch = 0;
    *found_ch = 0;
    *mask_out = 0;
    // Each output is zeroed first, so every early return leaves 0 in them.
    if (count == 0)
        return STAB_NO_PEAKS;
    // The upper bound also keeps the corrected array below in range.
    if (count < 0 || count > STAB_MAX_PEAKS)
        return STAB_TOO_MANY_PEAKS;
    // Sorts the caller's array in place, so indices seen by the caller change.
    sort_peaks(peaks, count);
    for (int p = 0; p < count; ++p)
        log_write("ANAL_PP2", "sorted %.1f\n", peaks[p].pos);

    /* Pair slots: Th 2615, U 1760, Cs 662, K 1460, fallout line. */
    enum { SLOT_TH, SLOT_U, SLOT_CS, SLOT_K, SLOT_FALLOUT, SLOTS };
    // Zero-initialised, so a slot no check wrote reads 0.
    float nominal[SLOTS] = {}, found[SLOTS] = {};
    unsigned mask = 0;
    // Order matters, because each check sees the bits set before it. U/Th setting TH and U skips
    // the Th and U checks, and Cs setting K skips K/U and the K or K/Po check. K/U/Th and the
    // fallout check ignore the mask.
    mask |= check_uranium_thorium(mask, peaks, count, calib, reserved, &nominal[SLOT_TH], &found[SLOT_TH]);
    mask |= check_thorium(mask, peaks, count, calib, reserved, &nominal[SLOT_TH], &found[SLOT_TH]);
    mask |= check_uranium(mask, peaks, count, calib, reserved, &nominal[SLOT_U], &found[SLOT_U]);
    mask |= check_cesium(mask, peaks, count, calib, reserved, &nominal[SLOT_CS], &found[SLOT_CS]);
    mask |= check_potassium_uranium_thorium(mask, peaks, count, calib, reserved, &nominal[SLOT_TH], &found[SLOT_TH]);
    mask |= check_potassium_uranium(mask, peaks, count, calib, reserved, &nominal[SLOT_K], &found[SLOT_K]);
    // The polonium option replaces the plain K check with the K/Po check.
    if (options & STAB_OPT_POLONIUM)
        mask |= check_potassium_polonium(mask, peaks, count, calib, reserved, &nominal[SLOT_K], &found[SLOT_K]);
    else
        mask |= check_potassium(mask, peaks, count, calib, reserved, &nominal[SLOT_K], &found[SLOT_K]);
    if (options & STAB_OPT_FALLOUT)
        mask |= check_fuku(mask, peaks, count, calib, reserved, &nominal[SLOT_FALLOUT], &found[SLOT_FALLOUT]);
    if (mask == 0)
        return STAB_NOT_CONFIRMED;

    const int reference_bits[SLOTS] = {STAB_REF_TH2615, STAB_REF_U1760, STAB_REF_CS662, STAB_REF_K1460,
                                       STAB_REF_FALLOUT};
    // Reference priority: Th 2615, then U 1760, Cs 662, K 1460 and the fallout line. Each
    // successful check returns one reference bit, so one slot is chosen.
    for (int slot = 0; slot < SLOTS; ++slot) {
        if (mask & (unsigned)reference_bits[slot]) {
            *nominal_ch = nominal[slot];
            *found_ch = found[slot];
            break;
        }
    }
    // Nominal over found channel: 662 ch nominal found at 650 ch gives 1.018, so a peak at 1000 ch
    // corrects to 1018.
    const float gain = *nominal_ch / *found_ch;
    log_write("ANAL_PP2", "Gain correction ratio = %.3f\n", gain);

    float corrected[STAB_MAX_PEAKS];
    float area_sum = 0;
    for (int p = 0; p < count; ++p) {
        corrected[p] = peaks[p].pos * gain;
        // Corrected positions below 175 are cleared unless fallout was confirmed.
        if (corrected[p] < 175.0f && !(mask & STAB_FALLOUT))
            corrected[p] = 0;
        // The average is taken over all peaks, including those already cleared.
        area_sum += (float)peaks[p].area;
    }
    const float average = area_sum / (float)count;
    log_write("ANAL_PP2", "Average peak areas:%.1f\n", average);
    // A fallout confirmation returns before the unexplained-peak scan.
    if (mask & STAB_FALLOUT) {
        *mask_out = (int)mask;
        return STAB_CONFIRMED;
    }

    // STAB_K is added to the bits that select known_nuclides rows.
    remove_nuclide_peaks(corrected, count, mask | STAB_K, calib);
    // Peaks with area below 20% of the average are cleared. With an average of 500, areas under
    // 100 go.
    for (int p = 0; p < count; ++p)
        if (0.2f * average > (float)peaks[p].area)
            corrected[p] = 0;
    const float po_lo = ch(calib, 900), po_hi = ch(calib, 1000);
    for (int p = 0; p < count; ++p) {
        // The > 1 test also skips NaN entries. Doublets are never reported as unexplained.
        if (!(corrected[p] > 1.0f) || peaks[p].dublet != 0)
            continue;
        // In polonium mode, corrected positions between the channels of 900 and 1000 keV are
        // tolerated.
        if ((options & STAB_OPT_POLONIUM) && within(corrected[p], po_lo, po_hi))
            continue;
        log_write("ANAL_PP2", "Unidentified peak pp=%.1f (corrected=%.1f)\n", peaks[p].pos, corrected[p]);
        // The first leftover singlet ends the scan, and mask_out keeps the 0 written on entry.
        return STAB_UNEXPLAINED;
    }
    *mask_out = (int)mask;
    return STAB_CONFIRMED;
}

} // namespace zq
