// Calibration curves: line assignment with the real peak search, the curve and its check, and the
// look-up tables of device families 9 and 4.
#include "linear/lin.h"
#include "linear/m18_lin.h"
#include "linear/m26_lin.h"

#include "logcapture.h"
#include "syntheticspectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace zq;
using analysistest::SyntheticSpectrum;
using logtest::LogCapture;

namespace {

struct Line
{
    const char* nuc;
    double energy;
    double offset = 0; // found minus nominal channel
};

// A list whose lines were found at their nominal channels plus the offsets (E / 3 keV per channel).
lin_assigned_peaks listOf(const std::vector<Line>& lines)
{
    lin_assigned_peaks list;
    memset(&list, 0, sizeof list);
    for (const Line& l : lines) {
        lin_assigned_peak& p = list.peaks[list.num++];
        strncpy(p.nuc, l.nuc, sizeof p.nuc);
        p.nominal = float(l.energy / 3);
        p.found = p.nominal + l.offset;
    }
    return list;
}

const std::vector<Line> identityLines = {{"Ba", 31.7}, {"Am", 59.6}, {"Cs", 662}, {"Co", 1173}, {"Co", 1332}, {"Th", 2615}};

lin_curve identityCurve()
{
    lin_assigned_peaks list = listOf(identityLines);
    lin_curve curve;
    EXPECT_EQ(m26_lin_generate_curve(&list, &curve, 1), 0);
    return curve;
}

// A curve that is the constant y everywhere (part 4 only).
lin_curve constantCurve(double y)
{
    lin_curve curve;
    memset(&curve, 0, sizeof curve);
    curve.q4 = y;
    return curve;
}

// The packed table worked independently: 12-bit fields 2a + 1 and 2b + 1 as a 24-bit big-endian group.
std::vector<uint8_t> packed(const std::vector<int>& values)
{
    std::vector<uint8_t> bytes;
    for (size_t j = 0; j + 1 < values.size(); j += 2) {
        const uint32_t group = (uint32_t(2 * values[j] + 1) << 12) | uint32_t(2 * values[j + 1] + 1);
        bytes.push_back(uint8_t(group >> 16));
        bytes.push_back(uint8_t(group >> 8));
        bytes.push_back(uint8_t(group));
    }
    return bytes;
}

uint16_t byteSum(const std::vector<uint8_t>& bytes)
{
    uint16_t sum = 0;
    for (uint8_t b : bytes)
        sum = uint16_t(sum + b);
    return sum;
}

} // namespace

TEST(CalibrationCurve, IdentityListGivesTheIdentityCurve)
{
    lin_assigned_peaks list = listOf(identityLines);
    lin_curve c;
    ASSERT_EQ(m26_lin_generate_curve(&list, &c, 1), 0);
    EXPECT_EQ(c.gain, 1);
    EXPECT_EQ(c.offset, 0);
    EXPECT_NEAR(c.x1, 19.866667, 1e-5);
    EXPECT_NEAR(c.x2, 220.666667, 1e-4);
    EXPECT_NEAR(c.x3, 391.0, 1e-4);
    EXPECT_EQ(c.c1, 0);
    EXPECT_NEAR(c.k2, 1, 1e-12);
    EXPECT_NEAR(c.q2, 0, 1e-10);
    EXPECT_NEAR(c.k4, 1, 1e-12);
    EXPECT_NEAR(c.q4, 0, 1e-10);
    EXPECT_NEAR(c.p3, 0, 1e-12);
    EXPECT_NEAR(c.p2, 0, 1e-10);
    EXPECT_NEAR(c.p1, 1, 1e-8);
    EXPECT_NEAR(c.p0, 0, 1e-6);
    for (int i = 0; i < list.num; ++i)
        EXPECT_EQ(list.peaks[i].corr, list.peaks[i].found);
    for (double x = -3; x < 1100; x += 0.37)
        ASSERT_NEAR(lin_calc(&c, x), x, 1e-6) << x;

    // The family 4 generator builds the same curve.
    lin_curve c18;
    ASSERT_EQ(m18_lin_generate_curve(&list, &c18, 1, 0.5f), 0);
    EXPECT_EQ(memcmp(&c, &c18, sizeof c), 0);
}

