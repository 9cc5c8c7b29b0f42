/*
 * Finds calibration-source lines in spectra, fits the four-part curve that maps a measured channel
 * to its nominal channel, and checks that curve. lin_assign_peaks clears the shared
 * lin_assigned_peaks list and runs lin_analyze on each usable spectrum; lin_analyze appends one
 * entry per line found through add_peak, and the list is then sorted by nominal channel.
 * lin_generate_curve zeroes the curve and has build_curve read the 59.6, 662, 31.7, 1173 and 2615
 * keV entries through lin_find_values and fill every entry's corr. It then hands the result to
 * check_curve, which runs each corr through lin_calc.
 */
#include "lin.h"

#include <math.h>
#include <string.h>

#include "logging.h"
#include "peak_util.h"
#include "zq_subr.h"

namespace zq {

namespace {

/* One line of a calibration source; the window is in keV. */
struct source_line {
    // Source type of the line; lin_analyze compares it with the spectrum's slot index.
    unsigned type;
    const char* name;
    double energy;
    double low;
    double high;
    // Passed negated as the last argument of find_max_peak_in_range; only the three lines below 60
    // keV set it.
    int accept_doublets;
};

/* The 964 keV and 1593 keV windows reach past their lines so that each contains its own line. */
const source_line source_lines[] = {
    {1, "Am", 59.6, 0, 120, 1},     {1, "Cs", 31.6, 0, 50, 1},      {1, "Cs", 662, 600, 700, 0},
    {1, "Co", 1173, 1000, 1200, 0}, {1, "Co", 1332, 1200, 1400, 0}, {2, "Ba", 31.7, 0, 60, 1},
    {2, "Ba", 81, 60, 120, 0},      {2, " K", 1462, 1300, 1500, 0}, {3, "Ac", 239, 200, 300, 0},
    {3, "Ac", 338, 300, 400, 0},    {3, "Tl", 583, 530, 630, 0},    {3, "Th", 1593, 1530, 1620, 0},
    {3, "Th", 2615, 2330, 2700, 0}, {4, "Eu", 121.8, 110, 130, 0},  {4, "Eu", 244.7, 230, 260, 0},
    {4, "Eu", 344.3, 330, 360, 0},  {4, "Eu", 778.9, 750, 790, 0},  {4, "Eu", 867.3, 840, 870, 0},
    {4, "Eu", 964, 940, 990, 0},    {4, "Eu", 1408, 1350, 1450, 0}, {5, "Ag", 79.2, 70, 90, 0},
    {5, "Ag", 433.9, 420, 440, 0},  {5, "Ag", 614.4, 600, 640, 0},  {5, "Ag", 723, 700, 740, 0},
    {6, "Ra", 352, 330, 370, 0},    {6, "Ra", 609, 590, 620, 0},    {6, "Ra", 1760, 1700, 1780, 0},
    {6, "Ra", 2204, 2140, 2220, 0},
};

/* Finds the line among the search's peaks and appends it to the list. 0, or -1 (not found, or
 * the list is full). */
int add_peak(const ZQ_peak* peaks, int count, lin_assigned_peaks* assigned_peaks, const char* name, double energy,
             double low, double high, int accept_doublets)
{
    const double nominal = lin_nominal_channel(energy);
    log_write("LIN", "Looking for %s %6.1fkeV(%6.1fch) peak...", name, energy, nominal);
    int index, in_range;
    // The keV window bounds go through the same energy-to-channel conversion as the line itself,
    // so the search range is in nominal channels.
    if (!find_max_peak_in_range(&index, &in_range, peaks, count, (float)lin_nominal_channel(low),
                                (float)lin_nominal_channel(high), !accept_doublets)) {
        log_append("LIN", "Not found!\n");
        return -1;
    }
    log_append("LIN", "found on %6.1fch\n", peaks[index].pos);
    // The test fires once num + 1 reaches 64, so at most 63 entries are stored. A line found after
    // that is logged as found but not added.
    if (assigned_peaks->num + 1 >= MAX_ASSIGNED_PEAKS)
        return -1;
    lin_assigned_peak& entry = assigned_peaks->peaks[assigned_peaks->num++];
    // Clearing first and copying at most sizeof nuc bytes leaves short names NUL padded. A
    // four-character name would fill nuc with no terminator, and the logs' %.4s reads at most four
    // bytes.
    memset(entry.nuc, 0, sizeof entry.nuc);
    strncpy(entry.nuc, name, sizeof entry.nuc);
    entry.nominal = nominal;
    entry.found = peaks[index].pos;
    entry.corr = 0;
    return 0;
}

/* Bubble sort by ascending nominal channel; equal channels keep their order. */
void sort_peaks(lin_assigned_peaks* assigned_peaks)
{
    // Only strictly greater pairs are swapped, which keeps equal nominal channels in insertion
    // order. Each pass moves the largest remaining entry to the end, so the inner bound shrinks by
    // pass.
    for (int pass = 0; pass < assigned_peaks->num; ++pass) {
        for (int i = 0; i + 1 < assigned_peaks->num - pass; ++i) {
            lin_assigned_peak* p = assigned_peaks->peaks;
            if (p[i].nominal > p[i + 1].nominal) {
                const lin_assigned_peak swap = p[i];
                p[i] = p[i + 1];
                p[i + 1] = swap;
            }
        }
    }
}

/* Looks up the line of an energy: 0, or -1 when it was not assigned. */
int lookup(const lin_assigned_peaks* assigned_peaks, double energy, int use_corr, double* value, double* nominal)
{
    // Matching is by nominal channel within 0.5, so any assigned entry that converts to nearly the
    // same channel answers. In the sorted list the lowest such entry wins.
    return lin_find_values(assigned_peaks, lin_nominal_channel(energy), value, nominal, use_corr);
}

int degenerate()
{
    log_append("LIN", "Calibration lines coincide!\n");
    return LIN_DEGENERATE;
}

/* Part 3: the cubic through (u1, y1) with slope k2 and through (u2, y2) with slope k4. */
void fit_part3(lin_curve* c, double u1, double y1, double u2, double y2)
{
    const double k2 = c->k2, k4 = c->k4;
    // d is (u1 - u2) cubed and divides every coefficient, so u1 equal to u2 would divide by zero;
    // build_curve returns LIN_DEGENERATE before calling in that case.
    const double d = (u1 - u2) * (u1 - u2) * (u1 - u2);
    c->p3 = -(2 * (y1 - y2) + (k2 + k4) * (u2 - u1)) / d;
    c->p2 = (3 * (u1 + u2) * (y1 - y2) + (k4 - k2) * u1 * u2 + (2 * k2 + k4) * u2 * u2 - (k2 + 2 * k4) * u1 * u1) / d;
    c->p1 = -(6 * u1 * u2 * (y1 - y2) + (k2 + 2 * k4) * u1 * u2 * u2 - (2 * k2 + k4) * u1 * u1 * u2
              - k4 * u1 * u1 * u1 + k2 * u2 * u2 * u2)
        / d;
    c->p0 = ((k4 - k2) * u1 * u1 * u2 * u2 - 3 * u1 * u1 * u2 * y2 + u1 * u1 * u1 * (y2 - k4 * u2)
             + (3 * u1 * u2 * u2 - u2 * u2 * u2) * y1 + k2 * u1 * u2 * u2 * u2)
        / d;
}

/* Builds parts 1 to 4 from the assigned lines. A lin_curve_result. */
int build_curve(lin_assigned_peaks* assigned_peaks, lin_curve* c, int need_low_line)
{
    double fa, ya, fb, yb;
    // This lookup and the 662 keV one read found channels, because corr stays 0 until the loop
    // below fills it; ya and yb are nominal channels.
    if (lookup(assigned_peaks, 59.6, 0, &fa, &ya) != 0)
        return LIN_NO_59KEV;
    if (lookup(assigned_peaks, 662, 0, &fb, &yb) != 0)
        return LIN_NO_662KEV;
    // With gain 1 and offset 0, every corr equals its found channel, so part 2's end x2 = fb is
    // also the corrected 662 keV channel where part 3 starts.
    c->gain = 1;
    c->offset = 0;
    if (fb == fa)
        return degenerate();
    // Example: fa = 20, ya = 19.9, fb = 220, yb = 220.7 give k2 = 200.8 / 200 = 1.004 and q2 =
    // 19.9 - 20.08 = -0.18. Then k2 x fb + q2 returns yb, 220.7.
    c->k2 = (yb - ya) / (fb - fa);
    c->q2 = ya - c->k2 * fa;
    c->x2 = fb;
    log_append("LIN", "Gain/offset linear correction: y = %+f*x%+f\n", c->gain, c->offset);
    // corr must be filled before the lookups below, which pass use_corr = 1.
    for (int i = 0; i < assigned_peaks->num; ++i)
        assigned_peaks->peaks[i].corr = assigned_peaks->peaks[i].found * c->gain + c->offset;

    double uc, yc;
    // Any entry within half a channel of 31.7 keV's nominal channel matches, not only the Ba line.
    // Without a match and with need_low_line 0, x1 and c1 stay 0 from lin_generate_curve's memset,
    // so part 1 applies only to negative x, as y = x.
    if (lookup(assigned_peaks, 31.7, 1, &uc, &yc) == 0) {
        // x1 is the nominal channel of 59.6 keV, not its found channel, so part 1 meets y = x
        // there.
        c->x1 = lin_nominal_channel(59.6);
        if (uc == c->x1)
            return degenerate();
        // c1 makes part 1 pass through (uc, yc). With uc = 10, yc = 11 and x1 = 20, c1 = 1 / 100 =
        // 0.01, and 10 + 0.01 x 100 = 11.
        c->c1 = (yc - uc) / ((uc - c->x1) * (uc - c->x1));
    } else if (need_low_line) {
        return LIN_NO_32KEV;
    }
    double ud, yd, ue, ye;
    if (lookup(assigned_peaks, 1173, 1, &ud, &yd) != 0)
        return LIN_NO_1173KEV;
    if (lookup(assigned_peaks, 2615, 1, &ue, &ye) != 0)
        return LIN_NO_2615KEV;
    if (ue == ud)
        return degenerate();
    // Part 4 is the line through the corrected 1173 and 2615 keV points. It starts at x3, the
    // corrected 1173 keV channel, where part 3 ends.
    c->k4 = (ye - yd) / (ue - ud);
    c->q4 = yd - c->k4 * ud;
    c->x3 = ud;

    double u1, y1, u2, y2;
    // k2 and k4 must already be set, because fit_part3 reads them for the end slopes.
    if (lookup(assigned_peaks, 662, 1, &u1, &y1) != 0)
        return LIN_NO_662KEV;
    if (lookup(assigned_peaks, 1173, 1, &u2, &y2) != 0)
        return LIN_NO_1173KEV;
    if (u1 == u2)
        return degenerate();
    fit_part3(c, u1, y1, u2, y2);
    return LIN_OK;
}

/* Checks every line against the curve, then the root mean square difference. */
int check_curve(const lin_assigned_peaks* assigned_peaks, const lin_curve* c, float limit)
{
    log_write("LIN", " #   Nuc     Nom.ene      Found     Corr  Nominal     Calc   Diff     Rel\n");
    double squares = 0;
    for (int i = 0; i < assigned_peaks->num; ++i) {
        const lin_assigned_peak& p = assigned_peaks->peaks[i];
        // Each entry's corr goes through the curve and is compared with its nominal channel; the
        // first entry off by more than limit ends the check.
        const double calc = lin_calc(c, p.corr);
        const double diff = calc - p.nominal;
        // nominal x LIN_CALIB_A1 prints the channel back as keV; Rel is the difference as a
        // percent of the nominal channel.
        log_write("LIN", "%2d    %.4s   %6.1fkeV   %6.1fch %6.1fch %6.1fch %6.1fch %6.1f %6.1f%%\n", i + 1, p.nuc,
                  p.nominal * LIN_CALIB_A1, p.found, p.corr, p.nominal, calc, diff, diff * 100 / p.nominal);
        // The test is written as a negated <=, so a NaN difference also fails.
        if (!(fabs(diff) <= limit)) {
            log_write("LIN", "Channel difference too big!\n");
            return LIN_LINE_DIFF;
        }
        squares += diff * diff;
    }
    // Root mean square over all entries: differences 1 and -3 give sqrt((1 + 9) / 2) = sqrt(5),
    // about 2.24 channels.
    const float avg = sqrtf((float)(squares / assigned_peaks->num));
    log_write("LIN", "avg err = %.2fch\n", avg);
    if (avg > limit) {
        log_write("LIN", "Average channel difference too big!\n");
        return LIN_AVERAGE_DIFF;
    }
    return LIN_OK;
}

} // namespace

double lin_nominal_channel(double energy)
{
    // The coefficients go to ene2ch in a2, a1, a0 order, narrowed to float, so the result has
    // float precision.
    return ene2ch((float)energy, (float)LIN_CALIB_A2, (float)LIN_CALIB_A1, (float)LIN_CALIB_A0);
}

int lin_lut_channel(double value, int max)
{
    // With max 1023: 2.5 rounds to 3, -0.4 and 0.3 both give 0, and 1500.2 gives 1023.
    const float rounded = roundf((float)value);
    // The negated test also sends NaN and -0 to 0.
    if (!(rounded > 0.0f))
        return 0;
    return rounded >= (float)max ? max : (int)rounded;
}

void lin_assign_peaks(const lin_spectrum spectra[LIN_SOURCE_TYPES], double resolution,
                      lin_assigned_peaks* assigned_peaks, int bgo)
{
    memset(assigned_peaks, 0, sizeof *assigned_peaks);
    for (unsigned type = 0; type < (unsigned)LIN_SOURCE_TYPES; ++type) {
        const lin_spectrum& s = spectra[type];
        // A slot needs counts, a non-zero present flag and at least 1024 channels; lin_analyze
        // reads only the first 1024.
        if (s.counts != nullptr && s.present != 0 && s.channels >= (uint32_t)LIN_CHANNELS)
            lin_analyze(type, s.counts, resolution, assigned_peaks, bgo);
    }
    // Sorting after all spectra gives the first-match lookups and the logged tables ascending
    // nominal order.
    sort_peaks(assigned_peaks);
}

int lin_analyze(unsigned type, const int32_t* counts, double resolution, lin_assigned_peaks* assigned_peaks, int bgo)
{
    // The calibration is handed to the search in a0, a1, a2 order, the reverse of the ene2ch call.
    const float calib[3] = {(float)LIN_CALIB_A0, (float)LIN_CALIB_A1, (float)LIN_CALIB_A2};
    ZQ_peak peaks[LIN_MAX_PEAKS];
    const int count = ZQ_search_peaks(counts, LIN_CHANNELS, 220.0f, (float)resolution, peaks, LIN_MAX_PEAKS, calib, 0,
                                      ZQ_CHECK_FWHM | (bgo ? ZQ_BGO : 0));
    // Only this type's lines are tried. A line that is not found or not stored is skipped
    // silently, so the result is 0 whatever was found.
    for (const source_line& line : source_lines)
        if (line.type == type)
            add_peak(peaks, count, assigned_peaks, line.name, line.energy, line.low, line.high, line.accept_doublets);
    return 0;
}

int lin_find_values(const lin_assigned_peaks* assigned_peaks, double channel, double* value, double* nominal,
                    int use_corr)
{
    for (int i = 0; i < assigned_peaks->num; ++i) {
        const lin_assigned_peak& p = assigned_peaks->peaks[i];
        // The first entry within half a channel wins; the outputs are written only on a match.
        if (fabs(p.nominal - channel) < 0.5) {
            *value = use_corr ? p.corr : p.found;
            *nominal = p.nominal;
            return 0;
        }
    }
    return -1;
}

double lin_calc(const lin_curve* c, double x)
{
    // Parts are tested in order with strict <, so x equal to x1 falls into part 2, x equal to x2
    // into part 3, and x equal to x3 into part 4.
    if (x < c->x1)
        return x + c->c1 * (x - c->x1) * (x - c->x1);
    if (x < c->x2)
        return c->k2 * x + c->q2;
    if (x < c->x3)
        return ((c->p3 * x) * x) * x + (c->p2 * x) * x + c->p1 * x + c->p0;
    return c->k4 * x + c->q4;
}

int lin_test(const lin_assigned_peaks* assigned_peaks)
{
    log_write("LIN", " #   Nuc     Nom.ene      Found     Nominal      Diff     Rel\n");
    if (assigned_peaks->num <= 0)
        return -1;
    double squares = 0;
    for (int i = 0; i < assigned_peaks->num; ++i) {
        const lin_assigned_peak& p = assigned_peaks->peaks[i];
        // Raw found channels are compared with no curve applied.
        const double diff = p.found - p.nominal;
        log_write("LIN", "%2d    %.4s   %6.1fkeV   %6.1fch    %6.1fch    %6.1f %6.1f%%\n", i + 1, p.nuc,
                  p.nominal * LIN_CALIB_A1, p.found, p.nominal, diff, diff * 100 / p.nominal);
        squares += diff * diff;
    }
    log_write("LIN", "avg err = %.2fch\n", sqrtf((float)(squares / assigned_peaks->num)));
    return 0;
}

int lin_generate_curve(lin_assigned_peaks* assigned_peaks, lin_curve* curve, int need_low_line, float limit,
                       const char* const part_formats[4])
{
    // Zeroing lets fields that build_curve leaves unset, such as x1 and c1 without a low line,
    // read as 0 in the log and in lin_calc.
    memset(curve, 0, sizeof *curve);
    log_append("LIN", "\nLinearization curve calculation\n");
    const int built = build_curve(assigned_peaks, curve, need_low_line);
    if (built != LIN_OK)
        return built;
    const lin_curve& c = *curve;
    log_append("LIN", "\nCurve function:\n");
    // Part 1 receives -x1, so its "(x%+f)" prints as x minus x1; part 4's range is printed up to
    // channel 1024.
    log_append("LIN", part_formats[0], 0.0, c.x1, c.c1, -c.x1);
    log_append("LIN", part_formats[1], c.x1, c.x2, c.k2, c.q2);
    log_append("LIN", part_formats[2], c.x2, c.x3, c.p3, c.p2, c.p1, c.p0);
    log_append("LIN", part_formats[3], c.x3, (double)LIN_CHANNELS, c.k4, c.q4);
    log_append("LIN", "\n");
    // The check runs only on a fully built curve; a build failure has already returned its own
    // code.
    return check_curve(assigned_peaks, curve, limit);
}

} // namespace zq
