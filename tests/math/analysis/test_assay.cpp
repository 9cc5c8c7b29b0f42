// Three-window assay: matrix inversion, calibration from synthetic source spectra and assay.
#include "assay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace zq;

namespace {

// Passing this as live_time makes each window rate equal its summed counts, which the expected
// rates below assume.
constexpr uint32_t oneSecond = 60000000; // live time unit: 1 / (6 x 10^7) s

// Windows on whole channels for 1024 channels: 100-200, 300-400, 500-600.
const float windows[6] = {300, 600, 900, 1200, 1500, 1800};

// Counts per channel of one unit of each component in each window, and the flat background.
const int response[3][3] = {{5, 2, 1}, {1, 6, 2}, {0, 1, 4}};
const int background = 3;

// Builds a spectrum whose channels in window w hold the background plus content[c] x
// response[c][w] summed over the three components. The window bounds are inclusive, so each window
// spans 101 channels. Channels at or past ASSAY_MAX_CHANNELS are never written, even when channels
// is larger.
std::unique_ptr<assay_spectrum> spectrum(const float content[3], int channels = 1024, uint32_t liveTime = oneSecond)
{
    auto s = std::make_unique<assay_spectrum>();
    // Zeroing first leaves at zero every field the assignments skip, including the counts past the
    // channel count.
    memset(s.get(), 0, sizeof *s);
    s->live_time = liveTime;
    s->channels = channels;
    const int bounds[3][2] = {{100, 200}, {300, 400}, {500, 600}};
    for (int i = 0; i < channels && i < ASSAY_MAX_CHANNELS; ++i) {
        float counts = background;
        for (int w = 0; w < 3; ++w)
            if (i >= bounds[w][0] && i <= bounds[w][1])
                for (int c = 0; c < 3; ++c)
                    counts += content[c] * response[c][w];
        // The float sum is truncated toward zero, so the contents should give whole counts. The
        // calibration values here do, for example 0.5 x 2 = 1.
        s->counts[i] = int32_t(counts);
    }
    return s;
}

// Compares two row-major 3 x 3 matrices element by element and names the index that fails.
void expectMatrix(const float* actual, const float* expected)
{
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-6f) << i;
}

// Four sources: 0 to 2 are the calibration inputs and 3 is the reference. factor[s] scales source
// s, and content holds three component amounts per source, with row s starting at 3 x s. matrix
// and background start empty and the tests fill them.
struct Calibration
{
    float factor[4] = {1, 2, 1, 1};
    float content[12] = {10, 1, 2, /**/ 1, 6, 0.5f, /**/ 1, 3, 9, /**/ 1, 0, 1};
    float matrix[9] = {};
    float background[3] = {};

    // The spectrum of input s holds factor x content of its source.
    std::unique_ptr<assay_spectrum> input(int s) const
    {
        const float scaled[3] = {factor[s] * content[3 * s], factor[s] * content[3 * s + 1], factor[s] * content[3 * s + 2]};
        return spectrum(scaled);
    }
};

} // namespace