TEST(CalibrationCurve, IdentityLookUpTables)
{
    const lin_curve c = identityCurve();

    // Family 9: output channel round(i / 2), halves up, clamped to 511; hist[511] reads 0.
    std::vector<int16_t> table(1024, -1);
    std::vector<int32_t> hist(1024, -1);
    ASSERT_EQ(m26_lin_generate_lut(&c, 1024, table.data(), hist.data()), 0);
    long sum = 0;
    for (int i = 0; i < 1024; ++i) {
        ASSERT_EQ(table[i], std::min(511, (i + 1) / 2)) << i;
        sum += table[i];
    }
    EXPECT_EQ(sum, 262143);
    EXPECT_EQ(hist[0], 1);
    EXPECT_EQ(hist[1], 2);
    EXPECT_EQ(hist[510], 2);
    EXPECT_EQ(hist[511], 0);
    EXPECT_EQ(hist[512], 0);

    std::vector<int16_t> table2048(2048);
    ASSERT_EQ(m26_lin_generate_lut(&c, 2048, table2048.data(), nullptr), 0);
    sum = 0;
    for (int16_t v : table2048)
        sum += v;
    EXPECT_EQ(sum, 524286);
    EXPECT_EQ(table2048[3], 1);
    EXPECT_EQ(table2048[6], 2);

    // Family 4: values 0..1023 packed in pairs; golden bytes and sum.
    std::vector<uint8_t> out(1536, 0xEE);
    std::vector<int32_t> values(1024, -1);
    uint16_t checksum = 0;
    m18_lin_generate_lut(&c, 1024, out.data(), 0, 1536, values.data(), hist.data(), &checksum);
    std::vector<int> expectedValues(1024);
    for (int i = 0; i < 1024; ++i) {
        expectedValues[i] = i;
        ASSERT_EQ(values[i], i);
        ASSERT_EQ(hist[i], 1);
    }
    EXPECT_EQ(out, packed(expectedValues));
    const std::vector<uint8_t> head = {0x00, 0x10, 0x03, 0x00, 0x50, 0x07};
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 6), head);
    const std::vector<uint8_t> tail = {0x7F, 0xD7, 0xFF};
    EXPECT_EQ(std::vector<uint8_t>(out.end() - 3, out.end()), tail);
    EXPECT_EQ(checksum, 0x6800);
    EXPECT_EQ(byteSum(out), 0x6800);

    std::vector<uint8_t> out2048(3072);
    m18_lin_generate_lut(&c, 2048, out2048.data(), 0, 3072, nullptr, nullptr, &checksum);
    EXPECT_EQ(checksum, 0x0D05);

    // A slice: only its bytes are written, the sum covers the whole table.
    uint8_t middle[1] = {0xEE};
    m18_lin_generate_lut(&c, 1024, middle, 1, 2, nullptr, nullptr, &checksum);
    EXPECT_EQ(middle[0], 0x10);
    EXPECT_EQ(checksum, 0x6800);
    std::vector<uint8_t> last(8, 0xEE);
    m18_lin_generate_lut(&c, 1024, last.data(), 1530, 1538, nullptr, nullptr, &checksum);
    EXPECT_EQ(std::vector<uint8_t>(last.begin(), last.begin() + 6), std::vector<uint8_t>(out.end() - 6, out.end()));
    EXPECT_EQ(last[6], 0);
    EXPECT_EQ(last[7], 0);
}

TEST(CalibrationCurve, PackingAndClamping)
{
    struct Case { double y; uint8_t bytes[3]; int m18; int m26; };
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {0, {0x00, 0x10, 0x01}, 0, 0},     {1023, {0x7F, 0xF7, 0xFF}, 1023, 511},
        {1023.2, {0x7F, 0xF7, 0xFF}, 1023, 511}, {5000, {0x7F, 0xF7, 0xFF}, 1023, 511},
        {-7, {0x00, 0x10, 0x01}, 0, 0},    {0.5, {0x00, 0x30, 0x03}, 1, 0},
        {nan, {0x00, 0x10, 0x01}, 0, 0},   {inf, {0x7F, 0xF7, 0xFF}, 1023, 511},
        {-inf, {0x00, 0x10, 0x01}, 0, 0},  {301.4, {0x25, 0xB2, 0x5B}, 301, 151},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.y);
        const lin_curve c = constantCurve(k.y);
        std::vector<uint8_t> out(1536);
        uint16_t checksum = 0;
        m18_lin_generate_lut(&c, 1024, out.data(), 0, 1536, nullptr, nullptr, &checksum);
        EXPECT_EQ(out[0], k.bytes[0]);
        EXPECT_EQ(out[1], k.bytes[1]);
        EXPECT_EQ(out[2], k.bytes[2]);
        EXPECT_EQ(checksum, uint16_t(512 * (k.bytes[0] + k.bytes[1] + k.bytes[2])));
        std::vector<int32_t> values(1024);
        m18_lin_generate_lut(&c, 1024, out.data(), 0, 0, values.data(), nullptr, &checksum);
        EXPECT_EQ(values[7], k.m18);

        std::vector<int16_t> table(1024);
        std::vector<int32_t> hist(1024);
        ASSERT_EQ(m26_lin_generate_lut(&c, 1024, table.data(), hist.data()), 0);
        EXPECT_EQ(table[7], k.m26);
        EXPECT_EQ(hist[511], 0);
        EXPECT_EQ(hist[k.m26], k.m26 == 511 ? 0 : 1024);
    }
}

