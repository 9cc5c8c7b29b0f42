// Peak estimate, Gaussian fits, acceptance rules, classification, the peak list and the linear solver.
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "logcapture.h"
#include "peakrecords.h"
#include "zq_subr.h"

using namespace zq;
using logtest::LogCapture;
using LogLine = logtest::CapturedLine;

namespace {

// The Gaussian in curve() uses exp(-4 ln2 u²), which falls to exactly one half at u = ±0.5, so the
// stored fwhm is the true full width at half maximum.
const double LN2 = std::log(2.0);

// Relative FWHM in percent for parameter p at a channel. For example p = 8 at channel 300 gives
// 7.54 %, which is 22.6 channels.
double standardModel(double p, double ch)
{
    return p * p * std::pow(ch, -0.3754);
}

// Linear baseline plus Gaussians of the given FWHM, sampled at every channel.
struct Gauss
{
    double pos, height, fwhm;
};
// Each Gaussian's height is added on top of the linear baseline a0 + a1·k, so the peak's maximum
// above the baseline equals its height.
std::vector<float> curve(int channels, double a0, double a1, std::initializer_list<Gauss> lines)
{
    std::vector<float> buffer(channels);
    for (int k = 0; k < channels; ++k) {
        double v = a0 + a1 * k;
        for (const Gauss& g : lines) {
            const double u = (k - g.pos) / g.fwhm;
            v += g.height * std::exp(-4 * LN2 * u * u);
        }
        buffer[k] = float(v);
    }
    return buffer;
}

// Unused trailing doubles are simply ignored by snprintf, so one helper serves three- and
// four-value formats.
std::string format(const char* fmt, double a, double b, double c, double d = 0)
{
    char text[200];
    std::snprintf(text, sizeof text, fmt, a, b, c, d);
    return text;
}

// pos, fwhm and the region ends are set on a record from peakAt with area 0; every other field is
// left as peakAt made it.
ZQ_peak record(float pos, float fwhm, int left, int right)
{
    ZQ_peak peak = peakAt(pos, 0);
    peak.fwhm = fwhm;
    peak.left = left;
    peak.right = right;
    return peak;
}

} // namespace

TEST(WidthBounds, FourBoundsAroundTheModelWiderBelowChannelFifteen)
{
    // b1 = 0.4 f, b2 = 0.6 f, b3 = 1.6 k f, b4 = 2.2 k f with k = 1.5 below channel 15.
    const struct
    {
        float channel;
        double k;
    } cases[] = {{220, 1.0}, {15, 1.0}, {14.5f, 1.5}, {10, 1.5}};
    for (const auto& c : cases) {
        float b1, b2, b3, b4;
        calc_fwhm_bound(0, 8.0f, c.channel, 1024, 0, &b1, &b2, &b3, &b4);
        const double f = standardModel(8, c.channel);
        EXPECT_NEAR(b1, 0.4 * f, 1e-4) << c.channel;
        EXPECT_NEAR(b2, 0.6 * f, 1e-4) << c.channel;
        EXPECT_NEAR(b3, 1.6 * c.k * f, 1e-4) << c.channel;
        EXPECT_NEAR(b4, 2.2 * c.k * f, 1e-4) << c.channel;
    }
    float b3 = 0;
    // Null pointers for unwanted bounds are skipped, and the bound that was requested is still
    // written.
    calc_fwhm_bound(0, 8.0f, 220, 1024, 0, nullptr, nullptr, &b3, nullptr);
    EXPECT_NEAR(b3, 1.6 * standardModel(8, 220), 1e-4);
}

TEST(AcceptanceRules, SmallestAmplitudeByPosition)
{
    const struct
    {
        float pos;
        float minimum;
    } cases[] = {{0, 10},  {337, 10},   {338, 5},     {675, 5}, {676, 3},
                 {849, 3}, {850, 1.6f}, {1023, 1.6f}, {1024, 1}};
    // The minimum steps down with position at 1024 channels: 10 up to 337, 5 up to 675, 3 up to
    // 849, 1.6 up to 1023, and 1 at 1024.
    for (const auto& c : cases)
        EXPECT_EQ(min_peak_amplitude(c.pos, 1024), c.minimum) << c.pos;
}

