// The peak search end to end on synthetic spectra.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "logcapture.h"
#include "synthetic_spectrum.h"
#include "zq_subr.h"

using namespace zq;
using logtest::LogCapture;

namespace {

// The calibration passed to every search; with it each found peak's energy must be three times its
// channel, so a peak at channel 60 reports 180.
const float NOMINAL[3] = {0, 3, 0}; // a0, a1, a2
// The flags used by most tests; the doublet test shows that without ZQ_DECODE_DUBLET a doublet
// stays one wide peak.
constexpr unsigned CHECKED = ZQ_CHECK_FWHM | ZQ_DECODE_DUBLET;

// The search's return value, and the records it filled; only the first count records are checked.
struct Search
{
    int count;
    std::vector<ZQ_peak> peaks;
};

// Searches the whole vector, with its size as the channel count, the fixed 220, NOMINAL and a zero
// before the flags; by default there is room for 50 peaks at resolution 8.
Search search(const std::vector<int32_t>& spectrum, unsigned flags, int max_peaks = 50,
              float resolution = 8.0f)
{
    Search s;
    // Records are value-initialised, so fields the search leaves unwritten compare equal between
    // runs, which the byte-for-byte comparison of the resolution test relies on.
    s.peaks.assign(max_peaks, ZQ_peak{});
    s.count = ZQ_search_peaks(spectrum.data(), int(spectrum.size()), 220, resolution, s.peaks.data(),
                              max_peaks, NOMINAL, 0, flags);
    return s;
}

// Every line found once, in ascending order, at its position and with its area.
void expectLines(const Search& s, const std::vector<synth::Line>& lines)
{
    // A wrong count stops here, since the loop pairs record i with line i and assumes one record
    // per line in the same ascending order.
    ASSERT_EQ(s.count, int(lines.size()));
    for (size_t i = 0; i < lines.size(); ++i) {
        const ZQ_peak& p = s.peaks[i];
        const synth::Line& line = lines[i];
        EXPECT_NEAR(p.pos, line.pos, 0.1) << "line " << line.pos;
        // The area may be off by 10 % of the line's area: a line of area 1000 passes anywhere from
        // 900 to 1100.
        EXPECT_NEAR(p.area, synth::area(line), 0.1 * synth::area(line)) << "line " << line.pos;
        // The width is that of the smoothed spectrum, a little wider than the line's.
        EXPECT_NEAR(p.fwhm, synth::fwhmOf(line), 0.15 * synth::fwhmOf(line)) << "line " << line.pos;
        EXPECT_EQ(p.dublet, 0);
        EXPECT_FLOAT_EQ(p.energy, 3 * p.pos);
        // The width as a percentage of the position: fwhm 4 at channel 100 must give 4.
        EXPECT_FLOAT_EQ(p.rel_fwhm, p.fwhm * 100 / p.pos);
        EXPECT_LT(p.left, p.pos);
        EXPECT_GT(p.right, p.pos);
        EXPECT_EQ(p.area, int(p.area)); // whole record written
        EXPECT_GE(p.roi, p.area);
    }
}

} // namespace

TEST(PeakSearch, FindsTheLinesOfASmoothSpectrum)
{
    // The same five lines must come out with the width and doublet checks on and with no flags at
    // all.
    const auto lines = synth::fiveLines(1.0);
    expectLines(search(synth::fivePeakSpectrum(), CHECKED), lines);
    expectLines(search(synth::fivePeakSpectrum(), 0), lines);
}

TEST(PeakSearch, FindsTheLinesWithTheBackgroundPass)
{
    LogCapture log;
    search(synth::fivePeakSpectrum(), CHECKED);
    // Counts the candidates tried in one pass, so the background pass can be shown to try more and
    // still report the same five lines.
    const size_t onePass = log.startingWith("Testing possible peak on ").size();
    log.clear();
    const Search s = search(synth::fivePeakSpectrum(), CHECKED | ZQ_BG_PASS);
    expectLines(s, synth::fiveLines(1.0));
    EXPECT_GT(log.startingWith("Testing possible peak on ").size(), onePass);
}

