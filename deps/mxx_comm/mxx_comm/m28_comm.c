/*
 * Implements family 11's command set. A command whose number or record size differs from the
 * flagship's, or that only this family has, gets a static command descriptor here that is handed
 * to MXX_codec_send. Every command the two families share forwards to the matching M30 function,
 * so it keeps the flagship's sizes and time-outs. The transfer-buffer prepare is the one
 * hand-built call: it packs its own request and goes through MXX_codec_call so it can also return
 * the reply's header word. The numbers 8309, 8310, 8350, 8450, 8460 and 8470 name different
 * commands in the flagship codec, so match entries across families by name as well as by number.
 */
#include "m28_comm.h"

#include "mxx_codec.h"
#include "mxx_pack.h"

#include <stddef.h>

/* T is the time-out in milliseconds for each family-11 command defined here and sits in the
   descriptor's fourth field; the shared commands use the flagship's time-outs instead, including
   3000 ms for the transfer-buffer info and chunk reads. */
#define T 1000

/* Commands whose sizes differ from the flagship's, and family 11's own: one table entry each, by the shape of
 * their data. */
#define OWN_PLAIN(suffix, command)                                                                           \
    int M28_##suffix(int conn, int wait)                                                                     \
    {                                                                                                        \
        static const MXX_codec_cmd cmd = {command, 0, 0, T, 0};                                              \
        return MXX_codec_send(conn, &cmd, NULL, NULL, wait);                                                 \
    }
/* The descriptor's second field is the request length, so exactly size bytes are read from
   request; the descriptor is static const, so it is built once and shared by every call. */
#define OWN_SEND(suffix, command, size)                                                                      \
    int M28_##suffix(int conn, const void* request, int wait)                                                \
    {                                                                                                        \
        static const MXX_codec_cmd cmd = {command, size, 0, T, 0};                                           \
        return MXX_codec_send(conn, &cmd, request, NULL, wait);                                              \
    }
/* The reply size goes in the third field, so reply must offer at least size bytes. */
#define OWN_FETCH(suffix, command, size)                                                                     \
    int M28_##suffix(int conn, void* reply, int wait)                                                        \
    {                                                                                                        \
        static const MXX_codec_cmd cmd = {command, 0, size, T, 0};                                           \
        return MXX_codec_send(conn, &cmd, NULL, reply, wait);                                                \
    }
/* Both lengths are fixed per command; request and reply are separate buffers of their own sizes. */
#define OWN_EXCHANGE(suffix, command, request_size, reply_size)                                              \
    int M28_##suffix(int conn, const void* request, void* reply, int wait)                                   \
    {                                                                                                        \
        static const MXX_codec_cmd cmd = {command, request_size, reply_size, T, 0};                          \
        return MXX_codec_send(conn, &cmd, request, reply, wait);                                             \
    }

/* These four keep the flagship's numbers but need family 11's sizes (447, 1408, 356 and 88 bytes
   against 415, 1398, 372 and 92), which is why they are defined here rather than shared. The USB
   and Wi-Fi address lists likewise run two bytes longer. 8307 here sends a six-byte request, where
   the flagship sends a four-byte value. */
OWN_FETCH(get_versions, 8001, M28_VERSIONS_SIZE)
OWN_FETCH(get_params, 8201, M28_PARAMS_SIZE)
OWN_SEND(set_params, 8202, M28_PARAMS_SIZE)
OWN_FETCH(get_status, 8203, M28_STATUS_SIZE)
OWN_SEND(start_accumulated_spectrum, 8307, M28_START_ACC_SPECTRUM_SIZE)
OWN_FETCH(get_memory_usage, 8319, M28_MEMORY_USAGE_SIZE)
OWN_FETCH(get_usb_gadget_list, 8424, M28_USB_GADGET_LIST_SIZE)
OWN_EXCHANGE(get_wifi_ipv4_list, 8425, M30_TEXT_REQUEST_SIZE, M28_WIFI_IPV4_LIST_SIZE)
OWN_EXCHANGE(get_wifi_ipv6_list, 8426, M30_TEXT_REQUEST_SIZE, M28_WIFI_IPV6_LIST_SIZE)
OWN_SEND(store_metadata, 8309, M28_IDENT_METADATA_ENTRY_SIZE)
OWN_SEND(store_measurement, 8310, 4)
OWN_PLAIN(get_identify_results, 8326)
OWN_PLAIN(start_cs_calibration, 8340)
OWN_PLAIN(stop_cs_calibration, 8341)
OWN_SEND(set_stabilization, 8350, 4)
OWN_EXCHANGE(get_wifi_list, 8430, 4, M28_WIFI_LIST_SIZE)
OWN_SEND(set_wifi_autoconnect, 8438, M28_AUTOCONNECT_SIZE)
OWN_SEND(export_data, 8450, 4)
OWN_SEND(modify_user, 8460, M28_USERS_ENTRY_SIZE)
OWN_SEND(set_logged_user, 8465, 4)
OWN_FETCH(get_logged_user, 8466, 4)
OWN_PLAIN(check_mass_storage, 8470)
OWN_PLAIN(format_mass_storage, 8471)

