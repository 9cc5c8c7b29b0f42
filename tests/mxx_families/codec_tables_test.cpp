// Every command function of the M15, M16, M18, M20, M21, M22 and M28 codecs against a capturing loopback
// peer: the command number, the request bytes (written out by hand from the command descriptions), the
// time-out word, and what the reply becomes. Record replies are copied when they have exactly the record's
// size and not at all when they are one byte longer.

#include "codecrows.h"

#include "comm.h"
#include "m15_comm.h"
#include "m16_comm.h"
#include "m18_comm.h"
#include "m20_comm.h"
#include "m21_comm.h"
#include "m22_comm.h"
#include "m28_comm.h"
#include "mxx_comm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// Joins the parts in the given order, so cat({{0x03, 0x00}, lut}) puts the two-byte table number
// ahead of the 512 table bytes.
Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Copies the characters without the terminating NUL, so text("abc") is 3 bytes; fields that need
// padding add their zeros themselves, as fileHeader does.
Bytes text(const char* s)
{
    return Bytes(s, s + std::strlen(s));
}

using CodecRows::kUntouched;

// One command: what the call must send and what it makes of the peer's reply.
struct Row
{
    // Passed to SCOPED_TRACE so a failing check names its row.
    const char* name = "";
    // Command number the peer answers on and whose captured frames runRow checks.
    int command = 0;
    // Payload the first captured frame must carry byte for byte; empty when the command sends no
    // data.
    Bytes request;
    // Value the frame's word field must hold: mostly 1000, 2000 or 5000, larger for slow commands
    // such as log clearing or table rebuilds.
    int word = 0;
    // Bytes the peer answers with before call runs; record rows ignore it and set their own
    // replies.
    Bytes reply;
    // Runs the call; checks its outs; returns its result.
    std::function<int(int conn)> call;
    // Record replies: the capacity checked with an exact and an oversize reply into this buffer.
    int capacity = -1;
    // When set, runRow takes the record path and never invokes call, which is why fetchesRecord
    // leaves call null.
    std::function<int(int conn, unsigned char* reply)> fetch;
};

// Builds a non-record row: capacity stays -1 and fetch stays empty, so runRow runs call against
// reply.
Row answers(const char* name, int command, int word, Bytes request, Bytes reply, std::function<int(int)> call)
{
    Row row;
    row.name = name;
    row.command = command;
    row.request = std::move(request);
    row.word = word;
    row.reply = std::move(reply);
    row.call = std::move(call);
    return row;
}

// A command with no request data and an empty reply.
Row plain(const char* name, int command, int word, std::function<int(int)> call)
{
    return answers(name, command, word, {}, {}, std::move(call));
}

// A command that sends data and gets an empty reply.
Row sends(const char* name, int command, int word, Bytes request, std::function<int(int)> call)
{
    return answers(name, command, word, std::move(request), {}, std::move(call));
}

// A record of size bytes sent from a pattern: the request is those bytes, or the first sent of them.
Row sendsRecord(const char* name, int command, int word, std::size_t size, std::size_t sent,
                std::function<int(int, const unsigned char*)> call)
{
    // The record is seeded with the command number, and the lambda captures it by value so its
    // bytes outlive this builder for every run of call.
    const Bytes record = pattern(size, command);
    // Only the first sent bytes are expected on the wire: M18_Set_Params, for instance, is handed
    // a 4464-byte record and must send just 464 of it.
    Bytes request(record.begin(), record.begin() + long(sent));
    return sends(name, command, word, request, [record, call](int c) { return call(c, record.data()); });
}

Row fetchesRecord(const char* name, int command, int word, Bytes request, int capacity,
                  std::function<int(int, unsigned char*)> fetch)
{
    // call is null here; runRow never reaches it because fetch is set.
    Row row = sends(name, command, word, std::move(request), nullptr);
    row.capacity = capacity;
    row.fetch = std::move(fetch);
    return row;
}

// A file request header: the 32-byte name field, then two int32.
Bytes fileHeader(const char* name, uint32_t second, uint32_t third)
{
    Bytes header = text(name);
    // resize pads a short name with zeros to 32 bytes and cuts a longer one, so the 40-character
    // name in sharedFileRows goes out as its first 32 characters.
    header.resize(32, 0);
    // The header is 32 + 4 + 4 = 40 bytes; a write's data follows it.
    return cat({header, le32({second, third})});
}

std::vector<Row> m15Rows()
{
    // M15 commands all use word 1000, and multi-byte values go little-endian: 0x1234 is sent as
    // {0x34, 0x12}, 500 as {0xF4, 0x01}, and a backlight of -1 as the single byte 0xFF.
    return {
        fetchesRecord(
            "M15_Get_SW_Version", 1001, 1000, {}, 8,
            [](int c, unsigned char* r) { return M15_Get_SW_Version(c, reinterpret_cast<char*>(r), 1); }),
        answers("M15_Get_Temperature", 1115, 1000, {}, {0x0F, 0x01},
                [](int c) {
                    // {0x0F, 0x01} is 0x010F = 271, expected as 27.1, a tenth of the raw value.
                    float t = 0;
                    const int r = M15_Get_Temperature(c, &t, 1);
                    EXPECT_FLOAT_EQ(t, 27.1f);
                    return r;
                }),
        fetchesRecord("M15_Get_Param", 1013, 1000, {}, 44,
                      [](int c, unsigned char* r) { return M15_Get_Param(c, r, 1); }),
        sendsRecord("M15_Set_Param", 1022, 1000, 44, 44,
                    [](int c, const unsigned char* p) { return M15_Set_Param(c, p, 1); }),
        plain("M15_Test_XRAM", 1016, 1000, [](int c) { return M15_Test_XRAM(c, 1); }),
        sends("M15_Start_Meas", 1019, 1000, {0x34, 0x12, 0x01, 0x00},
              [](int c) { return M15_Start_Meas(c, 0x1234, 1, 1); }),
        plain("M15_Stop_Meas", 1026, 1000, [](int c) { return M15_Stop_Meas(c, 1); }),
        sends("M15_Start_12bit", 1050, 1000, {0xEF, 0xBE},
              [](int c) { return M15_Start_12bit(c, 0xBEEF, 1); }),
        plain("M15_Buzzer_Test", 1101, 1000, [](int c) { return M15_Buzzer_Test(c, 1); }),
        answers("M15_Button_Test", 1104, 1000, {1, 2, 3}, {9, 8},
                [](int c) {
                    // room is 5 though the peer returns only 2 bytes; only those two are read
                    // back.
                    const unsigned char request[] = {1, 2, 3};
                    unsigned char reply[5] = {};
                    const int room = 5;
                    const int r = M15_Button_Test(c, request, 3, reply, &room, 1);
                    EXPECT_EQ(reply[0], 9);
                    EXPECT_EQ(reply[1], 8);
                    return r;
                }),
        sends("M15_Set_LLDiscr", 1106, 1000, {0x02, 0x01},
              [](int c) { return M15_Set_LLDiscr(c, 0x0102, 1); }),
        sends("M15_Set_OffsetADC", 1107, 1000, {0x04, 0x03},
              [](int c) { return M15_Set_OffsetADC(c, 0x0304, 1); }),
        sends("M15_Set_High_Voltage", 1108, 1000, {0xF4, 0x01},
              [](int c) { return M15_Set_High_Voltage(c, 500, 1); }),
        answers("M15_Get_High_Voltage", 1109, 1000, {}, {0xFE, 0xFF},
                [](int c) {
                    short v = 0;
                    const int r = M15_Get_High_Voltage(c, &v, 1);
                    // {0xFE, 0xFF} read as a signed 16-bit value is -2, so the sign must survive.
                    EXPECT_EQ(v, -2);
                    return r;
                }),
        sends("M15_Set_Backlight", 1110, 1000, {0xFF}, [](int c) { return M15_Set_Backlight(c, -1, 1); }),
        answers("M15_Get_4_Voltage", 1113, 1000, {}, {1, 0, 2, 0, 3, 0, 0xFF, 0xFF},
                [](int c) {
                    short v[4] = {};
                    const int r = M15_Get_4_Voltage(c, &v[0], &v[1], &v[2], &v[3], 1);
                    EXPECT_EQ(v[0], 1);
                    EXPECT_EQ(v[1], 2);
                    EXPECT_EQ(v[2], 3);
                    EXPECT_EQ(v[3], -1);
                    short third = 0;
                    // Null outs are skipped: with only the third pointer given, the call still
                    // returns 0 and writes 3 from the same reply, which the peer still holds.
                    EXPECT_EQ(M15_Get_4_Voltage(c, nullptr, nullptr, &third, nullptr, 1), 0);
                    EXPECT_EQ(third, 3);
                    return r;
                }),
        answers("M15_Get_Voltage", 1116, 1000, {}, {0x10, 0x00},
                [](int c) {
                    short v = 0;
                    const int r = M15_Get_Voltage(c, &v, 1);
                    EXPECT_EQ(v, 16);
                    return r;
                }),
        answers("M15_Get_Current", 1117, 1000, {}, {0x00, 0x80},
                [](int c) {
                    short v = 0;
                    const int r = M15_Get_Current(c, &v, 1);
                    // {0x00, 0x80} is 0x8000, the lowest short, -32768.
                    EXPECT_EQ(v, -32768);
                    return r;
                }),
        answers("M15_Get_Accum_Current", 1118, 1000, {}, {0x07, 0x00},
                [](int c) {
                    short v = 0;
                    const int r = M15_Get_Accum_Current(c, &v, 1);
                    EXPECT_EQ(v, 7);
                    return r;
                }),
    };
}

