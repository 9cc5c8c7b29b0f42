// Every command function of the system and TQ70 codecs against a capturing loopback peer: the command number,
// the request payload, the time-out word, and the reply capacity (a reply of exactly the capacity is copied,
// one byte more is not).

#include "codecrows.h"

#include "comm.h"
#include "m17_comm.h"
#include "m30_comm.h"
#include "mxx_comm.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using namespace CodecRows;

// Builds the TQ70 table: each shorthand row pairs a codec function with its name and command
// number, and the record sizes repeat across get and set pairs, so M30_get_params and
// M30_set_params both use 1398 and the time rows all use 24. Rows that a helper cannot express are
// pushed afterwards as full Row values, whose fields run: name, command number, expected request
// bytes, time-out word, reply capacity, whether a status is reported, and the call.
std::vector<Row> m30Rows()
{
    // The rows are checked one after another on one shared peer, so their order sets the order of
    // the frames it receives.
    std::vector<Row> rows = {
        // Device and system.
        fetch("M30_get_versions", 8001, 415, M30_get_versions),
        fetch("M30_get_serial_number", 8007, 4, M30_get_serial_number),
        send("M30_set_gui_serial", 8011, 8, M30_set_gui_serial),
        fetch("M30_get_event_filter", 8015, 4, M30_get_event_filter),
        send("M30_set_event_filter", 8016, 4, M30_set_event_filter),
        fetch("M30_get_inhibition", 8017, 4, M30_get_inhibition),
        send("M30_set_inhibition", 8018, 4, M30_set_inhibition),
        plain("M30_restart", 8021, M30_restart),
        value("M30_setup_display", 8031, M30_setup_display),
        send("M30_emulate_key", 8041, 4, M30_emulate_key),
        plain("M30_power_off", 8400, M30_power_off),
        plain("M30_welcome", 8401, M30_welcome),
        // Time and date.
        fetch("M30_get_time", 8002, 24, M30_get_time),
        send("M30_set_time", 8003, 24, M30_set_time),
        fetch("M30_get_date", 8012, 24, M30_get_date),
        send("M30_set_date", 8013, 24, M30_set_date),
        // Parameters, status and sensors.
        fetch("M30_get_params", 8201, 1398, M30_get_params),
        send("M30_set_params", 8202, 1398, M30_set_params),
        fetch("M30_get_status", 8203, 372, M30_get_status),
        plain("M30_set_default_params", 8220, M30_set_default_params),
        plain("M30_load_default_params", 8221, M30_load_default_params),
        fetch("M30_get_memory_usage", 8319, 92, M30_get_memory_usage),
        fetch("M30_get_motion_sensor_data", 8421, 44, M30_get_motion_sensor_data),
        // GPS and LEDs.
        fetch("M30_get_gps_power", 8204, 4, M30_get_gps_power),
        value("M30_set_gps_power", 8205, M30_set_gps_power),
        send("M30_set_leds", 8301, 4, M30_set_leds),
        fetch("M30_get_leds", 8302, 4, M30_get_leds),
        // Spectra, assay, survey and alarms.
        plain("M30_reacquire_background", 8210, M30_reacquire_background),
        value("M30_confirm_alarms", 8215, M30_confirm_alarms),
        plain("M30_start_cs_stab_acc_spectrum", 8304, M30_start_cs_stab_acc_spectrum),
        plain("M30_stop_cs_stab_acc_spectrum", 8305, M30_stop_cs_stab_acc_spectrum),
        plain("M30_clear_accumulated_spectrum", 8306, M30_clear_accumulated_spectrum),
        value("M30_start_accumulated_spectrum", 8307, M30_start_accumulated_spectrum),
        plain("M30_stop_accumulated_spectrum", 8308, M30_stop_accumulated_spectrum),
        plain("M30_start_assay_acc_spectrum", 8309, M30_start_assay_acc_spectrum),
        plain("M30_stop_assay_acc_spectrum", 8310, M30_stop_assay_acc_spectrum),
        value("M30_record_survey", 8311, M30_record_survey),
        plain("M30_store_assay", 8313, M30_store_assay),
        plain("M30_send_assay_results", 8450, M30_send_assay_results),
        plain("M30_assay_calculation", 8455, M30_assay_calculation),
        // Stored records.
        send("M30_delete_record_id", 8312, 12, M30_delete_record_id),
        // Calibration log.
        send("M30_save_calib_log", 8320, 280, M30_save_calib_log),
        exchange("M30_check_calib_date", 8321, 4, 10, M30_check_calib_date),
        // Audio and notes, detector settings.
        send("M30_assign_note", 8315, 8, M30_assign_note),
        fetch("M30_start_record_audio", 8330, 4, M30_start_record_audio),
        plain("M30_stop_record_audio", 8331, M30_stop_record_audio),
        send("M30_play_audio", 8332, 4, M30_play_audio),
        plain("M30_stop_audio", 8333, M30_stop_audio),
        exchange("M30_prepare_note_db", 8334, 4, 4, M30_prepare_note_db),
        send("M30_set_linearization_spect", 8360, 4, M30_set_linearization_spect),
        plain("M30_linearizate", 8361, M30_linearizate),
        send("M30_set_hv", 8370, 4, M30_set_hv),
        send("M30_set_adc_param", 8420, 8, M30_set_adc_param),
        send("M30_set_lookup_table", 8460, 4, M30_set_lookup_table),
        // Network.
        fetch("M30_get_usb_gadget_list", 8424, 2115, M30_get_usb_gadget_list),
        exchange("M30_get_wifi_ipv4_list", 8425, 255, 1651, M30_get_wifi_ipv4_list),
        exchange("M30_get_wifi_ipv6_list", 8426, 255, 1835, M30_get_wifi_ipv6_list),
        send("M30_connect_wifi", 8427, 257, M30_connect_wifi),
        send("M30_set_wifi", 8428, 4, M30_set_wifi),
        send("M30_set_passphrase", 8429, 255, M30_set_passphrase),
        plain("M30_wifi_scan", 8431, M30_wifi_scan),
        send("M30_set_ipv4", 8435, 140, M30_set_ipv4),
        send("M30_set_ipv6", 8436, 232, M30_set_ipv6),
        send("M30_set_nameservers", 8437, 52, M30_set_nameservers),
        // Logs and maintenance.
        plain("M30_session_to_maintainer", 8470, M30_session_to_maintainer),
        send("M30_write_log", 8510, 255, M30_write_log),
    };

    // Transfer buffer: its own time-outs, requests by value.
    rows.push_back({"M30_tx_buff_info", 8410, kIntBytes, 3000, 8, false,
                    [](int c, const Bytes&, unsigned char* reply, int*) {
                        // The row's request bytes are kIntBytes, but the call passes kIntValue and
                        // ignores the row's bytes, so the two constants must stay in step. The
                        // final 1 asks the codec to wait for the reply; passing 0 only writes the
                        // request.
                        return M30_tx_buff_info(c, kIntValue, reply, 1);
                    }});
    // Seventeen 32-bit words give a 68-byte request, which matches the 68-byte reply capacity; the
    // last word is 0xFFFFFFFF because the call stores -1 in it, which is the same bit pattern in
    // two's complement.
    Bytes prepareBytes = le32({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0xFFFFFFFF});
    rows.push_back({"M30_tx_buff_prepare", 8411, prepareBytes, 20000, 68, false,
                    [](int c, const Bytes&, unsigned char* reply, int*) {
                        // The request is built field by field, not taken from the row's bytes, so
                        // this checks how the codec encodes the request struct.
                        M30_tx_buff_prepare_request r;
                        for (int i = 0; i < 16; ++i)
                            r.words[i] = i + 1;
                        r.words[16] = -1;
                        return M30_tx_buff_prepare(c, r, reply, 1);
                    }});
    // 0x01020304 travels as 04 03 02 01, which shows the byte order, and INT32_MIN in the struct
    // is expected as 0x80000000. The reply capacity is 8178.
    rows.push_back({"M30_tx_buff_get", 8412, le32({0x01020304, 5, 0x80000000}), 3000, 8178, false,
                    [](int c, const Bytes&, unsigned char* reply, int*) {
                        M30_tx_buff_get_request r = {0x01020304, 5, INT32_MIN};
                        return M30_tx_buff_get(c, r, reply, 1);
                    }});

    // Methods and calibration spectra report the status byte.
    rows.push_back({"M30_get_calibration_method_names",
                    8345,
                    {},
                    1000,
                    324,
                    true,
                    [](int c, const Bytes&, unsigned char* reply, int* status) {
                        // No request is sent; the status pointer receives the reported status only
                        // when the row's status flag is true.
                        return M30_get_calibration_method_names(c, reply, status, 1);
                    }});
    // The 16-byte request is handed over as a bare pointer, so its size comes from the codec, not
    // from the vector; the 1012-byte reply matches the 1012-byte payload saved under 8349.
    rows.push_back({"M30_get_calibration_methods", 8346, pattern(16, 8346), 1000, 1012, true,
                    [](int c, const Bytes& r, unsigned char* reply, int* status) {
                        return M30_get_calibration_methods(c, r.data(), reply, status, 1);
                    }});
    // Save rows carry a reply capacity of 0 and pass no reply buffer, only the status pointer.
    rows.push_back({"M30_save_calibration_methods", 8349, pattern(1012, 8349), 1000, 0, true,
                    [](int c, const Bytes& r, unsigned char*, int* status) {
                        return M30_save_calibration_methods(c, r.data(), status, 1);
                    }});
    rows.push_back({"M30_save_calibration_spect", 8350, pattern(22, 8350), 1000, 0, true,
                    [](int c, const Bytes& r, unsigned char*, int* status) {
                        return M30_save_calibration_spect(c, r.data(), status, 1);
                    }});
    // The 4270-byte spectrum uploaded here is the same size as the reply capacity of the download
    // row under 8353.
    rows.push_back({"M30_upload_calibration_spectrum", 8352, pattern(4270, 8352), 1000, 0, true,
                    [](int c, const Bytes& r, unsigned char*, int* status) {
                        return M30_upload_calibration_spectrum(c, r.data(), status, 1);
                    }});
    // The 22-byte request matches the request of M30_save_calibration_spect, and the reply must
    // fit into 4270 bytes.
    rows.push_back({"M30_download_calibration_spectrum", 8353, pattern(22, 8353), 1000, 4270, true,
                    [](int c, const Bytes& r, unsigned char* reply, int* status) {
                        return M30_download_calibration_spectrum(c, r.data(), reply, status, 1);
                    }});
    return rows;
}