TEST(AcceptanceRules, AreaSumsOverTheRegion)
{
    std::vector<float> buffer(20, 0.0f);
    for (int k = 0; k < 20; ++k)
        buffer[k] = 10.0f + k;
    ZQ_peak peak = record(5, 2, 4, 8); // gross 14 + 15 + 16 + 17 + 18 = 80
    peak.bg_a0 = 2.0f;
    peak.bg_a1 = 0.5f; // baseline 4 + 4.5 + 5 + 5.5 + 6 = 25
    // All three fields are preset to 77, so the expectations below prove that each one is
    // recomputed.
    peak.roi = peak.bg = peak.area = 77;
    peak_area(buffer.data(), 20, 0, &peak);
    EXPECT_EQ(peak.roi, 80);
    EXPECT_EQ(peak.bg, 25);
    EXPECT_EQ(peak.area, 55);

    // A baseline above the data: area at least 1, background never negative, gross at least 1.
    peak.bg_a0 = 100.0f;
    peak.bg_a1 = 0.0f;
    peak_area(buffer.data(), 20, 0, &peak);
    // A baseline of 100 over data of 14..18 would give a negative net, so the area is clamped to
    // 1.
    EXPECT_EQ(peak.area, 1);
    peak.bg_a0 = -3.0f;
    std::vector<float> zeros(20, 0.0f);
    peak_area(zeros.data(), 20, 0, &peak);
    EXPECT_EQ(peak.roi, 1);
    EXPECT_EQ(peak.bg, 0);
    // Over five channels the baseline of -3 sums to -15. The area is gross 0 minus -15 = 15,
    // computed from the unclamped sums, while roi and bg are clamped to 1 and 0.
    EXPECT_EQ(peak.area, 15);

    // Channels outside the spectrum count nothing.
    ZQ_peak outside = record(1, 2, -5, 2);
    ZQ_peak inside = record(1, 2, 0, 2);
    outside.bg_a0 = inside.bg_a0 = 1.0f;
    peak_area(buffer.data(), 20, 0, &outside);
    peak_area(buffer.data(), 20, 0, &inside);
    EXPECT_EQ(outside.roi, inside.roi);
    EXPECT_EQ(outside.bg, inside.bg);
    EXPECT_EQ(outside.area, inside.area);
    ZQ_peak high = record(18, 2, 17, 40);
    peak_area(buffer.data(), 20, 0, &high);
    // The region 17..40 is clipped at channel 19, so only the values 27, 28 and 29 count.
    EXPECT_EQ(high.roi, 27 + 28 + 29);
}

TEST(AcceptanceRules, FirstFailingRuleAndItsLine)
{
    // Every record has roi 300 and bg 100, so area / (5 sqrt(roi + bg)) = area / 100.
    struct Case
    {
        const char* name;
        float pos, fwhm;
        int left, right;
        float amplitude;
        int area;
        float qfit;
        int result;
        const char* line;
    } cases[] = {
        {"passes", 300, 16, 280, 320, 100, 1000, 1, 0, nullptr},
        {"amplitude", 300, 16, 280, 320, 9.5f, 1000, 1, -1, "Peak amplitude too small (9.50 vs. 10.00)!\n"},
        {"first rule wins", 300, 16, 280, 320, 9.5f, 99, 1, -1,
         "Peak amplitude too small (9.50 vs. 10.00)!\n"},
        {"amplitude at 700", 700, 16, 680, 720, 2.9f, 1000, 1, -1,
         "Peak amplitude too small (2.90 vs. 3.00)!\n"},
        {"quality at 90", 90, 16, 70, 110, 100, 1000, 25, -1, "Quality of fit too bad(25.00>20)!\n"},
        {"quality at 70", 70, 16, 50, 90, 100, 1000, 25, 0, nullptr},
        {"left ratio", 300, 16, 295, 320, 100, 1000, 1, -1, "Peak left/max ration not in range!\n"},
        {"right ratio", 300, 16, 280, 305, 100, 1000, 1, -1, "Peak right/max ration not in range!\n"},
        {"right ratio above 800", 850, 16, 830, 855, 100, 1000, 1, 0, nullptr},
        {"area", 300, 16, 280, 320, 100, 99, 1, -1, "Peak area too small (area_bg_ratio=0.990)!\n"},
        {"pp low", 300, 4, 297, 340, 100, 1000, 1, -1, "Peak pos ratio not in range(pp_ratio=0.070)!\n"},
        {"pp high", 300, 4, 275, 288, 100, 1000, 1, -1, "Peak pos ratio not in range(pp_ratio=1.923)!\n"},
        {"pp 1.5 passes", 300, 4, 270, 290, 100, 1000, 1, 0, nullptr},
    };
    // Derived numbers: the left-ratio case has 2^(-4 (5/16)²) ≈ 0.76 at channel 295. The pp cases
    // take (pos − left) / (right − left): 3/43 = 0.070, 25/13 = 1.923 and 30/20 = 1.5. Quality 25
    // is refused at position 90 but not at 70, and the right ratio is not checked at 850.
    for (const Case& c : cases) {
        ZQ_peak peak = record(c.pos, c.fwhm, c.left, c.right);
        peak.amplitude = c.amplitude;
        peak.area = c.area;
        peak.roi = 300;
        peak.bg = 100;
        peak.qfit = c.qfit;
        LogCapture log;
        EXPECT_EQ(peak_check_params(&peak, 1024), c.result) << c.name;
        const auto rejections = log.atLevel("ANAL_PP2");
        if (c.line) {
            ASSERT_EQ(rejections.size(), 1u) << c.name;
            EXPECT_EQ(rejections[0].text, c.line) << c.name;
        } else {
            EXPECT_TRUE(rejections.empty()) << c.name;
        }
        // Each case expects both ANAL_PP summary lines whether it passes or fails, so the summary
        // is logged before the rules are applied.
        EXPECT_EQ(log.atLevel("ANAL_PP").size(), 2u) << c.name;
        // c.name is a const char*, so it is wrapped in std::string to compare text rather than
        // pointers.
        if (c.name == std::string("passes")) {
            // Edge ratios 2^(-4 (20 / 16)^2) = 0.013, pp_ratio 20 / 40.
            const std::vector<LogLine> expected = {
                {"ANAL_PP", 0,
                 "Peak amplitude:100.00 Peak area:1000, Peak bg:100, Peak roi:300, Area/bg ratio:10.000 "
                 "pp_ratio:0.500\n"},
                {"ANAL_PP", 0, "Peak left/max ratio:0.013 Peak right/max ratio:0.013\n"},
            };
            EXPECT_EQ(log.lines(), expected);
        }
    }
}

