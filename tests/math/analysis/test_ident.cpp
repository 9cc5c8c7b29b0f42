// Nuclide identification against the default library and small libraries made for each case.
#include "defnuclibu.h"
#include "effi.h"
#include "ident.h"

#include "LibraryBuilder.h"
#include "logcapture.h"
#include "peakrecords.h"
#include "syntheticspectrum.h"
#include "zq_subr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace zq;
using analysistest::LibraryBuilder;
using analysistest::Line;
using logtest::LogCapture;

namespace {

uint32_t code(uint32_t element, uint32_t mass, uint32_t category, uint32_t flags = 0)
{
    return element | (mass << 8) | (category << 17) | flags;
}

const uint32_t cs137 = code(55, 137, 1), am241 = code(95, 241, 1), co60 = code(27, 60, 1);

struct Identified
{
    int result;
    ident_result r;
};

Identified run(const std::vector<ZQ_peak>& peaks, const std::vector<uint8_t>& library, float dose = 0,
               unsigned flags = 0, ident_efficiency_fn efficiency = nullptr)
{
    Identified out;
    memset(&out.r, 0x5A, sizeof out.r);
    out.result = identify(peaks.data(), int(peaks.size()), library.data(), library.size(), dose, &out.r, efficiency,
                          flags);
    return out;
}

const std::vector<uint8_t>& defaultLibrary()
{
    static const std::vector<uint8_t> bytes(def_nuclide_lib_bytes(), def_nuclide_lib_bytes() + NUCLIB_FULL_SIZE);
    return bytes;
}

std::vector<int> indices(const ident_nuclide& n)
{
    std::vector<int> list;
    for (int i = 0; i < IDENT_MAX_PEAKS; ++i)
        list.push_back(n.peak_index[i]);
    return list;
}

// A peak index list: the given indices, then 0xFF up to 25 places.
std::vector<int> listed(std::vector<int> first)
{
    first.resize(IDENT_MAX_PEAKS, 0xFF);
    return first;
}

bool allZero(const ident_result& r)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(&r);
    for (size_t i = 0; i < sizeof r; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

} // namespace

TEST(Identification, LineWindows)
{
    struct Case { float energy, halfWidth; };
    const Case cases[] = {{662, 24.0f}, {59, 4.4f}, {6666, 167.4f}, {100, 6.18f}};
    for (const Case& c : cases) {
        float lo = 0, hi = 0;
        get_lohi(c.energy, &lo, &hi);
        EXPECT_NEAR(c.energy - lo, c.halfWidth, 0.05f) << c.energy;
        EXPECT_NEAR(hi - c.energy, c.halfWidth, 0.05f) << c.energy;
    }
    LogCapture log;
    float lo, hi;
    get_lohi(662, &lo, &hi);
    EXPECT_NEAR(lo, 638.0f, 0.05f);
    EXPECT_NEAR(hi, 686.0f, 0.05f);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, "IDENT1");
    EXPECT_EQ(log.lines()[0].text.substr(0, 18), "\nget_lohi:662.0000");
}

