/*
 * Carries named device files through the device's data buffer, with every step being one
 * command-8402 transaction built by M23_data_buff_op. A write first asks for buffer information,
 * then streams the chunks with the transfer engine, then commits under the name. A read opens the
 * name, learns how much is available and streams that amount back. The 28-byte reply is read as
 * seven u32 words selected by the W_ indices.
 */
#include "m23_comm.h"

#include "mxx_codec.h"
#include "mxx_pack.h"
#include "mxx_transfer.h"

#include <string.h>

#define M23_INFO_TIMEOUT_MS 250
#define M23_FILE_INFO_TIMEOUT_MS 500
#define M23_STATUS_TIMEOUT_MS 1000

/* Reply words of the data-buffer operations. */
enum {
    W_FILE_SIZE = 0,
    W_AVAILABLE = 1,
    W_COMMIT = 2,
    W_WRITE_CHUNK = 3,
    W_READ_CHUNK = 4,
    W_CAPACITY = 5,
    W_INFO = 6
};

static uint32_t min_u32(uint32_t a, uint32_t b)
{
    return a < b ? a : b;
}

/* The word index times four gives the byte offset; for example, W_CAPACITY (5) reads bytes 20-23
   and W_INFO (6) reads the last four of the 28. */
static uint32_t reply_word(const unsigned char* reply, int index)
{
    return mxx_get_u32(reply + 4 * index);
}

int M23_data_buff_op(int conn, uint32_t op, const char* name, uint32_t arg1, uint32_t arg2, void* reply,
                     int timeoutMs, int wait)
{
    /* Built on each call rather than held static because the time-out comes from the caller. */
    const MXX_codec_cmd cmd = {M23_DATA_BUFF_CMD, M23_DATA_BUFF_REQUEST_SIZE, M23_DATA_BUFF_REPLY_SIZE,
                               timeoutMs, MXX_CODEC_CLEAR_REPLY};
    /* Layout of the 44 bytes: op at 0, the name in bytes 4-24, arg1 at 28 and arg2 at 32. The gaps
       and the tail stay zero, and so does the name field when name is null. */
    unsigned char request[M23_DATA_BUFF_REQUEST_SIZE] = {0};
    mxx_put_u32(request, op);
    if (name)
        mxx_put_text(request + 4, M23_FILE_NAME_SIZE, name, strlen(name));
    mxx_put_u32(request + 28, arg1);
    mxx_put_u32(request + 32, arg2);
    int status = 0;
    MXX_codec_io io = {0};
    io.request = request;
    io.reply = reply;
    io.reply_room = reply ? M23_DATA_BUFF_REPLY_SIZE : 0;
    io.status = &status;
    /* A failed transaction maps to M23_OP_FAILED (-128), so callers can tell it apart from a
       status the device itself returned. */
    return MXX_codec_call(conn, &cmd, &io, wait) == 0 ? status : M23_OP_FAILED;
}

int M23_data_buff_info(int conn, uint32_t* capacity, uint32_t* w6)
{
    if (capacity)
        *capacity = 0;
    if (w6)
        *w6 = 0;
    unsigned char reply[M23_DATA_BUFF_REPLY_SIZE];
    /* Any non-zero outcome, whether a device status or M23_OP_FAILED, collapses to -1, and the
       outs keep the 0 written above. */
    if (M23_data_buff_op(conn, M23_OP_BUFFER_INFO, "", 0, 0, reply, M23_INFO_TIMEOUT_MS, 1) != 0)
        return -1;
    if (capacity)
        *capacity = reply_word(reply, W_CAPACITY);
    if (w6)
        *w6 = reply_word(reply, W_INFO);
    return 0;
}

int M23_file_info(int conn, const char* name, uint32_t* size)
{
    if (size)
        *size = 0;
    unsigned char reply[M23_DATA_BUFF_REPLY_SIZE];
    if (M23_data_buff_op(conn, M23_OP_FILE_INFO, name, 0, 0, reply, M23_FILE_INFO_TIMEOUT_MS, 1) != 0)
        return -1;
    if (size)
        *size = reply_word(reply, W_FILE_SIZE);
    return 0;
}

int M23_file_write(int conn, const char* name, const void* data, uint32_t length, uint32_t arg1,
                   uint32_t arg2, uint32_t largestChunk, uint32_t* out, int timeoutMs, int wait)
{
    if (out)
        *out = 0;
    unsigned char reply[M23_DATA_BUFF_REPLY_SIZE];
    int result = M23_data_buff_op(conn, M23_OP_BUFFER_INFO, "", 0, 0, reply, timeoutMs, 1);
    if (result != 0)
        return result;
    /* Capacity is checked before any chunk moves, so an oversize file (for example, 5000 bytes
       against a capacity of 4096) returns -1 with nothing transferred or committed. */
    if (length > reply_word(reply, W_CAPACITY))
        return -1;
    /* The chunk size is the device's write limit capped by the caller's; for example, a limit of
       1024 against 65535 gives 1024. */
    const uint32_t chunk = min_u32(reply_word(reply, W_WRITE_CHUNK), largestChunk);
    if (MXX_transfer_write(conn, data, length, chunk, timeoutMs, wait) != 0)
        return -1;
    result = M23_data_buff_op(conn, M23_OP_COMMIT_WRITE, name, arg1, arg2, reply, timeoutMs, 1);
    if (out)
        *out = reply_word(reply, W_COMMIT);
    return result;
}

int M23_file_read(int conn, const char* name, void* destination, uint32_t length, uint32_t arg1,
                  uint32_t arg2, uint32_t largestChunk, uint32_t* out, int timeoutMs, int wait)
{
    if (out)
        *out = 0;
    unsigned char reply[M23_DATA_BUFF_REPLY_SIZE];
    int result = M23_data_buff_op(conn, M23_OP_OPEN_READ, name, arg1, arg2, reply, timeoutMs, 1);
    if (result != 0)
        return result;
    const uint32_t available = reply_word(reply, W_AVAILABLE);
    /* A request for more than the device has is clamped; for example, length 4096 with 1500
       available reads 1500. */
    if (length > available)
        length = available;
    const uint32_t chunk = min_u32(reply_word(reply, W_READ_CHUNK), largestChunk);
    uint32_t moved = 0;
    result = MXX_transfer_read(conn, destination, length, chunk, timeoutMs, wait, &moved);
    /* A chunk failure is reported as -1 whatever code the transfer gave, and *out then stays 0. */
    if (result != 0)
        return -1;
    if (out)
        *out = moved;
    return 0;
}

int M23_get_status_info(int conn, void* destination, int wait)
{
    static const MXX_codec_cmd cmd = {M23_STATUS_INFO_CMD, 0, M23_STATUS_INFO_SIZE, M23_STATUS_TIMEOUT_MS,
                                      MXX_CODEC_CLEAR_REPLY};
    return MXX_codec_send(conn, &cmd, NULL, destination, wait);
}