std::vector<Row> m16Rows()
{
    // The 512-byte table that both the expected Set_LUT request and the call use; the Set_LUT
    // lambda captures its own copy.
    const Bytes lut = pattern(512, 77);
    // The LUT rebuilds carry words 10000 and 20000, and Set_LUT 10000; the other M16 commands use
    // 1000. Set_LUT with a null table and a null reply out must still send 512 zero bytes after
    // the table number.
    return {
        fetchesRecord(
            "M16_Get_SW_Version", 1001, 1000, {}, 8,
            [](int c, unsigned char* r) { return M16_Get_SW_Version(c, reinterpret_cast<char*>(r), 1); }),
        answers("M16_Test_USB", 1002, 1000, {0xAA, 0xBB}, {0x5A},
                [](int c) {
                    const unsigned char request[] = {0xAA, 0xBB};
                    unsigned char reply = 0;
                    int length = 0;
                    const int r = M16_Test_USB(c, request, 2, &reply, &length, 1);
                    EXPECT_EQ(reply, 0x5A);
                    // A one-byte reply must set length to 1.
                    EXPECT_EQ(length, 1);
                    return r;
                }),
        answers("M16_Get_High_Voltage", 1010, 1000, {}, {0x20, 0x03},
                [](int c) {
                    unsigned short pot = 0;
                    float volts = 0;
                    const int r = M16_Get_High_Voltage(c, &pot, &volts, 1);
                    // {0x20, 0x03} is 0x0320 = 800 raw, and the converted volts value is checked
                    // to within 0.001.
                    EXPECT_EQ(pot, 800);
                    EXPECT_NEAR(volts, 778.3f, 0.001f);
                    return r;
                }),
        sends("M16_Set_High_Voltage", 1011, 1000, {0x20, 0x03},
              [](int c) { return M16_Set_High_Voltage(c, 800, 1); }),
        answers("M16_Get_LLDiscr", 1008, 1000, {}, {0x00, 0x08},
                [](int c) {
                    unsigned short raw = 0;
                    float level = 0;
                    const int r = M16_Get_LLDiscr(c, &raw, &level, 1);
                    EXPECT_EQ(raw, 2048);
                    EXPECT_FLOAT_EQ(level, 1215.0f);
                    return r;
                }),
        sends("M16_Set_LLDiscr", 1009, 1000, {0x34, 0x12},
              [](int c) {
                  // The discriminator value is given as two bytes and sent unchanged.
                  const unsigned char value[] = {0x34, 0x12};
                  return M16_Set_LLDiscr(c, value, 1);
              }),
        answers("M16_Get_Offset_ADC0", 1003, 1000, {}, {0x6C, 0x07},
                [](int c) {
                    unsigned short raw = 0;
                    float offset = 0;
                    const int r = M16_Get_Offset_ADC0(c, 2000, &raw, &offset, 1);
                    // {0x6C, 0x07} is 0x076C = 1900 raw.
                    EXPECT_EQ(raw, 1900);
                    EXPECT_NEAR(offset, 0.927f, 0.0005f);
                    return r;
                }),
        sends("M16_Set_Offset_ADC0", 1004, 1000, {0x02, 0x01},
              [](int c) { return M16_Set_Offset_ADC0(c, 0x0102, 1); }),
        answers("M16_Get_Gain_ADC0", 1005, 1000, {}, {0x00, 0x20, 0x00, 0x00},
                [](int c) {
                    int raw = 0;
                    float gain = 0;
                    const int r = M16_Get_Gain_ADC0(c, 4096, &raw, &gain, 1);
                    // {0x00, 0x20, 0x00, 0x00} is the 32-bit value 8192.
                    EXPECT_EQ(raw, 8192);
                    EXPECT_FLOAT_EQ(gain, 1.03125f);
                    return r;
                }),
        sends("M16_Set_Gain_ADC0", 1006, 1000, {0x00, 0x10},
              [](int c) { return M16_Set_Gain_ADC0(c, 4096, 1); }),
        fetchesRecord("M16_Get_Param", 1012, 1000, {}, 128,
                      [](int c, unsigned char* r) { return M16_Get_Param(c, r, 1); }),
        answers("M16_Get_ADC0", 1013, 1000, {}, {0x00, 0x80},
                [](int c) {
                    unsigned short raw = 0;
                    float level = 0;
                    const int r = M16_Get_ADC0(c, &raw, &level, 1);
                    EXPECT_EQ(raw, 32768);
                    EXPECT_FLOAT_EQ(level, 1215.0f);
                    return r;
                }),
        plain("M16_Test_XRAM", 1016, 1000, [](int c) { return M16_Test_XRAM(c, 1); }),
        answers("M16_Get_Temperature", 1017, 1000, {}, {0xFD, 0x00},
                [](int c) {
                    float t = 0;
                    const int r = M16_Get_Temperature(c, &t, 1);
                    // {0xFD, 0x00} is 253 raw, expected as 25.3.
                    EXPECT_FLOAT_EQ(t, 25.3f);
                    return r;
                }),
        answers("M16_Get_3_Voltage", 1018, 1000, {}, {0x00, 0x04, 0x00, 0x02, 0x00, 0x02},
                [](int c) {
                    float v1 = 0, v2 = 0, v3 = 0;
                    const int r = M16_Get_3_Voltage(c, &v1, &v2, &v3, 1);
                    // The three 16-bit words 0x0400, 0x0200 and 0x0200 are converted one by one,
                    // so the equal raw words of v2 and v3 give equal voltages.
                    EXPECT_NEAR(v1, 2008.26f, 0.01f);
                    EXPECT_NEAR(v2, 2.43f, 0.0001f);
                    EXPECT_NEAR(v3, 2.43f, 0.0001f);
                    return r;
                }),
        sends("M16_Start_Meas", 1019, 1000, {0x05, 0x00}, [](int c) { return M16_Start_Meas(c, 5, 1); }),
        plain("M16_LUT_LIN", 1023, 10000, [](int c) { return M16_LUT_LIN(c, 1); }),
        plain("M16_LUT_SQ", 1025, 20000, [](int c) { return M16_LUT_SQ(c, 1); }),
        plain("M16_Stop_Meas", 1026, 1000, [](int c) { return M16_Stop_Meas(c, 1); }),
        answers("M16_Set_LUT", 1027, 10000, cat({{0x03, 0x00}, lut}), {0x34, 0x12},
                [lut](int c) {
                    unsigned short reply = 0;
                    // Table number 3 goes first as two bytes, then the 512 table bytes; the {0x34,
                    // 0x12} reply must land in reply as 0x1234.
                    const int r = M16_Set_LUT(c, 3, lut.data(), &reply, 1);
                    EXPECT_EQ(reply, 0x1234);
                    return r;
                }),
        answers("M16_Set_LUT without a table", 1027, 10000, cat({{0x04, 0x00}, zeros(512)}), {0x00, 0x00},
                [](int c) { return M16_Set_LUT(c, 4, nullptr, nullptr, 1); }),
        answers("M16_get_LUT_chsum", 1028, 1000, {}, {0xCD, 0xAB},
                [](int c) {
                    unsigned short v = 0;
                    const int r = M16_get_LUT_chsum(c, &v, 1);
                    // {0xCD, 0xAB} read little-endian is 0xABCD.
                    EXPECT_EQ(v, 0xABCD);
                    return r;
                }),
        sends("M16_scan", 1032, 1000, {0x07, 0x00}, [](int c) { return M16_scan(c, 7, 1); }),
        sends("M16_Start_16bit", 1050, 1000, {0x09, 0x00}, [](int c) { return M16_Start_16bit(c, 9, 1); }),
        answers("M16_Get_Offset_Calibration", 1055, 1000, {}, {0x11, 0x00},
                [](int c) {
                    unsigned short v = 0;
                    const int r = M16_Get_Offset_Calibration(c, &v, 1);
                    EXPECT_EQ(v, 0x11);
                    return r;
                }),
        answers("M16_Get_Gain_Calibration", 1056, 1000, {}, {0x22, 0x01},
                [](int c) {
                    unsigned short v = 0;
                    const int r = M16_Get_Gain_Calibration(c, &v, 1);
                    EXPECT_EQ(v, 0x122);
                    return r;
                }),
        plain("M16_set_linearity_calibration", 1057, 1000,
              [](int c) { return M16_set_linearity_calibration(c, 1); }),
    };
}

