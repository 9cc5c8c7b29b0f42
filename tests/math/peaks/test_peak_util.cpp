// Look-ups over a peak list: ranges, closeness, ratios and the line-pattern matcher.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "peak_util.h"
#include "peakrecords.h"

using namespace zq;

namespace {

// Singlets, a large doublet (index 2), a narrow doublet (index 5) and a peak without area.
const std::vector<ZQ_peak> LIST = {peakAt(30, 500),     peakAt(100, 800), peakAt(200, 800, 1),
                                   peakAt(220.7f, 300), peakAt(400, 800), peakAt(443.7f, 50, 2),
                                   peakAt(900, 0)};
const int N = int(LIST.size());

} // namespace

TEST(PeakLookups, EqualWithinFactors)
{
    struct Case
    {
        float value, reference, lo, hi;
        int result;
        float diff;
    } cases[] = {
        {104, 100, 0.95f, 1.05f, 1, 4},
        {96, 100, 0.95f, 1.05f, 1, 4},
        {106, 100, 0.95f, 1.05f, 0, INFINITY},
        {94, 100, 0.95f, 1.05f, 0, INFINITY},
        {100, 100, 1, 1, 1, 0},
    };
    for (const Case& c : cases) {
        float diff = -1;
        EXPECT_EQ(peaks_equal(c.value, c.reference, c.lo, c.hi, &diff), c.result) << c.value;
        EXPECT_EQ(diff, c.diff) << c.value;
    }
}

TEST(PeakLookups, SingletsCountedAndIndexed)
{
    EXPECT_EQ(get_num_singlets(LIST.data(), N), 5);
    const int expected[] = {0, 1, 3, 4, 6, 5, 5};
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(find_singlet_index(LIST.data(), N, k), expected[k]) << k;

    const ZQ_peak doublets[] = {peakAt(10, 1, 1), peakAt(20, 1, 2)};
    EXPECT_EQ(get_num_singlets(doublets, 2), 0);
    EXPECT_EQ(find_singlet_index(doublets, 2, 0), 0);
}

TEST(PeakLookups, RangesAndLargestArea)
{
    int count = -1;
    EXPECT_EQ(find_peaks_in_range(&count, LIST.data(), N, 100, 400, 0), 4);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(find_peaks_in_range(&count, LIST.data(), N, 100, 400, 1), 3);
    EXPECT_EQ(find_peaks_in_range(&count, LIST.data(), N, 401, 440, 0), 0);
    EXPECT_EQ(count, 0);

    int index = -5;
    // Three peaks share the largest area: the first wins.
    EXPECT_EQ(find_max_peak_in_range(&index, &count, LIST.data(), N, 100, 400, 0), 1);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(find_max_peak_in_range(&index, &count, LIST.data(), N, 150, 450, 1), 1);
    EXPECT_EQ(index, 4);
    EXPECT_EQ(count, 2);
    // A peak without area is counted but never chosen.
    EXPECT_EQ(find_max_peak_in_range(&index, &count, LIST.data(), N, 850, 1000, 0), 0);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(count, 1);
}

TEST(PeakLookups, ClosestPeakIgnoresAnyRange)
{
    int index = -5, found = -5;
    const ZQ_peak lone[] = {peakAt(900, 10)};
    EXPECT_EQ(find_closest_peak_in_range(&index, &found, lone, 1, 10, 0), 1);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(found, 1);

    EXPECT_EQ(find_closest_peak_in_range(&index, &found, LIST.data(), N, 210, 0), 1);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(find_closest_peak_in_range(&index, &found, LIST.data(), N, 210, 1), 1);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(find_closest_peak_in_range(&index, &found, LIST.data(), N, 150, 0), 1);
    EXPECT_EQ(index, 1); // equal distance to 100 and 200: the first

    EXPECT_EQ(find_closest_peak_in_range(&index, &found, LIST.data(), 0, 150, 0), 0);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(found, 0);
}

TEST(PeakLookups, ClosestRatioFromAReference)
{
    float ratio = -1;
    int index = -5;
    EXPECT_EQ(find_peak_with_closest_ratio(&ratio, &index, 400, LIST.data(), N, 2.0f, 1.9f, 2.1f, 0), 1);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(ratio, 2.0f);
    // The only peak in the window is a doublet.
    EXPECT_EQ(find_peak_with_closest_ratio(&ratio, &index, 400, LIST.data(), N, 2.0f, 1.9f, 2.1f, 1), 0);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(ratio, 0.0f);
    // Two in the window: the nearer to the target.
    EXPECT_EQ(find_peak_with_closest_ratio(&ratio, &index, 400, LIST.data(), N, 1.85f, 1.7f, 2.1f, 0), 1);
    EXPECT_EQ(index, 3);
    EXPECT_FLOAT_EQ(ratio, 400 / 220.7f);
}