// Family 9 refuses channel counts that are not a positive multiple of 1024; the outputs are cleared.
TEST(CalibrationCurve, FamilyNineTableRefusesOtherChannelCounts)
{
    const lin_curve c = identityCurve();
    for (int channels : {0, -1024, 512, 1000, 1536}) {
        SCOPED_TRACE(channels);
        std::vector<int16_t> table(2048, 5);
        std::vector<int32_t> hist(1024, 5);
        EXPECT_EQ(m26_lin_generate_lut(&c, channels, table.data(), hist.data()), -1);
        for (int i = 0; i < std::max(channels, 0); ++i)
            ASSERT_EQ(table[i], 0);
        EXPECT_EQ(hist[100], 0);
    }
    EXPECT_EQ(m26_lin_generate_lut(&c, 1024, nullptr, nullptr), 0);
}

// Family 4 scales any channel count to 1024 by the real quotient channels / 1024. With 512 channels
// (divisor 0.5) and the identity curve, input channel i gives output 2i, so pair k holds a = 4k and
// b = 4k + 2; the fields 2a + 1 and 2b + 1 give:
//   k = 0:   a = 0,    b = 2:    0x001, 0x005 -> 00 10 05
//   k = 1:   a = 4,    b = 6:    0x009, 0x00D -> 00 90 0D
//   k = 100: a = 400,  b = 402:  0x321, 0x325 -> 32 13 25
//   k = 255: a = 1020, b = 1022: 0x7F9, 0x7FD -> 7F 97 FD
// 256 pairs, 768 bytes. Byte sums: byte 0 = k >> 1, 0..127 twice each: 16256; byte 1 = 128 for the 128
// odd k + 16 each + (k >> 5, 0..7 thirty-two times each): 16384 + 4096 + 896 = 21376; byte 2 =
// 2 ((4k + 2) mod 128) + 1, 32 pairs summing 2 x 2048 + 32, eight times: 33024. Total 70656 = 0x11400,
// so the 16-bit sum is 0x1400.
TEST(CalibrationCurve, FamilyFourTableOfFiveHundredTwelveChannels)
{
    const lin_curve c = identityCurve();
    std::vector<uint8_t> out(768, 0xEE);
    std::vector<int32_t> values(512, -1);
    std::vector<int32_t> hist(1024, -1);
    uint16_t checksum = 0;
    m18_lin_generate_lut(&c, 512, out.data(), 0, 768, values.data(), hist.data(), &checksum);

    const struct { int pair; uint8_t bytes[3]; } pairs[] = {
        {0, {0x00, 0x10, 0x05}}, {1, {0x00, 0x90, 0x0D}}, {100, {0x32, 0x13, 0x25}}, {255, {0x7F, 0x97, 0xFD}}};
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.pair);
        EXPECT_EQ(out[3 * p.pair], p.bytes[0]);
        EXPECT_EQ(out[3 * p.pair + 1], p.bytes[1]);
        EXPECT_EQ(out[3 * p.pair + 2], p.bytes[2]);
    }
    EXPECT_EQ(checksum, 0x1400);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ(values[i], 2 * i) << i;
    for (int v = 0; v < 1024; ++v)
        ASSERT_EQ(hist[v], v % 2 == 0 ? 1 : 0) << v;

    // The last pair as a slice; the sum still covers the whole table.
    uint8_t last[3] = {};
    m18_lin_generate_lut(&c, 512, last, 765, 768, nullptr, nullptr, &checksum);
    EXPECT_EQ(last[0], 0x7F);
    EXPECT_EQ(last[1], 0x97);
    EXPECT_EQ(last[2], 0xFD);
    EXPECT_EQ(checksum, 0x1400);
}

