// Dose from spectra and Geiger-Mueller counts, dose units and texts, detection efficiency.
#include "dose.h"
#include "dose_utils.h"
#include "effi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace zq;

TEST(Dose, WeightTableShape)
{
    // The known rows, to the digits given.
    struct Row { int bin; double weight; };
    // Weights of the four-channel bins, indexed by bin; each is checked to a relative 5e-5.
    const Row rows[] = {{4, 0.04442}, {7, 0.02341}, {8, 0.023591}, {16, 0.051631}, {32, 0.19153}, {48, 0.42927},
                        {64, 0.66086}, {80, 0.85684}, {96, 1.0068}, {112, 1.1497}, {128, 1.3088}, {144, 1.4711},
                        {160, 1.6087}, {176, 1.7105}, {192, 1.7908}, {208, 1.8655}, {224, 1.9397}, {240, 2.0144},
                        {254, 2.0801}};
    for (const Row& r : rows)
        EXPECT_NEAR(effi_nai_2x2[r.bin], r.weight, r.weight * 5e-5) << r.bin;
    // The first four bins and the last one are zero. The table falls from bin 4 to bin 7 and rises
    // from there to bin 254.
    for (int b : {0, 1, 2, 3, 255})
        EXPECT_EQ(effi_nai_2x2[b], 0.0f) << b;
    for (int b = 5; b <= 7; ++b)
        EXPECT_LT(effi_nai_2x2[b], effi_nai_2x2[b - 1]) << b;
    for (int b = 8; b <= 254; ++b)
        EXPECT_GT(effi_nai_2x2[b], effi_nai_2x2[b - 1]) << b;
}

TEST(Dose, SpectrumDose)
{
    std::vector<int32_t> ones(DOSE_CHANNELS, 1);
    std::vector<uint16_t> ones16(DOSE_CHANNELS, 1);
    // The dose sums each bin's four channels times its weight, times the second argument, over the
    // third. An all-ones spectrum puts 4 in every bin, so 1210.03 is four times the sum of the
    // weights.
    EXPECT_NEAR(dose_calc(ones.data(), 1, 1), 1210.03f, 0.05f);
    // The 16-bit variant must match exactly, not just closely.
    EXPECT_EQ(dose_calc16(ones16.data(), 1, 1), dose_calc(ones.data(), 1, 1));
    EXPECT_NEAR(dose_calc(ones.data(), 3, 2), 1.5f * 1210.03f, 0.08f);

    std::vector<int32_t> counts(DOSE_CHANNELS, 0);
    EXPECT_EQ(dose_calc(counts.data(), 1000, 1), 0.0f);
    // Channels 0-15 and 1020-1023 weigh nothing.
    for (int i = 0; i < 16; ++i)
        counts[i] = 100000;
    for (int i = 1020; i < 1024; ++i)
        counts[i] = 100000;
    EXPECT_EQ(dose_calc(counts.data(), 1, 1), 0.0f);
    // One bin: its four channels summed, times its weight.
    counts[512] = 3;
    counts[515] = 7;
    // Channels 512 and 515 both fall in bin 128 (512 / 4), whose weight is 1.3088: 10 x 1.3088 x 2
    // / 4.
    EXPECT_NEAR(dose_calc(counts.data(), 2, 4), 10 * 1.3088f * 2 / 4, 1e-4f);

    // Unsigned 16-bit counts are read as such.
    std::vector<uint16_t> high(DOSE_CHANNELS, 0);
    high[512] = 65535;
    EXPECT_NEAR(dose_calc16(high.data(), 1, 1), 65535 * 1.3088f, 65535 * 1.3088f * 5e-5f);
}