std::vector<Row> m18Rows()
{
    // Wraps any M18 function with two int outs into a row call that expects 1 and -2, the two
    // values countReply encodes.
    auto counts = [](int (*f)(int, int*, int*, int)) {
        return [f](int c) {
            int a = 0, b = 0;
            const int r = f(c, &a, &b, 1);
            EXPECT_EQ(a, 1);
            EXPECT_EQ(b, -2);
            return r;
        };
    };
    // int32 1 then int32 -2 (0xFFFFFFFE), both little-endian; shared by the log-count rows.
    const Bytes countReply = {1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF};
    // Entry reads do not send their arguments in call order: Get_Stab_Log_Entry(1, 2, 3) sends 1,
    // 3, 2, and Get_Spect_Log_Entry(1, 2, 3) sends 2, 1, 3. The two Ident rows pair the value 0
    // with the first buffer (1484 bytes) and 3 with the second (2100 bytes), each with the other
    // buffer null. Set_Params sends 464 bytes of a 4464-byte record, and Clear_Logs carries word
    // 50000.
    return {
        fetchesRecord("M18_Get_Params", 8004, 2000, {}, 4464,
                      [](int c, unsigned char* r) { return M18_Get_Params(c, r, 1); }),
        sendsRecord("M18_Set_Params", 8005, 2000, 4464, 464,
                    [](int c, const unsigned char* p) { return M18_Set_Params(c, p, 1); }),
        fetchesRecord("M18_Get_Status", 8006, 2000, {}, 88,
                      [](int c, unsigned char* r) { return M18_Get_Status(c, r, 1); }),
        answers("M18_Get_Stab_Log_Num_Entries", 8009, 5000, {}, countReply,
                counts(M18_Get_Stab_Log_Num_Entries)),
        fetchesRecord("M18_Get_Stab_Log_Entry", 8010, 2000, le32({1, 3, 2}), 2144,
                      [](int c, unsigned char* r) { return M18_Get_Stab_Log_Entry(c, 1, 2, 3, r, 1); }),
        answers("M18_Get_Assay_Log_Num_Entries", 8011, 5000, {}, countReply,
                counts(M18_Get_Assay_Log_Num_Entries)),
        fetchesRecord("M18_Get_Assay_Log_Entry", 8012, 5000, le32({1, 3, 2}), 2300,
                      [](int c, unsigned char* r) { return M18_Get_Assay_Log_Entry(c, 1, 2, 3, r, 1); }),
        sends("M18_Clear_Logs", 8013, 50000, le32({7}), [](int c) { return M18_Clear_Logs(c, 7, 1); }),
        answers("M18_Get_Survey_Log_Num_Entries", 8014, 5000, {}, countReply,
                counts(M18_Get_Survey_Log_Num_Entries)),
        fetchesRecord("M18_Get_Survey_Log_Entry", 8015, 5000, le32({1, 2}), 276,
                      [](int c, unsigned char* r) { return M18_Get_Survey_Log_Entry(c, 1, 2, r, 1); }),
        answers("M18_Memory_Usage", 8016, 2000, {}, {0xFF, 0, 0, 0, 'a', 'b', 'c'},
                [](int c) {
                    int value = 0;
                    unsigned char text[6];
                    std::memset(text, kUntouched, sizeof text);
                    // text gets room 5: 'abc' and then zeros up to the fifth byte, while the sixth
                    // keeps the kUntouched marker, so nothing is written past the given length.
                    const int r = M18_Memory_Usage(c, &value, text, 5, 1);
                    EXPECT_EQ(value, -1);
                    EXPECT_EQ(Bytes(text, text + 6), Bytes({'a', 'b', 'c', 0, 0, kUntouched}));
                    return r;
                }),
        answers("M18_Get_Spect_Log_Num_Entries", 8017, 5000, le32({9}), countReply,
                [](int c) {
                    int a = 0, b = 0;
                    // Unlike the other count rows this one sends its argument, 9, as an int32
                    // request.
                    const int r = M18_Get_Spect_Log_Num_Entries(c, 9, &a, &b, 1);
                    EXPECT_EQ(a, 1);
                    EXPECT_EQ(b, -2);
                    return r;
                }),
        fetchesRecord("M18_Get_Spect_Log_Entry", 8018, 2000, le32({2, 1, 3}), 2100,
                      [](int c, unsigned char* r) { return M18_Get_Spect_Log_Entry(c, 1, 2, 3, r, 1); }),
        fetchesRecord("M18_Get_Log_List", 8019, 2000, {}, 96,
                      [](int c, unsigned char* r) { return M18_Get_Log_List(c, r, 1); }),
        sendsRecord("M18_Set_Log_List", 8020, 2000, 96, 96,
                    [](int c, const unsigned char* p) { return M18_Set_Log_List(c, p, 1); }),
        fetchesRecord("M18_Get_GPS_Coords", 8022, 2000, {}, 16,
                      [](int c, unsigned char* r) { return M18_Get_GPS_Coords(c, r, 1); }),
        answers("M18_Get_Ident_Log_Num_Entries", 8023, 5000, {}, countReply,
                counts(M18_Get_Ident_Log_Num_Entries)),
        fetchesRecord(
            "M18_Get_Ident_Log_Entry, ident record", 8024, 5000, le32({1, 0, 2}), 1484,
            [](int c, unsigned char* r) { return M18_Get_Ident_Log_Entry(c, 1, 2, 0, r, nullptr, 1); }),
        fetchesRecord(
            "M18_Get_Ident_Log_Entry, spectrum record", 8024, 5000, le32({1, 3, 2}), 2100,
            [](int c, unsigned char* r) { return M18_Get_Ident_Log_Entry(c, 1, 2, 3, nullptr, r, 1); }),
        sends("M18_Send_Event", 8025, 2000, le32({5}), [](int c) { return M18_Send_Event(c, 5, 1); }),
        sends("M18_PMT_Off", 8026, 2000, le32({1}), [](int c) { return M18_PMT_Off(c, 7, 1); }),
        fetchesRecord("M18_Get_Screen", 8027, 2000, {}, 1024,
                      [](int c, unsigned char* r) { return M18_Get_Screen(c, r, 1); }),
        plain("M18_Clear_Nuc_Lib", 8028, 2000, [](int c) { return M18_Clear_Nuc_Lib(c, 1); }),
        sends("M18_Write_Nuc_Lib", 8029, 2000, {0x02, 0x01, 0x03, 0x00, 'x', 'y', 'z'},
              [](int c) {
                  // Address 0x0102 and length 3 go out as two little-endian 16-bit words ahead of
                  // the data bytes.
                  const unsigned char data[] = {'x', 'y', 'z'};
                  return M18_Write_Nuc_Lib(c, 0x0102, 3, data, 1);
              }),
        sends("M18_Write_Nuc_Lib of 64 bytes", 8029, 2000, cat({{0x00, 0x00, 0x40, 0x00}, pattern(64, 1)}),
              [](int c) { return M18_Write_Nuc_Lib(c, 0, 64, pattern(64, 1).data(), 1); }),
        fetchesRecord("M18_Read_Nuc_Lib", 8030, 2000, {0x01, 0x00, 0x02, 0x00}, 10,
                      [](int c, unsigned char* r) { return M18_Read_Nuc_Lib(c, 1, 2, r, 10, 1); }),
        plain("M18_Test_Nuc_Lib", 8031, 2000, [](int c) { return M18_Test_Nuc_Lib(c, 1); }),
        answers("M18_Get_AirSpect_Log_Num_Entries", 8032, 5000, {}, countReply,
                counts(M18_Get_AirSpect_Log_Num_Entries)),
        fetchesRecord("M18_Get_AirSpect_Log_Entry", 8033, 2000, le32({1, 2}), 1104,
                      [](int c, unsigned char* r) { return M18_Get_AirSpect_Log_Entry(c, 1, 2, r, 1); }),
    };
}