TEST(Identification, SingleCaesiumPeak)
{
    LogCapture log;
    const std::vector<ZQ_peak> peaks = {peakOfEnergy(662, 1000)};
    const Identified id = run(peaks, defaultLibrary());
    ASSERT_EQ(id.result, 1);
    EXPECT_EQ(id.r.peak_count, 1);
    EXPECT_EQ(id.r.nuclide_count, 1);
    const ident_nuclide& n = id.r.nuclides[0];
    EXPECT_EQ(uint32_t(n.code), cs137);
    EXPECT_FLOAT_EQ(n.area, 1000);
    EXPECT_FLOAT_EQ(n.activity, 1000 / 0.85f);
    EXPECT_EQ(n.mean_activity, 0);
    EXPECT_EQ(n.index_count, 1);
    EXPECT_EQ(indices(n), listed({0}));
    EXPECT_FLOAT_EQ(id.r.peaks[0].energy, 662);
    EXPECT_FLOAT_EQ(id.r.peaks[0].area, 1000);

    // Both passes find only Cs-137 (slot 14).
    EXPECT_TRUE(log.contains("IDENT1", "Cs-137 IND  14\n"));
    EXPECT_TRUE(log.contains("IDENT1", "Nuclide match[1/1]\n"));
    EXPECT_TRUE(log.contains("IDENT1", "\nPass:0\n"));
    EXPECT_TRUE(log.contains("IDENT1", "\nPass:1\n"));
    int found = 0;
    for (const auto& line : log.lines())
        if (line.text.rfind("Nuclides found:", 0) == 0) {
            EXPECT_EQ(line.text, "Nuclides found:1\n");
            ++found;
        }
    EXPECT_EQ(found, 2);
    EXPECT_TRUE(log.contains("IDENT2", "lo=638.0 hi=686.0,energy=662.0  In range.\n\n"));
    EXPECT_TRUE(log.contains("IDENT2", "Spectrum dose:0.000\n"));

    // The candidate pass alone notes library index 14.
    int32_t list[IDENT_MAX_RECORDS];
    ident_result r;
    EXPECT_EQ(do_identify(peaks.data(), 1, defaultLibrary().data(), defaultLibrary().size(), 27, 0, &r, list, 0,
                          nullptr, 0), 1);
    EXPECT_EQ(list[0], 14);
}

TEST(Identification, EntriesSortedByArea)
{
    const Identified id = run({peakOfEnergy(59, 1000), peakOfEnergy(662, 100)}, defaultLibrary());
    ASSERT_EQ(id.result, 2);
    EXPECT_EQ(uint32_t(id.r.nuclides[0].code), am241);
    EXPECT_FLOAT_EQ(id.r.nuclides[0].area, 1000);
    EXPECT_FLOAT_EQ(id.r.nuclides[0].activity, 1000 / 0.36f);
    EXPECT_EQ(indices(id.r.nuclides[0]), listed({0}));
    EXPECT_EQ(uint32_t(id.r.nuclides[1].code), cs137);
    EXPECT_EQ(indices(id.r.nuclides[1]), listed({1}));
}

TEST(Identification, NeutronPseudoPeak)
{
    std::vector<ZQ_peak> peaks(2);
    int count = 0;
    identify_add_neutrons(peaks.data(), &count, 2, 6666, 6666);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(peaks[0].energy, 6666.0f);
    EXPECT_EQ(peaks[0].roi, 6666);
    EXPECT_EQ(peaks[0].bg, 6666);
    EXPECT_EQ(peaks[0].amplitude, 1.0f);
    EXPECT_EQ(peaks[0].area, 0);
    EXPECT_EQ(peaks[0].pos, 0.0f);

    identify_add_neutrons(peaks.data(), &count, 2, 700, 3);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(peaks[1].amplitude, 233.0f);
    const ZQ_peak before = peaks[1];
    identify_add_neutrons(peaks.data(), &count, 2, 5, 5); // full: unchanged
    EXPECT_EQ(count, 2);
    EXPECT_EQ(memcmp(&before, &peaks[1], sizeof before), 0);

    // Pu-239 (slot 9) sees it on its marked line but lacks key hits; nothing is unexplained.
    LogCapture log;
    const Identified id = run({peaks[0]}, defaultLibrary());
    EXPECT_EQ(id.result, 0);
    EXPECT_TRUE(log.contains("IDENT1", "Pu-239 SNM  9\n"));
    EXPECT_FALSE(log.contains("IDENT1", "Nuclide match"));
}

