// Natural-line stabilisation: the checks, the choice of the pair and the unexplained-peak test,
// on hand-made peak lists and on a searched natural background.
#include "stab.h"
#include "zq_subr.h"

#include "logcapture.h"
#include "syntheticspectrum.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace zq;
using analysistest::SyntheticSpectrum;
using logtest::LogCapture;

namespace {

const float calib[3] = {0, 3, 0}; // 3 keV per channel

// Inverts the calibration, so ch(2615) is 871.67, the "871.7ch" that the expected log lines print
// for the thorium line.
float ch(float energy)
{
    return energy / 3.0f;
}

// A peak of a line of `energy` keV found at gain x its nominal channel; energy under calib.
ZQ_peak line(float energy, int area = 1000, int dublet = 0, float gain = 1)
{
    ZQ_peak p = {};
    // The energy is recomputed from the shifted channel, so a gain peak reports where it was
    // found. For example, line(1460, 1000, 0, 1.01f) gives pos 486.67 × 1.01 = 491.5 and energy
    // 1474.6, the "found on 1474.6(491.5ch)" of the K case.
    p.pos = ch(energy) * gain;
    p.energy = p.pos * 3;
    p.area = area;
    p.dublet = dublet;
    return p;
}

// A peak at a channel.
ZQ_peak at(float channel, int area = 1000, int dublet = 0)
{
    ZQ_peak p = {};
    p.pos = channel;
    p.energy = channel * 3;
    p.area = area;
    p.dublet = dublet;
    return p;
}

// Holds the outputs of one find_natural_stab call, together with the peak list in the state the
// call left it.
struct Stab
{
    int result;
    float nominal, found;
    int mask;
    std::vector<ZQ_peak> peaks; // as left by the call
};

Stab stabilise(std::vector<ZQ_peak> peaks, unsigned options = 0)
{
    Stab s;
    // Starts the outputs at -1 so that a test can tell whether the call wrote them. The refusal
    // cases expect 0, so the outputs are set even when nothing is confirmed.
    s.nominal = s.found = -1;
    s.mask = -1;
    // The call works on the copy's storage and may reorder it (see SortKeepsEqualPositions).
    // Copying it back afterwards lets tests inspect that order.
    s.result = find_natural_stab(peaks.data(), int(peaks.size()), calib, 0, &s.nominal, &s.found, &s.mask, options);
    s.peaks = peaks;
    return s;
}

} // namespace

TEST(Stabilisation, EmptyAndOversizeLists)
{
    LogCapture log;
    // An empty list yields STAB_NO_PEAKS with zeroed outputs and nothing logged.
    Stab empty = stabilise({});
    EXPECT_EQ(empty.result, STAB_NO_PEAKS);
    EXPECT_EQ(empty.nominal, 0);
    EXPECT_EQ(empty.found, 0);
    EXPECT_EQ(empty.mask, 0);
    EXPECT_TRUE(log.lines().empty());

    // The working array holds 20 peaks: a longer list is refused and left as it was.
    std::vector<ZQ_peak> many;
    // Builds 21 distinct peaks, one more than the list may hold.
    for (int i = 0; i < 21; ++i)
        many.push_back(at(100.0f + 10 * i));
    Stab tooMany = stabilise(many);
    EXPECT_EQ(tooMany.result, STAB_TOO_MANY_PEAKS);
    EXPECT_EQ(tooMany.nominal, 0);
    EXPECT_EQ(tooMany.mask, 0);
    // Byte comparison with the input shows that a refused list is not sorted or otherwise touched.
    EXPECT_EQ(memcmp(tooMany.peaks.data(), many.data(), many.size() * sizeof(ZQ_peak)), 0);
    EXPECT_TRUE(log.lines().empty());
    float n, f;
    int m;
    // A negative count is refused with the same code as an oversize one.
    EXPECT_EQ(find_natural_stab(many.data(), -1, calib, 0, &n, &f, &m, 0), STAB_TOO_MANY_PEAKS);
    many.pop_back();
    // Exactly 20 peaks are accepted.
    EXPECT_NE(stabilise(many).result, STAB_TOO_MANY_PEAKS);
}