// An odd last channel is left out; counts without a whole pair give an empty table.
TEST(CalibrationCurve, FamilyFourTableOfOddAndEmptyChannelCounts)
{
    const lin_curve c = identityCurve();
    // 3 channels: divisor 3/1024; channel 0 gives 0, channel 1 gives 1024/3 = 341.3 -> 341; fields 0x001
    // and 0x2AB -> 00 12 AB, sum 0x12 + 0xAB = 0xBD. Channel 2 is not processed.
    std::vector<uint8_t> out(4, 0xEE);
    std::vector<int32_t> values(3, -1);
    uint16_t checksum = 0;
    m18_lin_generate_lut(&c, 3, out.data(), 0, 4, values.data(), nullptr, &checksum);
    EXPECT_EQ(out, (std::vector<uint8_t>{0x00, 0x12, 0xAB, 0x00}));
    EXPECT_EQ(values, (std::vector<int32_t>{0, 341, -1}));
    EXPECT_EQ(checksum, 0xBD);

    for (int channels : {1, 0, -1024}) {
        SCOPED_TRACE(channels);
        std::vector<uint8_t> cleared(16, 5);
        std::vector<int32_t> hist(1024, 5);
        checksum = 77;
        m18_lin_generate_lut(&c, channels, cleared.data(), 0, 16, nullptr, hist.data(), &checksum);
        EXPECT_EQ(checksum, 0);
        EXPECT_EQ(cleared, std::vector<uint8_t>(16, 0));
        EXPECT_EQ(hist, std::vector<int32_t>(1024, 0));
    }
}

TEST(CalibrationCurve, GeneratorResults)
{
    const std::vector<Line> all = identityLines;
    auto without = [&](double energy) {
        std::vector<Line> lines;
        for (const Line& l : all)
            if (l.energy != energy)
                lines.push_back(l);
        return lines;
    };
    auto shifted = [&](double energy, double offset) {
        std::vector<Line> lines = all;
        for (Line& l : lines)
            if (l.energy == energy)
                l.offset = offset;
        return lines;
    };
    std::vector<Line> allBelow = all;
    allBelow.push_back({"Ac", 239, -10});
    allBelow.push_back({"Ac", 338, -10});

    struct Case { const char* what; std::vector<Line> lines; int needLow; int result; };
    const Case cases[] = {
        {"empty", {}, 0, LIN_NO_59KEV},
        {"no 59.6", without(59.6), 0, LIN_NO_59KEV},
        {"no 662", without(662), 0, LIN_NO_662KEV},
        {"no 31.7, needed", without(31.7), 1, LIN_NO_32KEV},
        {"no 31.7, not needed", without(31.7), 0, LIN_OK},
        {"no 1173", without(1173), 0, LIN_NO_1173KEV},
        {"no 2615", without(2615), 0, LIN_NO_2615KEV},
        {"1332 3.5 above", shifted(1332, 3.5), 0, LIN_OK},
        {"1332 3.6 above", shifted(1332, 3.6), 0, LIN_LINE_DIFF},
        {"1332 3.5 below", shifted(1332, -3.5), 0, LIN_OK},
        {"1332 3.6 below", shifted(1332, -3.6), 0, LIN_LINE_DIFF},
        {"lines 10 below", allBelow, 0, LIN_LINE_DIFF},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        lin_assigned_peaks list = listOf(k.lines);
        lin_curve curve;
        memset(&curve, 0x55, sizeof curve);
        EXPECT_EQ(m26_lin_generate_curve(&list, &curve, k.needLow), k.result);
        list = listOf(k.lines);
        EXPECT_EQ(m18_lin_generate_curve(&list, &curve, k.needLow, 3.5f), k.result);
    }

    // Two lines found on one channel would divide by zero.
    const int pairs[][2] = {{1, 2}, {3, 5}, {0, 1}}; // 59.6/662, 1173/2615, 31.7/59.6 (indices in identityLines)
    for (const auto& pair : pairs) {
        SCOPED_TRACE(pair[0]);
        lin_assigned_peaks list = listOf(all);
        list.peaks[pair[0]].found = list.peaks[pair[1]].found;
        if (pair[0] == 0)
            list.peaks[0].found = lin_nominal_channel(59.6);
        lin_curve curve;
        EXPECT_EQ(m26_lin_generate_curve(&list, &curve, 1), LIN_DEGENERATE);
    }

    // The family 4 limit is the caller's.
    lin_assigned_peaks list = listOf(shifted(1332, 1.5));
    lin_curve curve;
    EXPECT_EQ(m18_lin_generate_curve(&list, &curve, 0, 1.0f), LIN_LINE_DIFF);
    EXPECT_EQ(m18_lin_generate_curve(&list, &curve, 0, 2.0f), LIN_OK);

    // Without a 31.7 keV line part 1 stays empty: part 2 from 0 up, y = x below.
    std::vector<Line> noLow = shifted(59.6, 0.5);
    noLow.erase(noLow.begin());
    list = listOf(noLow);
    ASSERT_EQ(m26_lin_generate_curve(&list, &curve, 0), LIN_OK);
    EXPECT_EQ(curve.x1, 0);
    EXPECT_EQ(curve.c1, 0);
    EXPECT_EQ(lin_calc(&curve, -2), -2);
    EXPECT_DOUBLE_EQ(lin_calc(&curve, 0), curve.q2);
}

