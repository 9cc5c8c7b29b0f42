// Check-source line finders at 1024 and 512 channels.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "check_source.h"
#include "logcapture.h"
#include "peakrecords.h"
#include "zq_stab_result.h"

using namespace zq;
using logtest::LogCapture;
using LogLine = logtest::CapturedLine;

namespace {

// Nominal scale: 3 keV per channel at 1024 channels, 6 at 512.
float ch(float kev, int channels)
{
    // Divides by the keV per channel, 3 at 1024 channels and 6 at 512, so 662 keV maps to channel
    // 220.67 or 110.33.
    return kev / (3.0f * 1024 / channels);
}

// Formats two doubles the same way the code under test does, so a captured log line can be
// compared as a whole string; output past 199 characters is cut off.
std::string text(const char* format, double a, double b)
{
    char line[200];
    std::snprintf(line, sizeof line, format, a, b);
    return line;
}

// Each TEST_P body runs once per channel count given at the bottom of the file.
class CheckSource : public ::testing::TestWithParam<int>
{
protected:
    int channels() const { return GetParam(); }
    // A peak at an energy's nominal channel times a gain.
    ZQ_peak at(float kev, int area, float gain = 1.0f, int dublet = 0) const
    {
        // The last argument, 7.0f, is the width value that find_americium_cesium hands back
        // through its relative-width output in the AmericiumAndCesium test.
        return peakAt(ch(kev, channels()) * gain, area, dublet, 7.0f);
    }
};

} // namespace

TEST(CheckSourceScale, NominalChannels)
{
    EXPECT_FLOAT_EQ(ch(662, 1024), 662.0f / 3);
    EXPECT_FLOAT_EQ(ch(662, 512), 662.0f / 6);
    // Channel 224.5 lies about 1.7 % above the nominal 220.67, and 112.25 later lies the same
    // share above 110.33, so both are accepted while the reported nominal stays at the scale
    // value.
    ZQ_peak cs = peakAt(224.5f, 1000, 0, 6.5f);
    float nominal, found, rel;
    int code;
    // With the X-ray flag 0, null pointers are passed for the X-ray outputs and the call still
    // succeeds.
    ASSERT_EQ(find_cesium(&cs, 1, 1024, &nominal, &found, nullptr, nullptr, &rel, &code, 500, 0, 0), 0);
    EXPECT_FLOAT_EQ(nominal, 662.0f / 3);
    cs.pos = 112.25f;
    ASSERT_EQ(find_cesium(&cs, 1, 512, &nominal, &found, nullptr, nullptr, &rel, &code, 500, 0, 0), 0);
    EXPECT_FLOAT_EQ(nominal, 662.0f / 6);
}

TEST_P(CheckSource, Cobalt)
{
    // Every peak is placed 3 % above its nominal channel, so the search has to tolerate a gain
    // shift.
    const float gain = 1.03f;
    // The 400 keV record is a decoy below the Co pair.
    const std::vector<ZQ_peak> list = {at(400, 3000, gain), at(1173, 900, gain), at(1332, 800, gain)};
    // The sentinel 9s show that every output is overwritten, including the unused second pair,
    // which is set to zero.
    float nominal = 9, found = 9, nominal2 = 9, found2 = 9;
    int code = 9;
    LogCapture log;
    ASSERT_EQ(find_cobalt(list.data(), 3, channels(), &nominal, &found, &nominal2, &found2, &code, 500), 0);
    EXPECT_FLOAT_EQ(nominal, ch(1332, channels()));
    EXPECT_EQ(found, list[2].pos);
    EXPECT_EQ(nominal2, 0.0f);
    EXPECT_EQ(found2, 0.0f);
    EXPECT_EQ(code, 0);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, "ANAL_CO");
    // The nominal ratio printed is 1332 / 1173, and the found ratio is taken from the two
    // positions.
    EXPECT_EQ(log.lines()[0].text,
              text("Co confirmed. Ratio=%.4f(%.4fnom)\n", list[2].pos / list[1].pos, 1.1355499f));

    // The 1332 keV peak must be larger than the minimum; the pair must be singlets; optional outputs.
    log.clear();
    // A minimum of 800 equals the 1332 keV area, so the area must be strictly larger. On refusal
    // the nominal is zeroed and nothing is logged.
    EXPECT_EQ(find_cobalt(list.data(), 3, channels(), &nominal, &found, nullptr, nullptr, &code, 800), -3);
    EXPECT_EQ(nominal, 0.0f);
    EXPECT_TRUE(log.lines().empty());
    const std::vector<ZQ_peak> doublet = {at(1173, 900), at(1332, 800, 1.0f, 1)};
    EXPECT_EQ(find_cobalt(doublet.data(), 2, channels(), &nominal, &found, nullptr, nullptr, &code, 500), -3);
    // Outside 360..2000 keV.
    const std::vector<ZQ_peak> low = {at(300, 900), at(340.66f, 800)};
    // 340.66 / 300 matches the Co ratio of 1.1355, so only the energy window rejects this pair.
    EXPECT_EQ(find_cobalt(low.data(), 2, channels(), &nominal, &found, nullptr, nullptr, &code, 500), -3);
}

