// Width model, filter history, smoothing filters, candidates and channel/energy conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "peak_util.h"
#include "zq_subr.h"

using namespace zq;

namespace {

double standardModel(double p, double x)
{
    return p * p * std::pow(x, -0.3754);
}

// Output of a filter at channel `at` for a unit impulse at channel `impulse`.
using filter_fn = void (*)(float*, int);

float impulseResponse(filter_fn filter, int channels, int impulse, int at)
{
    std::vector<float> buffer(channels, 0.0f);
    buffer[impulse] = 1.0f;
    filter(buffer.data(), channels);
    return buffer[at];
}

void averageP8(float* buffer, int channels)
{
    ZQ_filter_avg(buffer, channels, 0.0f, 8.0f, 0);
}

void averageP25(float* buffer, int channels)
{
    ZQ_filter_avg(buffer, channels, 0.0f, 25.0f, 0);
}

} // namespace

TEST(WidthModel, ValuesOfTheStandardBgoAndFixedModels)
{
    EXPECT_NEAR(estimate_rel_fwhm(220, 1024, 0, 8.0f, 0), 8.45, 0.005);
    EXPECT_NEAR(estimate_rel_fwhm(220, 1024, 0, 8.0f, 0) / 100 * 220, 18.6, 0.05);
    EXPECT_NEAR(estimate_rel_fwhm(100, 1024, 0, 8.0f, 0), 11.36, 0.005);
    EXPECT_NEAR(estimate_rel_fwhm(220, 1024, 0, 6.8f, ZQ_BGO), 4.34, 0.005);
    EXPECT_NEAR(estimate_rel_fwhm(220, 1024, 0, 6.8f, 0), 6.10, 0.005);
    EXPECT_NEAR(estimate_rel_fwhm(220, 1024, 0, 6.8f, ZQ_BGO), 1.69 * 6.8 * 6.8 * std::pow(220.0, -0.5361),
                1e-4);
    EXPECT_NEAR(estimate_rel_fwhm(731, 1024, 0, 7.3f, 0), standardModel(7.3, 731), 1e-4);

    EXPECT_FLOAT_EQ(estimate_rel_fwhm(500, 1024, 0, 7.0f, ZQ_FIXED_FWHM), 1.1f * 7.0f);
    EXPECT_FLOAT_EQ(estimate_rel_fwhm(500, 1024, 0, 7.0f, ZQ_FIXED_FWHM | ZQ_BGO), 1.1f * 7.0f);
    EXPECT_EQ(estimate_rel_fwhm(0.99f, 1024, 0, 8.0f, 0), 0.0f);
    EXPECT_EQ(estimate_rel_fwhm(0.5f, 1024, 0, 8.0f, ZQ_FIXED_FWHM), 0.0f);

    // A 512-channel spectrum is evaluated at twice the channel number.
    EXPECT_FLOAT_EQ(estimate_rel_fwhm(110, 512, 0, 8.0f, 0), estimate_rel_fwhm(220, 1024, 0, 8.0f, 0));
}

TEST(FilterHistory, HoldsTheLastTwentyValuesNewestFirst)
{
    tmp_buf history;
    tmp_buf_init(&history);
    EXPECT_EQ(history.held, 0);
    for (int v = 1; v <= 25; ++v)
        tmp_buf_insert(&history, float(v));
    EXPECT_EQ(history.held, 20);
    EXPECT_EQ(history.values[0], 25.0f);
    EXPECT_EQ(history.values[19], 6.0f);

    std::vector<float> ahead(30, 7.0f);
    struct Case
    {
        int i, k;
        float value;
        int available;
    } cases[] = {
        {25, 25, 7.0f, 1},  // the channel itself: the buffer
        {25, 29, 7.0f, 1},  // above: the buffer
        {25, 30, 0.0f, 0},  // beyond the spectrum
        {25, 24, 25.0f, 1}, // newest history entry
        {25, 5, 6.0f, 1},   // oldest held entry
        {25, 4, 0.0f, 0},   // older than the history reaches
    };
    for (const Case& c : cases) {
        int available = -1;
        EXPECT_EQ(tmp_buf_get(&history, ahead.data(), 30, c.i, c.k, &available), c.value)
            << c.i << "," << c.k;
        EXPECT_EQ(available, c.available) << c.i << "," << c.k;
    }

    tmp_buf fresh;
    tmp_buf_init(&fresh);
    tmp_buf_insert(&fresh, 3.0f);
    int available = -1;
    EXPECT_EQ(tmp_buf_get(&fresh, ahead.data(), 30, 5, 3, &available), 0.0f); // entry 1 not held yet
    EXPECT_EQ(available, 0);
    // At channel 1 only channel 0 has been passed: channel -1 is unavailable.
    EXPECT_EQ(tmp_buf_get(&fresh, ahead.data(), 30, 1, 0, &available), 3.0f);
    EXPECT_EQ(available, 1);
    EXPECT_EQ(tmp_buf_get(&fresh, ahead.data(), 30, 1, -1, &available), 0.0f);
    EXPECT_EQ(available, 0);
}