TEST(Identification, UnknownEntryAndItsSuppression)
{
    struct Case { float dose; unsigned flags; int entries; };
    const Case cases[] = {{0, 0, 1}, {100, 0, 1}, {100, IDENT_SUPPRESS_UNKNOWN, 0}, {0, IDENT_SUPPRESS_UNKNOWN, 1},
                          {150, IDENT_SUPPRESS_UNKNOWN, 1}, {0.5f, IDENT_SUPPRESS_UNKNOWN, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dose);
        LogCapture log;
        const Identified id = run({peakOfEnergy(2000, 500)}, defaultLibrary(), c.dose, c.flags);
        ASSERT_EQ(id.result, c.entries);
        EXPECT_EQ(log.contains("IDENT2", "Trying to suppress unknown nuclide\n"), c.flags != 0);
        EXPECT_TRUE(log.contains("IDENT2", "Unknown/total area ratio:1.000\n"));
        if (c.entries == 0)
            continue;
        const ident_nuclide& n = id.r.nuclides[0];
        EXPECT_EQ(n.code, 128);
        EXPECT_FLOAT_EQ(n.area, 500);
        EXPECT_FLOAT_EQ(n.activity, 500);
        EXPECT_EQ(n.mean_activity, 0);
        EXPECT_EQ(n.index_count, 1);
        EXPECT_EQ(indices(n), listed({0}));
    }

    // A small unexplained share is suppressed whatever the dose.
    const Identified small =
        run({peakOfEnergy(662, 1000), peakOfEnergy(2000, 50)}, defaultLibrary(), 500, IDENT_SUPPRESS_UNKNOWN);
    EXPECT_EQ(small.result, 1);
    const Identified kept = run({peakOfEnergy(662, 1000), peakOfEnergy(2000, 50)}, defaultLibrary(), 500, 0);
    ASSERT_EQ(kept.result, 2);
    EXPECT_EQ(kept.r.nuclides[1].code, 128);
    EXPECT_EQ(indices(kept.r.nuclides[1]), listed({1}));
}

TEST(Identification, SecondPeakInAWindowIsTaken)
{
    // Both inside the 662 keV window: the first is listed, the second taken and not unexplained.
    const Identified id = run({peakOfEnergy(662, 1000), peakOfEnergy(665, 300)}, defaultLibrary());
    ASSERT_EQ(id.result, 1);
    EXPECT_EQ(uint32_t(id.r.nuclides[0].code), cs137);
    EXPECT_FLOAT_EQ(id.r.nuclides[0].area, 1000);
    EXPECT_EQ(indices(id.r.nuclides[0]), listed({0}));

    // Also when the record that took it is then not accepted: B is a candidate, but in the
    // assignment pass A takes the 100 keV peak first, so B misses a key hit.
    const std::vector<uint8_t> lib = LibraryBuilder()
                                         .add(code(1, 1, 0), 1, 1, {{100, 1}})
                                         .add(code(2, 2, 0), 2, 2, {{300, 1}, {100, 1}})
                                         .compact();
    const Identified two = run({peakOfEnergy(100, 10), peakOfEnergy(300, 20), peakOfEnergy(303, 5)}, lib);
    ASSERT_EQ(two.result, 2);
    EXPECT_EQ(two.r.nuclides[0].code, 128); // unexplained 20 ranks before A's 10
    EXPECT_FLOAT_EQ(two.r.nuclides[0].area, 20);
    EXPECT_EQ(indices(two.r.nuclides[0]), listed({1}));
    EXPECT_EQ(uint32_t(two.r.nuclides[1].code), code(1, 1, 0));
}

TEST(Identification, MarkedLines)
{
    // A record whose only marked line finds no peak is not accepted, whatever its key hits.
    const std::vector<uint8_t> missing = LibraryBuilder().add(code(3, 3, 0), 1, 2, {{100, 1}, {200, 1}, {-500, 1}}).compact();
    const Identified none = run({peakOfEnergy(100, 10), peakOfEnergy(200, 10)}, missing);
    ASSERT_EQ(none.result, 1);
    EXPECT_EQ(none.r.nuclides[0].code, 128);
    EXPECT_EQ(indices(none.r.nuclides[0]), listed({0, 1}));

    const Identified found =
        run({peakOfEnergy(100, 10), peakOfEnergy(200, 10), peakOfEnergy(500, 5)}, missing);
    ASSERT_EQ(found.result, 1);
    EXPECT_EQ(uint32_t(found.r.nuclides[0].code), code(3, 3, 0));
    EXPECT_EQ(indices(found.r.nuclides[0]), listed({0, 1, 2}));
}