// Builds the system codec table; several of its numbers (8001, 8002, 8003, 8007) are the same as
// the numbers of TQ70 commands.
std::vector<Row> m17Rows()
{
    std::vector<Row> rows;
    // The first argument 1 goes out as four little-endian bytes, followed by 0xA1B2C3D4 as D4 C3
    // B2 A1; the time-out word is 50000.
    rows.push_back(
        {"M17_flash_FW",
         8103,
         {0x01, 0, 0, 0, 0xD4, 0xC3, 0xB2, 0xA1},
         50000,
         0,
         false,
         [](int c, const Bytes&, unsigned char*, int*) { return M17_flash_FW(c, 1, 0xA1B2C3D4u, 1); }});
    // The address 0x0102 is sent as two little-endian bytes, 02 01, and up to 64 bytes come back.
    rows.push_back({"M17_read_ext_flash",
                    8101,
                    {0x02, 0x01},
                    1000,
                    64,
                    false,
                    [](int c, const Bytes&, unsigned char* reply, int*) {
                        return M17_read_ext_flash(c, 0x0102, reply, 1);
                    }});
    // -2 is cut to a 16-bit address, FE FF, and the five data bytes follow it directly with no
    // length field, so the payload is 2 + 5 bytes.
    rows.push_back({"M17_write_ext_flash",
                    8102,
                    {0xFE, 0xFF, 'a', 'b', 'c', 'd', 'e'},
                    1000,
                    0,
                    false,
                    [](int c, const Bytes&, unsigned char*, int*) {
                        const unsigned char data[] = {'a', 'b', 'c', 'd', 'e'};
                        return M17_write_ext_flash(c, -2, data, 5, 1);
                    }});
    // A null word pointer is passed, so this row checks only the empty request and the 60000
    // time-out word; EraseReportsTheAnsweringWord covers the word.
    rows.push_back(
        {"M17_erase_ext_flash", 8100, {}, 60000, 0, false, [](int c, const Bytes&, unsigned char*, int*) {
             return M17_erase_ext_flash(c, nullptr, 1);
         }});
    // The four model and revision bytes are passed through unchanged as the whole payload.
    rows.push_back(
        {"M17_set_model_rev",
         8105,
         {1, 2, 3, 4},
         1000,
         0,
         false,
         [](int c, const Bytes& r, unsigned char*, int*) { return M17_set_model_rev(c, r.data(), 1); }});
    rows.push_back(
        {"M17_get_model_rev", 8008, {}, 1000, 4, false, [](int c, const Bytes&, unsigned char* reply, int*) {
             return M17_get_model_rev(c, reply, 1);
         }});
    // The 24-byte time record is sent as given; get_time below expects 24 bytes back under 8002.
    rows.push_back(
        {"M17_set_time", 8003, pattern(24, 3), 1000, 0, false,
         [](int c, const Bytes& r, unsigned char*, int*) { return M17_set_time(c, r.data(), 1); }});
    rows.push_back(
        {"M17_get_time", 8002, {}, 1000, 24, false, [](int c, const Bytes&, unsigned char* reply, int*) {
             return M17_get_time(c, reply, 1);
         }});
    // The serial is eight bytes handed over as char data with a 1500 time-out word, while reading
    // it back under 8007 uses a time-out word of 100.
    rows.push_back({"M17_set_serial", 8104, pattern(8, 4), 1500, 0, false,
                    [](int c, const Bytes& r, unsigned char*, int*) {
                        return M17_set_serial(c, reinterpret_cast<const char*>(r.data()), 1);
                    }});
    rows.push_back(
        {"M17_get_serial", 8007, {}, 100, 8, false, [](int c, const Bytes&, unsigned char* reply, int*) {
             return M17_get_serial(c, reinterpret_cast<char*>(reply), 1);
         }});
    // The version text may fill up to 512 reply bytes.
    rows.push_back({"M17_get_fw_version",
                    8001,
                    {},
                    1000,
                    512,
                    false,
                    [](int c, const Bytes&, unsigned char* reply, int*) {
                        return M17_get_fw_version(c, reinterpret_cast<char*>(reply), 1);
                    }});
    return rows;
}