TEST(Dose, GeigerMuellerRate)
{
    EXPECT_EQ(dose_calc_gm(0, 10, 2, 0.001f), 0.0f);
    // 1000 counts over 10 give n = 100. The fourth argument corrects this to n / (1 - n x 0.001) =
    // 100 / 0.9, and the third multiplies the result by 2. A zero fourth argument leaves 100.
    EXPECT_NEAR(dose_calc_gm(1000, 10, 2, 0.001f), 2 * 100 / 0.9f, 1e-3f);
    EXPECT_NEAR(dose_calc_gm(1000, 10, 1, 0), 100, 1e-6f);
    // At or past saturation, and without a time, the result is no rate.
    EXPECT_EQ(dose_calc_gm(1000, 1, 1, 0.001f), DOSE_GM_SATURATED);
    // 1000 per second times 0.001 is exactly 1, the saturation point, and 5000 per second lies
    // past it.
    EXPECT_EQ(dose_calc_gm(5000, 1, 1, 0.001f), DOSE_GM_SATURATED);
    EXPECT_EQ(dose_calc_gm(10, 0, 1, 0.001f), DOSE_GM_NO_TIME);
    EXPECT_EQ(dose_calc_gm(10, -3, 1, 0.001f), DOSE_GM_NO_TIME);
}

TEST(Dose, UnitConversion)
{
    struct Case { float value; int32_t type; float expected; };
    // Type 0 is kept, type 1 is scaled by 1.142 (5 to 5.71) and type 2 by 0.1. Any other type
    // gives 0, and negative values scale the same way. EXPECT_EQ demands the exact float.
    const Case cases[] = {{5, 0, 5}, {5, 1, 5.71f}, {5, 2, 0.5f}, {5, 3, 0}, {5, -1, 0}, {-2, 1, -2.284f}};
    for (const Case& c : cases) {
        EXPECT_EQ(dose_conv(c.value, c.type), c.expected) << c.type;
        EXPECT_EQ(dose_conv_to_gy(c.value, c.type), c.expected) << c.type;
    }
}

TEST(Dose, NaI3x3Efficiency)
{
    struct Case { int32_t energy; float expected; };
    const Case cases[] = {{51, 0.12359f}, {100, 0.11599f}, {662, 0.050282f}, {1460, 0.024815f}, {2699, 0.14302f}};
    for (const Case& c : cases)
        EXPECT_NEAR(effi_nai3x3_steel(c.energy), c.expected, c.expected * 1e-4f) << c.energy;
    // 50 and 2700 keV lie just outside the energies that get an efficiency. Outside them, and at
    // zero or negative energy, the efficiency is 0.
    for (int32_t e : {50, 2700, 0, -100, 100000})
        EXPECT_EQ(effi_nai3x3_steel(e), 0.0f) << e;
    // The minimum lies near 1316 keV.
    EXPECT_LT(effi_nai3x3_steel(1316), effi_nai3x3_steel(1200));
    EXPECT_LT(effi_nai3x3_steel(1316), effi_nai3x3_steel(1430));
}

TEST(Dose, DoseTexts)
{
    // U+00B5, the micro sign, prefixes the micro units.
    const QString micro(QChar(0x00B5));
    struct Case { float value; int32_t type; const char* number; QString unit; };
    // Values are in nano units, and type 2 in micro roentgen. For example, 1500 nGy shows as 1.50
    // micro Gy and 2.5e6 nSv as 2.50 mSv, while 1000 nSv stays 1000 nSv. The unknown type 7 falls
    // back to Gy.
    const Case cases[] = {
        {500, 0, "500", "nGy"},
        {1500, 0, "1.50", micro + "Gy"},
        {2.5e6f, 1, "2.50", "mSv"},
        {-3, 0, "-3.000", "nGy"},
        {2000, 2, "2.00", "mR"},
        {3e6f, 2, "3.00", "R"},
        {10, 0, "10", "nGy"},
        {0, 7, "0.00", "nGy"},
        {1000, 1, "1000", "nSv"},
        {1000001, 0, "1.00", "mGy"},
        {999, 2, "999", micro + "R"},
        {5, 2, "5.00", micro + "R"},
        {25000, 1, "25", micro + "Sv"},
    };
    for (const Case& c : cases) {
        // Both outputs start as old, so the checks prove that formatDose overwrites them.
        QString number = "old", unit = "old";
        formatDose(c.value, c.type, &number, &unit);
        EXPECT_EQ(number.toStdString(), c.number) << c.value;
        EXPECT_EQ(unit, c.unit) << c.value;
    }
}
