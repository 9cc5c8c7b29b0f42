/*
 * Implements the flagship command set as thin wrappers over MXX_send_cmd, each passing the
 * transaction's result straight back. Five macros stamp out one function per command by the shape
 * of its data: nothing, a fixed-size request, one int value, a fixed-size reply, or a request and
 * a reply. All of them use the 1000 ms time-out. Hand-written functions cover the transfer buffer,
 * which has longer time-outs, and the calibration-method and spectrum commands, which also return
 * the frame's status byte. The transfer buffer is reached through 8410 info, 8411 prepare and 8412
 * get, the last fetching one chunk per call.
 */
#include "m30_comm.h"

#include "mxx_comm.h"
#include "mxx_pack.h"

#include <stddef.h>

/* Used by every macro-made command and by the calibration functions. */
#define M30_TIMEOUT_MS 1000
/* Used by the transfer-buffer info and chunk reads. */
#define M30_TX_BUFF_TIMEOUT_MS 3000
/* M28_tx_buff_prepare writes this same 20000 literally, so a change here needs the same change
   there. */
#define M30_TX_BUFF_PREPARE_TIMEOUT_MS 20000

/* Funnel for every command except the chunk read: it passes NULL for MXX_send_cmd's received count
   and the argument after it, and passes status through as given (the macros give NULL). */
static int m30_cmd(int conn, int command, const void* request, int request_length, void* reply, int capacity,
                   int* status, int timeout_ms, int wait)
{
    return MXX_send_cmd(conn, command, request, request_length, reply, capacity, NULL, NULL, status,
                        timeout_ms, wait);
}

/* Serves the value macro and 8410, which reuses it with an 8-byte reply. */
static int m30_value(int conn, int command, int value, void* reply, int capacity, int timeout_ms, int wait)
{
    unsigned char request[4];
    /* Value commands therefore always send exactly four bytes, packed by mxx_put_i32. */
    mxx_put_i32(request, value);
    return m30_cmd(conn, command, request, sizeof request, reply, capacity, NULL, timeout_ms, wait);
}

/* One function per command, by the shape of its data. */
#define M30_PLAIN(name, command)                                                                             \
    int name(int conn, int wait)                                                                             \
    {                                                                                                        \
        return m30_cmd(conn, command, NULL, 0, NULL, 0, NULL, M30_TIMEOUT_MS, wait);                         \
    }
/* size is the exact number of bytes read from request, so the caller's buffer must hold at least
   that many. */
#define M30_SEND(name, command, size)                                                                        \
    int name(int conn, const void* request, int wait)                                                        \
    {                                                                                                        \
        return m30_cmd(conn, command, request, size, NULL, 0, NULL, M30_TIMEOUT_MS, wait);                   \
    }
/* value itself becomes the request; nothing is read through a pointer. */
#define M30_VALUE(name, command)                                                                             \
    int name(int conn, int value, int wait)                                                                  \
    {                                                                                                        \
        return m30_value(conn, command, value, NULL, 0, M30_TIMEOUT_MS, wait);                               \
    }
/* size is the reply capacity handed to the transaction. */
#define M30_FETCH(name, command, size)                                                                       \
    int name(int conn, void* reply, int wait)                                                                \
    {                                                                                                        \
        return m30_cmd(conn, command, NULL, 0, reply, size, NULL, M30_TIMEOUT_MS, wait);                     \
    }
#define M30_EXCHANGE(name, command, request_size, reply_size)                                                \
    int name(int conn, const void* request, void* reply, int wait)                                           \
    {                                                                                                        \
        return m30_cmd(conn, command, request, request_size, reply, reply_size, NULL, M30_TIMEOUT_MS, wait); \
    }

/* Device and system. */
M30_FETCH(M30_get_versions, 8001, M30_VERSIONS_SIZE)
M30_FETCH(M30_get_serial_number, 8007, 4)
M30_SEND(M30_set_gui_serial, 8011, M30_SERIAL_TEXT_SIZE)
M30_FETCH(M30_get_event_filter, 8015, 4)
M30_SEND(M30_set_event_filter, 8016, 4)
M30_FETCH(M30_get_inhibition, 8017, 4)
M30_SEND(M30_set_inhibition, 8018, 4)
M30_PLAIN(M30_restart, 8021)
M30_VALUE(M30_setup_display, 8031)
M30_SEND(M30_emulate_key, 8041, 4)
M30_PLAIN(M30_power_off, 8400)
M30_PLAIN(M30_welcome, 8401)

