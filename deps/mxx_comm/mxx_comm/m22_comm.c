/*
 * Wraps the family-6 commands, each running one codec transaction with a constant descriptor
 * (code, request size, reply size, time-out in ms, flags). Fixed records pass straight through
 * MXX_codec_send and single values through MXX_codec_send_value. The log count, log entry, record
 * name and write-protection word are packed or unpacked here with the mxx_pack helpers. Only the
 * read-only descriptors are shared, so calls need no particular order.
 */
#include "m22_comm.h"

#include "mxx_codec.h"
#include "mxx_pack.h"

#include <stddef.h>
#include <string.h>

#define T 1000

/* MXX_CODEC_CLEAR_REPLY zeroes the params record before the reply lands, so a reply shorter than
   1088 bytes leaves the tail zero instead of the caller's old bytes. */
static const MXX_codec_cmd GET_PARAMS = {8301, 0, M22_PARAMS_SIZE, T, MXX_CODEC_CLEAR_REPLY};
static const MXX_codec_cmd SET_PARAMS = {8302, M22_PARAMS_WRITE_SIZE, 0, T, 0};
static const MXX_codec_cmd GET_STATUS = {8303, 0, M22_STATUS_SIZE, T, 0};
static const MXX_codec_cmd GET_MCA_PARAMS = {8304, 0, M22_PARAMS_MCA_SIZE, T, 0};
static const MXX_codec_cmd SET_MCA_PARAMS = {8305, M22_PARAMS_MCA_WRITE_SIZE, 0, T, 0};
static const MXX_codec_cmd SET_MEASURE_FLAGS = {8306, 1, 0, T, 0};
/* Clearing the log is allowed 30000 ms and the log count 3000 ms, against the 1000 ms default of
   the other descriptors. */
static const MXX_codec_cmd CLEAR_LOGS = {8308, 4, 0, 30000, 0};
static const MXX_codec_cmd MEAS_LOG_NUM = {8309, 0, 8, 3000, 0};
static const MXX_codec_cmd MEAS_LOG_ENTRY = {8310, 8, M22_MEAS_ENTRY_SIZE, T, 0};
static const MXX_codec_cmd GET_SCREEN = {8311, 0, M22_SCREEN_SIZE, T, 0};
static const MXX_codec_cmd CREATE_RECORD = {8312, M22_RECORD_NAME_SIZE, 0, T, 0};
static const MXX_codec_cmd GET_WP = {8313, 0, 4, T, 0};
static const MXX_codec_cmd SET_WP = {8314, 4, 0, T, 0};

int M22_get_params(int conn, void* params, int wait)
{
    return MXX_codec_send(conn, &GET_PARAMS, NULL, params, wait);
}

int M22_set_params(int conn, const void* params, int wait)
{
    return MXX_codec_send(conn, &SET_PARAMS, params, NULL, wait);
}

int M22_get_status(int conn, void* status, int wait)
{
    return MXX_codec_send(conn, &GET_STATUS, NULL, status, wait);
}

int M22_get_mca_params(int conn, void* params, int wait)
{
    return MXX_codec_send(conn, &GET_MCA_PARAMS, NULL, params, wait);
}

int M22_set_mca_params(int conn, const void* params, int wait)
{
    return MXX_codec_send(conn, &SET_MCA_PARAMS, params, NULL, wait);
}

int M22_set_measure_flags(int conn, unsigned char flags, int wait)
{
    return MXX_codec_send_value(conn, &SET_MEASURE_FLAGS, flags, NULL, wait);
}

int M22_clear_logs(int conn, int value, int wait)
{
    return MXX_codec_send_value(conn, &CLEAR_LOGS, (uint32_t)value, NULL, wait);
}

int M22_get_meas_log_num_entries(int conn, int* a, int* b, int wait)
{
    unsigned char reply[8];
    int taken = 0;
    int result = MXX_codec_fetch(conn, &MEAS_LOG_NUM, NULL, reply, &taken, wait);
    /* Outputs are filled only when the fetch reports a non-zero taken, and a and b are each
       optional, so a caller may ask for just one of the two counts. */
    if (taken > 0) {
        if (a)
            *a = mxx_get_i32(reply);
        if (b)
            *b = mxx_get_i32(reply + 4);
    }
    return result;
}

int M22_get_meas_log_entry(int conn, int first, int second, void* entry, int wait)
{
    unsigned char request[8];
    /* The 8-byte request carries first in bytes 0-3 and second in bytes 4-7; for example, first 3
       and second 0 pack as the i32 3 followed by the i32 0. */
    mxx_put_i32(request, first);
    mxx_put_i32(request + 4, second);
    return MXX_codec_send(conn, &MEAS_LOG_ENTRY, request, entry, wait);
}

int M22_get_screen(int conn, void* screen, int wait)
{
    return MXX_codec_send(conn, &GET_SCREEN, NULL, screen, wait);
}

int M22_create_record(int conn, const char* name, int wait)
{
    /* Zero-initialising the buffer and capping the copy at 7 bytes keeps byte 7 zero, so the name
       is always followed by a zero byte; a null name sends eight zero bytes. */
    unsigned char request[M22_RECORD_NAME_SIZE] = {0};
    if (name)
        mxx_put_text(request, M22_RECORD_NAME_SIZE - 1, name, strlen(name));
    return MXX_codec_send(conn, &CREATE_RECORD, request, NULL, wait);
}

int M22_get_wp(int conn, unsigned* value, int wait)
{
    unsigned char reply[4];
    int taken = 0;
    int result = MXX_codec_fetch(conn, &GET_WP, NULL, reply, &taken, wait);
    if (taken > 0 && value)
        *value = mxx_get_u32(reply);
    return result;
}

int M22_set_wp(int conn, unsigned value, int wait)
{
    return MXX_codec_send_value(conn, &SET_WP, value, NULL, wait);
}