TEST(MovingAverage, WindowsFollowTheWidthModelAndTheHistory)
{
    // p = 8 on 1024 channels: channel 220 averages 217..223, channel 100 averages 98..102.
    EXPECT_FLOAT_EQ(impulseResponse(averageP8, 1024, 217, 220), 1.0f / 7.0f);
    EXPECT_FLOAT_EQ(impulseResponse(averageP8, 1024, 223, 220), 1.0f / 7.0f);
    EXPECT_EQ(impulseResponse(averageP8, 1024, 216, 220), 0.0f);
    EXPECT_EQ(impulseResponse(averageP8, 1024, 224, 220), 0.0f);
    EXPECT_FLOAT_EQ(impulseResponse(averageP8, 1024, 98, 100), 1.0f / 5.0f);
    EXPECT_EQ(impulseResponse(averageP8, 1024, 97, 100), 0.0f);
    EXPECT_EQ(impulseResponse(averageP8, 1024, 103, 100), 0.0f);

    // p = 25: the window at 220 is 192..248, but only the 20 channels below 220 are still known,
    // so 200..248 count (49 values).
    EXPECT_FLOAT_EQ(impulseResponse(averageP25, 1024, 200, 220), 1.0f / 49.0f);
    EXPECT_FLOAT_EQ(impulseResponse(averageP25, 1024, 248, 220), 1.0f / 49.0f);
    EXPECT_EQ(impulseResponse(averageP25, 1024, 199, 220), 0.0f);
    EXPECT_EQ(impulseResponse(averageP25, 1024, 249, 220), 0.0f);

    // Channel 0 is its own window.
    EXPECT_FLOAT_EQ(impulseResponse(averageP8, 1024, 0, 0), 1.0f);
}

