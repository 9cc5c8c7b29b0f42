/*
 * Moves fixed records and device memory through the device's numbered data buffer.
 * M24_data_buff_op runs one command-8402 transaction whose header word reports a size. A write
 * (M24_data_buff_write) queries capacity, streams the data in chunks of at most 15360 bytes, then
 * commits with the caller's op. A read (M24_data_buff_read) selects with op, checks the reported
 * size against the caller's limit and streams that many bytes. The record and memory functions
 * only fix op, arguments and limits.
 */
#include "m24_comm.h"

#include "mxx_codec.h"
#include "mxx_pack.h"
#include "mxx_transfer.h"

#include <string.h>

#define M24_TIMEOUT_MS 1000
#define M24_DATA_BUFF_TIMEOUT_MS 3000

int M24_test(int conn, uint32_t v1, uint32_t v2, uint32_t v3, uint32_t v4, uint32_t v5, int wait)
{
    static const MXX_codec_cmd cmd = {M24_TEST_CMD, M24_TEST_REQUEST_SIZE, 0, M24_TIMEOUT_MS, 0};
    /* Layout of the 24-byte request: v1 at 0, bytes 4-7 left zero, then v2 to v5 at offsets 8, 12,
       16 and 20. */
    unsigned char request[M24_TEST_REQUEST_SIZE] = {0};
    mxx_put_u32(request, v1);
    mxx_put_u32(request + 8, v2);
    mxx_put_u32(request + 12, v3);
    mxx_put_u32(request + 16, v4);
    mxx_put_u32(request + 20, v5);
    return MXX_codec_send(conn, &cmd, request, NULL, wait);
}

int M24_data_buff_op(int conn, uint32_t op, uint32_t arg1, uint32_t arg2, const char* Param3,
                     uint32_t* Length, int wait)
{
    static const MXX_codec_cmd cmd = {M24_DATA_BUFF_CMD, M24_DATA_BUFF_REQUEST_SIZE, 0,
                                      M24_DATA_BUFF_TIMEOUT_MS, 0};
    /* A null Length is refused before anything is sent; otherwise it is zeroed, so a failed
       transaction reports size 0. */
    if (!Length)
        return -1;
    *Length = 0;
    /* Layout of the 28 bytes: op, arg1 and arg2 at 0, 4 and 8, the name in bytes 12-26 (zero when
       Param3 is null), and byte 27 zero. */
    unsigned char request[M24_DATA_BUFF_REQUEST_SIZE] = {0};
    mxx_put_u32(request, op);
    mxx_put_u32(request + 4, arg1);
    mxx_put_u32(request + 8, arg2);
    if (Param3)
        mxx_put_text(request + 12, M24_NAME_SIZE, Param3, strlen(Param3));
    int word = 0;
    int status = 0;
    MXX_codec_io io = {0};
    io.request = request;
    io.word = &word;
    io.status = &status;
    /* The descriptor expects no reply payload, so only the header word and the status byte come
       back through io. */
    const int result = MXX_codec_call(conn, &cmd, &io, wait);
    if (result != 0)
        return result;
    *Length = (uint32_t)word;
    return status;
}

int M24_data_buff_write(int conn, uint32_t op, uint32_t arg1, uint32_t arg2, const char* name,
                        const void* data, uint32_t length, int wait)
{
    uint32_t capacity = 0;
    int result = M24_data_buff_op(conn, M24_OP_CAPACITY, 0, 0, "", &capacity, 1);
    if (result != 0)
        return result;
    /* The write is refused before any chunk moves when the reported capacity is smaller than the
       data. */
    if (capacity < length)
        return -1;
    if (MXX_transfer_write(conn, data, length, M24_CHUNK_SIZE, M24_TIMEOUT_MS, wait) != 0)
        return -1;
    /* The commit's header word is not needed, so it lands in a local and only the status is
       returned. */
    uint32_t unused = 0;
    return M24_data_buff_op(conn, op, arg1, arg2, name, &unused, 1);
}

int M24_data_buff_read(int conn, uint32_t op, uint32_t arg1, uint32_t arg2, const char* name,
                       void* destination, uint32_t largest, int wait)
{
    uint32_t size = 0;
    int result = M24_data_buff_op(conn, op, arg1, arg2, name, &size, 1);
    if (result != 0)
        return result;
    /* largest guards the destination: a reported size above it returns -1 before any byte is
       written, for example a status record over 1032 bytes. */
    if (size > largest)
        return -1;
    return MXX_transfer_read(conn, destination, size, M24_CHUNK_SIZE, M24_TIMEOUT_MS, wait, NULL) == 0 ? 0
                                                                                                       : -1;
}

int M24_read_status(int conn, void* status, int wait)
{
    return M24_data_buff_read(conn, M24_OP_READ_STATUS, 0, 0, "", status, M24_STATUS_SIZE, wait);
}

int M24_read_params(int conn, void* params, int wait)
{
    return M24_data_buff_read(conn, M24_OP_READ_PARAMS, 0, 0, "", params, M24_PARAMS_SIZE, wait);
}

int M24_write_params(int conn, const void* params, int wait)
{
    return M24_data_buff_write(conn, M24_OP_WRITE_PARAMS, 0, 0, "", params, M24_PARAMS_WRITE_SIZE, wait);
}

int M24_read_mca_params(int conn, void* params, int wait)
{
    return M24_data_buff_read(conn, M24_OP_READ_MCA_PARAMS, 0, 0, "", params, M24_MCA_PARAMS_SIZE, wait);
}

int M24_write_mca_params(int conn, const void* params, int wait)
{
    return M24_data_buff_write(conn, M24_OP_WRITE_MCA_PARAMS, 0, 0, "", params, M24_MCA_PARAMS_WRITE_SIZE,
                               wait);
}

int M24_read_mem(int conn, uint32_t start, uint32_t length, void* destination, int wait)
{
    /* The requested length doubles as the limit, so a device reporting more bytes than asked for
       is refused. */
    return M24_data_buff_read(conn, M24_OP_READ_MEM, start, length, "", destination, length, wait);
}

int M24_write_mem(int conn, uint32_t start, uint32_t length, const void* data, int wait)
{
    /* start and length go out as the commit's two arguments, and length is also the byte count
       sent; for example, 20000 bytes need at least two chunks. */
    return M24_data_buff_write(conn, M24_OP_WRITE_MEM, start, length, "", data, length, wait);
}