/* Time and date. */
M30_FETCH(M30_get_time, 8002, M30_DATE_TIME_SIZE)
M30_SEND(M30_set_time, 8003, M30_DATE_TIME_SIZE)
M30_FETCH(M30_get_date, 8012, M30_DATE_TIME_SIZE)
M30_SEND(M30_set_date, 8013, M30_DATE_TIME_SIZE)

/* Parameters, status and sensors. */
M30_FETCH(M30_get_params, 8201, M30_PARAMS_SIZE)
M30_SEND(M30_set_params, 8202, M30_PARAMS_SIZE)
M30_FETCH(M30_get_status, 8203, M30_STATUS_SIZE)
M30_PLAIN(M30_set_default_params, 8220)
M30_PLAIN(M30_load_default_params, 8221)
M30_FETCH(M30_get_memory_usage, 8319, M30_MEMORY_USAGE_SIZE)
M30_FETCH(M30_get_motion_sensor_data, 8421, M30_MOTION_SENSOR_SIZE)

/* GPS and LEDs. */
M30_FETCH(M30_get_gps_power, 8204, 4)
M30_VALUE(M30_set_gps_power, 8205)
M30_SEND(M30_set_leds, 8301, 4)
M30_FETCH(M30_get_leds, 8302, 4)

/* Spectra, assay, survey and alarms. */
M30_PLAIN(M30_reacquire_background, 8210)
M30_VALUE(M30_confirm_alarms, 8215)
M30_PLAIN(M30_start_cs_stab_acc_spectrum, 8304)
M30_PLAIN(M30_stop_cs_stab_acc_spectrum, 8305)
M30_PLAIN(M30_clear_accumulated_spectrum, 8306)
M30_VALUE(M30_start_accumulated_spectrum, 8307)
M30_PLAIN(M30_stop_accumulated_spectrum, 8308)
M30_PLAIN(M30_start_assay_acc_spectrum, 8309)
M30_PLAIN(M30_stop_assay_acc_spectrum, 8310)
M30_VALUE(M30_record_survey, 8311)
M30_PLAIN(M30_store_assay, 8313)
M30_PLAIN(M30_send_assay_results, 8450)
M30_PLAIN(M30_assay_calculation, 8455)

/* Stored records and the transfer buffer. */
M30_SEND(M30_delete_record_id, 8312, M30_DELETE_RECORD_SIZE)

int M30_tx_buff_info(int conn, int value, void* reply, int wait)
{
    /* Eight-byte reply under the 3000 ms time-out. */
    return m30_value(conn, 8410, value, reply, M30_TX_BUFF_INFO_SIZE, M30_TX_BUFF_TIMEOUT_MS, wait);
}

int M30_tx_buff_prepare(int conn, M30_tx_buff_prepare_request request, void* reply, int wait)
{
    unsigned char bytes[M30_TX_BUFF_PREPARE_SIZE];
    /* The 17 words become the 68 request bytes in order; they are sent as the caller set them, so
       the eleven trailing zeros are the caller's to supply. */
    for (int i = 0; i < 17; ++i)
        mxx_put_i32(bytes + 4 * i, request.words[i]);
    /* The reply capacity equals the request size, 68 bytes. */
    return m30_cmd(conn, 8411, bytes, sizeof bytes, reply, M30_TX_BUFF_PREPARE_SIZE, NULL,
                   M30_TX_BUFF_PREPARE_TIMEOUT_MS, wait);
}

int M30_tx_buff_get(int conn, M30_tx_buff_get_request request, void* reply, int wait)
{
    /* Same transaction with no byte count wanted. */
    return M30_tx_buff_get_chunk(conn, request, reply, NULL, wait);
}

int M30_tx_buff_get_chunk(int conn, M30_tx_buff_get_request request, void* reply, int* received, int wait)
{
    unsigned char bytes[M30_TX_BUFF_GET_SIZE];
    /* Request layout: offset at byte 0, handle at byte 4, id at byte 8. */
    mxx_put_i32(bytes, request.offset);
    mxx_put_i32(bytes + 4, request.handle);
    mxx_put_i32(bytes + 8, request.id);
    /* The only call that fills MXX_send_cmd's received count, which is why it skips m30_cmd. Its
       capacity of 8178 covers the 8-byte chunk header plus up to 8170 data bytes, so reply must
       hold 8178 bytes. */
    return MXX_send_cmd(conn, 8412, bytes, sizeof bytes, reply, M30_TX_BUFF_CHUNK_SIZE, received, NULL, NULL,
                        M30_TX_BUFF_TIMEOUT_MS, wait);
}