TEST_P(CheckSource, Cesium)
{
    const float gain = 0.98f;
    // X-ray line first, as the search delivers the lowest channel first.
    const std::vector<ZQ_peak> list = {at(32, 200, gain), at(400, 300, gain),
                                       peakAt(ch(662, channels()) * gain, 1000, 0, 6.25f)};
    const char* found662 = "Cs 662kev found, selected %.1fch peak, found on %.2fch\n";
    float nominal = 9, found = 9, xn = 9, xf = 9, rel = 9;
    int code = 9;
    LogCapture log;
    // The trailing arguments are the 662 keV minimum area, the X-ray minimum area and the X-ray
    // flag, as the later calls show by changing each one.
    ASSERT_EQ(find_cesium(list.data(), 3, channels(), &nominal, &found, &xn, &xf, &rel, &code, 500, 100, 0),
              0);
    EXPECT_FLOAT_EQ(nominal, ch(662, channels()));
    EXPECT_EQ(found, list[2].pos);
    // rel is the width value given to peakAt for the 662 keV record, 6.25.
    EXPECT_EQ(rel, 6.25f);
    EXPECT_EQ(code, STAB_CS | STAB_REF_CS662);
    EXPECT_EQ(code, 0x088);
    EXPECT_EQ(xn, 0.0f);
    EXPECT_EQ(xf, 0.0f);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], (LogLine{"ANAL", 0, text(found662, nominal, found)}));

    // With the X-ray flag the first record is the 32 keV line.
    log.clear();
    ASSERT_EQ(find_cesium(list.data(), 3, channels(), &nominal, &found, &xn, &xf, &rel, &code, 500, 100, 1),
              0);
    // The X-ray nominal is taken at 32.4 keV, while the test peak sits at 32 keV times the gain.
    EXPECT_FLOAT_EQ(xn, ch(32.4f, channels()));
    EXPECT_EQ(xf, list[0].pos);
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(
        log.lines()[1],
        (LogLine{"ANAL", 0, text("Cs  32kev found, selected %.1fch peak, found on %.2fch\n", xn, xf)}));

    // The X-ray peak too small: -3, the 662 keV pair stays.
    EXPECT_EQ(find_cesium(list.data(), 3, channels(), &nominal, &found, &xn, &xf, &rel, &code, 500, 200, 1),
              -3);
    EXPECT_FLOAT_EQ(nominal, ch(662, channels()));
    EXPECT_EQ(code, 0x088);
    EXPECT_EQ(xn, 0.0f);

    // The first record is the 662 keV peak itself.
    const std::vector<ZQ_peak> only = {list[2]};
    // With the 662 keV peak as the only record, no X-ray line can be found. found still receives
    // the 662 keV position.
    EXPECT_EQ(find_cesium(only.data(), 1, channels(), &nominal, &found, &xn, &xf, &rel, &code, 500, 100, 1),
              -3);
    EXPECT_EQ(found, list[2].pos);

    // An area equal to the minimum is refused.
    log.clear();
    EXPECT_EQ(find_cesium(list.data(), 3, channels(), &nominal, &found, &xn, &xf, &rel, &code, 1000, 100, 0),
              -3);
    // A refusal at the area test logs exactly one line and clears the code to 0.
    EXPECT_EQ(log.lines(), (std::vector<LogLine>{{"ANAL", 0, "Cs not found.\n"}}));
    EXPECT_EQ(code, 0);

    // No singlet between 300 and 3500 keV: nothing logged.
    log.clear();
    const std::vector<ZQ_peak> none = {at(32, 200), at(662, 1000, 1.0f, 1)};
    // The 662 keV record is flagged as a doublet and 32 keV lies below the window, so the search
    // has no candidate at all.
    EXPECT_EQ(find_cesium(none.data(), 2, channels(), &nominal, &found, &xn, &xf, &rel, &code, 500, 100, 0),
              -3);
    EXPECT_TRUE(log.lines().empty());
}