TEST(Stabilisation, ThoriumReferenceRange)
{
    struct Case { float energy; bool inRange; };
    // The ends 2000 and 3000 keV are inside the range; 0.1 keV beyond either end is outside.
    const Case cases[] = {{2000, true}, {3000, true}, {1999.9f, false}, {3000.1f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.energy);
        LogCapture log;
        std::vector<ZQ_peak> peaks = {at(ch(c.energy))};
        // Sets the energy exactly, since the range test goes by the peak's energy rather than its
        // channel.
        peaks[0].energy = c.energy;
        float n, f;
        // With a single peak neither check confirms, so the return value is 0 in every case. Only
        // the log shows whether the peak was taken as the 2615 line.
        EXPECT_EQ(check_uranium_thorium(0, peaks.data(), 1, calib, 0, &n, &f), 0);
        EXPECT_EQ(check_thorium(0, peaks.data(), 1, calib, 0, &n, &f), 0);
        EXPECT_EQ(log.contains("ANAL_UTH", "Probably found Th 2615(unlin 2615.0) peak"), c.inRange);
        EXPECT_EQ(log.contains("ANAL_TH", "Probably found Th 2615(unlin 2615.0) peak"), c.inRange);
        // log.text joins every line of one level. Being out of range adds "No peak in range."
        // ahead of the final verdict.
        EXPECT_EQ(log.text("ANAL_UTH3"), std::string(c.inRange ? "" : "No peak in range.\n") + "Uranium/Thorium not confirmed.\n");
        EXPECT_EQ(log.text("ANAL_TH3"), std::string(c.inRange ? "" : "No peak in range.\n") + "Thorium not confirmed.\n");
    }
}