// Rows of the command set that families 5 and 10 share, with each family's functions, sizes and time-out.
struct FileFamily
{
    // Time-out word most shared rows expect.
    int word;
    // Word Clear_Logs expects, which may differ from word.
    int clearWord;
    // Size of the Get_Params record, and the size of the full record handed to Set_Params.
    int paramsRead;
    // How many leading bytes of that record Set_Params must send.
    int paramsWrite;
    // Capacity of the Get_Meas_Log_Entry_List record.
    int entryTable;
    int (*getParams)(int, void*, int);
    int (*setParams)(int, const void*, int);
    int (*getStatus)(int, void*, int);
    int (*entryList)(int, int, void*, int);
    int (*clearLogs)(int, int, int);
    int (*writeFile)(int, const char*, int, const void*, int, int);
    int (*readFile)(int, const char*, void*, int, int, int*, int);
    int (*measure)(int, int*, int);
    int (*memoryUsage)(int, unsigned*, char*, int, int);
    int (*sendEvent)(int, int, int);
    int (*setState)(int, int, int);
    int (*getState)(int, int*, int);
};

// Builds one set of rows for either file family, taking each command's function, record sizes and
// time-out words from f, so both families are checked against identical requests and replies.
std::vector<Row> sharedFileRows(const FileFamily& f)
{
    // Wraps a one-int-out function into a row call that expects -3, which minus3 encodes as a
    // little-endian int32.
    auto fetchInt = [](int (*fn)(int, int*, int)) {
        return [fn](int c) {
            int v = 0;
            const int r = fn(c, &v, 1);
            EXPECT_EQ(v, -3);
            return r;
        };
    };
    const Bytes minus3 = {0xFD, 0xFF, 0xFF, 0xFF};
    // Numbers 8016 and 8022 to 8024 stand for other commands than in m18Rows; each family runs in
    // its own test. Write_File headers carry the number argument and then the data length, so
    // "abc" gives 2 and 3 ahead of the three data bytes.
    return {
        fetchesRecord("Get_Params", 8201, f.word, {}, f.paramsRead,
                      [f](int c, unsigned char* r) { return f.getParams(c, r, 1); }),
        sendsRecord("Set_Params", 8202, f.word, std::size_t(f.paramsRead), std::size_t(f.paramsWrite),
                    [f](int c, const unsigned char* p) { return f.setParams(c, p, 1); }),
        fetchesRecord("Get_Status", 8203, f.word, {}, 20,
                      [f](int c, unsigned char* r) { return f.getStatus(c, r, 1); }),
        fetchesRecord("Get_Meas_Log_Entry_List", 8204, f.word == 800 ? 800 : 5000, le32({3}), f.entryTable,
                      [f](int c, unsigned char* r) { return f.entryList(c, 3, r, 1); }),
        sends("Clear_Logs", 8206, f.clearWord, le32({255}), [f](int c) { return f.clearLogs(c, 255, 1); }),
        sends("Write_File", 8210, f.word, cat({fileHeader("meas/x.dat", 2, 3), text("abc")}),
              [f](int c) { return f.writeFile(c, "meas/x.dat", 2, "abc", 3, 1); }),
        sends("Write_File without data", 8210, f.word, fileHeader("notes/rec0001.wav", 4, 0),
              [f](int c) { return f.writeFile(c, "notes/rec0001.wav", 4, nullptr, 0, 1); }),
        sends("Write_File with a 40-byte name", 8210, f.word,
              fileHeader("0123456789012345678901234567890123456789", 1, 0),
              [f](int c) {
                  return f.writeFile(c, "0123456789012345678901234567890123456789", 1, nullptr, 0, 1);
              }),
        answers("Read_File", 8211, f.word, fileHeader("f", 10, 4), cat({le32({6}), text("abcdef")}),
                [f](int c) {
                    unsigned char data[6];
                    std::memset(data, kUntouched, sizeof data);
                    int count = -1;
                    // The header carries the 10 and 4 arguments; the reply announces 6 bytes, but
                    // count and the copy stop at the 4 asked for, leaving the last two marker
                    // bytes.
                    const int r = f.readFile(c, "f", data, 10, 4, &count, 1);
                    EXPECT_EQ(count, 4);
                    EXPECT_EQ(Bytes(data, data + 6), Bytes({'a', 'b', 'c', 'd', kUntouched, kUntouched}));
                    return r;
                }),
        answers("Read_File, count beyond the bytes received", 8211, f.word, fileHeader("g", 0, 100),
                cat({le32({4000}), text("xy")}),
                [f](int c) {
                    unsigned char data[100] = {};
                    int count = -1;
                    // The reply claims 4000 bytes but holds only 2, so count must be the 2
                    // actually received.
                    const int r = f.readFile(c, "g", data, 0, 100, &count, 1);
                    EXPECT_EQ(count, 2);
                    return r;
                }),
        answers("Measure", 8212, f.word, {}, minus3, fetchInt(f.measure)),
        answers("Memory_Usage", 8016, f.word, {}, cat({le32({0xA1B2C3D4}), text("disk")}),
                [f](int c) {
                    unsigned value = 0;
                    char textOut[8];
                    std::memset(textOut, 'Z', sizeof textOut);
                    // Room 7: 'disk' then three zeros, with the eighth byte left as 'Z'.
                    const int r = f.memoryUsage(c, &value, textOut, 7, 1);
                    EXPECT_EQ(value, 0xA1B2C3D4u);
                    EXPECT_EQ(Bytes(textOut, textOut + 8), Bytes({'d', 'i', 's', 'k', 0, 0, 0, 'Z'}));
                    return r;
                }),
        sends("Send_Event", 8022, f.word, le32({6}), [f](int c) { return f.sendEvent(c, 6, 1); }),
        sends("Set_State", 8023, f.word, le32({2}), [f](int c) { return f.setState(c, 2, 1); }),
        answers("Get_State", 8024, f.word, {}, minus3, fetchInt(f.getState)),
    };
}