TEST(ChordTest, ShareOfTheModelAboveTheChord)
{
    std::vector<float> flat(100, 10.0f);
    double sum2 = 0;
    // The sum uses the same shape as curve(), since 2^(-4 d²) = exp(-4 ln2 d²), here with height
    // 100 and fwhm 10 over channels 30..69.
    for (int k = 30; k < 70; ++k)
        sum2 += 100 * std::pow(2.0, -4 * std::pow((k - 50) / 10.0, 2));

    LogCapture log;
    // The flat data puts both chord ends at 10, so Sum1 equals Sum2 within 0.1, the ratio prints
    // as 1.000 and the call returns 1.
    EXPECT_EQ(test_fitted_peak(flat.data(), 100, 30, 70, 50, 100, 10, 10, 0), 1);
    ASSERT_EQ(log.lines().size(), 1u);
    float s1 = 0, s2 = 0, ratio = 0;
    ASSERT_EQ(std::sscanf(log.lines()[0].text.c_str(), "Sum1:%f Sum2:%f (ratio=%f)", &s1, &s2, &ratio), 3);
    EXPECT_NEAR(s2, sum2, 0.1);
    EXPECT_NEAR(s1, sum2, 0.1);
    EXPECT_EQ(log.lines()[0].text.substr(log.lines()[0].text.find(" (")), " (ratio=1.000)\n");

    // A chord above the whole model.
    log.clear();
    flat[30] = flat[70] = 1000.0f;
    // With both ends at 1000 the chord lies above every model value, so Sum1 is 0, the ratio limit
    // logs a second line, and the result is 0.
    EXPECT_EQ(test_fitted_peak(flat.data(), 100, 30, 70, 50, 100, 10, 10, 0), 0);
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0].text.substr(0, 9), "Sum1:0.0 ");
    EXPECT_EQ(log.lines()[1], (LogLine{"ANAL_PP2", 0, "Sum1/Sum2 ratio out of limit!\n"}));

    // No channel between start and end (end excluded).
    EXPECT_EQ(test_fitted_peak(flat.data(), 100, 40, 40, 40, 100, 10, 10, 0), 0);

    // Ends outside the spectrum are taken at its edges.
    std::vector<float> ramp(50);
    for (int k = 0; k < 50; ++k)
        ramp[k] = float(k);
    log.clear();
    test_fitted_peak(ramp.data(), 50, -10, 20, 5, 30, 6, 0, 0.5f);
    test_fitted_peak(ramp.data(), 50, 0, 20, 5, 30, 6, 0, 0.5f);
    test_fitted_peak(ramp.data(), 50, 30, 80, 45, 30, 6, 0, 0.5f);
    test_fitted_peak(ramp.data(), 50, 30, 49, 45, 30, 6, 0, 0.5f);
    ASSERT_GE(log.lines().size(), 4u);
    // The Sum lines for start -10 and start 0 match, as do those for end 80 and end 49, which
    // shows the ends are clamped to channels 0 and 49.
    const auto sums = log.startingWith("Sum1:");
    ASSERT_EQ(sums.size(), 4u);
    EXPECT_EQ(sums[0], sums[1]);
    EXPECT_EQ(sums[2], sums[3]);
}