using CodecTest = CodecPeerTest;

// Every TQ70 row runs against the same fixture connection and peer; runCodecRow checks each row.
TEST_F(CodecTest, TqSeventyCommands)
{
    for (const Row& row : m30Rows())
        runCodecRow(row);
}

// Every system row runs against the same fixture connection and peer.
TEST_F(CodecTest, SystemCommands)
{
    for (const Row& row : m17Rows())
        runCodecRow(row);
}

// The peer is told not to answer 8021, yet M17_restart still returns 0, so the call does not wait
// for a reply; the written frame is read back only after waitForRequests, because the peer may see
// it after the call has returned.
TEST_F(CodecTest, SystemRestartIsWrittenWithoutWaiting)
{
    s_peer->clearRequests();
    s_peer->silence(8021);
    EXPECT_EQ(M17_restart(s_conn), 0);
    ASSERT_TRUE(s_peer->waitForRequests(1));
    const PeerFrame frame = s_peer->requests().at(0);
    EXPECT_EQ(frame.id, 8021);
    EXPECT_EQ(frame.word, 1000);
    EXPECT_TRUE(frame.payload.empty());
}

// The word from the peer's reply is written to the caller's word whatever the outcome: with 0 as
// the third reply argument the erase returns 0 and the word is 4096, and with 2 it returns 1 and
// the word is 512.
TEST_F(CodecTest, EraseReportsTheAnsweringWord)
{
    int word = -1;
    s_peer->reply(8100, {}, 0, 4096);
    EXPECT_EQ(M17_erase_ext_flash(s_conn, &word, 1), 0);
    EXPECT_EQ(word, 4096);
    s_peer->reply(8100, {}, 2, 512);
    EXPECT_EQ(M17_erase_ext_flash(s_conn, &word, 1), 1);
    EXPECT_EQ(word, 512);
}