std::vector<Row> m20Rows()
{
    // Fields are set in declaration order: time-out word, Clear_Logs word, Get_Params size, bytes
    // Set_Params sends, entry list capacity, then the command functions.
    const FileFamily f{2000,
                       2000,
                       4096,
                       96,
                       640,
                       M20_Get_Params,
                       M20_Set_Params,
                       M20_Get_Status,
                       M20_Get_Meas_Log_Entry_List,
                       M20_Clear_Logs,
                       M20_Write_File,
                       M20_Read_File,
                       M20_Measure,
                       M20_Memory_Usage,
                       M20_Send_Event,
                       M20_Set_State,
                       M20_Get_State};
    // The shared rows come first, and the M20-only rows are appended after them.
    std::vector<Row> rows = sharedFileRows(f);
    std::vector<Row> own = {
        fetchesRecord("M20_Get_Meas_Log_Entry", 8205, 5000, le32({1, 2}), 828,
                      [](int c, unsigned char* r) { return M20_Get_Meas_Log_Entry(c, 1, 2, r, 1); }),
        answers("M20_Get_Note_Info", 8207, 2000, le32({4}), {0x10, 0, 0, 0},
                [](int c) {
                    int info = 0;
                    const int r = M20_Get_Note_Info(c, 4, &info, 1);
                    EXPECT_EQ(info, 16);
                    return r;
                }),
        answers("M20_Get_Note", 8208, 2000, le32({1, 2, 3}), cat({le32({5}), text("12345")}),
                [](int c) {
                    unsigned char data[4];
                    std::memset(data, kUntouched, sizeof data);
                    int count = 0;
                    // The reply announces 5 bytes, but count and the copy stop at the 3 asked for;
                    // the fourth byte keeps the marker.
                    const int r = M20_Get_Note(c, 1, data, 2, 3, &count, 1);
                    EXPECT_EQ(count, 3);
                    EXPECT_EQ(Bytes(data, data + 4), Bytes({'1', '2', '3', kUntouched}));
                    return r;
                }),
        sends("M20_Delete_Entry", 8209, 2000, le32({7, 1}),
              [](int c) { return M20_Delete_Entry(c, 7, 1, 1); }),
        answers("M20_get_model_rev", 8008, 2000, {}, {0xFD, 0xFF, 0xFF, 0xFF},
                [](int c) {
                    int rev = 0;
                    const int r = M20_get_model_rev(c, &rev, 1);
                    EXPECT_EQ(rev, -3);
                    return r;
                }),
        sends("M20_set_model_rev", 8105, 2000, le32({0x01020304}),
              [](int c) { return M20_set_model_rev(c, 0x01020304, 1); }),
    };
    rows.insert(rows.end(), own.begin(), own.end());
    return rows;
}