TEST(GaussianSmoothing, ImpulseResponsesAtTheZoneEdges)
{
    struct Case
    {
        int channels, impulse, at;
        float expected;
    } cases[] = {
        // 1024 channels: unchanged up to 20, 3 taps 21..51, 5 taps 52..85, 7 taps 86..128, 9 taps 129..1019.
        {1024, 20, 20, 1.0f},
        {1024, 20, 21, 0.01087f},
        {1024, 20, 19, 0.0f},
        {1024, 19, 21, 0.0f},
        {1024, 21, 21, 0.97826f},
        {1024, 51, 51, 0.97826f},
        {1024, 51, 50, 0.01087f},
        {1024, 51, 52, 0.19423f},
        {1024, 51, 53, 0.00665f},
        {1024, 52, 52, 0.59826f},
        {1024, 85, 85, 0.59826f},
        {1024, 85, 84, 0.19423f},
        {1024, 85, 83, 0.00665f},
        {1024, 85, 86, 0.24204f},
        {1024, 85, 87, 0.05401f},
        {1024, 85, 88, 0.00443f},
        {1024, 86, 86, 0.39905f},
        {1024, 128, 128, 0.39905f},
        {1024, 128, 127, 0.24204f},
        {1024, 128, 125, 0.00443f},
        {1024, 128, 124, 0.0f},
        {1024, 128, 129, 0.22598f},
        {1024, 128, 130, 0.09719f},
        {1024, 128, 131, 0.02382f},
        {1024, 128, 132, 0.00333f},
        {1024, 128, 133, 0.0f},
        {1024, 129, 129, 0.29937f},
        // The upper end: 1019 is the last filtered channel, 1020..1023 keep their values.
        {1024, 1019, 1019, 0.29937f},
        {1024, 1020, 1020, 1.0f},
        {1024, 1020, 1019, 0.22598f},
        {1024, 1020, 1016, 0.00333f},
        {1024, 1019, 1020, 0.0f},
        {1024, 1023, 1023, 1.0f},
        // 256 channels: no three-tap zone, channels up to 12 unchanged, 13..21 five taps.
        {256, 12, 12, 1.0f},
        {256, 12, 13, 0.19423f},
        {256, 13, 13, 0.59826f},
        {256, 12, 11, 0.0f},
        // 512 channels: 3 taps 21..25, 5 taps 26..42, 7 taps 43..64, 9 taps from 65.
        {512, 25, 25, 0.97826f},
        {512, 26, 26, 0.59826f},
        {512, 43, 43, 0.39905f},
        {512, 64, 64, 0.39905f},
        {512, 65, 65, 0.29937f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(impulseResponse(ZQ_filter_gauss, c.channels, c.impulse, c.at), c.expected)
            << c.channels << " channels, impulse " << c.impulse << ", channel " << c.at;
    }
}

TEST(GaussianSmoothing, TapsBeforeChannelZeroCountNothing)
{
    // 16 channels: channel 3 lies in the nine-tap zone (3 > 16 / 8), its tap at -1 reads 0.
    std::vector<float> ones(16, 1.0f);
    ZQ_filter_gauss(ones.data(), 16);
    const float full = 0.29937f + 2 * (0.22598f + 0.09719f + 0.02382f + 0.00333f);
    EXPECT_NEAR(ones[3], full - 0.00333f, 1e-6);
    EXPECT_NEAR(ones[4], full, 1e-6);
    EXPECT_EQ(ones[12], 1.0f); // the last four keep their values
}

TEST(Derivative, ScalesTheDifferencesToHalfTheLargestValue)
{
    float values[] = {0, 2, 6, 4};
    ZQ_deriv(values, 4);
    // Differences 2, 4, -2 (the last repeated); middle 1, half span 3, largest value 6.
    const float expected[] = {1, 3, -3, -3};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(values[i], expected[i]) << i;

    float flat[] = {5, 5, 5};
    ZQ_deriv(flat, 3);
    for (float v : flat)
        EXPECT_EQ(v, 0.0f);
}

TEST(Candidates, LocalMaximaInAscendingOrder)
{
    // A rise into a plateau gives its first channel; a flat step after a rise counts too.
    const float curve[] = {0, 1, 2, 3, 3, 3, 2, 1, 2, 5, 4, 4};
    float guesses[80];
    const int n = guess_peaks(curve, 12, -5, 40, 0, 0, guesses, 80);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(guesses[0], 3.0f);
    EXPECT_EQ(guesses[1], 9.0f);

    // A range that excludes the rise sees no maximum.
    EXPECT_EQ(guess_peaks(curve, 12, 4, 11, 0, 0, guesses, 80), 1);
    EXPECT_EQ(guesses[0], 9.0f);

    EXPECT_EQ(guess_peaks(curve, 0, 0, -1, 0, 0, guesses, 80), 0);
}

TEST(Candidates, AtMostEightyAndNoRepeats)
{
    std::vector<float> saw(400);
    for (int i = 0; i < 400; ++i)
        saw[i] = float(i % 4 == 1); // a maximum at every channel 4k + 1
    float guesses[80];
    ASSERT_EQ(guess_peaks(saw.data(), 400, 0, 399, 0, 0, guesses, 80), 80);
    EXPECT_EQ(guesses[0], 1.0f);
    EXPECT_EQ(guesses[79], 317.0f);

    float list[3];
    int count = 0;
    EXPECT_EQ(add_pp(list, &count, 1024, 3, 10.0f), 0);
    EXPECT_EQ(add_pp(list, &count, 1024, 3, 10.0f), -1);
    EXPECT_EQ(add_pp(list, &count, 1024, 3, 11.0f), 0);
    EXPECT_EQ(add_pp(list, &count, 1024, 3, 12.0f), 0);
    EXPECT_EQ(add_pp(list, &count, 1024, 3, 13.0f), -1);
    EXPECT_EQ(count, 3);
}

TEST(Conversions, ChannelAndEnergy)
{
    EXPECT_FLOAT_EQ(ch2ene(220.5, 0, 3, 0), 661.5f);
    EXPECT_NEAR(ene2ch(662.0f, 0, 3, 0), 220.667f, 0.0005);
    EXPECT_FLOAT_EQ(ch2ene(100, 0.001, 2.5, -7), float(0.001 * 100 * 100 + 2.5 * 100 - 7));

    // With a2 = 0 the two invert each other, also with an offset.
    for (float ch : {0.0f, 17.25f, 333.3f, 1023.0f})
        EXPECT_NEAR(ene2ch(ch2ene(ch, 0, 2.5, -7), 0, 2.5f, -7), ch, 1e-4f * (1 + ch));

    // The root (-a1 + sqrt(D)) / (2 a2) unless it is negative.
    const double d = 3.0 * 3.0 - 4.0 * 0.001 * (100.0 - 50.0);
    EXPECT_FLOAT_EQ(ene2ch(50, 0.001f, 3, 100), float((-3.0 - std::sqrt(d)) / 0.002));
    EXPECT_NEAR(ene2ch(ch2ene(300, 0.001, 3, 0), 0.001f, 3, 0), 300.0f, 1e-3);

    // An energy the quadratic never reaches.
    EXPECT_TRUE(std::isnan(ene2ch(5, 1, 0, 10)));
}

TEST(Conversions, EnergiesFollowTheCallersCalibration)
{
    ZQ_peak peaks[2] = {};
    peaks[0].pos = 220.5f;
    peaks[1].pos = 100.0f;
    const float nominal[3] = {0, 3, 0};
    calc_energies(peaks, 2, nominal, 0);
    EXPECT_FLOAT_EQ(peaks[0].energy, 661.5f);
    EXPECT_FLOAT_EQ(peaks[1].energy, 300.0f);

    const float quadratic[3] = {-4, 2.5f, 0.001f}; // a0, a1, a2
    calc_energies(peaks, 1, quadratic, 0);
    EXPECT_FLOAT_EQ(peaks[0].energy, float(0.001 * 220.5 * 220.5 + 2.5 * 220.5 - 4));
}