TEST(Assay, MatrixInverse)
{
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float out[9];
    // matinv returns 0 on success and writes the inverse into out.
    ASSERT_EQ(matinv(identity, out), 0);
    expectMatrix(out, identity);

    const float diagonal[9] = {2, 0, 0, 0, 4, 0, 0, 0, -0.5f};
    const float reciprocal[9] = {0.5f, 0, 0, 0, 0.25f, 0, 0, 0, -2};
    ASSERT_EQ(matinv(diagonal, out), 0);
    expectMatrix(out, reciprocal);

    // A full matrix against its inverse worked by hand: det = -1.
    const float a[9] = {1, 2, 3, 0, 1, 4, 5, 6, 0};
    const float inverse[9] = {-24, 18, 5, 20, -15, -4, -5, 4, 1};
    ASSERT_EQ(matinv(a, out), 0);
    expectMatrix(out, inverse);

    const float singular[9] = {1, 2, 3, 2, 4, 6, 0, 1, 1};
    float untouched[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
    // Row 2 is twice row 1. On -1 the output is left as it was, which is checked here at its first
    // element.
    EXPECT_EQ(matinv(singular, untouched), -1);
    EXPECT_EQ(untouched[0], 7);
    // Singular in exact arithmetic; in float the determinant is rounding noise.
    const float nearlySingular[9] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f};
    EXPECT_EQ(matinv(nearlySingular, untouched), -1);
    const float infinite[9] = {std::numeric_limits<float>::infinity(), 0, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_EQ(matinv(infinite, untouched), -1);
}

TEST(Assay, CalibrationThenAssayRoundTrip)
{
    Calibration cal;
    const auto s1 = cal.input(0), s2 = cal.input(1), s3 = cal.input(2), ref = cal.input(3);
    // Fills cal.matrix from the three inputs and the reference; every value read below goes
    // through this matrix.
    ASSERT_EQ(assay_calib(s1.get(), s2.get(), s3.get(), ref.get(), windows, cal.factor, cal.content, cal.matrix), 0);

    // The reference's window rates are the background.
    const float unit[9] = {1e5f, 0, 0, 0, 1e5f, 0, 0, 0, 1e5f};
    const float noWeights[3] = {0, 0, 0}, zero[3] = {0, 0, 0};
    assay_result refRates;
    ASSERT_EQ(assay_calc(ref.get(), windows, zero, unit, noWeights, &refRates), 0);
    cal.background[0] = refRates.rate1;
    cal.background[1] = refRates.rate2;
    cal.background[2] = refRates.rate3;
    // The reference content {1, 0, 1} gives 3 + 5 + 0 + 0 = 8 counts per channel in window 1. Over
    // 101 channels and one second that is 808.
    EXPECT_FLOAT_EQ(refRates.rate1, 101 * (3 + 5 * 1 + 0 * 1 + 1 * 0));

    const float weights[3] = {1, 0.5f, 2};
    const assay_spectrum* inputs[3] = {s1.get(), s2.get(), s3.get()};
    for (int s = 0; s < 3; ++s) {
        SCOPED_TRACE(s);
        assay_result r;
        ASSERT_EQ(assay_calc(inputs[s], windows, cal.background, cal.matrix, weights, &r), 0);
        const float values[3] = {r.value1, r.value2, r.value3};
        float total = 0;
        for (int c = 0; c < 3; ++c) {
            // Using the reference's rates as the background also removes its components. Each
            // value is therefore the input's scaled content minus the reference's, for example
            // source 1, component 0: 2 x 1 - 1 x 1 = 1.
            const float expected = cal.factor[s] * cal.content[3 * s + c] - cal.factor[3] * cal.content[9 + c];
            EXPECT_NEAR(values[c], expected, 1e-4f * std::max(1.0f, std::fabs(expected))) << c;
            total += weights[c] * expected;
        }
        // total is the weighted sum of the three values.
        EXPECT_NEAR(r.total, total, 1e-4f * std::fabs(total));
    }

    // A new mixture over the reference reads back its own contents.
    const float mixture[3] = {4 + 1, 5, 6 + 1};
    assay_result r;
    // mixture is {4, 5, 6} plus the reference content {1, 0, 1}, which the background takes away
    // again.
    ASSERT_EQ(assay_calc(spectrum(mixture).get(), windows, cal.background, cal.matrix, weights, &r), 0);
    EXPECT_NEAR(r.value1, 4, 4e-4f);
    EXPECT_NEAR(r.value2, 5, 5e-4f);
    EXPECT_NEAR(r.value3, 6, 6e-4f);
}

TEST(Assay, ClampsNegativeRatesAndValues)
{
    const float content[3] = {1, 0, 0};
    const auto s = spectrum(content);
    // Window 2's rate 101 x (3 + 2) = 505 is below its background.
    const float bg[3] = {0, 1000, 0};
    // Each row, scaled by 1e5 and applied to the background-subtracted rates, gives one value. Row
    // 1 copies rate 1, row 2 negates it, and row 3 adds rates 2 and 3.
    const float matrix[9] = {1e5f, 0, 0, /**/ -1e5f, 0, 0, /**/ 0, 1e5f, 1e5f};
    const float weights[3] = {1, 10, 100};
    assay_result r;
    ASSERT_EQ(assay_calc(s.get(), windows, bg, matrix, weights, &r), 0);
    // Content {1, 0, 0} gives 3 + 5 = 8 counts per channel in window 1 and 3 + 1 = 4 in window 3,
    // each over 101 channels.
    EXPECT_FLOAT_EQ(r.rate1, 101 * 8);
    EXPECT_EQ(r.rate2, 0);
    EXPECT_FLOAT_EQ(r.rate3, 101 * 4);
    EXPECT_FLOAT_EQ(r.value1, 101 * 8);
    EXPECT_EQ(r.value2, 0); // negative product
    EXPECT_FLOAT_EQ(r.value3, 101 * 4); // uses the clamped rate 0 of window 2
    // The weights 1, 10 and 100 are applied to the values 808, 0 and 404.
    EXPECT_FLOAT_EQ(r.total, 101 * 8 + 100 * 101 * 4);
}

TEST(Assay, WindowsAtOtherChannelCounts)
{
    struct Case { int channels; int lo, hi; };
    const Case cases[] = {{512, 250, 300}, {256, 125, 150}, {1024, 500, 600}, {700, 500, 600}};
    // One window from 1500 to 1800. The expected channel bounds follow it at each channel count,
    // and 700 channels keep the bounds of 1024.
    const float w[6] = {1500, 1800, 0, 0, 0, 0};
    const float unit[9] = {1e5f, 0, 0, 0, 0, 0, 0, 0, 0};
    const float zero[3] = {0, 0, 0}, weights[3] = {1, 0, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels);
        auto s = std::make_unique<assay_spectrum>();
        memset(s.get(), 0, sizeof *s);
        s->live_time = oneSecond;
        s->channels = c.channels;
        // Channels on and just outside each bound.
        s->counts[c.lo - 1] = 1000;
        s->counts[c.lo] = 1;
        s->counts[c.hi] = 10;
        s->counts[c.hi + 1] = 1000;
        assay_result r;
        ASSERT_EQ(assay_calc(s.get(), w, zero, unit, weights, &r), 0);
        // Only the two inner channels count, 1 + 10, so both bounds are inclusive and neither
        // neighbour holding 1000 is summed.
        EXPECT_FLOAT_EQ(r.rate1, 11);
    }
}