// One byte over M17_EXT_FLASH_WRITE_MAX is refused with -1 before anything is written: after
// clearRequests only the single full-size frame below reaches the peer.
TEST_F(CodecTest, OversizeFlashWriteIsRefusedLocally)
{
    std::vector<unsigned char> data(M17_EXT_FLASH_WRITE_MAX + 1, 0x5A);
    s_peer->clearRequests();
    EXPECT_EQ(M17_write_ext_flash(s_conn, 1, data.data(), unsigned(data.size()), 1), -1);
    // The largest block goes out whole.
    EXPECT_EQ(M17_write_ext_flash(s_conn, 1, data.data(), M17_EXT_FLASH_WRITE_MAX, 1), 0);
    const auto frames = s_peer->requests(8102);
    ASSERT_EQ(frames.size(), 1u);
    // The payload is the two address bytes plus the data, so 65533 bytes means a largest block of
    // 65531 data bytes.
    EXPECT_EQ(frames[0].payload.size(), 65533u);
}

// With 0 as the wait argument the call returns 0 at once; the frame still carries the 1000
// time-out word, and the 372-byte status buffer keeps its kUntouched fill.
TEST_F(CodecTest, WithoutWaitingOnlyTheRequestIsWritten)
{
    s_peer->clearRequests();
    s_peer->silence(8203);
    std::vector<unsigned char> status(372, kUntouched);
    EXPECT_EQ(M30_get_status(s_conn, status.data(), 0), 0);
    ASSERT_TRUE(s_peer->waitForRequests(1));
    const PeerFrame frame = s_peer->requests().at(0);
    EXPECT_EQ(frame.id, 8203);
    EXPECT_EQ(frame.word, 1000);
    EXPECT_EQ(status, std::vector<unsigned char>(372, kUntouched));
    // Gives 8203 an answer again before later tests, which share this peer.
    s_peer->reply(8203, {});
}