TEST(PeakLookups, PairsByRatio)
{
    struct Case
    {
        float ratio, lo, hi;
        int singlets_only, hits, i, j;
    } cases[] = {
        {1, 0, 1000, 0, N, 0, 0},    // every peak paired with itself
        {2, 100, 450, 0, 3, 2, 1},   // 200/100 and 400/200 exact, 443.7/220.7 close: the first exact pair
        {2, 100, 450, 1, 0, 0, 0},   // each of those pairs holds a doublet
        {2.2f, 0, 1000, 0, 2, 3, 1}, // 220.7/100 nearer than 443.7/200
        {2.2f, 0, 1000, 1, 1, 3, 1},
    };
    for (const Case& c : cases) {
        int i = -1, j = -1;
        EXPECT_EQ(find_peaks_with_ratio2(LIST.data(), N, c.ratio, c.lo, c.hi, 0.98f, 1.02f, c.singlets_only,
                                         &i, &j),
                  c.hits)
            << c.ratio << " " << c.singlets_only;
        EXPECT_EQ(i, c.i) << c.ratio << " " << c.singlets_only;
        EXPECT_EQ(j, c.j) << c.ratio << " " << c.singlets_only;
    }
}

TEST(PeakLookups, TriplesByTwoRatios)
{
    int i = -1, j = -1, k = -1;
    EXPECT_EQ(find_peaks_with_ratio3(LIST.data(), N, 2, 4, 0, 1000, 0.99f, 1.01f, 0, &i, &j, &k), 1);
    EXPECT_EQ(i, 4);
    EXPECT_EQ(j, 2);
    EXPECT_EQ(k, 1);
    EXPECT_EQ(find_peaks_with_ratio3(LIST.data(), N, 2, 4, 0, 1000, 0.99f, 1.01f, 1, &i, &j, &k), 0);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(j, 0);
    EXPECT_EQ(k, 0);
    // Repeats are allowed: the first peak in the range with itself.
    EXPECT_EQ(find_peaks_with_ratio3(LIST.data(), N, 1, 1, 50, 1000, 0.99f, 1.01f, 0, &i, &j, &k), 1);
    EXPECT_EQ(i, 1);
    EXPECT_EQ(j, 1);
    EXPECT_EQ(k, 1);
}

namespace {

const float FALLOUT_LINES[6] = {796, 662, 605, 364, 230, 80};
const int FALLOUT_PATTERNS[3 * 6] = {1, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0};
const float NOMINAL[3] = {0, 3, 0}; // a0, a1, a2

struct Match
{
    int result;
    int pattern;
    int lines[8];
    int peaks[8];
};

Match match(const std::vector<ZQ_peak>& list, int min_match, int nlines = 6)
{
    Match m = {};
    m.result = match_peak_pattern(FALLOUT_LINES, FALLOUT_PATTERNS, nlines, 3, list.data(), int(list.size()),
                                  min_match, 0.97f, 1.03f, m.lines, m.peaks, NOMINAL, &m.pattern);
    return m;
}

// A peak at the channel of an energy under the nominal scale, shifted by a gain.
ZQ_peak line(float kev, int area, float gain = 1.0f, int dublet = 0)
{
    return peakAt(kev / 3 * gain, area, dublet);
}

} // namespace

TEST(PatternMatch, LinesRecognisedByTheirRatios)
{
    // 364, 796 and 662 keV in list order, the 662 keV peak a doublet, positions 4 % off the nominal scale.
    const std::vector<ZQ_peak> list = {line(364, 800, 1.04f), line(796, 1000, 1.04f),
                                       line(662, 900, 1.04f, 1), line(1460, 50, 1.04f)};
    const Match m = match(list, 3);
    ASSERT_EQ(m.result, 3);
    EXPECT_EQ(m.pattern, 0);
    EXPECT_EQ(std::vector<int>(m.lines, m.lines + 3), (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(std::vector<int>(m.peaks, m.peaks + 3), (std::vector<int>{1, 2, 0}));

    // 796 and 605 keV with 364: the second pattern.
    const Match second = match({line(796, 1000), line(605, 900), line(364, 800)}, 3);
    ASSERT_EQ(second.result, 3);
    EXPECT_EQ(second.pattern, 1);
}

TEST(PatternMatch, RefusalsAndTheEightStrongestPeaks)
{
    const std::vector<ZQ_peak> three = {line(364, 800), line(796, 1000), line(662, 900)};
    Match m = match({line(796, 1000), line(662, 900)}, 3); // fewer peaks than min_match
    EXPECT_EQ(m.result, 0);
    EXPECT_EQ(m.pattern, -1);
    EXPECT_EQ(match(three, 3, 1).result, 0);
    EXPECT_EQ(match(three, 3, 9).pattern, -1);
    EXPECT_EQ(match(std::vector<ZQ_peak>(), 0).result, 0);

    // Weaker extra peaks do not disturb the match; eight stronger ones push the lines out. The extra
    // peaks lie close together, so no pair of them has the ratio of two lines.
    std::vector<ZQ_peak> weakNoise = three;
    std::vector<ZQ_peak> strongNoise = three;
    for (int s = 0; s < 8; ++s) {
        weakNoise.push_back(peakAt(600.0f + 0.5f * s, 10));
        strongNoise.push_back(peakAt(600.0f + 0.5f * s, 5000));
    }
    EXPECT_EQ(match(weakNoise, 3).result, 3);
    EXPECT_EQ(match(strongNoise, 3).result, 0);
    EXPECT_EQ(match(strongNoise, 3).pattern, -1);
}