TEST(Estimate, RegionBaselineAndWidthAroundACandidate)
{
    // Fixed width model, p = 10: w = 11 % of 40 = 4.4 channels, idel 1, reach 1.2 w: channels 35..45.
    std::vector<float> buffer(60, 20.0f);
    // Walking outward from 40 over these values gives the lowest points 20 at channel 36 and 15 at
    // channel 43.
    const float values[] = {30, 28, 25, 20, 22, 40, 80, 100, 70, 30, 15, 18, 20, 20, 20}; // channels 33..47
    for (int k = 0; k < 15; ++k)
        buffer[33 + k] = values[k];

    LogCapture log;
    ZQ_peak peak = {};
    // Arguments: candidate channel 40, p = 10 and the fixed width model.
    ASSERT_EQ(estimate_peak_params(buffer.data(), 60, 40, 0, 10, ZQ_FIXED_FWHM, 0, &peak), 0);
    // The walks stop at the minima 36 and 43; baseline through (36, 20) and (43, 15).
    EXPECT_EQ(peak.left, 36);
    EXPECT_EQ(peak.right, 43);
    // The slope is (15 − 20) / (43 − 36), and the amplitude is the peak value 100 minus the
    // baseline at channel 40.
    const double slope = -5.0 / 7.0, intercept = 20 - slope * 36, amplitude = 100 - intercept - slope * 40;
    EXPECT_NEAR(peak.bg_a1, slope, 1e-5);
    EXPECT_NEAR(peak.bg_a0, intercept, 1e-4);
    EXPECT_NEAR(peak.amplitude, amplitude, 1e-4);
    EXPECT_EQ(peak.pos, 40.0f);
    // Half level crossed between 38 and 39 and between 41 and 42.
    auto half = [&](int k) { return intercept + slope * k + amplitude / 2; };
    // Each fraction linearly interpolates where the net signal crosses half height. The
    // denominator is the net rise over one channel, the data step minus the baseline step. The
    // FWHM is the 2 channels from 39 to 41 plus both fractions.
    const double fl = (80 - half(39)) / (80 - 40 - slope);
    const double fr = (70 - half(41)) / (70 - 30 + slope);
    EXPECT_NEAR(peak.fwhm, 2 + fl + fr, 1e-4);

    const std::vector<LogLine> expected = {
        {"ANAL_PP", 0, "width:4.400000 idel:1\n"},
        {"ANAL_PP", 0, format("center:40.0 ampl:%f left:36 right:43\n", peak.amplitude, 0, 0)},
    };
    EXPECT_EQ(log.lines(), expected);
}

TEST(Estimate, LowPeaksSpanTheFullReachWiderBelowChannelThirty)
{
    // Height 10 or less: the edges are not stopped by minima and end one channel inside the reach.
    struct Case
    {
        float candidate;
        int left, right;
    } cases[] = {
        {20, 17, 23}, // w 2.2, reach 2.0: 16..24
        {29, 24, 34}, // w 3.19, reach 2.0: 23..35
        {30, 27, 33}, // w 3.3, reach 1.2: 26..34
    };
    std::vector<float> low(100, 5.0f);
    // With flat data at 5 the net height is 0, below the limit of 10, so the dip at 50 would not
    // stop a walk.
    low[50] = 4.0f; // a minimum that a low peak ignores
    for (const Case& c : cases) {
        ZQ_peak peak = {};
        // Worked case, candidate 29: 2.0 × 3.19 = 6.38 reaches 22.62..35.38, which rounds to
        // 23..35, and one channel inside gives 24..34.
        ASSERT_EQ(estimate_peak_params(low.data(), 100, c.candidate, 0, 10, ZQ_FIXED_FWHM, 0, &peak), 0);
        EXPECT_EQ(peak.left, c.left) << c.candidate;
        EXPECT_EQ(peak.right, c.right) << c.candidate;
    }

    // Standard model at channel 100, p = 8: w = 11.36, region 86..114 without a minimum.
    std::vector<float> bump = curve(1024, 5, 0, {{100, 4, 10}});
    bump[90] = 3.0f;
    // w is the model's percentage of channel 100, converted to channels: 11.36. Then 100 ± 1.2 w =
    // 86.37..113.63 rounds to 86..114, and the expected edges are 87 and 113.
    const double w = standardModel(8, 100) / 100 * 100;
    ZQ_peak peak = {};
    ASSERT_EQ(estimate_peak_params(bump.data(), 1024, 100, 0, 8, 0, 0, &peak), 0);
    EXPECT_EQ(peak.left, std::lround(100 - 1.2 * w) + 1);
    EXPECT_EQ(peak.right, std::lround(100 + 1.2 * w) - 1);
}