TEST(Identification, RecordsOfOneNuclideJoin)
{
    const std::vector<uint8_t> lib = LibraryBuilder()
                                         .add(code(90, 232, 1), 1, 1, {{100, 0.5f}})
                                         .add(code(90, 232, 1), 1, 1, {{300, 0.25f}})
                                         .compact();
    const Identified id = run({peakOfEnergy(300, 30), peakOfEnergy(100, 10)}, lib);
    ASSERT_EQ(id.result, 1);
    const ident_nuclide& n = id.r.nuclides[0];
    EXPECT_FLOAT_EQ(n.area, 40);
    EXPECT_FLOAT_EQ(n.activity, 10 / 0.5f + 30 / 0.25f);
    EXPECT_EQ(n.index_count, 2);
    EXPECT_EQ(indices(n), listed({1, 0}));
}

TEST(Identification, EfficiencyGivesTheMeanActivity)
{
    LogCapture log;
    const Identified id = run({peakOfEnergy(662, 1000)}, defaultLibrary(), 0, 0, effi_nai3x3_steel);
    ASSERT_EQ(id.result, 1);
    const float expected = (1000 / 0.050282f) / 0.85f;
    EXPECT_NEAR(id.r.nuclides[0].mean_activity, expected, expected * 1e-4f);
    EXPECT_TRUE(log.contains("IDENT1", "Peak_activity    23397\n"));
    EXPECT_TRUE(log.contains("IDENT1", "Peak_activity_AVG    23397\n"));
}

TEST(Identification, FailuresClearTheResult)
{
    LogCapture log;
    const Identified empty = run({}, defaultLibrary());
    EXPECT_EQ(empty.result, -1);
    EXPECT_TRUE(allZero(empty.r));
    EXPECT_TRUE(log.lines().empty());

    std::vector<uint8_t> bad = defaultLibrary();
    LibraryBuilder::putU32(bad, 20, 1);
    const Identified invalid = run({peakOfEnergy(662, 1000)}, bad);
    EXPECT_EQ(invalid.result, -1);
    EXPECT_TRUE(allZero(invalid.r));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, "IDENT1");
    EXPECT_EQ(log.lines()[0].text, "Wrong nuclide table!\n");

    std::vector<uint8_t> truncated(defaultLibrary().begin(), defaultLibrary().end() - 1);
    EXPECT_EQ(run({peakOfEnergy(662, 1000)}, truncated).result, -1);
}

// A free slot names no nuclide, even when its bytes after the marker are not zero.
TEST(Identification, FreeSlotsAreSkipped)
{
    std::vector<uint8_t> lib = LibraryBuilder().add(cs137, 1, 1, {{662, 0.85f}}).addFree().full();
    const size_t slot = 20 + 144;
    LibraryBuilder::putU32(lib, slot + 4, co60);
    LibraryBuilder::putU32(lib, slot + 12, 1);    // required hits
    LibraryBuilder::putU32(lib, slot + 16, 1);    // key lines
    LibraryBuilder::putU32(lib, slot + 20, 1000); // line count far beyond the slot
    LibraryBuilder::putF32(lib, slot + 24, 1173);
    ASSERT_EQ(nuclib_check_library(lib.data(), lib.size()), 1);
    const Identified id = run({peakOfEnergy(662, 100), peakOfEnergy(1173, 100)}, lib);
    ASSERT_EQ(id.result, 2);
    EXPECT_EQ(uint32_t(id.r.nuclides[0].code), cs137);
    EXPECT_EQ(id.r.nuclides[1].code, 128);
}