TEST(Assay, RefusedInputs)
{
    const float content[3] = {1, 1, 1};
    const float unit[9] = {1e5f, 0, 0, 0, 1e5f, 0, 0, 0, 1e5f};
    const float zero[3] = {0, 0, 0}, weights[3] = {1, 1, 1};
    assay_result r;
    // Zero, negative and 1025 channels are each refused.
    for (int channels : {0, -5, 1025}) {
        auto s = spectrum(content);
        s->channels = channels;
        // Filling the result with 0x7F bytes makes the zeroing on failure visible.
        memset(&r, 0x7F, sizeof r);
        EXPECT_EQ(assay_calc(s.get(), windows, zero, unit, weights, &r), -1) << channels;
        EXPECT_EQ(r.value1, 0);
        EXPECT_EQ(r.total, 0);
    }
    // A live time of zero is refused, and so is a NaN entry in the matrix.
    EXPECT_EQ(assay_calc(spectrum(content, 1024, 0).get(), windows, zero, unit, weights, &r), -1);
    const float nan[9] = {std::nanf(""), 0, 0, 0, 1e5f, 0, 0, 0, 1e5f};
    EXPECT_EQ(assay_calc(spectrum(content).get(), windows, zero, nan, weights, &r), -1);

    Calibration cal;
    const auto s1 = cal.input(0), s2 = cal.input(1), s3 = cal.input(2), ref = cal.input(3);
    float matrix[9] = {42, 42, 42, 42, 42, 42, 42, 42, 42};
    // A reference with zero live time makes the calibration fail.
    const auto still = spectrum(content, 1024, 0);
    EXPECT_EQ(assay_calib(s1.get(), s2.get(), s3.get(), still.get(), windows, cal.factor, cal.content, matrix), -1);
    // Two calibration sources of the same content: the normal equations are singular.
    float same[12];
    memcpy(same, cal.content, sizeof same);
    // same keeps the contents but overwrites source 2's row with source 1's. Passing s1 for both
    // inputs, with all factors 1, keeps the spectra consistent with those contents.
    memcpy(same + 3, same, 3 * sizeof(float));
    float sameFactor[4] = {1, 1, 1, 1};
    EXPECT_EQ(assay_calib(s1.get(), s1.get(), s3.get(), ref.get(), windows, sameFactor, same, matrix), -1);
    // A failed calibration leaves the output matrix as it was.
    EXPECT_EQ(matrix[0], 42);
}

// A calibration window reaching beyond the spectrum sums the channels the spectrum has.
TEST(Assay, CalibrationWindowsKeepToTheSpectrum)
{
    Calibration cal;
    const auto s1 = cal.input(0), s2 = cal.input(1), s3 = cal.input(2), ref = cal.input(3);
    float inside[9], beyond[9];
    const float edges[6] = {0, 600, 900, 1200, 1500, 3069}; // channels 0-200, 300-400, 500-1023
    const float past[6] = {-30, 600, 900, 1200, 1500, 9000};
    ASSERT_EQ(assay_calib(s1.get(), s2.get(), s3.get(), ref.get(), edges, cal.factor, cal.content, inside), 0);
    ASSERT_EQ(assay_calib(s1.get(), s2.get(), s3.get(), ref.get(), past, cal.factor, cal.content, beyond), 0);
    // Windows reaching below channel 0 or past channel 1023 must give a matrix bit-identical to
    // windows that end at those channels.
    EXPECT_EQ(memcmp(inside, beyond, sizeof inside), 0);
}