TEST(PeakSearch, FindsTheLinesOfAPoissonSpectrum)
{
    const auto counts = synth::readCounts(std::string(PEAK_FIXTURE_DIR) + "/poisson_spectrum.txt");
    // The fixture must have 1024 channels, the length of the synthetic spectra, before its lines
    // are compared.
    ASSERT_EQ(counts.size(), 1024u);
    expectLines(search(counts, CHECKED), synth::fiveLines(100.0));
}

TEST(PeakSearch, DecodesALargeDoublet)
{
    const auto pair = synth::pair(100, 0.9, 3000);
    const auto spectrum = synth::spectrum({pair[0], pair[1]}, synth::doubletBackground());
    LogCapture log;
    const Search s = search(spectrum, CHECKED);
    ASSERT_EQ(s.count, 2);
    // Exactly one decode is logged for the pair.
    EXPECT_EQ(log.startingWith("Dublet decoded:pp1=").size(), 1u);
    const ZQ_peak& a = s.peaks[0];
    const ZQ_peak& b = s.peaks[1];
    EXPECT_NEAR(a.pos, pair[0].pos, 0.5);
    EXPECT_NEAR(b.pos, pair[1].pos, 0.5);
    // Both components carry one common width and one background line, and qfit stays 0.
    EXPECT_EQ(a.fwhm, b.fwhm);
    EXPECT_NEAR(a.fwhm, pair[0].fwhm, 0.1 * pair[0].fwhm);
    EXPECT_EQ(a.bg_a0, b.bg_a0);
    EXPECT_EQ(a.bg_a1, b.bg_a1);
    for (const ZQ_peak* c : {&a, &b}) {
        EXPECT_EQ(c->dublet, 0);
        EXPECT_EQ(c->qfit, 0.0f);
        // The edges are pos ± fwhm truncated: pos 105.6 with fwhm 7.3 gives left 98 and right 112.
        EXPECT_EQ(c->left, int(c->pos - c->fwhm));
        EXPECT_EQ(c->right, int(c->pos + c->fwhm));
        EXPECT_FLOAT_EQ(c->energy, 3 * c->pos);
        EXPECT_GT(c->area, 1);
        EXPECT_GE(c->roi, c->area);
    }

    // Kept whole beside its components.
    const Search kept = search(spectrum, CHECKED | ZQ_KEEP_DUBLET);
    // ZQ_KEEP_DUBLET adds the undivided peak as a third record after both components, marked
    // dublet 5 and lying between them.
    ASSERT_EQ(kept.count, 3);
    EXPECT_EQ(kept.peaks[2].dublet, 5);
    EXPECT_GT(kept.peaks[2].pos, a.pos);
    EXPECT_LT(kept.peaks[2].pos, b.pos);

    // Without decoding it stays one wide peak.
    const Search whole = search(spectrum, ZQ_CHECK_FWHM);
    // Without ZQ_DECODE_DUBLET the pair is one record marked dublet 1.
    ASSERT_EQ(whole.count, 1);
    EXPECT_EQ(whole.peaks[0].dublet, 1);
}