TEST(Stabilisation, EdgeCases)
{
    struct Case
    {
        const char* what;
        std::vector<ZQ_peak> peaks;
        unsigned options;
        int result;
        int mask;
        float nominal, found;
        // lines must each be logged verbatim at their level; absent must not be.
        std::vector<std::pair<const char*, const char*>> lines; // level, text that must be logged
        std::vector<std::pair<const char*, const char*>> absent;
    };
    // Nominal channels of the reference lines; each case expects nominal and found in channels.
    const float th = ch(2615), k = ch(1460), cs = ch(662);
    // Several cases sit on either side of a limit. Cs area 100 is refused and 101 accepted. Gain
    // 0.96 (found 229.9 ch, cor gain -4.00%) passes while 0.94 is "too high". The Po peak at
    // ch(1000) pairs with K, 0.1 ch above does not. For the unexplained test, line(750) lies at
    // channel 250 and is flagged. Area 1000 is below a fifth of the 7500 average of 10000 and
    // 5000, and line(300), at channel 100, lies below 175; neither is flagged.
    const Case cases[] = {
        {"2615 and 583 only: U/Th fails, Th confirms",
         {line(583), line(2615)}, 0, STAB_CONFIRMED, 0x022, th, th,
         {{"ANAL_UTH", "Found U/Th dublet 596(unlin 596.0) peak"},
          {"ANAL_UTH3", "Uranium/Thorium not confirmed.\n"},
          {"ANAL_TH", "Found Th 583(unlin 583.0) peak, ratio=4.49(4.49nom), pp=194.3\n"},
          {"ANAL_TH2", "Thorium confirmed, selected 2615.0(871.7ch) peak, found on 2615.0(871.7ch)\n"},
          {"ANAL_TH2", "cor gain=0.00%\n"}},
         {}},
        {"U/Th with the doublet and 1120 only; Th then skipped",
         {line(2615), line(596, 1000, 1), line(1120)}, 0, STAB_CONFIRMED, 0x137, th, th,
         {{"ANAL_UTH", "Found U 1120(unlin 1120.0) peak"},
          {"ANAL_UTH2", "Uranium/Thorium confirmed"},
          {"ANAL_KUTH", "____ K/U/Th check"}},
         {{"ANAL_UTH", "____ Th check"}, {"ANAL_UTH", "Found U 1760"}}},
        {"U/Th doublet alone",
         {line(2615), line(596, 1000, 1)}, 0, STAB_NOT_CONFIRMED, 0, 0, 0,
         {{"ANAL_UTH3", "Uranium/Thorium not confirmed.\n"}, {"ANAL_TH3", "Thorium not confirmed.\n"}},
         {}},
        {"Th and K pairs: the Th pair is delivered",
         {line(2615), line(583), line(1460, 1000, 0, 1.01f)}, 0, STAB_CONFIRMED, 0x132, th, th,
         {{"ANAL_TH2", "Thorium confirmed"},
          {"ANAL_K", "Found Th/K ratio=1.7734(1.7911nom)\n"},
          {"ANAL_K2", "Potassium confirmed, selected 1460.0(486.7ch) peak, found on 1474.6(491.5ch)\n"}},
         {}},
        {"no singlet in the Cs window",
         {line(1460)}, 0, STAB_CONFIRMED, 0x110, k, k,
         {{"ANAL_CS", "No peak in range.\n"}, {"ANAL_CS3", "Cesium not confirmed.\n"}},
         {}},
        {"two singlets in the Cs window",
         {line(600), line(700)}, 0, STAB_NOT_CONFIRMED, 0, 0, 0,
         {{"ANAL_CS3", "Cesium not confirmed.\n"}},
         {{"ANAL_CS", "No peak in range.\n"}}},
        {"Cs peak of area 100",
         {line(662, 100)}, 0, STAB_NOT_CONFIRMED, 0, 0, 0,
         {{"ANAL_CS", "Peak too small.\n"}},
         {}},
        {"Cs peak of area 101 at gain 0.96",
         {line(662, 101, 0, 1 / 0.96f)}, 0, STAB_CONFIRMED, 0x088, cs, cs / 0.96f,
         {{"ANAL_CS", "Found one peak, assuming Cs 662(unlin 662.0) peak, pp=229.9\n"},
          {"ANAL_CS", "Gain shift in range.\n"},
          {"ANAL_CS2", "Cesium confirmed, selected 662.0(220.7ch) peak, found on 689.6(229.9ch)\n"},
          {"ANAL_CS2", "cor gain=-4.00%\n"}},
         {}},
        {"Cs peak of area 101 at gain 0.94",
         {line(662, 101, 0, 1 / 0.94f)}, 0, STAB_NOT_CONFIRMED, 0, 0, 0,
         {{"ANAL_CS", "Gain shift too high.\n"}},
         {}},
        {"Cs with its 32 keV line",
         {line(32), line(662)}, 0, STAB_CONFIRMED, 0x088, cs, cs,
         {{"ANAL_CS", "Found Cs/Cs 32(unlin 32.0) peak, ratio=20.6875(20.6875nom), pp=220.7\n"}},
         {}},
        {"K with Cs: ratio of two singlets; the K checks are then skipped",
         {line(662), line(1460)}, 0, STAB_CONFIRMED, 0x098, cs, cs,
         {{"ANAL_CS", "Found K/Cs 1460(unlin 1460.0) peak, ratio=2.2054(2.2054nom), pp=220.7\n"}},
         {{"ANAL_UTH", "____ K check"}, {"ANAL_KU", "____ K/U check"}}},
        {"fallout pattern: no unexplained-peak test",
         {line(796, 3000), line(662, 2000), line(605, 1500), line(2800, 500), line(80, 500)}, STAB_OPT_FALLOUT,
         STAB_CONFIRMED, 0x600, ch(796), ch(796),
         {{"ANAL_F", "Fukushima confirmed, matched pattern:\n"},
          {"ANAL_F2", "nominal 796.0kev found as 796.0kev\n"},
          {"ANAL_F2", "nominal 605.0kev found as 605.0kev\n"},
          {"ANAL_F2", "Selected Cs-134  796.0(265.3ch) peak, found on 796.0(265.3ch)\n"}},
         {{"ANAL_PP2", "Unidentified peak"}}},
        {"the same list without the fallout option",
         {line(796, 3000), line(662, 2000), line(605, 1500), line(2800, 500), line(80, 500)}, 0,
         STAB_NOT_CONFIRMED, 0, 0, 0, {}, {{"ANAL_F", "____ Fukushima"}}},
        {"iodine alone matches no pattern of three",
         {line(364, 3000), line(1460)}, STAB_OPT_FALLOUT, STAB_CONFIRMED, 0x110, k, k,
         {{"ANAL_F3", "Fukushima not confirmed.\n"}}, {}},
        {"K/U/Th replaces the Th pair of an earlier check",
         {line(2615), line(583), line(2615, 1000, 1, 1.02f), line(1760, 1000, 0, 1.02f), line(1460, 1000, 0, 1.02f)},
         0, STAB_CONFIRMED, 0x037, th, th * 1.02f,
         {{"ANAL_UTH2", "Uranium/Thorium confirmed, selected 2615.0(871.7ch) peak, found on 2615.0(871.7ch)\n"},
          {"ANAL_KUTH2", "Selected thorium 2615.0(871.7ch) peak, found on 2667.3(889.1ch)\n"}},
         {}},
        {"K/U/Th alone",
         {line(2615, 1000, 0, 1.02f), line(1760, 1000, 0, 1.02f), line(1460, 1000, 0, 1.02f)}, 0, STAB_CONFIRMED,
         0x036, th, th * 1.02f,
         {{"ANAL_KUTH", "K/U/Th confirmed:Ratio=1489.2(1460.0nom)/1795.2(1760.0nom)/2667.3(2615.0nom)\n"},
          {"ANAL_KUTH2", "Selected thorium 2615.0(871.7ch) peak, found on 2667.3(889.1ch)\n"}},
         {}},
        {"a significant singlet far from every line",
         {line(1460, 10000), line(750, 5000)}, 0, STAB_UNEXPLAINED, 0, k, k,
         {{"ANAL_PP2", "Gain correction ratio = 1.000\n"},
          {"ANAL_PP2", "Average peak areas:7500.0\n"},
          {"ANAL_PP", "Peak 486.7 identified as 486.7(1460.0keV),error=0.00%\n"},
          {"ANAL_PP2", "Unidentified peak pp=250.0 (corrected=250.0)\n"}},
         {}},
        {"the same peak as a doublet", {line(1460, 10000), line(750, 5000, 1)}, 0, STAB_CONFIRMED, 0x110, k, k, {}, {}},
        {"the same peak below a fifth of the average area",
         {line(1460, 10000), line(750, 1000)}, 0, STAB_CONFIRMED, 0x110, k, k, {}, {}},
        {"a singlet below channel 175", {line(1460, 10000), line(300, 5000)}, 0, STAB_CONFIRMED, 0x110, k, k, {}, {}},
        {"K/Po pair with the Po peak exactly at ch(1000)",
         {line(1460, 10000), at(ch(1000), 5000)}, STAB_OPT_POLONIUM, STAB_CONFIRMED, 0x900, k, k,
         {{"ANAL_KPO", "Found K/Po ratio=1.4600(1.5200nom)\n"}, {"ANAL_K2", "Potassium confirmed"}},
         {}},
        {"K/Po pair with the Po peak just above ch(1000)",
         {line(1460, 10000), at(ch(1000) + 0.1f, 5000)}, STAB_OPT_POLONIUM, STAB_UNEXPLAINED, 0, k, k,
         {{"ANAL_PP2", "Unidentified peak pp=333.4"}}, {}},
        {"K/Po list without the option",
         {line(1460, 10000), at(ch(1000), 5000)}, 0, STAB_NOT_CONFIRMED, 0, 0, 0,
         {{"ANAL_K3", "Potassium not confirmed.\n"}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh capture per case keeps one case's log lines out of the next case's checks.
        LogCapture log;
        const Stab s = stabilise(c.peaks, c.options);
        EXPECT_EQ(s.result, c.result);
        // Prints the mask in hex on failure, the form the expected values are written in.
        EXPECT_EQ(s.mask, c.mask) << std::hex << s.mask;
        // Float comparison within a few ulps, because found comes from gain-scaled float positions
        // such as cs / 0.96f.
        EXPECT_FLOAT_EQ(s.nominal, c.nominal);
        EXPECT_FLOAT_EQ(s.found, c.found);
        for (const auto& [level, text] : c.lines)
            EXPECT_TRUE(log.contains(level, text)) << level << ": " << text;
        for (const auto& [level, text] : c.absent)
            EXPECT_FALSE(log.contains(level, text)) << level << ": " << text;
    }
}

TEST(Stabilisation, SortKeepsEqualPositions)
{
    LogCapture log;
    // Two peaks share position 100; the areas 1 to 4 tag the input order.
    const Stab s = stabilise({at(100, 1), at(300, 2), at(100, 3), at(200, 4)});
    ASSERT_EQ(s.peaks.size(), 4u);
    // Order is descending by position, and the two peaks at 100 keep their input order (area 1
    // before area 3).
    const int areas[] = {2, 4, 1, 3};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(s.peaks[i].area, areas[i]) << i;
    EXPECT_EQ(log.text("ANAL_PP2"), "sorted 300.0\nsorted 200.0\nsorted 100.0\nsorted 100.0\n");
}

TEST(Stabilisation, RemovalOfExplainedPeaks)
{
    LogCapture log;
    // Entries are 4 % and 6 % above the 2615 line, exactly at 609, zero, and two copies 4 % below
    // the 1460 line. Only the first four are passed in the first call.
    float corrected[] = {ch(2615) * 1.04f, ch(2615) * 1.06f, ch(609), 0, ch(1460) * 0.96f, ch(1460) * 0.96f};
    remove_nuclide_peaks(corrected, 4, STAB_TH | STAB_U, calib);
    // The 4 % offset is removed and logged as 906.5 = 871.67 × 1.04 with error 4.00 %. The 6 %
    // offset survives, so the tolerance lies between the two.
    EXPECT_EQ(corrected[0], 0);
    EXPECT_FLOAT_EQ(corrected[1], ch(2615) * 1.06f);
    EXPECT_EQ(corrected[2], 0);
    EXPECT_EQ(corrected[3], 0);
    int identified = 0;
    for (const auto& l : log.lines())
        if (l.text.find("identified as 203.0(609.0keV),error=0.00%") != std::string::npos)
            ++identified;
    // The 609 peak is reported exactly once.
    EXPECT_EQ(identified, 1);
    EXPECT_TRUE(log.contains("ANAL_PP", "Peak 906.5 identified as 871.7(2615.0keV),error=4.00%\n"));

    // Only the family bits 0 to 4 of the mask choose rows.
    remove_nuclide_peaks(corrected + 4, 1, STAB_REF_K1460 | STAB_CS, calib);
    // Neither STAB_REF_K1460 nor STAB_CS selects the 1460 row, so the K entry stays; STAB_K alone
    // removes its copy.
    EXPECT_NE(corrected[4], 0);
    remove_nuclide_peaks(corrected + 5, 1, STAB_K, calib);
    EXPECT_EQ(corrected[5], 0);
}

// A natural background (K-40, uranium and thorium series) with the gain 2 % high, through the real
// peak search: the stabilisation confirms it and the gain correction is 1 / 1.02.
TEST(Stabilisation, SearchedNaturalBackground)
{
    // The 7.0 here and the 7.0f given to ZQ_search_peaks are kept equal.
    SyntheticSpectrum s(7.0, 1024, 3000, 120);
    const std::pair<double, double> lines[] = {{239, 20000}, {295, 8000}, {352, 15000}, {583, 12000},
                                               {609, 20000}, {911, 10000}, {1120, 6000}, {1460, 40000},
                                               {1760, 8000}, {2204, 3000}, {2615, 12000}};
    for (const auto& [energy, area] : lines)
        s.line(energy / 3 * 1.02, area);
    const std::vector<int32_t> counts = s.counts();
    ZQ_peak peaks[STAB_MAX_PEAKS];
    // The search is capped at STAB_MAX_PEAKS, so n never exceeds the size find_natural_stab
    // accepts.
    const int n = ZQ_search_peaks(counts.data(), 1024, 220, 7.0f, peaks, STAB_MAX_PEAKS, calib, 0, ZQ_CHECK_FWHM);
    ASSERT_GE(n, 8);

    LogCapture log;
    float nominal, found;
    int mask;
    ASSERT_EQ(find_natural_stab(peaks, n, calib, 0, &nominal, &found, &mask, 0), STAB_CONFIRMED);
    // Thorium, uranium and the 2615 reference bits must all be set; other bits may also be
    // present.
    EXPECT_EQ(mask & (STAB_TH | STAB_U | STAB_REF_TH2615), STAB_TH | STAB_U | STAB_REF_TH2615);
    EXPECT_FLOAT_EQ(nominal, ch(2615));
    // found ≈ nominal × 1.02, so the correction ratio is checked to within 0.3 % of 1/1.02.
    EXPECT_NEAR(nominal / found, 1 / 1.02, 0.003 / 1.02);
    // The call leaves the searched peaks in descending position order.
    for (int i = 1; i < n; ++i)
        EXPECT_GE(peaks[i - 1].pos, peaks[i].pos);

    // The same background at its nominal gain needs no correction.
    SyntheticSpectrum nominalGain(7.0, 1024, 3000, 120);
    for (const auto& [energy, area] : lines)
        nominalGain.line(energy / 3, area);
    const std::vector<int32_t> nominalCounts = nominalGain.counts();
    // Reuses the peaks array, which the new search overwrites.
    const int m = ZQ_search_peaks(nominalCounts.data(), 1024, 220, 7.0f, peaks, STAB_MAX_PEAKS, calib, 0, ZQ_CHECK_FWHM);
    ASSERT_EQ(find_natural_stab(peaks, m, calib, 0, &nominal, &found, &mask, 0), STAB_CONFIRMED);
    EXPECT_NEAR(nominal / found, 1.0, 0.003);
}