/* 8411: the flagship's request, with the reply's header word taken as well. */
int M28_tx_buff_prepare(int conn, M28_tx_buff_prepare_request request, void* reply, int* word, int wait)
{
    /* Same number, sizes and 20000 ms time-out as M30_tx_buff_prepare, but the reply's header word
       can only be handed over through an io block, so this call is written out by hand. */
    static const MXX_codec_cmd cmd = {8411, M30_TX_BUFF_PREPARE_SIZE, M30_TX_BUFF_PREPARE_SIZE, 20000, 0};
    unsigned char bytes[M30_TX_BUFF_PREPARE_SIZE];
    /* Seventeen int32 words at four-byte steps fill the 68-byte request exactly (17 x 4 = 68). */
    for (int i = 0; i < 17; ++i)
        mxx_put_i32(bytes + 4 * i, request.words[i]);
    /* Zero-initialising io leaves every field not set below at zero or null. */
    MXX_codec_io io = {0};
    io.request = bytes;
    io.reply = reply;
    /* With a null reply the room is 0, so no reply bytes are asked for. */
    io.reply_room = reply ? M30_TX_BUFF_PREPARE_SIZE : 0;
    /* word is passed as given and may be null. */
    io.word = word;
    return MXX_codec_call(conn, &cmd, &io, wait);
}

/* Commands the two families share run through the flagship function. */
#define SHARED_PLAIN(suffix)                                                                                 \
    int M28_##suffix(int conn, int wait)                                                                     \
    {                                                                                                        \
        return M30_##suffix(conn, wait);                                                                     \
    }
/* Each shared wrapper only forwards its arguments, so the flagship's command number, sizes and
   time-out apply unchanged. */
#define SHARED_SEND(suffix)                                                                                  \
    int M28_##suffix(int conn, const void* request, int wait)                                                \
    {                                                                                                        \
        return M30_##suffix(conn, request, wait);                                                            \
    }
#define SHARED_VALUE(suffix)                                                                                 \
    int M28_##suffix(int conn, int value, int wait)                                                          \
    {                                                                                                        \
        return M30_##suffix(conn, value, wait);                                                              \
    }
#define SHARED_FETCH(suffix)                                                                                 \
    int M28_##suffix(int conn, void* reply, int wait)                                                        \
    {                                                                                                        \
        return M30_##suffix(conn, reply, wait);                                                              \
    }
#define SHARED_EXCHANGE(suffix)                                                                              \
    int M28_##suffix(int conn, const void* request, void* reply, int wait)                                   \
    {                                                                                                        \
        return M30_##suffix(conn, request, reply, wait);                                                     \
    }

/* Only commands whose record sizes match in both families belong in this list; a command with a
   family-specific size listed here would move the flagship's byte count. */
SHARED_FETCH(get_serial_number)
SHARED_SEND(set_gui_serial)
SHARED_FETCH(get_event_filter)
SHARED_SEND(set_event_filter)
SHARED_FETCH(get_inhibition)
SHARED_SEND(set_inhibition)
SHARED_PLAIN(restart)
SHARED_VALUE(setup_display)
SHARED_SEND(emulate_key)
SHARED_PLAIN(power_off)
SHARED_PLAIN(welcome)
SHARED_FETCH(get_time)
SHARED_SEND(set_time)
SHARED_FETCH(get_date)
SHARED_SEND(set_date)
SHARED_PLAIN(set_default_params)
SHARED_PLAIN(load_default_params)
SHARED_FETCH(get_motion_sensor_data)
SHARED_FETCH(get_gps_power)
SHARED_VALUE(set_gps_power)
SHARED_SEND(set_leds)
SHARED_FETCH(get_leds)
SHARED_PLAIN(reacquire_background)
SHARED_VALUE(confirm_alarms)
SHARED_PLAIN(clear_accumulated_spectrum)
SHARED_PLAIN(stop_accumulated_spectrum)
SHARED_VALUE(record_survey)
SHARED_SEND(delete_record_id)
SHARED_SEND(save_calib_log)
SHARED_EXCHANGE(check_calib_date)
SHARED_SEND(assign_note)
SHARED_FETCH(start_record_audio)
SHARED_PLAIN(stop_record_audio)
SHARED_SEND(play_audio)
SHARED_PLAIN(stop_audio)
SHARED_EXCHANGE(prepare_note_db)
SHARED_SEND(set_adc_param)
SHARED_SEND(connect_wifi)
SHARED_SEND(set_wifi)
SHARED_SEND(set_passphrase)
SHARED_SEND(set_ipv4)
SHARED_SEND(set_ipv6)
SHARED_SEND(set_nameservers)

int M28_tx_buff_info(int conn, int value, void* reply, int wait)
{
    /* Flagship 8410: a four-byte value out, an 8-byte reply back, 3000 ms time-out. */
    return M30_tx_buff_info(conn, value, reply, wait);
}

int M28_tx_buff_get(int conn, M28_tx_buff_get_request request, void* reply, int wait)
{
    /* The flagship reads one chunk of up to 8178 bytes and reports no count; M30_tx_buff_get_chunk
       gives the received count when it is needed. */
    return M30_tx_buff_get(conn, request, reply, wait);
}
