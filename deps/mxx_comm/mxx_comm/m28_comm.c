#include "m28_comm.h"

#include "mxx_codec.h"
#include "mxx_pack.h"

#include <stddef.h>

#define T 1000

/* Commands whose sizes differ from the flagship's, and family 11's own. */
static const MXX_codec_cmd GET_VERSIONS = {8001, 0, M28_VERSIONS_SIZE, T, 0};
static const MXX_codec_cmd GET_PARAMS = {8201, 0, M28_PARAMS_SIZE, T, 0};
static const MXX_codec_cmd SET_PARAMS = {8202, M28_PARAMS_SIZE, 0, T, 0};
static const MXX_codec_cmd GET_STATUS = {8203, 0, M28_STATUS_SIZE, T, 0};
static const MXX_codec_cmd START_ACC_SPECTRUM = {8307, M28_START_ACC_SPECTRUM_SIZE, 0, T, 0};
static const MXX_codec_cmd GET_MEMORY_USAGE = {8319, 0, M28_MEMORY_USAGE_SIZE, T, 0};
static const MXX_codec_cmd TX_BUFF_PREPARE = {8411, M30_TX_BUFF_PREPARE_SIZE, M30_TX_BUFF_PREPARE_SIZE, 20000,
                                              0};
static const MXX_codec_cmd GET_USB_GADGET_LIST = {8424, 0, M28_USB_GADGET_LIST_SIZE, T, 0};
static const MXX_codec_cmd GET_WIFI_IPV4_LIST = {8425, M30_TEXT_REQUEST_SIZE, M28_WIFI_IPV4_LIST_SIZE, T, 0};
static const MXX_codec_cmd GET_WIFI_IPV6_LIST = {8426, M30_TEXT_REQUEST_SIZE, M28_WIFI_IPV6_LIST_SIZE, T, 0};
static const MXX_codec_cmd STORE_METADATA = {8309, M28_IDENT_METADATA_ENTRY_SIZE, 0, T, 0};
static const MXX_codec_cmd STORE_MEASUREMENT = {8310, 4, 0, T, 0};
static const MXX_codec_cmd GET_IDENTIFY_RESULTS = {8326, 0, 0, T, 0};
static const MXX_codec_cmd START_CS_CALIBRATION = {8340, 0, 0, T, 0};
static const MXX_codec_cmd STOP_CS_CALIBRATION = {8341, 0, 0, T, 0};
static const MXX_codec_cmd SET_STABILIZATION = {8350, 4, 0, T, 0};
static const MXX_codec_cmd GET_WIFI_LIST = {8430, 4, M28_WIFI_LIST_SIZE, T, 0};
static const MXX_codec_cmd SET_WIFI_AUTOCONNECT = {8438, M28_AUTOCONNECT_SIZE, 0, T, 0};
static const MXX_codec_cmd EXPORT_DATA = {8450, 4, 0, T, 0};
static const MXX_codec_cmd MODIFY_USER = {8460, M28_USERS_ENTRY_SIZE, 0, T, 0};
static const MXX_codec_cmd SET_LOGGED_USER = {8465, 4, 0, T, 0};
static const MXX_codec_cmd GET_LOGGED_USER = {8466, 0, 4, T, 0};
static const MXX_codec_cmd CHECK_MASS_STORAGE = {8470, 0, 0, T, 0};
static const MXX_codec_cmd FORMAT_MASS_STORAGE = {8471, 0, 0, T, 0};

/* Commands the two families share run through the flagship function. */
#define SHARED_PLAIN(suffix)                                                                                 \
    int M28_##suffix(int conn, int wait)                                                                     \
    {                                                                                                        \
        return M30_##suffix(conn, wait);                                                                     \
    }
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
    return M30_tx_buff_info(conn, value, reply, wait);
}

int M28_tx_buff_get(int conn, M28_tx_buff_get_request request, void* reply, int wait)
{
    return M30_tx_buff_get(conn, request, reply, wait);
}

/* Family 11's own table entries, by the shape of their data. */
static int send_request(int conn, const MXX_codec_cmd* cmd, const void* request, int wait)
{
    return MXX_codec_send(conn, cmd, request, NULL, wait);
}

