/*
 * Encodes the system-family commands as fixed request layouts and hands each to MXX_send_cmd
 * through one private helper, so the functions differ only in command number, request bytes, reply
 * room and time-out. Requests are packed with the mxx_pack helpers into stack buffers, and replies
 * go straight into the caller's buffer with the room set by the header's size constants. The erase
 * command calls MXX_send_cmd directly because it needs the header-word out that the helper always
 * leaves null.
 */
#include "m17_comm.h"

#include "mxx_comm.h"
#include "mxx_pack.h"

#include <stddef.h>

/* Leaves the three extra outs of MXX_send_cmd null; a command that needs one of them has to call
   MXX_send_cmd itself, as the erase does. */
static int m17_cmd(int conn, int command, const void* request, int request_length, void* reply, int capacity,
                   int timeout_ms, int wait)
{
    return MXX_send_cmd(conn, command, request, request_length, reply, capacity, NULL, NULL, NULL, timeout_ms,
                        wait);
}

int M17_restart(int conn)
{
    /* The wait flag is forced to 0 here whatever the caller would want, and the time-out is the
       fixed 1000 ms. */
    return m17_cmd(conn, 8021, NULL, 0, NULL, 0, 1000, 0);
}

int M17_flash_FW(int conn, int flag, unsigned int value, int wait)
{
    unsigned char request[M17_FLASH_FW_SIZE];
    /* Any non-zero flag is sent as 1, so the device only ever sees 0 or 1 in the first word. */
    mxx_put_i32(request, flag ? 1 : 0);
    mxx_put_u32(request + 4, value);
    return m17_cmd(conn, 8103, request, sizeof request, NULL, 0, 50000, wait);
}

int M17_read_ext_flash(int conn, short block, unsigned char* data, int wait)
{
    unsigned char request[2];
    /* The cast wraps negative block numbers, so -1 is sent as 65535. */
    mxx_put_u16(request, (uint16_t)block);
    return m17_cmd(conn, 8101, request, sizeof request, data, M17_EXT_FLASH_BLOCK_SIZE, 1000, wait);
}

int M17_write_ext_flash(int conn, short block, const unsigned char* data, unsigned int length, int wait)
{
    unsigned char request[2 + M17_EXT_FLASH_WRITE_MAX];
    /* Checked before anything is packed, so an oversized write or one with data missing sends
       nothing and returns -1; 65531 data bytes plus the two block-number bytes fill the 65533-byte
       frame limit exactly. */
    if (length > M17_EXT_FLASH_WRITE_MAX || (length > 0 && !data))
        return -1;
    mxx_put_u16(request, (uint16_t)block);
    if (length > 0)
        memcpy(request + 2, data, length);
    /* With length 0 only the two block-number bytes are sent. */
    return m17_cmd(conn, 8102, request, (int)(2 + length), NULL, 0, 1000, wait);
}

int M17_erase_ext_flash(int conn, int* word, int wait)
{
    return MXX_send_cmd(conn, 8100, NULL, 0, NULL, 0, NULL, word, NULL, 60000, wait);
}

int M17_set_model_rev(int conn, const unsigned char* revision, int wait)
{
    return m17_cmd(conn, 8105, revision, M17_REVISION_SIZE, NULL, 0, 1000, wait);
}

int M17_get_model_rev(int conn, unsigned char* revision, int wait)
{
    return m17_cmd(conn, 8008, NULL, 0, revision, M17_REVISION_SIZE, 1000, wait);
}

int M17_set_time(int conn, const void* date_time, int wait)
{
    return m17_cmd(conn, 8003, date_time, M17_DATE_TIME_SIZE, NULL, 0, 1000, wait);
}

int M17_get_time(int conn, void* date_time, int wait)
{
    return m17_cmd(conn, 8002, NULL, 0, date_time, M17_DATE_TIME_SIZE, 1000, wait);
}

int M17_set_serial(int conn, const char* serial, int wait)
{
    return m17_cmd(conn, 8104, serial, M17_SERIAL_SIZE, NULL, 0, 1500, wait);
}

int M17_get_serial(int conn, char* serial, int wait)
{
    return m17_cmd(conn, 8007, NULL, 0, serial, M17_SERIAL_SIZE, 100, wait);
}

int M17_get_fw_version(int conn, char* version, int wait)
{
    return m17_cmd(conn, 8001, NULL, 0, version, M17_FW_VERSION_REPLY_SIZE, 1000, wait);
}