TEST(CalibrationCurve, GeneratorLog)
{
    LogCapture log;
    lin_assigned_peaks empty = listOf({});
    lin_curve curve;
    EXPECT_EQ(m26_lin_generate_curve(&empty, &curve, 0), LIN_NO_59KEV);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, "LIN");
    EXPECT_EQ(log.lines()[0].text, "\nLinearization curve calculation\n");

    // Family 9 part lines begin with their number and a colon follows: the back end takes the
    // number as the message code. Family 4 lines have no colon and pass whole.
    log.clear();
    lin_assigned_peaks list = listOf(identityLines);
    ASSERT_EQ(m26_lin_generate_curve(&list, &curve, 0), LIN_OK);
    std::vector<logtest::CapturedLine> parts;
    for (const auto& line : log.lines())
        if (line.data != 0)
            parts.push_back(line);
    ASSERT_EQ(parts.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(parts[i].data, i + 1);
    EXPECT_EQ(parts[0].text, " y = x+0.000000*(x-19.866667)^2\n");
    EXPECT_EQ(parts[1].text, " y = +1.000000*x+0.000000\n");
    EXPECT_EQ(parts[3].text, " y = +1.000000*x+0.000000\n");
    EXPECT_TRUE(log.contains("LIN", "Gain/offset linear correction: y = +1.000000*x+0.000000\n"));
    EXPECT_TRUE(log.contains("LIN", " #   Nuc     Nom.ene      Found     Corr  Nominal     Calc   Diff     Rel\n"));
    EXPECT_TRUE(log.contains("LIN", " 5    Co   1332.0keV    444.0ch  444.0ch  444.0ch  444.0ch    0.0    0.0%\n"));
    EXPECT_TRUE(log.contains("LIN", "avg err = 0.00ch\n"));

    log.clear();
    list = listOf(identityLines);
    ASSERT_EQ(m18_lin_generate_curve(&list, &curve, 0, 3.5f), LIN_OK);
    EXPECT_TRUE(log.contains("LIN", "1. part <   0-  20> y = x+0.000000*(x-19.866667)^2\n"));
    EXPECT_TRUE(log.contains("LIN", "2. part <  20- 221> y = +1.000000*x+0.000000\n"));
    EXPECT_TRUE(log.contains("LIN", "4. part < 391-1024> y = +1.000000*x+0.000000\n"));

    log.clear();
    list = listOf({{"Am", 59.6}, {"Cs", 662}, {"Co", 1173}, {"Co", 1332, 3.6}, {"Th", 2615}});
    EXPECT_EQ(m26_lin_generate_curve(&list, &curve, 0), LIN_LINE_DIFF);
    EXPECT_TRUE(log.contains("LIN", "Channel difference too big!\n"));
    EXPECT_FALSE(log.contains("LIN", " 5    Th"));
}