/* Methods, calibration spectra and the calibration log. */
int M30_get_calibration_method_names(int conn, void* names, int* status, int wait)
{
    /* Reply only; status receives the answering frame's status byte. */
    return m30_cmd(conn, 8345, NULL, 0, names, M30_CALIBRATION_METHOD_NAME_SIZE, status, M30_TIMEOUT_MS,
                   wait);
}

int M30_get_calibration_methods(int conn, const void* name, void* methods, int* status, int wait)
{
    /* Sends a 16-byte method name and reads the 1012-byte methods record, the same size that 8349
       sends back when saving. */
    return m30_cmd(conn, 8346, name, M30_METHOD_NAME_SIZE, methods, M30_CALIBRATION_METHODS_SIZE, status,
                   M30_TIMEOUT_MS, wait);
}

int M30_save_calibration_methods(int conn, const void* methods, int* status, int wait)
{
    return m30_cmd(conn, 8349, methods, M30_CALIBRATION_METHODS_SIZE, NULL, 0, status, M30_TIMEOUT_MS, wait);
}

int M30_save_calibration_spect(int conn, const void* request, int* status, int wait)
{
    /* 8350 and 8353 take the same 22-byte request length. */
    return m30_cmd(conn, 8350, request, M30_CALIB_SPECT_REQUEST_SIZE, NULL, 0, status, M30_TIMEOUT_MS, wait);
}

int M30_upload_calibration_spectrum(int conn, const void* spectrum, int* status, int wait)
{
    /* Upload and download move the same 4270-byte spectrum record, so one buffer serves both
       directions. */
    return m30_cmd(conn, 8352, spectrum, M30_CALIB_SPECTRUM_SIZE, NULL, 0, status, M30_TIMEOUT_MS, wait);
}

int M30_download_calibration_spectrum(int conn, const void* request, void* spectrum, int* status, int wait)
{
    return m30_cmd(conn, 8353, request, M30_CALIB_SPECT_REQUEST_SIZE, spectrum, M30_CALIB_SPECTRUM_SIZE,
                   status, M30_TIMEOUT_MS, wait);
}

/* The calibration log goes out as 280 bytes; the date check sends 4 bytes and reads 10. */
M30_SEND(M30_save_calib_log, 8320, M30_CALIB_LOG_SIZE)
M30_EXCHANGE(M30_check_calib_date, 8321, 4, M30_CHECK_CALIB_SIZE)

/* Audio and notes, detector settings. */
M30_SEND(M30_assign_note, 8315, 8)
M30_FETCH(M30_start_record_audio, 8330, 4)
M30_PLAIN(M30_stop_record_audio, 8331)
M30_SEND(M30_play_audio, 8332, 4)
M30_PLAIN(M30_stop_audio, 8333)
M30_EXCHANGE(M30_prepare_note_db, 8334, 4, 4)
M30_SEND(M30_set_linearization_spect, 8360, 4)
M30_PLAIN(M30_linearizate, 8361)
M30_SEND(M30_set_hv, 8370, 4)
M30_SEND(M30_set_adc_param, 8420, 8)
M30_SEND(M30_set_lookup_table, 8460, 4)

/* Network. */
M30_FETCH(M30_get_usb_gadget_list, 8424, M30_USB_GADGET_LIST_SIZE)
M30_EXCHANGE(M30_get_wifi_ipv4_list, 8425, M30_TEXT_REQUEST_SIZE, M30_WIFI_IPV4_LIST_SIZE)
M30_EXCHANGE(M30_get_wifi_ipv6_list, 8426, M30_TEXT_REQUEST_SIZE, M30_WIFI_IPV6_LIST_SIZE)
M30_SEND(M30_connect_wifi, 8427, M30_CONNECT_WIFI_SIZE)
M30_SEND(M30_set_wifi, 8428, 4)
M30_SEND(M30_set_passphrase, 8429, M30_TEXT_REQUEST_SIZE)
M30_PLAIN(M30_wifi_scan, 8431)
M30_SEND(M30_set_ipv4, 8435, M30_IPV4_SIZE)
M30_SEND(M30_set_ipv6, 8436, M30_IPV6_SIZE)
M30_SEND(M30_set_nameservers, 8437, M30_NAMESERVERS_SIZE)

/* Logs and maintenance. */
M30_PLAIN(M30_session_to_maintainer, 8470)
M30_SEND(M30_write_log, 8510, M30_TEXT_REQUEST_SIZE)