// Inputs beyond the result's places give a negative code, never 0 or a partial result.
TEST(Identification, OversizeInputs)
{
    const std::vector<ZQ_peak> many(26, peakOfEnergy(662, 10));
    const Identified tooMany = run(many, defaultLibrary());
    EXPECT_EQ(tooMany.result, IDENT_ERR_PEAK_COUNT);
    EXPECT_TRUE(allZero(tooMany.r));

    LibraryBuilder big;
    for (uint32_t i = 0; i < 129; ++i)
        big.add(code(1, i, 0), 1, 1, {{100, 1}});
    const Identified large = run({peakOfEnergy(100, 10)}, big.compact());
    EXPECT_EQ(large.result, IDENT_ERR_LIBRARY_SIZE);
    EXPECT_TRUE(allZero(large.r));

    // Eleven nuclides found: more entries than the result holds.
    LibraryBuilder eleven;
    std::vector<ZQ_peak> peaks;
    for (uint32_t i = 0; i < 11; ++i) {
        eleven.add(code(10 + i, 20, 0), 1, 1, {{100.0f + 200 * i, 1}});
        peaks.push_back(peakOfEnergy(100.0f + 200 * i, 10 + int(i)));
    }
    const Identified full = run(peaks, eleven.compact());
    EXPECT_EQ(full.result, IDENT_ERR_RESULT_FULL);
    EXPECT_TRUE(allZero(full.r));
    peaks.pop_back();
    EXPECT_EQ(run(peaks, eleven.compact()).result, 10);

    // A record whose lines list more peaks than an entry holds.
    const std::vector<Line> lines(26, Line{100, 1});
    const Identified listedTooMany =
        run({peakOfEnergy(100, 10)}, LibraryBuilder().add(code(4, 4, 0), 1, 1, lines).compact());
    EXPECT_EQ(listedTooMany.result, IDENT_ERR_RESULT_FULL);
}

// A line of intensity 0 adds no activity term (no infinity, no NaN), but its area, efficiency and
// intensity terms count like any other line's.
TEST(Identification, ZeroIntensityLine)
{
    const std::vector<uint8_t> lib = LibraryBuilder().add(code(5, 5, 0), 1, 2, {{100, 0}, {300, 0.5f}}).compact();
    LogCapture log;
    const Identified id = run({peakOfEnergy(100, 50), peakOfEnergy(300, 20)}, lib, 0, 0, effi_nai3x3_steel);
    ASSERT_EQ(id.result, 1);
    const ident_nuclide& n = id.r.nuclides[0];
    EXPECT_FLOAT_EQ(n.area, 70);
    EXPECT_FLOAT_EQ(n.activity, 40);
    // Efficiency (6e-8 E^2 - 0.000157957 E + 0.126544) / 0.96: at 100 keV 0.1113483 / 0.96 = 0.11598781,
    // at 300 keV 0.0845569 / 0.96 = 0.08808010. (50 / 0.11598781 + 20 / 0.08808010) / (0 + 0.5)
    // = (431.0798 + 227.0660) / 0.5 = 1316.292; the tolerance covers single-precision rounding only.
    EXPECT_NEAR(n.mean_activity, 1316.292f, 0.002f);
    EXPECT_EQ(log.text("IDENT1").find("inf"), std::string::npos);
    // One per pass, for the 300 keV line only.
    EXPECT_EQ(log.startingWith("Peak_activity ").size(), 2u);

    // The neutron line of slot 9 has intensity 0 too: Pu-239 accepted with it stays finite.
    std::vector<ZQ_peak> peaks = {peakOfEnergy(59, 100), peakOfEnergy(662, 100)};
    int count = 2;
    peaks.resize(3);
    identify_add_neutrons(peaks.data(), &count, 3, 6666, 6666);
    const Identified pu = run(peaks, defaultLibrary());
    ASSERT_GT(pu.result, 0);
    for (int i = 0; i < pu.result; ++i) {
        EXPECT_TRUE(std::isfinite(pu.r.nuclides[i].activity));
        EXPECT_TRUE(std::isfinite(pu.r.nuclides[i].area));
    }
}