TEST(PeakAnalysis, FourChannelRegionFailsTheFit)
{
    std::vector<float> buffer(60, 20.0f);
    buffer[18] = 19;
    buffer[19] = 50;
    buffer[20] = 100;
    buffer[21] = 18;
    ZQ_peak list[4];
    int count = 0;
    LogCapture log;
    // Walking from 20, the lowest points are 19 at channel 18 and 18 at channel 21, so the region
    // is four channels. The fit refuses it, the call returns -2 and adds nothing.
    EXPECT_EQ(peak_analysis(buffer.data(), 60, 220, 1.0f, ZQ_FIXED_FWHM, 20, list, &count, 4), -2);
    EXPECT_EQ(count, 0);
    ASSERT_EQ(log.lines().size(), 5u);
    EXPECT_EQ(log.lines()[0], (LogLine{"ANAL_PP", 0, "Testing possible peak on 20.000000...\n"}));
    EXPECT_EQ(log.lines()[1], (LogLine{"ANAL_PP", 0, "width:2.000000 idel:1\n"}));
    EXPECT_EQ(log.lines()[2].text.substr(log.lines()[2].text.find(" left")), " left:18 right:21\n");
    EXPECT_EQ(log.lines()[3], (LogLine{"ANAL_PP2", 0, "Peak too narrow for gaussian fitting!\n"}));
    EXPECT_EQ(log.lines()[4], (LogLine{"ANAL_PP2", 0, "Gaussian fitting failed!\n"}));
}

TEST(GaussianFit, RecoversAnExactGaussianOnALinearBaseline)
{
    // An exact Gaussian at 300.3, height 1000 and fwhm 20, on the baseline 50 + 0.02 k.
    const std::vector<float> buffer = curve(1024, 50, 0.02, {{300.3, 1000, 20}});
    ZQ_peak peak = {};
    ASSERT_EQ(estimate_peak_params(buffer.data(), 1024, 300, 0, 8, 0, 0, &peak), 0);
    // The estimate fills the record that ZQ_gauss then refines in place. Exact data is expected to
    // give a quality below 0.01.
    ASSERT_EQ(ZQ_gauss(buffer.data(), 1024, &peak), 0);
    EXPECT_NEAR(peak.pos, 300.3, 0.01);
    EXPECT_NEAR(peak.fwhm, 20, 0.02);
    EXPECT_NEAR(peak.amplitude, 1000, 1);
    EXPECT_NEAR(peak.bg_a0, 50, 0.5);
    EXPECT_NEAR(peak.bg_a1, 0.02, 0.002);
    EXPECT_LT(peak.qfit, 0.01);
}

namespace {

// Holds the return code, the list count, the first list entry and the captured log of one
// peak_analysis run.
struct Analysis
{
    int result;
    int count;
    ZQ_peak peak;
    std::vector<LogLine> lines;
};

// One Gaussian of the given FWHM at 300 on a sloping baseline, analysed with p = 8.
Analysis analyse(double fwhm, unsigned flags)
{
    // The peak has height 2000 on the baseline 80 − 0.05 k. peak_analysis is called with candidate
    // channel 300, p = 8 and room for four records.
    const std::vector<float> buffer = curve(1024, 80, -0.05, {{300, 2000, fwhm}});
    ZQ_peak list[4] = {};
    int count = 0;
    LogCapture log;
    const int result = peak_analysis(buffer.data(), 1024, 220, 8, flags, 300, list, &count, 4);
    return {result, count, list[0], log.lines()};
}

// A line matches only when both its level and its full text are equal.
bool has(const std::vector<LogLine>& lines, const std::string& level, const std::string& text)
{
    for (const auto& line : lines) {
        if (line.level == level && line.text == text)
            return true;
    }
    return false;
}

} // namespace