TEST_P(CheckSource, AmericiumAndCesium)
{
    const std::vector<ZQ_peak> list = {at(59.7f, 400, 1.02f), at(662, 1000, 1.02f)};
    float csn = 9, csf = 9, amn = 9, amf = 9, rel = 9;
    int code = 9;
    LogCapture log;
    ASSERT_EQ(
        find_americium_cesium(list.data(), 2, channels(), &csn, &csf, &amn, &amf, &rel, &code, 500, 300), 0);
    EXPECT_FLOAT_EQ(csn, ch(662, channels()));
    EXPECT_EQ(csf, list[1].pos);
    EXPECT_FLOAT_EQ(amn, ch(59.7f, channels()));
    EXPECT_EQ(amf, list[0].pos);
    EXPECT_EQ(rel, 7.0f);
    // The combined Am/Cs search reports the same code as the Cs-only search, 0x088.
    EXPECT_EQ(code, 0x088);
    const std::vector<LogLine> expected = {
        {"STAB", 0, text("Cs-137 662kev found, selected %.1fch peak, found on %.2fch\n", csn, csf)},
        {"STAB", 0, text("Am-241 59kev found, selected %.1fch peak, found on %.2fch\n", amn, amf)},
    };
    EXPECT_EQ(log.lines(), expected);

    // Am peak too small: its line, -3, the Cs pair kept.
    log.clear();
    EXPECT_EQ(
        find_americium_cesium(list.data(), 2, channels(), &csn, &csf, &amn, &amf, &rel, &code, 500, 400), -3);
    // A minimum of 400 equals the Am area. The Cs line is still logged before the Am refusal.
    EXPECT_EQ(log.lines().back(), (LogLine{"STAB", 0, "Am-241 not found.\n"}));
    EXPECT_EQ(csf, list[1].pos);
    EXPECT_EQ(amf, 0.0f);

    // No singlet below 120 keV: -3 without an Am line.
    log.clear();
    const std::vector<ZQ_peak> csOnly = {at(662, 1000)};
    EXPECT_EQ(
        find_americium_cesium(csOnly.data(), 1, channels(), &csn, &csf, &amn, &amf, &rel, &code, 500, 300),
        -3);
    ASSERT_EQ(log.lines().size(), 1u);
    // Only the fixed prefix is compared, because the rest carries the formatted channels.
    EXPECT_EQ(log.lines()[0].text.substr(0, 20), "Cs-137 662kev found,");

    // A Cs peak of exactly the minimum area.
    log.clear();
    EXPECT_EQ(
        find_americium_cesium(list.data(), 2, channels(), &csn, &csf, &amn, &amf, &rel, &code, 1000, 300),
        -3);
    // A Cs refusal logs only its own line, so no Am line follows.
    EXPECT_EQ(log.lines(), (std::vector<LogLine>{{"STAB", 0, "Cs-137 not found.\n"}}));
}

INSTANTIATE_TEST_SUITE_P(Channels, CheckSource, ::testing::Values(1024, 512));