TEST(CalibrationCurve, PartsMeetAtTheirEnds)
{
    // Found channels off nominal by a gain and a curvature.
    std::vector<Line> lines;
    for (double e : {31.7, 59.6, 81.0, 662.0, 1173.0, 1332.0, 2615.0}) {
        const double n = e / 3;
        lines.push_back({"Xx", e, n * 0.015 + 0.00001 * n * n});
    }
    lin_assigned_peaks list = listOf(lines);
    lin_curve c;
    ASSERT_EQ(m26_lin_generate_curve(&list, &c, 1), LIN_OK);

    // At exactly x1, x2 and x3 the next part applies.
    EXPECT_DOUBLE_EQ(lin_calc(&c, c.x1), c.k2 * c.x1 + c.q2);
    EXPECT_DOUBLE_EQ(lin_calc(&c, c.x3), c.k4 * c.x3 + c.q4);
    // Continuous with continuous slope at x2 and x3.
    const double h = 1e-6;
    for (double x : {c.x2, c.x3}) {
        EXPECT_NEAR(lin_calc(&c, x - h), lin_calc(&c, x), 1e-5) << x;
        const double left = (lin_calc(&c, x - h) - lin_calc(&c, x - 2 * h)) / h;
        const double right = (lin_calc(&c, x + 2 * h) - lin_calc(&c, x + h)) / h;
        EXPECT_NEAR(left, right, 1e-3) << x;
    }
    // Every anchor line maps onto its nominal channel.
    for (double e : {662.0, 1173.0, 2615.0}) {
        double found, nominal;
        ASSERT_EQ(lin_find_values(&list, e / 3, &found, &nominal, 1), 0);
        EXPECT_NEAR(lin_calc(&c, found), nominal, 1e-9) << e;
    }
    // The step at x1 is kept: part 1 ends at x1 while part 2 starts at k2 x1 + q2, because the
    // 59.6 keV line was found off its nominal channel (the curve record's part 1 has no term that
    // could close it without moving the 31.7 keV anchor).
    EXPECT_NEAR(lin_calc(&c, c.x1 - 1e-9), c.x1, 1e-6);
    EXPECT_GT(std::fabs(lin_calc(&c, c.x1) - c.x1), 0.2);
}

TEST(CalibrationCurve, LookupAndReport)
{
    lin_assigned_peaks list = listOf({{"Cs", 31.6, 0.1}, {"Ba", 31.7, 0.2}, {"Am", 59.6, 0.3}});
    double value = -1, nominal = -1;
    ASSERT_EQ(lin_find_values(&list, 31.7 / 3, &value, &nominal, 0), 0);
    EXPECT_NEAR(nominal, 10.533333, 1e-5); // the 31.6 keV entry comes first
    EXPECT_NEAR(value, 10.633333, 1e-5);
    list.peaks[0].corr = 42;
    ASSERT_EQ(lin_find_values(&list, 10.9, &value, &nominal, 1), 0);
    EXPECT_EQ(value, 42);
    value = nominal = -1;
    EXPECT_EQ(lin_find_values(&list, 30, &value, &nominal, 0), -1);
    EXPECT_EQ(value, -1);
    EXPECT_EQ(nominal, -1);

    LogCapture log;
    EXPECT_EQ(lin_test(&list), 0);
    EXPECT_TRUE(log.contains("LIN", " #   Nuc     Nom.ene      Found     Nominal      Diff     Rel\n"));
    EXPECT_TRUE(log.contains("LIN", " 3    Am     59.6keV     20.2ch      19.9ch       0.3    1.5%\n"));
    EXPECT_TRUE(log.contains("LIN", "avg err = 0.22ch\n"));
    lin_assigned_peaks empty = listOf({});
    EXPECT_EQ(lin_test(&empty), -1);
}

namespace {

// Detector response: a gain 1 % high and a slight curvature.
double measured(double energy)
{
    const double n = energy / 3;
    return n * 1.01 + 0.000005 * n * n;
}

std::vector<int32_t> sourceSpectrum(const std::vector<std::pair<double, double>>& lines)
{
    SyntheticSpectrum s(7.0);
    for (const auto& [energy, area] : lines)
        s.line(measured(energy), area);
    return s.counts();
}

} // namespace

