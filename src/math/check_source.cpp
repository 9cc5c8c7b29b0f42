/*
 * Finds check-source lines by turning fixed energies into channels on a nominal scale of 3 keV per
 * channel at 1024 channels, scaled by the channel count. Each finder zeroes its outputs, picks a
 * singlet in an energy window, requires its area to exceed a threshold, logs, and stores a nominal
 * channel beside the found position. Both cesium finders share take_cesium for the 662 keV step,
 * so they set the same code and relative width.
 */
#include "check_source.h"

#include "logging.h"
#include "peak_util.h"
#include "zq_stab_result.h"

namespace zq {

namespace {

constexpr float COBALT_RATIO = 1.1355499f; // 1332 / 1173 keV

// Channel of an energy under the nominal scale: 3 keV per channel at 1024 channels.
float nominal_channel(float energy, int channels)
{
    // Computed in double before rounding: 1024 channels give 3.0 keV per channel, 512 give 6.0,
    // 2048 give 1.5.
    const float a1 = float(1024.0 / channels * 3.0);
    return ene2ch(energy, 0.0f, a1, 0.0f);
}

// Lets optional outputs be null: a null pointer is skipped rather than written.
void clear(float* out)
{
    if (out)
        *out = 0.0f;
}

void set(float* out, float value)
{
    if (out)
        *out = value;
}

// Strongest singlet between the channels of two energies: its index, or -1.
int strongest_singlet(const ZQ_peak* peaks, int count, int channels, float from_kev, float to_kev)
{
    int index = -1;
    int in_range = 0;
    // Both bounds pass through the nominal scale, so the search window is in channels.
    find_max_peak_in_range(&index, &in_range, peaks, count, nominal_channel(from_kev, channels),
                           nominal_channel(to_kev, channels), 1);
    return index;
}

// Stores the Cs 662 keV pair of a peak that is large enough; logs either way.
bool take_cesium(const ZQ_peak& peak, int channels, float min_area, const char* level, const char* found_text,
                 const char* missing_text, float* nominal, float* found, float* rel_fwhm, int* code)
{
    // The negated form means an area equal to min_area fails.
    if (!(float(peak.area) > min_area)) {
        log_write(level, "%s", missing_text);
        return false;
    }
    *nominal = nominal_channel(662.0f, channels);
    *found = peak.pos;
    *rel_fwhm = peak.rel_fwhm;
    *code = STAB_CS | STAB_REF_CS662;
    log_write(level, found_text, *nominal, *found);
    return true;
}

} // namespace

int find_cobalt(const ZQ_peak* peaks, int count, int channels, float* nominal, float* found, float* nominal2,
                float* found2, int* code, float min_area)
{
    *nominal = 0.0f;
    *found = 0.0f;
    clear(nominal2);
    clear(found2);
    *code = 0;
    int i = 0;
    int j = 0;
    // Searches singlets between 360 and 2000 keV for a pair whose positions stand in COBALT_RATIO
    // within factors 0.99 to 1.01, that is 1.1242 to 1.1469; a partner of a peak at 391 ch is
    // expected near 444 ch.
    const int pairs = find_peaks_with_ratio2(peaks, count, COBALT_RATIO, nominal_channel(360.0f, channels),
                                             nominal_channel(2000.0f, channels), 0.99f, 1.01f, 1, &i, &j);
    // Only peaks[i], the member stored as the 1332 keV line, must clear min_area.
    if (pairs < 1 || !(float(peaks[i].area) > min_area))
        return -3;
    log_write("ANAL_CO", "Co confirmed. Ratio=%.4f(%.4fnom)\n", peaks[i].pos / peaks[j].pos, COBALT_RATIO);
    *nominal = nominal_channel(1332.0f, channels);
    *found = peaks[i].pos;
    return 0;
}

int find_cesium(const ZQ_peak* peaks, int count, int channels, float* nominal, float* found,
                float* xray_nominal, float* xray_found, float* rel_fwhm, int* code, float min_area,
                float min_xray_area, int xray)
{
    *nominal = 0.0f;
    *found = 0.0f;
    clear(xray_nominal);
    clear(xray_found);
    *rel_fwhm = 0.0f;
    *code = 0;
    // Searches 300 to 3500 keV, while the Am-241 finder starts at 360 keV.
    const int cs = strongest_singlet(peaks, count, channels, 300.0f, 3500.0f);
    if (cs < 0)
        return -3;
    if (!take_cesium(peaks[cs], channels, min_area, "ANAL",
                     "Cs 662kev found, selected %.1fch peak, found on %.2fch\n", "Cs not found.\n", nominal,
                     found, rel_fwhm, code))
        return -3;
    if (!xray)
        return 0;
    // The first record is tested without a search: it must lie below the 120 keV channel, exceed
    // min_xray_area and differ in position from the 662 keV peak; cs being a valid index means the
    // list is not empty.
    const ZQ_peak& first = peaks[0];
    if (!(first.pos < nominal_channel(120.0f, channels) && float(first.area) > min_xray_area &&
          first.pos != peaks[cs].pos))
        return -3;
    set(xray_nominal, nominal_channel(32.4f, channels));
    set(xray_found, first.pos);
    log_write("ANAL", "Cs  32kev found, selected %.1fch peak, found on %.2fch\n",
              nominal_channel(32.4f, channels), first.pos);
    return 0;
}

int find_americium_cesium(const ZQ_peak* peaks, int count, int channels, float* cs_nominal, float* cs_found,
                          float* am_nominal, float* am_found, float* rel_fwhm, int* code, float min_cs_area,
                          float min_am_area)
{
    *cs_nominal = 0.0f;
    *cs_found = 0.0f;
    *am_nominal = 0.0f;
    *am_found = 0.0f;
    *rel_fwhm = 0.0f;
    *code = 0;
    // The cesium pair is stored first, so a later Am-241 failure returns -3 with those outputs and
    // code already set.
    const int cs = strongest_singlet(peaks, count, channels, 360.0f, 3500.0f);
    if (cs < 0)
        return -3;
    if (!take_cesium(peaks[cs], channels, min_cs_area, "STAB",
                     "Cs-137 662kev found, selected %.1fch peak, found on %.2fch\n", "Cs-137 not found.\n",
                     cs_nominal, cs_found, rel_fwhm, code))
        return -3;
    const int am = strongest_singlet(peaks, count, channels, 0.0f, 120.0f);
    if (am < 0)
        return -3;
    // Rejects the low-energy pick when it is the same peak chosen for 662 keV.
    if (!(float(peaks[am].area) > min_am_area && peaks[am].pos != peaks[cs].pos)) {
        log_write("STAB", "Am-241 not found.\n");
        return -3;
    }
    *am_nominal = nominal_channel(59.7f, channels);
    *am_found = peaks[am].pos;
    log_write("STAB", "Am-241 59kev found, selected %.1fch peak, found on %.2fch\n", *am_nominal, *am_found);
    return 0;
}

} // namespace zq