static int fetch_reply(int conn, const MXX_codec_cmd* cmd, void* reply, int wait)
{
    return MXX_codec_send(conn, cmd, NULL, reply, wait);
}

int M28_get_versions(int conn, void* versions, int wait)
{
    return fetch_reply(conn, &GET_VERSIONS, versions, wait);
}

int M28_get_params(int conn, void* params, int wait)
{
    return fetch_reply(conn, &GET_PARAMS, params, wait);
}

int M28_set_params(int conn, const void* params, int wait)
{
    return send_request(conn, &SET_PARAMS, params, wait);
}

int M28_get_status(int conn, void* status, int wait)
{
    return fetch_reply(conn, &GET_STATUS, status, wait);
}

int M28_get_memory_usage(int conn, void* usage, int wait)
{
    return fetch_reply(conn, &GET_MEMORY_USAGE, usage, wait);
}

int M28_start_accumulated_spectrum(int conn, const void* request, int wait)
{
    return send_request(conn, &START_ACC_SPECTRUM, request, wait);
}

int M28_tx_buff_prepare(int conn, M28_tx_buff_prepare_request request, void* reply, int* word, int wait)
{
    unsigned char bytes[M30_TX_BUFF_PREPARE_SIZE];
    for (int i = 0; i < 17; ++i)
        mxx_put_i32(bytes + 4 * i, request.words[i]);
    MXX_codec_io io = {0};
    io.request = bytes;
    io.reply = reply;
    io.reply_room = reply ? M30_TX_BUFF_PREPARE_SIZE : 0;
    io.word = word;
    return MXX_codec_call(conn, &TX_BUFF_PREPARE, &io, wait);
}

int M28_get_usb_gadget_list(int conn, void* list, int wait)
{
    return fetch_reply(conn, &GET_USB_GADGET_LIST, list, wait);
}

int M28_get_wifi_ipv4_list(int conn, const void* request, void* list, int wait)
{
    return MXX_codec_send(conn, &GET_WIFI_IPV4_LIST, request, list, wait);
}

int M28_get_wifi_ipv6_list(int conn, const void* request, void* list, int wait)
{
    return MXX_codec_send(conn, &GET_WIFI_IPV6_LIST, request, list, wait);
}

int M28_store_metadata(int conn, const void* entry, int wait)
{
    return send_request(conn, &STORE_METADATA, entry, wait);
}

int M28_store_measurement(int conn, const void* request, int wait)
{
    return send_request(conn, &STORE_MEASUREMENT, request, wait);
}

int M28_get_identify_results(int conn, int wait)
{
    return send_request(conn, &GET_IDENTIFY_RESULTS, NULL, wait);
}

int M28_start_cs_calibration(int conn, int wait)
{
    return send_request(conn, &START_CS_CALIBRATION, NULL, wait);
}

int M28_stop_cs_calibration(int conn, int wait)
{
    return send_request(conn, &STOP_CS_CALIBRATION, NULL, wait);
}

int M28_set_stabilization(int conn, const void* request, int wait)
{
    return send_request(conn, &SET_STABILIZATION, request, wait);
}

int M28_get_wifi_list(int conn, const void* request, void* list, int wait)
{
    return MXX_codec_send(conn, &GET_WIFI_LIST, request, list, wait);
}

int M28_set_wifi_autoconnect(int conn, const void* request, int wait)
{
    return send_request(conn, &SET_WIFI_AUTOCONNECT, request, wait);
}

int M28_export_data(int conn, const void* request, int wait)
{
    return send_request(conn, &EXPORT_DATA, request, wait);
}

int M28_modify_user(int conn, const void* entry, int wait)
{
    return send_request(conn, &MODIFY_USER, entry, wait);
}

int M28_set_logged_user(int conn, const void* request, int wait)
{
    return send_request(conn, &SET_LOGGED_USER, request, wait);
}

int M28_get_logged_user(int conn, void* reply, int wait)
{
    return fetch_reply(conn, &GET_LOGGED_USER, reply, wait);
}

int M28_check_mass_storage(int conn, int wait)
{
    return send_request(conn, &CHECK_MASS_STORAGE, NULL, wait);
}

int M28_format_mass_storage(int conn, int wait)
{
    return send_request(conn, &FORMAT_MASS_STORAGE, NULL, wait);
}