TEST(PeakSearch, LargeDoubletsAtEitherEnd)
{
    // Wide peaks at channel 8 and 1015: their trial ranges and fit windows reach past the spectrum.
    struct Case
    {
        synth::Line a, b;
        float wide_pos;
        // The expected first and last "Testing second peak on" log lines; an empty string leaves
        // that end unchecked.
        std::string first_trial, last_trial;
    } cases[] = {
        {{7, 3000, 4}, {9.4, 3000, 4}, 8.2f, "Testing second peak on 0...\n", ""},
        {{1006, 3000, 60}, {1078, 3000, 60}, 1014.6f, "", "Testing second peak on 1023...\n"},
    };
    for (const Case& c : cases) {
        const auto spectrum = synth::spectrum({c.a, c.b}, {50, 150, 200});
        LogCapture log;
        const Search s = search(spectrum, CHECKED | ZQ_KEEP_DUBLET);
        ASSERT_GE(s.count, 1) << c.wide_pos;
        EXPECT_GT(log.count("ANAL_PP", "Trying to decode...\n"), 0) << c.wide_pos;
        const auto trials = log.startingWith("Testing second peak on ");
        ASSERT_FALSE(trials.empty());
        // At the low end the first trial sits on channel 0 and at the high end the last on channel
        // 1023, so trials stop at the spectrum's edges.
        if (!c.first_trial.empty()) {
            EXPECT_EQ(trials.front(), c.first_trial);
        }
        if (!c.last_trial.empty()) {
            EXPECT_EQ(trials.back(), c.last_trial);
        }
        bool wide = false;
        for (int i = 0; i < s.count; ++i) {
            // Bit 0 marks an undivided wide peak: dublet 1 and dublet 5 both pass, since 5 & 1 is
            // 1.
            wide = wide || (s.peaks[i].dublet & 1 && std::fabs(s.peaks[i].pos - c.wide_pos) < 0.5f);
            EXPECT_GE(s.peaks[i].pos, 0.0f);
            EXPECT_LT(s.peaks[i].pos, 1024.0f);
        }
        EXPECT_TRUE(wide) << c.wide_pos;
    }
}

TEST(PeakSearch, ChannelLimitsAndAFullList)
{
    const auto spectrum = synth::fivePeakSpectrum();
    std::vector<int32_t> longer(1025, 100);
    ZQ_peak untouched[3];
    for (ZQ_peak& p : untouched)
        p.pos = -7.0f;
    // More than 1024 channels or a negative count returns -1, and zero channels returns 0; in all
    // three cases no record is written.
    EXPECT_EQ(ZQ_search_peaks(longer.data(), 1025, 220, 8, untouched, 3, NOMINAL, 0, CHECKED), -1);
    EXPECT_EQ(ZQ_search_peaks(longer.data(), -1, 220, 8, untouched, 3, NOMINAL, 0, CHECKED), -1);
    EXPECT_EQ(ZQ_search_peaks(longer.data(), 0, 220, 8, untouched, 3, NOMINAL, 0, CHECKED), 0);
    for (const ZQ_peak& p : untouched)
        EXPECT_EQ(p.pos, -7.0f);

    // A full list refuses the rest; records beyond the count are not touched.
    LogCapture log;
    std::vector<ZQ_peak> two(4);
    two[2].pos = two[3].pos = -7.0f;
    // With room for two records, the peaks at 60 and 150 fill the list and each of the other three
    // is logged once as rejected.
    EXPECT_EQ(ZQ_search_peaks(spectrum.data(), 1024, 220, 8, two.data(), 2, NOMINAL, 0, CHECKED), 2);
    EXPECT_NEAR(two[0].pos, 60, 0.1);
    EXPECT_NEAR(two[1].pos, 150, 0.1);
    EXPECT_EQ(two[2].pos, -7.0f);
    EXPECT_EQ(log.count("ANAL_PP2", "Rejected, list full!\n"), 3);

    // No local maximum: no peak.
    std::vector<int32_t> falling(1024);
    for (int i = 0; i < 1024; ++i)
        falling[i] = 5000 - 4 * i;
    EXPECT_EQ(search(falling, CHECKED).count, 0);
}