std::vector<Row> m21Rows()
{
    // 300 s does not fit the header word: it is carried as 65535.
    const FileFamily f{800,
                       65535,
                       4383,
                       383,
                       160,
                       M21_Get_Params,
                       M21_Set_Params,
                       M21_Get_Status,
                       M21_Get_Meas_Log_Entry_List,
                       M21_Clear_Logs,
                       M21_Write_File,
                       M21_Read_File,
                       M21_Measure,
                       M21_Memory_Usage,
                       M21_Send_Event,
                       M21_Set_State,
                       M21_Get_State};
    std::vector<Row> rows = sharedFileRows(f);
    std::vector<Row> own = {
        answers("M21_File_Info", 8209, 800, fileHeader("meas/meas0007.dat", 0, 0),
                cat({le32({4063}), zeros(36)}),
                [](int c) {
                    int value = 0;
                    // Only the leading int32, 4063, is taken from the 40-byte reply; the 36 zeros
                    // after it are ignored.
                    const int r = M21_File_Info(c, "meas/meas0007.dat", &value, 1);
                    EXPECT_EQ(value, 4063);
                    return r;
                }),
        fetchesRecord("M21_Get_Screen", 8213, 800, {}, 1060,
                      [](int c, unsigned char* r) { return M21_Get_Screen(c, r, 1); }),
    };
    rows.insert(rows.end(), own.begin(), own.end());
    return rows;
}

std::vector<Row> m22Rows()
{
    // set_params sends 62 bytes of a 1088-byte record, and set_mca_params 12 of 1036.
    // create_record sends the name in an 8-byte field: "ABCDEFGHIJ" is cut to 7 characters plus a
    // NUL, and "XY" is padded with zeros. clear_logs uses word 30000 and the log count 3000.
    return {
        fetchesRecord("M22_get_params", 8301, 1000, {}, 1088,
                      [](int c, unsigned char* r) { return M22_get_params(c, r, 1); }),
        sendsRecord("M22_set_params", 8302, 1000, 1088, 62,
                    [](int c, const unsigned char* p) { return M22_set_params(c, p, 1); }),
        fetchesRecord("M22_get_status", 8303, 1000, {}, 1056,
                      [](int c, unsigned char* r) { return M22_get_status(c, r, 1); }),
        fetchesRecord("M22_get_mca_params", 8304, 1000, {}, 1036,
                      [](int c, unsigned char* r) { return M22_get_mca_params(c, r, 1); }),
        sendsRecord("M22_set_mca_params", 8305, 1000, 1036, 12,
                    [](int c, const unsigned char* p) { return M22_set_mca_params(c, p, 1); }),
        sends("M22_set_measure_flags", 8306, 1000, {0x01},
              [](int c) { return M22_set_measure_flags(c, 1, 1); }),
        sends("M22_clear_logs", 8308, 30000, le32({9}), [](int c) { return M22_clear_logs(c, 9, 1); }),
        answers("M22_get_meas_log_num_entries", 8309, 3000, {}, le32({12, 34}),
                [](int c) {
                    int a = 0, b = 0;
                    const int r = M22_get_meas_log_num_entries(c, &a, &b, 1);
                    EXPECT_EQ(a, 12);
                    EXPECT_EQ(b, 34);
                    return r;
                }),
        fetchesRecord("M22_get_meas_log_entry", 8310, 1000, le32({1, 2}), 3236,
                      [](int c, unsigned char* r) { return M22_get_meas_log_entry(c, 1, 2, r, 1); }),
        fetchesRecord("M22_get_screen", 8311, 1000, {}, 1053,
                      [](int c, unsigned char* r) { return M22_get_screen(c, r, 1); }),
        sends("M22_create_record", 8312, 1000, {'A', 'B', 'C', 'D', 'E', 'F', 'G', 0},
              [](int c) { return M22_create_record(c, "ABCDEFGHIJ", 1); }),
        sends("M22_create_record, short name", 8312, 1000, {'X', 'Y', 0, 0, 0, 0, 0, 0},
              [](int c) { return M22_create_record(c, "XY", 1); }),
        answers("M22_get_wp", 8313, 1000, {}, {0xD4, 0xC3, 0xB2, 0xA1},
                [](int c) {
                    unsigned wp = 0;
                    const int r = M22_get_wp(c, &wp, 1);
                    // {0xD4, 0xC3, 0xB2, 0xA1} read little-endian is 0xA1B2C3D4, and set_wp must
                    // send the same four bytes.
                    EXPECT_EQ(wp, 0xA1B2C3D4u);
                    return r;
                }),
        sends("M22_set_wp", 8314, 1000, {0xD4, 0xC3, 0xB2, 0xA1},
              [](int c) { return M22_set_wp(c, 0xA1B2C3D4u, 1); }),
    };
}

// The M28 codec has the flagship's shape: its rows are built and run as the flagship's.
constexpr auto m28Plain = CodecRows::plain;
constexpr auto m28Send = CodecRows::send;
constexpr auto m28Value = CodecRows::value;
constexpr auto m28Fetch = CodecRows::fetch;
constexpr auto m28Exchange = CodecRows::exchange;