TEST(PeakAnalysis, ClassesByRelativeWidth)
{
    const double f = standardModel(8, 300); // 7.54 %: expected FWHM 22.6 channels
    const double expectedWidth = f / 100 * 300;
    struct Case
    {
        double fwhm;
        int dublet;
        const char* accepted;
    } cases[] = {
        {expectedWidth, 0, "Accepted as singlet.\n"},
        {1.9 * expectedWidth, 1, "Accepted as large dublet.\n"},
        {0.5 * expectedWidth, 2, "Accepted as narrow dublet.\n"},
    };
    for (const Case& c : cases) {
        const Analysis a = analyse(c.fwhm, ZQ_CHECK_FWHM);
        ASSERT_EQ(a.result, 0) << c.fwhm;
        ASSERT_EQ(a.count, 1) << c.fwhm;
        EXPECT_EQ(a.peak.dublet, c.dublet) << c.fwhm;
        EXPECT_NEAR(a.peak.fwhm, c.fwhm, 0.05) << c.fwhm;
        EXPECT_TRUE(has(a.lines, "ANAL_PP3", c.accepted)) << c.fwhm;

        // The bounds are recomputed at the fitted position, since the logged range follows
        // a.peak.pos rather than 300.
        const double g = standardModel(8, a.peak.pos);
        // Singlets log two bounds in the range line; doublets log three.
        const std::string range = c.dublet == 0 ? format("RelFwhm %.2f%% in range (%.2f,%.2f).\n",
                                                         a.peak.rel_fwhm, 0.6 * g, 1.6 * g)
                                                : format("RelFwhm %.2f%% in range (%.2f,%.2f,%.2f).\n",
                                                         a.peak.rel_fwhm, 0.6 * g, 1.6 * g, 2.2 * g);
        EXPECT_TRUE(has(a.lines, "ANAL_PP", range)) << range;
    }

    // A large doublet without decoding is stored whole.
    const Analysis large = analyse(1.9 * expectedWidth, ZQ_CHECK_FWHM);
    // The large-doublet case logs "Decoding failed!" without ever logging "Trying to decode...",
    // and the loop above still counted one stored record with dublet 1.
    EXPECT_TRUE(has(large.lines, "ANAL_PP3", "Decoding failed!\n"));
    EXPECT_FALSE(has(large.lines, "ANAL_PP", "Trying to decode...\n"));

    // Narrower than b1: refused with -4.
    const Analysis tooNarrow = analyse(0.3 * expectedWidth, ZQ_CHECK_FWHM);
    EXPECT_EQ(tooNarrow.result, -4);
    EXPECT_EQ(tooNarrow.count, 0);
    const double g = standardModel(8, 300);
    const std::string line = format("RelFwhm %.2f%% is not in range (%.2f,%.2f,%.2f)!\n",
                                    0.3 * expectedWidth * 100 / 300, 0.6 * g, 1.6 * g, 2.2 * g);
    EXPECT_TRUE(has(tooNarrow.lines, "ANAL_PP2", line)) << line;

    // Without the width check, twice the expected width is still a singlet.
    const Analysis unchecked = analyse(1.9 * expectedWidth, 0);
    EXPECT_EQ(unchecked.result, 0);
    ASSERT_EQ(unchecked.count, 1);
    EXPECT_EQ(unchecked.peak.dublet, 0);
    EXPECT_TRUE(has(unchecked.lines, "ANAL_PP3", "Accepted as singlet.\n"));
}