// Th-232 seen through its 2615 keV key line (area 1000) and the 727 keV line of intensity 0 (area 500):
// slot 5 needs three key hits and is not accepted, slot 6 takes both peaks. Efficiencies:
//   2615 keV: 6e-8 x 6838225 = 0.4102935; 0.000157957 x 2615 = 0.4130576;
//             (0.4102935 - 0.4130576 + 0.126544) / 0.96 = 0.1237799 / 0.96 = 0.12893744
//   727 keV:  6e-8 x 528529 = 0.0317117; 0.000157957 x 727 = 0.1148347;
//             (0.0317117 - 0.1148347 + 0.126544) / 0.96 = 0.0434210 / 0.96 = 0.04523021
// mean activity = (1000 / 0.12893744 + 500 / 0.04523021) / (0.64 + 0) = (7755.73 + 11054.56) / 0.64
//               = 29391.1 (leaving out the 727 keV line's terms would give 7755.73 / 0.64 = 12118.3).
TEST(Identification, ThoriumMeanActivityCountsTheZeroIntensityLine)
{
    const Identified id =
        run({peakOfEnergy(2615, 1000), peakOfEnergy(727, 500)}, defaultLibrary(), 0, 0, effi_nai3x3_steel);
    ASSERT_EQ(id.result, 1);
    const ident_nuclide& th = id.r.nuclides[0];
    EXPECT_EQ(uint32_t(th.code), code(90, 232, 1));
    EXPECT_FLOAT_EQ(th.area, 1500);
    EXPECT_FLOAT_EQ(th.activity, 1000 / 0.64f);
    EXPECT_EQ(indices(th), listed({0, 1}));
    EXPECT_NEAR(th.mean_activity, 29391.1f, 0.5f);
}

// A searched spectrum of Cs-137 (662 keV and its 32 keV X-ray line) and Co-60 (1173 and 1332 keV).
TEST(Identification, SearchedCaesiumAndCobaltSpectrum)
{
    analysistest::SyntheticSpectrum spectrum(7.0);
    spectrum.line(662 / 3.0, 50000).line(32 / 3.0, 8000).line(1173 / 3.0, 30000).line(1332 / 3.0, 27000);
    const std::vector<int32_t> counts = spectrum.counts();
    ZQ_peak peaks[IDENT_MAX_PEAKS];
    const float calib[3] = {0, 3, 0};
    const int n = ZQ_search_peaks(counts.data(), 1024, 220, 7.0f, peaks, IDENT_MAX_PEAKS, calib, 0, ZQ_CHECK_FWHM);
    ASSERT_EQ(n, 4);

    ident_result r;
    const int entries = identify(peaks, n, defaultLibrary().data(), defaultLibrary().size(), 0, &r, effi_nai3x3_steel, 0);
    ASSERT_EQ(entries, 2);
    EXPECT_EQ(r.peak_count, 4);
    const ident_nuclide& cs = r.nuclides[0];
    const ident_nuclide& co = r.nuclides[1];
    EXPECT_EQ(uint32_t(cs.code), cs137);
    EXPECT_EQ(uint32_t(co.code), co60);
    // Peaks in channel order: 32, 662, 1173, 1332 keV.
    EXPECT_EQ(indices(cs), listed({1, 0}));
    EXPECT_EQ(indices(co), listed({2, 3}));
    EXPECT_FLOAT_EQ(cs.area, float(peaks[0].area + peaks[1].area));
    EXPECT_NEAR(cs.area, 58000, 600);
    EXPECT_NEAR(co.area, 57000, 1200);
    EXPECT_FLOAT_EQ(cs.activity, peaks[1].area / 0.85f + peaks[0].area / 1.0f);
    EXPECT_FLOAT_EQ(co.activity, co.area);
    EXPECT_GT(cs.mean_activity, 0);
    EXPECT_GT(co.mean_activity, 0);
}