std::vector<CodecRows::Row> m28Rows()
{
    // Most rows come from the CodecRows builders. The three tx_buff rows are written out in full,
    // and their lambdas ignore the Bytes argument and pass request values of their own.
    return {
        m28Fetch("M28_get_versions", 8001, 447, M28_get_versions),
        m28Fetch("M28_get_serial_number", 8007, 4, M28_get_serial_number),
        m28Send("M28_set_gui_serial", 8011, 8, M28_set_gui_serial),
        m28Fetch("M28_get_event_filter", 8015, 4, M28_get_event_filter),
        m28Send("M28_set_event_filter", 8016, 4, M28_set_event_filter),
        m28Fetch("M28_get_inhibition", 8017, 4, M28_get_inhibition),
        m28Send("M28_set_inhibition", 8018, 4, M28_set_inhibition),
        m28Plain("M28_restart", 8021, M28_restart),
        m28Value("M28_setup_display", 8031, M28_setup_display),
        m28Send("M28_emulate_key", 8041, 4, M28_emulate_key),
        m28Plain("M28_power_off", 8400, M28_power_off),
        m28Plain("M28_welcome", 8401, M28_welcome),
        m28Fetch("M28_get_time", 8002, 24, M28_get_time),
        m28Send("M28_set_time", 8003, 24, M28_set_time),
        m28Fetch("M28_get_date", 8012, 24, M28_get_date),
        m28Send("M28_set_date", 8013, 24, M28_set_date),
        m28Fetch("M28_get_params", 8201, 1408, M28_get_params),
        m28Send("M28_set_params", 8202, 1408, M28_set_params),
        m28Fetch("M28_get_status", 8203, 356, M28_get_status),
        m28Plain("M28_set_default_params", 8220, M28_set_default_params),
        m28Plain("M28_load_default_params", 8221, M28_load_default_params),
        m28Fetch("M28_get_memory_usage", 8319, 88, M28_get_memory_usage),
        m28Fetch("M28_get_motion_sensor_data", 8421, 44, M28_get_motion_sensor_data),
        m28Fetch("M28_get_gps_power", 8204, 4, M28_get_gps_power),
        m28Value("M28_set_gps_power", 8205, M28_set_gps_power),
        m28Send("M28_set_leds", 8301, 4, M28_set_leds),
        m28Fetch("M28_get_leds", 8302, 4, M28_get_leds),
        m28Plain("M28_reacquire_background", 8210, M28_reacquire_background),
        m28Value("M28_confirm_alarms", 8215, M28_confirm_alarms),
        m28Plain("M28_clear_accumulated_spectrum", 8306, M28_clear_accumulated_spectrum),
        m28Send("M28_start_accumulated_spectrum", 8307, 6, M28_start_accumulated_spectrum),
        m28Plain("M28_stop_accumulated_spectrum", 8308, M28_stop_accumulated_spectrum),
        m28Value("M28_record_survey", 8311, M28_record_survey),
        m28Send("M28_delete_record_id", 8312, 12, M28_delete_record_id),
        m28Send("M28_save_calib_log", 8320, 280, M28_save_calib_log),
        m28Exchange("M28_check_calib_date", 8321, 4, 10, M28_check_calib_date),
        m28Send("M28_assign_note", 8315, 8, M28_assign_note),
        m28Fetch("M28_start_record_audio", 8330, 4, M28_start_record_audio),
        m28Plain("M28_stop_record_audio", 8331, M28_stop_record_audio),
        m28Send("M28_play_audio", 8332, 4, M28_play_audio),
        m28Plain("M28_stop_audio", 8333, M28_stop_audio),
        m28Exchange("M28_prepare_note_db", 8334, 4, 4, M28_prepare_note_db),
        m28Send("M28_set_adc_param", 8420, 8, M28_set_adc_param),
        m28Fetch("M28_get_usb_gadget_list", 8424, 2117, M28_get_usb_gadget_list),
        m28Exchange("M28_get_wifi_ipv4_list", 8425, 255, 1653, M28_get_wifi_ipv4_list),
        m28Exchange("M28_get_wifi_ipv6_list", 8426, 255, 1837, M28_get_wifi_ipv6_list),
        m28Send("M28_connect_wifi", 8427, 257, M28_connect_wifi),
        m28Send("M28_set_wifi", 8428, 4, M28_set_wifi),
        m28Send("M28_set_passphrase", 8429, 255, M28_set_passphrase),
        m28Send("M28_set_ipv4", 8435, 140, M28_set_ipv4),
        m28Send("M28_set_ipv6", 8436, 232, M28_set_ipv6),
        m28Send("M28_set_nameservers", 8437, 52, M28_set_nameservers),
        m28Send("M28_store_metadata", 8309, 82, M28_store_metadata),
        m28Send("M28_store_measurement", 8310, 4, M28_store_measurement),
        m28Plain("M28_get_identify_results", 8326, M28_get_identify_results),
        m28Plain("M28_start_cs_calibration", 8340, M28_start_cs_calibration),
        m28Plain("M28_stop_cs_calibration", 8341, M28_stop_cs_calibration),
        m28Send("M28_set_stabilization", 8350, 4, M28_set_stabilization),
        m28Exchange("M28_get_wifi_list", 8430, 4, 6582, M28_get_wifi_list),
        m28Send("M28_set_wifi_autoconnect", 8438, 66, M28_set_wifi_autoconnect),
        m28Send("M28_export_data", 8450, 4, M28_export_data),
        m28Send("M28_modify_user", 8460, 108, M28_modify_user),
        m28Send("M28_set_logged_user", 8465, 4, M28_set_logged_user),
        m28Fetch("M28_get_logged_user", 8466, 4, M28_get_logged_user),
        m28Plain("M28_check_mass_storage", 8470, M28_check_mass_storage),
        m28Plain("M28_format_mass_storage", 8471, M28_format_mass_storage),
        {"M28_tx_buff_info",
         8410,
         {0x05, 0, 0, 0},
         3000,
         8,
         false,
         [](int c, const Bytes&, unsigned char* r, int*) { return M28_tx_buff_info(c, 5, r, 1); }},
        {"M28_tx_buff_prepare", 8411, le32({1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 20000, 68,
         false,
         [](int c, const Bytes&, unsigned char* r, int*) {
             // Only words 0 to 5 are set, to 1 through 6; the = {} initialisation leaves the rest
             // zero, which the expected request (1 to 6, then eleven zero words) checks.
             M28_tx_buff_prepare_request p = {};
             for (int i = 0; i < 6; ++i)
                 p.words[i] = i + 1;
             return M28_tx_buff_prepare(c, p, r, nullptr, 1);
         }},
        {"M28_tx_buff_get", 8412, le32({100, 7, 0}), 3000, 8178, false,
         [](int c, const Bytes&, unsigned char* r, int*) {
             // The request {100, 7, 0} must go out as three little-endian int32.
             return M28_tx_buff_get(c, M28_tx_buff_get_request{100, 7, 0}, r, 1);
         }},
    };
}

} // namespace

// Runs the Row tables against the capturing peer the fixture shares through s_peer and s_conn.
// Each row first clears the captured requests and ends by setting its command's reply to empty, so
// no row sees another row's frames or reply bytes.
class FamilyCodecTest : public CodecPeerTest
{
protected:
    void runRow(const Row& row)
    {
        SCOPED_TRACE(row.name);
        CapturePeer& peer = *s_peer;
        // Clearing first keeps frames of earlier rows, which may share this command number, out of
        // the checks below.
        peer.clearRequests();
        // Record rows make their own replies and call fetch twice; call is not used for them.
        if (row.fetch) {
            runRecordRow(row);
        } else {
            peer.reply(row.command, row.reply);
            EXPECT_EQ(row.call(s_conn), 0);
        }
        // Only the first frame is compared; a record row leaves one frame per fetch.
        const auto frames = peer.requests(row.command);
        ASSERT_GE(frames.size(), 1u);
        EXPECT_EQ(frames[0].word, row.word);
        EXPECT_EQ(frames[0].status, 0);
        EXPECT_EQ(frames[0].payload, row.request);
        // Leaves an empty reply for the command, so a later row or test that reuses the number
        // does not get this row's bytes.
        peer.reply(row.command, {});
    }

    // The reply of exactly the capacity is copied whole; one byte more is not copied at all.
    void runRecordRow(const Row& row)
    {
        // Seeded with command + 11; the buffer is 16 bytes longer than the capacity and filled
        // with the marker, so any write past the capacity shows up.
        const Bytes exact = pattern(std::size_t(row.capacity), row.command + 11);
        std::vector<unsigned char> reply(std::size_t(row.capacity) + 16, kUntouched);
        s_peer->reply(row.command, exact);
        EXPECT_EQ(row.fetch(s_conn, reply.data()), 0);
        EXPECT_TRUE(std::equal(exact.begin(), exact.end(), reply.begin()));
        for (std::size_t i = exact.size(); i < reply.size(); ++i)
            ASSERT_EQ(reply[i], kUntouched) << "byte " << i << " written past the capacity";

        std::fill(reply.begin(), reply.end(), kUntouched);
        // capacity + 1 bytes: the fetch must still return 0, and the loop checks that nothing was
        // written from the capacity onward.
        s_peer->reply(row.command, pattern(std::size_t(row.capacity) + 1, 5));
        EXPECT_EQ(row.fetch(s_conn, reply.data()), 0);
        for (std::size_t i = std::size_t(row.capacity); i < reply.size(); ++i)
            ASSERT_EQ(reply[i], kUntouched) << "oversize reply written at byte " << i;
    }

    void runRows(const std::vector<Row>& rows)
    {
        for (const Row& row : rows)
            runRow(row);
    }
};

TEST_F(FamilyCodecTest, M15Commands)
{
    runRows(m15Rows());
}

TEST_F(FamilyCodecTest, M16Commands)
{
    runRows(m16Rows());
}

TEST_F(FamilyCodecTest, M18Commands)
{
    runRows(m18Rows());
}

TEST_F(FamilyCodecTest, M20Commands)
{
    runRows(m20Rows());
}

TEST_F(FamilyCodecTest, M21Commands)
{
    runRows(m21Rows());
}

TEST_F(FamilyCodecTest, M22Commands)
{
    runRows(m22Rows());
}

TEST_F(FamilyCodecTest, M28Commands)
{
    // M28 rows use the CodecRows layout and run through the fixture's runCodecRow instead of
    // runRow.
    for (const CodecRows::Row& row : m28Rows())
        runCodecRow(row);
}

// Records that are read "zeroed first" hold zeros beyond a short reply; the others keep their bytes.
TEST_F(FamilyCodecTest, RecordsZeroedBeforeARead)
{
    // A params read with its command number, record size and call.
    struct Case
    {
        const char* name;
        int command;
        int capacity;
        std::function<int(int, unsigned char*)> read;
    };
    const Case cases[] = {
        {"M15_Get_Param", 1013, 44, [](int c, unsigned char* r) { return M15_Get_Param(c, r, 1); }},
        {"M16_Get_Param", 1012, 128, [](int c, unsigned char* r) { return M16_Get_Param(c, r, 1); }},
        {"M18_Get_Params", 8004, 4464, [](int c, unsigned char* r) { return M18_Get_Params(c, r, 1); }},
        {"M22_get_params", 8301, 1088, [](int c, unsigned char* r) { return M22_get_params(c, r, 1); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<unsigned char> record(std::size_t(k.capacity) + 8, kUntouched);
        // A 3-byte reply is shorter than every record here. It is copied, and the rest up to the
        // capacity must then be zero, while the byte at the capacity keeps the marker.
        s_peer->reply(k.command, {1, 2, 3});
        EXPECT_EQ(k.read(s_conn, record.data()), 0);
        EXPECT_EQ(Bytes(record.begin(), record.begin() + 4), Bytes({1, 2, 3, 0}));
        EXPECT_EQ(record[std::size_t(k.capacity) - 1], 0);
        EXPECT_EQ(record[std::size_t(k.capacity)], kUntouched);
        // Resets the reply so later rows and tests on this command start without it.
        s_peer->reply(k.command, {});
    }
}

// Outs are written only from a reply that was taken: an oversize reply leaves them, a failure too.
TEST_F(FamilyCodecTest, OutsKeptWhenNoReplyWasTaken)
{
    short hv = 77;
    // Three bytes are one more than the two-byte value, so the reply is not taken: 0 is still
    // returned and hv keeps 77.
    s_peer->reply(1109, {1, 2, 3});
    EXPECT_EQ(M15_Get_High_Voltage(s_conn, &hv, 1), 0);
    EXPECT_EQ(hv, 77);
    // A rejected command returns 1 and also leaves hv unchanged.
    s_peer->reject(1109);
    EXPECT_EQ(M15_Get_High_Voltage(s_conn, &hv, 1), 1);
    EXPECT_EQ(hv, 77);
    s_peer->reply(1109, {});

    // M16_Get_3_Voltage zeroes the given outs when the command fails.
    float v1 = 5, v3 = 5;
    s_peer->reject(1018);
    // v2 is null and skipped; only the given outs are zeroed.
    EXPECT_EQ(M16_Get_3_Voltage(s_conn, &v1, nullptr, &v3, 1), 1);
    EXPECT_EQ(v1, 0.0f);
    EXPECT_EQ(v3, 0.0f);
    s_peer->reply(1018, {});

    int a = 9, b = 9;
    // Nine bytes are one more than the two int32, so neither count is written.
    s_peer->reply(8009, pattern(9, 1));
    EXPECT_EQ(M18_Get_Stab_Log_Num_Entries(s_conn, &a, &b, 1), 0);
    EXPECT_EQ(a, 9);
    EXPECT_EQ(b, 9);
    s_peer->reply(8009, {});
}

// M16_Set_Param sends bytes 0-127, then bytes 64-191; a failed first half stops it.
TEST_F(FamilyCodecTest, M16ParametersWrittenInTwoOverlappingHalves)
{
    // 192 bytes, so the two halves share bytes 64 to 127.
    const Bytes record = pattern(192, 3);
    s_peer->clearRequests();
    EXPECT_EQ(M16_Set_Param(s_conn, record.data(), 1), 0);
    ASSERT_EQ(s_peer->requests(1021).size(), 1u);
    ASSERT_EQ(s_peer->requests(1022).size(), 1u);
    EXPECT_EQ(s_peer->requests(1021)[0].payload, Bytes(record.begin(), record.begin() + 128));
    EXPECT_EQ(s_peer->requests(1022)[0].payload, Bytes(record.begin() + 64, record.end()));

    s_peer->clearRequests();
    // With 1021 rejected, the call returns 1 and nothing goes out on 1022.
    s_peer->reject(1021);
    EXPECT_EQ(M16_Set_Param(s_conn, record.data(), 1), 1);
    EXPECT_TRUE(s_peer->requests(1022).empty());
    s_peer->reply(1021, {});
}

// Requests a device could not take whole are refused before anything is sent.
TEST_F(FamilyCodecTest, OversizeRequestsSendNothing)
{
    // One 5000-byte source serves every call below, so only each call's length argument decides
    // whether it is refused.
    const Bytes data = pattern(5000, 1);
    s_peer->clearRequests();
    // 65 bytes is one over the 64 that the M18_Write_Nuc_Lib row of 64 bytes sends, and 4057 is
    // one over the 4056 the file writes may carry; each call must return -1.
    EXPECT_EQ(M18_Write_Nuc_Lib(s_conn, 0, 65, data.data(), 1), -1);
    EXPECT_EQ(M20_Write_File(s_conn, "big", 0, data.data(), 4057, 1), -1);
    EXPECT_EQ(M21_Write_File(s_conn, "big", 0, data.data(), 4057, 1), -1);
    // A sentinel request shows that nothing went before it.
    EXPECT_EQ(M18_Test_Nuc_Lib(s_conn, 1), 0);
    // All captured requests, of any command: the sentinel 8031 must be the only one.
    const auto frames = s_peer->requests();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].id, 8031);

    // 4056 data bytes are the most one write carries.
    EXPECT_EQ(M20_Write_File(s_conn, "big", 0, data.data(), 4056, 1), 0);
    ASSERT_EQ(s_peer->requests(8210).size(), 1u);
    // 40 header bytes plus 4056 data bytes, 4096 in all.
    EXPECT_EQ(s_peer->requests(8210)[0].payload.size(), 40u + 4056u);
}