TEST(PeakList, DuplicatesByStoredWidthAndAFullList)
{
    ZQ_peak list[2] = {};
    int count = 0;
    // Duplicates are judged from fwhm, 20, not from rel_fwhm.
    ZQ_peak first = record(400, 20, 380, 420); // reach 400 x 20 / 400 = 20 channels
    first.rel_fwhm = 1.0f;                     // not the width the rule reads
    LogCapture log;
    EXPECT_EQ(add_peak(list, &count, 2, 0, 0, &first), 0);

    ZQ_peak near = record(419, 1, 0, 0);
    EXPECT_EQ(add_peak(list, &count, 2, 0, 0, &near), -1);
    EXPECT_EQ(log.lines().back(), (LogLine{"ANAL_PP2", 0, "Rejected, already in list!\n"}));
    ZQ_peak below = record(381, 1, 0, 0);
    // Both 419 and 381 lie less than 20 channels from 400, so both count as already listed.
    EXPECT_EQ(add_peak(list, &count, 2, 0, 0, &below), -1);

    ZQ_peak apart = record(420, 1, 0, 0);
    // 420 is exactly 20 channels away and is accepted, so the distance must be strictly below the
    // reach.
    EXPECT_EQ(add_peak(list, &count, 2, 0, 0, &apart), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(list[1].pos, 420.0f);

    ZQ_peak third = record(900, 1, 0, 0);
    // The list holds 2 records, so a third is refused with its own log line and the count stays at
    // 2.
    EXPECT_EQ(add_peak(list, &count, 2, 0, 0, &third), -1);
    EXPECT_EQ(log.lines().back(), (LogLine{"ANAL_PP2", 0, "Rejected, list full!\n"}));
    EXPECT_EQ(count, 2);
}

TEST(LinearSolver, AgreesWithEigenOnRandomSystems)
{
    // A fixed seed makes the set of random systems the same on every run.
    std::mt19937 rng(1812);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    int compared = 0;
    for (int trial = 0; trial < 400; ++trial) {
        const int n = 1 + trial % ZQ_MATINV_MAX;
        const bool normal = trial % 3 == 0; // symmetric positive definite, as the fits build them
        Eigen::MatrixXd m(n, n);
        Eigen::VectorXd v(n);
        for (int r = 0; r < n; ++r) {
            v(r) = uniform(rng);
            for (int c = 0; c < n; ++c)
                m(r, c) = uniform(rng);
        }
        if (normal)
            m = m.transpose() * m + Eigen::MatrixXd::Identity(n, n) * 0.1;
        const Eigen::JacobiSVD<Eigen::MatrixXd> svd(m);
        // Eigen sorts singular values in descending order, so this skips systems whose condition
        // number exceeds 1000.
        if (svd.singularValues()(0) / svd.singularValues()(n - 1) > 1e3)
            continue;

        std::vector<float> matrix(n * n), vector(n);
        for (int r = 0; r < n; ++r) {
            vector[r] = float(v(r));
            for (int c = 0; c < n; ++c) {
                matrix[r * n + c] = float(m(r, c));
                // Rounding the Eigen copy through float makes both solvers see the same
                // coefficients.
                m(r, c) = matrix[r * n + c]; // solve the float system exactly as given
            }
            v(r) = vector[r];
        }
        const Eigen::VectorXd expected = m.fullPivLu().solve(v);
        // The matrix is passed in row-major order, and the solution replaces the right-hand side
        // in vector.
        ASSERT_EQ(ZQ_matinv(matrix.data(), vector.data(), n), 0) << trial;
        const double scale = std::max(1.0, expected.cwiseAbs().maxCoeff());
        for (int r = 0; r < n; ++r)
            EXPECT_NEAR(vector[r], expected(r), 2e-3 * scale)
                << "trial " << trial << " n " << n << " row " << r;
        ++compared;
    }
    // Fewer than 300 compared systems would mean the conditioning filter skipped too many to trust
    // the test.
    EXPECT_GT(compared, 300);
}

TEST(LinearSolver, PivotsAndSingularSystems)
{
    float swap[] = {0, 1, 1, 0};
    float rhs[] = {2, 3};
    // The zero at [0][0] can only be handled by exchanging rows. The expected solution is the
    // right-hand side with its entries swapped.
    ASSERT_EQ(ZQ_matinv(swap, rhs, 2), 0);
    EXPECT_EQ(rhs[0], 3.0f);
    EXPECT_EQ(rhs[1], 2.0f);

    float dependent[] = {1, 2, 2, 4};
    float b2[] = {1, 1};
    EXPECT_EQ(ZQ_matinv(dependent, b2, 2), -2);

    float zero[9] = {};
    float b3[3] = {1, 2, 3};
    EXPECT_EQ(ZQ_matinv(zero, b3, 3), -2);

    float repeated[] = {1, 0.5f, 2, 4, 8, 0.25f, 1, 0.5f, 2};
    // The first and third rows are identical, so the matrix is singular.
    EXPECT_EQ(ZQ_matinv(repeated, b3, 3), -2);

    float tiny[] = {1e-31f};
    float b1[] = {1};
    // A lone pivot of 1e-31 is treated as singular rather than divided by.
    EXPECT_EQ(ZQ_matinv(tiny, b1, 1), -2);

    // Outside the solver's size.
    float big[11 * 11] = {};
    float b11[11] = {};
    EXPECT_EQ(ZQ_matinv(big, b11, 11), -2);
    // A size of 0 is refused the same way as 11.
    EXPECT_EQ(ZQ_matinv(big, b11, 0), -2);
}

TEST(DoubletFit, SharedWidthAndBaselineInTheComponents)
{
    const std::vector<float> buffer = curve(1024, 300, -0.1, {{400, 2000, 25}, {430, 1500, 25}});
    ZQ_peak c1 = {}, c2 = {};
    c1.qfit = c2.qfit = 0;
    c1.energy = 7; // words the fit does not own stay as they were
    float q = -1;
    // The start positions are 405 and 432, against true values of 400 and 430.
    ASSERT_EQ(ZQ_gauss2(buffer.data(), 1024, 0, 405, 432, 2200, 35, 260, 0, 0, 0, 0, 0, &c1, &c2, &q), 0);
    // Half steps stop short of the exact values once the quality settles.
    EXPECT_NEAR(c1.pos, 400, 0.1);
    EXPECT_NEAR(c2.pos, 430, 0.1);
    EXPECT_NEAR(c1.amplitude, 2000, 10);
    EXPECT_NEAR(c2.amplitude, 1500, 10);
    // Exact equality shows that both components store the single shared width and baseline.
    EXPECT_EQ(c1.fwhm, c2.fwhm);
    EXPECT_NEAR(c1.fwhm, 25, 0.1);
    EXPECT_EQ(c1.bg_a0, c2.bg_a0);
    EXPECT_EQ(c1.bg_a1, c2.bg_a1);
    // Region ends are truncated to pos ∓ fwhm.
    EXPECT_EQ(c1.left, int(c1.pos - c1.fwhm));
    EXPECT_EQ(c1.right, int(c1.pos + c1.fwhm));
    EXPECT_EQ(c2.left, int(c2.pos - c2.fwhm));
    EXPECT_EQ(c2.right, int(c2.pos + c2.fwhm));
    EXPECT_EQ(c1.dublet, 0);
    EXPECT_EQ(c1.energy, 7.0f);
    EXPECT_GE(q, 0.0f);

    // Start values it refuses.
    EXPECT_EQ(ZQ_gauss2(buffer.data(), 1024, 0, 405, 432, 2200, 0, 260, 0, 0, 0, 0, 0, &c1, &c2, &q), -3);
    std::vector<float> zeros(1024, 0.0f);
    // All-zero data is refused the same way as a zero start value.
    EXPECT_EQ(ZQ_gauss2(zeros.data(), 1024, 0, 405, 432, 2200, 35, 260, 0, 0, 0, 0, 0, &c1, &c2, &q), -3);
    // A window of 15 points or fewer: 398..412.
    LogCapture log;
    EXPECT_EQ(ZQ_gauss2(buffer.data(), 1024, 0, 405, 406, 2200, 6.5f, 260, 0, 0, 0, 0, 0, &c1, &c2, &q), -1);
    // The short window gives -1 without logging anything.
    EXPECT_TRUE(log.lines().empty());
}

TEST(DoubletDecoding, TrialsAndWindowsStayInsideTheSpectrum)
{
    // A wide peak against each end: trial channels outside the spectrum are skipped.
    struct Case
    {
        int channels;
        double a, b;
        float wide_pos;
        int from, to, first, last;
    } cases[] = {
        {64, 2, 7, 4, -20, 40, 0, 39},
        {1024, 1012, 1020, 1015, 990, 1100, 990, 1023},
    };
    for (const Case& c : cases) {
        const std::vector<float> buffer = curve(c.channels, 30, 0, {{c.a, 500, 6}, {c.b, 500, 6}});
        // A region of ±8 channels around the wide peak, with amplitude 700 above the flat baseline
        // of 30.
        ZQ_peak wide = record(c.wide_pos, 12, int(c.wide_pos) - 8, int(c.wide_pos) + 8);
        wide.amplitude = 700;
        wide.bg_a0 = 30;
        ZQ_peak list[4];
        int count = 0;
        LogCapture log;
        decode_dublet(buffer.data(), &wide, c.channels, 220, 8, ZQ_CHECK_FWHM, list, &count, 4, c.from, c.to,
                      INFINITY);
        const auto trials = log.startingWith("Testing second peak on ");
        // One trial is logged per channel of the requested range after clipping: -20..40 becomes
        // 0..39 at 64 channels, and 990..1100 becomes 990..1023 at 1024 channels.
        ASSERT_EQ(int(trials.size()), c.last - c.first + 1) << c.channels;
        EXPECT_EQ(trials.front(), "Testing second peak on " + std::to_string(c.first) + "...\n");
        EXPECT_EQ(trials.back(), "Testing second peak on " + std::to_string(c.last) + "...\n");
        for (int i = 0; i < count; ++i) {
            // Any records the decoding adds have positions within 0 to channels − 1.
            EXPECT_GE(list[i].pos, 0.0f);
            EXPECT_LT(list[i].pos, float(c.channels));
        }
    }

    // A doublet fit whose window reaches below channel 0 reads only the spectrum.
    const std::vector<float> low = curve(40, 20, 0, {{2, 400, 5}, {7, 400, 5}});
    ZQ_peak c1 = {}, c2 = {};
    float q = 0;
    const int result = ZQ_gauss2(low.data(), 40, 0, 3, 7, 500, 10, 20, 0, 0, 0, 0, 0, &c1, &c2, &q);
    // Only the return code is checked here; it must be one of 0, -1 or -3, and the fitted values
    // are not compared.
    EXPECT_TRUE(result == 0 || result == -1 || result == -3) << result;
}