// NaN and the infinities are refused before the spectrum is read (a NaN once sent the region walks a
// billion channels off the buffer).
TEST(PeakSearch, ResolutionThatIsNotAFiniteNumber)
{
    const auto spectrum = synth::fivePeakSpectrum();
    const struct
    {
        float resolution;
        const char* line;
    } cases[] = {
        {NAN, "Resolution nan is not a finite number!\n"},
        {INFINITY, "Resolution inf is not a finite number!\n"},
        {-INFINITY, "Resolution -inf is not a finite number!\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ZQ_peak untouched[3];
        for (ZQ_peak& p : untouched)
            p.pos = -7.0f;
        LogCapture log;
        // Each flag set must be refused; with four lines in the log, nothing but the refusal is
        // logged.
        for (unsigned flags : {0u, CHECKED | ZQ_BG_PASS, ZQ_FIXED_FWHM, ZQ_BGO})
            EXPECT_EQ(ZQ_search_peaks(spectrum.data(), 1024, 220, c.resolution, untouched, 3, NOMINAL, 0, flags), -1);
        for (const ZQ_peak& p : untouched)
            EXPECT_EQ(p.pos, -7.0f);
        ASSERT_EQ(log.lines().size(), 4u);
        EXPECT_EQ(log.count("ANAL_PP2", c.line), 4);
    }
}

// The width model squares the resolution, so -8 finds what 8 finds, record for record. At 0 every
// expected width is 0, raised to two channels: each line's region is then three channels wide, too
// narrow to fit, and nothing is found.
TEST(PeakSearch, ZeroAndNegativeResolutions)
{
    const auto spectrum = synth::fivePeakSpectrum();
    for (unsigned flags : {0u, ZQ_CHECK_FWHM, ZQ_BGO}) {
        SCOPED_TRACE(flags);
        const Search positive = search(spectrum, flags);
        const Search negative = search(spectrum, flags, 50, -8.0f);
        const auto lines = synth::fiveLines(1.0);
        ASSERT_EQ(negative.count, int(lines.size()));
        ASSERT_EQ(positive.count, negative.count);
        for (int i = 0; i < negative.count; ++i) {
            EXPECT_NEAR(negative.peaks[i].pos, lines[i].pos, 0.1) << "peak " << i;
            // Byte-for-byte equality, so even the fields expectLines does not check must match
            // between 8 and -8.
            EXPECT_EQ(std::memcmp(&negative.peaks[i], &positive.peaks[i], sizeof(ZQ_peak)), 0)
                << "peak " << i;
        }

        LogCapture log;
        const Search zero = search(spectrum, flags, 50, 0.0f);
        EXPECT_EQ(zero.count, 0);
        // At zero every line is still tried as a candidate, and each is rejected as too narrow.
        EXPECT_EQ(log.startingWith("Testing possible peak on ").size(), lines.size());
        EXPECT_EQ(log.count("ANAL_PP2", "Peak too narrow for gaussian fitting!\n"), int(lines.size()));
    }
}

TEST(PeakSearch, ArbitraryCountsStayInsideTheirArrays)
{
    // Spikes, negative and extreme counts, short spectra and every option, under the sanitizers.
    std::mt19937 rng(2718);
    const unsigned options[] = {0, CHECKED, CHECKED | ZQ_KEEP_DUBLET | ZQ_BG_PASS,
                                ZQ_FIXED_FWHM | ZQ_BGO | CHECKED};
    for (int trial = 0; trial < 40; ++trial) {
        // Every fourth trial uses a short spectrum of 1 to 40 channels; since options cycle with
        // the same index, short spectra always run with no flags.
        const int channels = trial % 4 == 0 ? 1 + int(rng() % 40) : 1024;
        std::vector<int32_t> counts(channels);
        for (int32_t& c : counts) {
            // Values 4 and 5 both take the default branch, so moderate counts are drawn twice as
            // often as each other kind.
            switch (rng() % 6) {
            case 0:
                c = int32_t(rng() % 50);
                break;
            case 1:
                c = -int32_t(rng() % 1000);
                break;
            case 2:
                // INT32_MAX appears only in trials divisible by five.
                c = trial % 5 == 0 ? INT32_MAX : int32_t(rng() % 100000);
                break;
            case 3:
                // Either INT32_MIN or INT32_MIN + 1.
                c = INT32_MIN + int32_t(rng() % 2);
                break;
            default:
                c = int32_t(rng() % 5000);
                break;
            }
        }
        // The count must stay within 0 to 20, and every position must lie inside the spectrum.
        const Search s = search(counts, options[trial % 4], 20);
        ASSERT_GE(s.count, 0);
        ASSERT_LE(s.count, 20);
        for (int i = 0; i < s.count; ++i) {
            EXPECT_GE(s.peaks[i].pos, 0.0f);
            EXPECT_LT(s.peaks[i].pos, float(channels));
        }
    }
}
