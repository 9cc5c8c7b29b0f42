/*
 * Identifies nuclides in two passes over a library block. identify checks the inputs and library,
 * then do_identify pass 0 tries every record and leaves the indices of those that matched. Pass 1
 * reruns only those, in library order, marking each match's peaks taken so later records see only
 * what remains. Records with one code join into a single entry, unexplained area may become an
 * unknown entry, and entries are sorted by area. Taken flags live per pass; the index list carries
 * state between passes, and the result is cleared at each pass start and on failure.
 */
#include "ident.h"

#include <math.h>
#include <string.h>

#include "logging.h"
#include "nuclib.h"
#include "nucname.h"

namespace zq {

namespace {

/* Peaks a record found: one (peak, line) pair per line that saw a free peak. */
struct record_match {
    // Hits among the record's first key_lines lines, compared against its required count.
    uint32_t key_hits;
    // False while the record's last marked line has found no free peak.
    bool confirmed;
    int pairs;
    int peak[IDENT_MAX_PEAKS];
    float intensity[IDENT_MAX_PEAKS];
};

/* Sums of an accepted record. */
struct record_sums {
    float area;
    float activity;
    float mean_activity;
};

// Copies field by field, narrowing left and right to int16 and area to float.
void copy_peaks(ident_result* result, const ZQ_peak* peaks, int count)
{
    result->peak_count = count;
    for (int i = 0; i < count; ++i) {
        ident_peak& out = result->peaks[i];
        out.pos = peaks[i].pos;
        out.amplitude = peaks[i].amplitude;
        out.energy = peaks[i].energy;
        out.area = (float)peaks[i].area;
        out.fwhm = peaks[i].fwhm;
        out.left = (int16_t)peaks[i].left;
        out.right = (int16_t)peaks[i].right;
        out.bg_a0 = peaks[i].bg_a0;
        out.bg_a1 = peaks[i].bg_a1;
        out.dublet = (uint8_t)peaks[i].dublet;
    }
}

/* Tries every line of a record on the free peaks. 0, or IDENT_ERR_RESULT_FULL when the record
 * lists more peaks than an entry holds. */
int match_record(const uint8_t* record, const ZQ_peak* peaks, int count, bool* taken, record_match* m)
{
    const uint32_t key_lines = nuclib_u32(record + NUCREC_OFF_KEY_LINES);
    const uint32_t line_count = nuclib_u32(record + NUCREC_OFF_LINE_COUNT);
    m->key_hits = 0;
    m->confirmed = true;
    m->pairs = 0;
    for (uint32_t l = 0; l < line_count; ++l) {
        const uint8_t* line = record + NUCREC_OFF_LINES + (size_t)l * NUCLIB_LINE_SIZE;
        float energy = nuclib_f32(line);
        // A zero energy is an empty entry, such as the unfilled tail of a slot.
        if (energy == 0.0f)
            continue;
        const bool marked = energy < 0.0f;
        // Each marked line resets confirmation, so with several marked lines only the last one
        // decides.
        if (marked) {
            m->confirmed = false;
            energy = -energy;
        }
        float lo, hi;
        get_lohi(energy, &lo, &hi);
        bool first = true;
        // Only the first free peak in the window is paired with the line; further free peaks in it
        // are marked taken at once, in either pass, so later lines and records cannot use them.
        // The paired peak stays free here, so overlapping windows may pair the same peak twice.
        for (int p = 0; p < count; ++p) {
            if (taken[p])
                continue;
            log_write("IDENT2", "lo=%.1f hi=%.1f,energy=%.1f", lo, hi, peaks[p].energy);
            if (lo <= peaks[p].energy && peaks[p].energy <= hi) {
                if (marked)
                    m->confirmed = true;
                if (first) {
                    // Pairs can outnumber distinct peaks in that way, hence the capacity check.
                    if (m->pairs == IDENT_MAX_PEAKS)
                        return IDENT_ERR_RESULT_FULL;
                    m->peak[m->pairs] = p;
                    m->intensity[m->pairs] = nuclib_f32(line + 4);
                    ++m->pairs;
                    // Example: with key_lines 5 and required 3, three of the first five lines must
                    // hit.
                    if (l < key_lines)
                        ++m->key_hits;
                    first = false;
                } else {
                    taken[p] = true;
                }
                log_append("IDENT2", "  In range.\n");
            }
            log_append("IDENT2", "\n");
        }
    }
    return 0;
}

/* The peak energy in whole keV as the efficiency function takes it; false when it has none. */
bool whole_kev(float energy, int32_t* kev)
{
    // 2147483520 is the largest float below 2^31, so the cast is defined for every value that
    // passes; NaN fails both comparisons.
    if (!(energy > -2147483520.0f && energy < 2147483520.0f))
        return false;
    *kev = (int32_t)energy;
    return true;
}

/* Areas and activities over the listed peaks. A line of intensity 0 adds no activity term (its
 * quotient is undefined) but still adds its area, efficiency and intensity terms. */
record_sums sum_record(const record_match& m, const ZQ_peak* peaks, float activity_factor,
                       ident_efficiency_fn efficiency)
{
    float area_sum = 0, activity_sum = 0, efficiency_sum = 0, intensity_sum = 0;
    for (int i = 0; i < m.pairs; ++i) {
        const float area = (float)peaks[m.peak[i]].area;
        const float intensity = m.intensity[i];
        area_sum += area;
        if (intensity != 0.0f)
            activity_sum += area / intensity;
        int32_t kev;
        // Without an efficiency function or a convertible energy the line still counts toward area
        // and activity, but not toward the mean.
        if (efficiency == nullptr || !whole_kev(peaks[m.peak[i]].energy, &kev))
            continue;
        const float effi = efficiency(kev);
        if (effi != 0.0f) {
            efficiency_sum += area / effi;
            intensity_sum += intensity;
            if (intensity != 0.0f)
                log_write("IDENT1", "Peak_activity %8.0f\n", area / intensity / effi);
        }
    }
    record_sums sums;
    sums.area = area_sum;
    sums.activity = activity_factor * activity_sum;
    // The mean covers only lines with nonzero efficiency; 0 when their intensities sum to 0.
    sums.mean_activity = intensity_sum != 0.0f ? efficiency_sum / intensity_sum : 0.0f;
    return sums;
}

/* Entry of the same code made earlier in the pass, or -1. */
int find_entry(const ident_result* result, int32_t code)
{
    for (int i = 0; i < result->nuclide_count; ++i)
        if (result->nuclides[i].code == code)
            return i;
    return -1;
}

/* Assignment pass: lists the peaks in the entry (joined to an earlier one of the same code) and
 * takes them. Returns 1 when a new entry was made, 0 when joined, or IDENT_ERR_RESULT_FULL. */
int assign_entry(ident_result* result, const ident_nuclide& entry, const record_match& m, bool* taken)
{
    const int earlier = find_entry(result, entry.code);
    ident_nuclide* target;
    // A joined entry gains area and activity but keeps the mean activity of its first record.
    if (earlier >= 0) {
        target = &result->nuclides[earlier];
        // The joined peak list must still fit the 25 places.
        if (target->index_count + m.pairs > IDENT_MAX_PEAKS)
            return IDENT_ERR_RESULT_FULL;
        target->area += entry.area;
        target->activity += entry.activity;
    } else {
        if (result->nuclide_count == IDENT_MAX_NUCLIDES)
            return IDENT_ERR_RESULT_FULL;
        target = &result->nuclides[result->nuclide_count++];
        *target = entry;
        // The copied entry has index_count 0, so its peak list starts empty with 0xFF in every
        // place.
        memset(target->peak_index, IDENT_NO_PEAK, sizeof target->peak_index);
    }
    for (int i = 0; i < m.pairs; ++i) {
        target->peak_index[target->index_count++] = (uint8_t)m.peak[i];
        // Marking these peaks taken is what keeps later records in pass 1 from claiming them.
        taken[m.peak[i]] = true;
    }
    return earlier >= 0 ? 0 : 1;
}

/* The entry of the area no nuclide explains, unless suppressed. 0 or IDENT_ERR_RESULT_FULL. */
int add_unknown(ident_result* result, const ZQ_peak* peaks, int count, const bool* taken, float dose,
                unsigned flags)
{
    float unexplained = 0, total = 0;
    for (int p = 0; p < count; ++p) {
        total += (float)peaks[p].area;
        // The neutron pseudo-peak is left out of the unexplained area, while total counts every
        // peak, taken or not.
        if (!taken[p] && peaks[p].energy != IDENT_NEUTRON_ENERGY)
            unexplained += (float)peaks[p].area;
    }
    log_write("IDENT2", "Spectrum dose:%.3f\n", dose);
    // With no free area there is no unknown entry and no suppression check.
    if (unexplained <= 0.0f)
        return 0;
    const float ratio = unexplained / total;
    log_write("IDENT2", "Unknown/total area ratio:%.3f\n", ratio);
    if (flags & IDENT_SUPPRESS_UNKNOWN) {
        log_write("IDENT2", "Trying to suppress unknown nuclide\n");
        // Suppressed when under 10% of the area is unexplained or the dose is positive and below
        // 150; for example 30 of 400 area units give 0.075 and are suppressed.
        if (ratio < 0.1f || (dose > 0.0f && dose < 150.0f))
            return 0;
    }
    if (result->nuclide_count == IDENT_MAX_NUCLIDES)
        return IDENT_ERR_RESULT_FULL;
    ident_nuclide& entry = result->nuclides[result->nuclide_count++];
    entry.code = (int32_t)IDENT_UNKNOWN_CODE;
    entry.area = unexplained;
    entry.activity = unexplained;
    entry.mean_activity = 0;
    entry.index_count = 0;
    memset(entry.peak_index, IDENT_NO_PEAK, sizeof entry.peak_index);
    // Lists every free peak, the neutron pseudo-peak included; count is at most 25, so the list
    // fits.
    for (int p = 0; p < count; ++p)
        if (!taken[p])
            entry.peak_index[entry.index_count++] = (uint8_t)p;
    return 0;
}

/* Stable insertion sort of the entries by area, largest first. */
void sort_by_area(ident_result* result)
{
    for (int i = 1; i < result->nuclide_count; ++i) {
        const ident_nuclide entry = result->nuclides[i];
        int j = i;
        // Strict less-than keeps entries of equal area in their earlier order.
        while (j > 0 && result->nuclides[j - 1].area < entry.area) {
            result->nuclides[j] = result->nuclides[j - 1];
            --j;
        }
        result->nuclides[j] = entry;
    }
}

} // namespace

void get_lohi(float energy, float* lo, float* hi)
{
    // Example: E = 662 gives 1.672 x 25.73 / 4 = 10.75 plus 13.24, so w is about 24.0 and the
    // window runs 638.0 to 686.0 keV.
    const float product = 1.672f * sqrtf(energy);
    const float w = product / 4.0f + 0.02f * energy;
    *lo = energy - w;
    *hi = energy + w;
    log_write("IDENT1", "\nget_lohi:%f %f\n", energy, w);
}

int do_identify(const ZQ_peak* peaks, int count, const uint8_t* library, size_t length, int n,
                float dose, ident_result* result, int32_t* indices, int pass,
                ident_efficiency_fn efficiency, unsigned flags)
{
    // Clearing here also discards the pass-0 entries when identify starts pass 1.
    memset(result, 0, sizeof *result);
    if (count < 0 || count > IDENT_MAX_PEAKS)
        return IDENT_ERR_PEAK_COUNT;
    if (n < 0 || n > IDENT_MAX_RECORDS)
        return IDENT_ERR_LIBRARY_SIZE;
    copy_peaks(result, peaks, count);
    log_write("IDENT1", "\nPass:%d\n", pass);

    // Fresh in each pass, so pass 1 does not inherit peaks taken during pass 0.
    bool taken[IDENT_MAX_PEAKS] = {};
    int32_t noted[IDENT_MAX_RECORDS];
    int found = 0;
    // Pass 0 tries every record in library order; pass 1 reads the list pass 0 left.
    if (pass == 0)
        for (int j = 0; j < n; ++j)
            indices[j] = j;

    for (int j = 0; j < n; ++j) {
        // A negative index, or a record get_nuclide does not return, clears the result and fails
        // the call.
        const uint8_t* record = indices[j] >= 0 ? get_nuclide(library, length, (uint32_t)indices[j]) : nullptr;
        if (record == nullptr) {
            memset(result, 0, sizeof *result);
            return IDENT_ERR_INPUT;
        }
        /* A free slot names no nuclide, whatever its other bytes hold. */
        const uint32_t required = nuclib_u32(record + NUCREC_OFF_REQUIRED_HITS);
        if (nuclib_u32(record + NUCREC_OFF_MARKER) != NUCLIB_RECORD_MARKER || required == 0)
            continue;
        const uint32_t code = nuclib_u32(record + NUCREC_OFF_CODE);
        char name[NUCLIDE_NAME_SIZE], type[NUCLIDE_TYPE_SIZE];
        get_nuclide_name(code, name);
        get_nuclide_type(code, type);
        log_write("IDENT1", "%s %s  %d\n", name, type, (int)indices[j]);

        record_match m;
        int status = match_record(record, peaks, count, taken, &m);
        // Skipped below its required key hits or unconfirmed; in pass 1 a pass-0 candidate can
        // land here once earlier records took its peaks.
        if (status == 0 && (m.key_hits < required || !m.confirmed))
            continue;
        if (status == 0) {
            log_write("IDENT1", "Nuclide match[%u/%u]\n", (unsigned)m.key_hits, (unsigned)required);
            const record_sums sums = sum_record(m, peaks, nuclib_f32(record + NUCREC_OFF_ACTIVITY_FACTOR), efficiency);
            ident_nuclide entry = {};
            entry.code = (int32_t)code;
            entry.area = sums.area;
            entry.activity = sums.activity;
            entry.mean_activity = sums.mean_activity;
            log_write("IDENT1", "Peak_activity_AVG %8.0f\n", entry.mean_activity);
            if (pass == 1) {
                status = assign_entry(result, entry, m, taken);
            } else {
                // Pass 0 keeps at most 10 entries but counts every match, since pass 1 needs only
                // the index list.
                if (result->nuclide_count < IDENT_MAX_NUCLIDES)
                    result->nuclides[result->nuclide_count++] = entry;
                status = 1;
            }
        }
        if (status < 0) {
            memset(result, 0, sizeof *result);
            return status;
        }
        // Only new entries are noted, so in pass 1 a joined record leaves no index.
        if (status == 1)
            noted[found++] = indices[j];
    }
    if (pass == 1 && add_unknown(result, peaks, count, taken, dose, flags) < 0) {
        memset(result, 0, sizeof *result);
        return IDENT_ERR_RESULT_FULL;
    }
    // indices receives the noted list: the candidates after pass 0, the records that opened
    // entries after pass 1.
    memcpy(indices, noted, (size_t)found * sizeof noted[0]);
    // Pass 1's count includes the unknown entry.
    const int nuclides = pass == 1 ? result->nuclide_count : found;
    log_write("IDENT1", "Nuclides found:%d\n", nuclides);
    return nuclides;
}

int identify(const ZQ_peak* peaks, int count, const uint8_t* library, size_t length, float dose,
             ident_result* result, ident_efficiency_fn efficiency, unsigned flags)
{
    memset(result, 0, sizeof *result);
    // No peaks is an input error here, though do_identify accepts a count of 0.
    if (count == 0)
        return IDENT_ERR_INPUT;
    if (count < 0 || count > IDENT_MAX_PEAKS)
        return IDENT_ERR_PEAK_COUNT;
    if (nuclib_check_library(library, length) != NUCLIB_VALID) {
        log_write("IDENT1", "Wrong nuclide table!\n");
        return IDENT_ERR_INPUT;
    }
    // The record count comes from the library header; at most 128 fit the index list.
    const uint32_t records = nuclib_u32(library + NUCLIB_OFF_COUNT);
    if (records > (uint32_t)IDENT_MAX_RECORDS)
        return IDENT_ERR_LIBRARY_SIZE;
    int32_t indices[IDENT_MAX_RECORDS];
    const int candidates = do_identify(peaks, count, library, length, (int)records, dose, result, indices, 0,
                                       efficiency, flags);
    if (candidates < 0)
        return candidates;
    const int entries = do_identify(peaks, count, library, length, candidates, dose, result, indices, 1,
                                    efficiency, flags);
    if (entries > 0)
        sort_by_area(result);
    return entries;
}

void identify_add_neutrons(ZQ_peak* peaks, int* count, int capacity, int counts, int divisor)
{
    if (*count >= capacity || divisor == 0)
        return;
    ZQ_peak& peak = peaks[*count];
    memset(&peak, 0, sizeof peak);
    peak.energy = IDENT_NEUTRON_ENERGY;
    peak.roi = counts;
    peak.bg = divisor;
    // Divides in 64 bits so INT_MIN / -1 cannot overflow; 7 counts over 2 give 3.0. The peak was
    // zeroed first, so its area is 0.
    peak.amplitude = (float)((int64_t)counts / divisor);
    ++*count;
}

} // namespace zq