// The buffer is 16 bytes longer than the 8178-byte capacity, so a copy that went too far would
// land inside the buffer and change its kUntouched fill.
TEST_F(CodecTest, TransferChunkReportsTheBytesCopied)
{
    std::vector<unsigned char> reply(8178 + 16, kUntouched);
    const M30_tx_buff_get_request request = {0, 1, 2};
    int received = -1;
    s_peer->reply(8412, pattern(20, 1));
    // A 20-byte reply fits and received reports 20.
    EXPECT_EQ(M30_tx_buff_get_chunk(s_conn, request, reply.data(), &received, 1), 0);
    EXPECT_EQ(received, 20);
    // An 8179-byte reply is one byte over the capacity: the call still returns 0, but received
    // stays at -1.
    s_peer->reply(8412, pattern(8179, 2));
    received = -1;
    EXPECT_EQ(M30_tx_buff_get_chunk(s_conn, request, reply.data(), &received, 1), 0);
    EXPECT_EQ(received, -1);
    // Leaves 8412 with an empty answer for later tests.
    s_peer->reply(8412, {});
}

// When the peer stays silent the call returns 255 and the status keeps its earlier value, 42.
TEST_F(CodecTest, NoReplyLeavesStatusUntouched)
{
    s_peer->silence(8345);
    int status = 42;
    std::vector<unsigned char> names(324, kUntouched);
    EXPECT_EQ(M30_get_calibration_method_names(s_conn, names.data(), &status, 1), 255);
    EXPECT_EQ(status, 42);
    s_peer->reply(8345, {});
}

} // namespace