TEST(CalibrationCurve, AssignedFromSearchedSpectra)
{
    const std::vector<int32_t> amCsCo = sourceSpectrum({{31.6, 8000}, {59.6, 30000}, {662, 30000}, {1173, 30000},
                                                        {1332, 30000}});
    const std::vector<int32_t> baK = sourceSpectrum({{31.7, 30000}, {81, 30000}, {1462, 30000}});
    const std::vector<int32_t> th = sourceSpectrum({{239, 30000}, {338, 30000}, {583, 30000}, {1593, 30000},
                                                    {2615, 30000}});
    const std::vector<int32_t> shortSpectrum(512, 100);
    lin_spectrum spectra[LIN_SOURCE_TYPES] = {};
    spectra[0] = {1, th.data(), 1024};              // type 0: searched, no lines
    spectra[1] = {1, amCsCo.data(), 1024};
    spectra[2] = {1, baK.data(), 1024};
    spectra[3] = {1, th.data(), 1024};
    spectra[4] = {0, th.data(), 1024};              // not present
    spectra[5] = {1, nullptr, 1024};                // no counts
    spectra[6] = {1, shortSpectrum.data(), 512};    // too short to search

    LogCapture log;
    lin_assigned_peaks list;
    memset(&list, 0x77, sizeof list);
    lin_assign_peaks(spectra, 7.0, &list, 0);

    struct Expected { const char* nuc; double energy; };
    const Expected expected[] = {{"Cs", 31.6}, {"Ba", 31.7}, {"Am", 59.6}, {"Ba", 81},     {"Ac", 239},
                                 {"Ac", 338},  {"Tl", 583},  {"Cs", 662},  {"Co", 1173},   {"Co", 1332},
                                 {" K", 1462}, {"Th", 1593}, {"Th", 2615}};
    ASSERT_EQ(list.num, 13);
    for (int i = 0; i < list.num; ++i) {
        SCOPED_TRACE(expected[i].energy);
        EXPECT_EQ(std::string(list.peaks[i].nuc, strnlen(list.peaks[i].nuc, 4)), expected[i].nuc);
        EXPECT_NEAR(list.peaks[i].nominal, expected[i].energy / 3, 1e-4);
        EXPECT_NEAR(list.peaks[i].found, measured(expected[i].energy), 0.3);
        EXPECT_EQ(list.peaks[i].corr, 0);
    }
    for (int i = list.num; i < MAX_ASSIGNED_PEAKS; ++i)
        EXPECT_EQ(list.peaks[i].nominal, 0);
    EXPECT_TRUE(log.contains("LIN", "Looking for Th 1593.0keV( 531.0ch) peak..."));
    EXPECT_FALSE(log.contains("LIN", "Not found!"));

    lin_curve curve;
    ASSERT_EQ(m26_lin_generate_curve(&list, &curve, 1), LIN_OK);
    for (double e : {59.6, 662.0, 1173.0, 2615.0})
        EXPECT_NEAR(lin_calc(&curve, measured(e)), e / 3, 0.3) << e;
    std::vector<int16_t> table(1024);
    ASSERT_EQ(m26_lin_generate_lut(&curve, 1024, table.data(), nullptr), 0);
    EXPECT_EQ(table[int(std::lround(measured(662)))], 110);
    EXPECT_EQ(table[int(std::lround(measured(2615)))], 436);
}

// Each source window contains its own line: with lines exactly at their nominal channels, every
// line of every source is found (the 964 keV and 1593 keV windows included).
TEST(CalibrationCurve, EverySourceLineLiesInItsWindow)
{
    const std::vector<std::vector<double>> sources = {
        {},
        {59.6, 662, 1173, 1332},
        {81, 1462},
        {239, 338, 583, 1593, 2615},
        {121.8, 244.7, 344.3, 778.9, 867.3, 964, 1408},
        {79.2, 433.9, 614.4, 723},
        {352, 609, 1760, 2204},
    };
    for (size_t type = 1; type < sources.size(); ++type) {
        SCOPED_TRACE(type);
        SyntheticSpectrum s(7.0);
        for (double e : sources[type])
            s.line(e / 3, 40000);
        const std::vector<int32_t> counts = s.counts();
        lin_assigned_peaks list;
        memset(&list, 0, sizeof list);
        LogCapture log;
        EXPECT_EQ(lin_analyze(unsigned(type), counts.data(), 7.0, &list, 0), 0);
        EXPECT_EQ(list.num, int(sources[type].size()));
        for (int i = 0; i < list.num; ++i)
            EXPECT_NEAR(list.peaks[i].found, list.peaks[i].nominal, 1.0) << list.peaks[i].nominal * 3;
    }
}
