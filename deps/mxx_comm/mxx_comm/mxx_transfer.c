/*
 * Moves a block of bytes to or from the device, one command transaction per chunk through
 * MXX_codec_call. Each request starts with the chunk's offset and size as little-endian 32-bit
 * values. The device reports in the answer's word how many bytes it took or delivered, and the
 * offset moves on by that amount. A short answer therefore makes the next chunk start where the
 * device stopped. The preprocessor check ensures a full chunk and its header always fit one frame.
 */
#include "mxx_transfer.h"

#include "mxx_codec.h"
#include "mxx_comm.h"
#include "mxx_pack.h"

#include <stdlib.h>
#include <string.h>

#if MXX_TRANSFER_MAX_WRITE_CHUNK + MXX_TRANSFER_CHUNK_HEADER > MXX_MAX_PAYLOAD ||                            \
    MXX_TRANSFER_MAX_READ_CHUNK + MXX_FRAME_OVERHEAD > MXX_REPLY_SLOT_SIZE
#error "transfer chunks must fit one frame"
#endif

static uint32_t min_u32(uint32_t a, uint32_t b)
{
    return a < b ? a : b;
}

int MXX_transfer_write(int conn, const void* data, uint32_t length, uint32_t chunk, int timeoutMs, int wait)
{
    if (length == 0)
        return 0;
    /* The size is capped at the write maximum; a zero size is rejected only after the cap. */
    chunk = min_u32(chunk, MXX_TRANSFER_MAX_WRITE_CHUNK);
    if (chunk == 0 || !data)
        return -1;
    /* Room for one chunk: with length 100 and chunk 4096, the header plus 100 bytes. */
    unsigned char* request = malloc(MXX_TRANSFER_CHUNK_HEADER + (size_t)min_u32(chunk, length));
    if (!request)
        return -1;
    const MXX_codec_cmd cmd = {MXX_TRANSFER_WRITE_CMD, MXX_CODEC_VARIABLE, 0, timeoutMs, 0};
    const unsigned char* bytes = data;
    uint32_t offset = 0;
    int result = 0;
    while (offset < length) {
        const uint32_t n = min_u32(chunk, length - offset);
        mxx_put_u32(request, offset);
        mxx_put_u32(request + 4, n);
        memcpy(request + MXX_TRANSFER_CHUNK_HEADER, bytes + offset, n);
        int taken = 0;
        MXX_codec_io io = {0};
        io.request = request;
        io.request_length = (int)(MXX_TRANSFER_CHUNK_HEADER + n);
        io.word = &taken;
        if (MXX_codec_call(conn, &cmd, &io, wait) != 0) {
            result = -1;
            break;
        }
        /* Without wait no answer is read, so the whole chunk counts as sent. With wait, a device
           that takes 1000 of 4096 bytes gets the remaining 3096 resent in the next chunk. A zero
           advance ends the loop with -1 instead of repeating forever. */
        const uint32_t advance = wait ? min_u32((uint32_t)taken, n) : n;
        if (advance == 0) {
            result = -1;
            break;
        }
        offset += advance;
    }
    free(request);
    return result;
}

int MXX_transfer_read(int conn, void* destination, uint32_t length, uint32_t chunk, int timeoutMs, int wait,
                      uint32_t* moved)
{
    uint32_t offset = 0;
    int result = 0;
    chunk = min_u32(chunk, MXX_TRANSFER_MAX_READ_CHUNK);
    /* Reading needs wait; a zero length gives 0 with nothing moved. */
    if (length > 0 && (chunk == 0 || !destination || !wait))
        result = -1;
    const MXX_codec_cmd cmd = {MXX_TRANSFER_READ_CMD, MXX_TRANSFER_CHUNK_HEADER, MXX_MAX_PAYLOAD, timeoutMs,
                               0};
    while (result == 0 && offset < length) {
        const uint32_t n = min_u32(chunk, length - offset);
        unsigned char request[MXX_TRANSFER_CHUNK_HEADER];
        mxx_put_u32(request, offset);
        mxx_put_u32(request + 4, n);
        int delivered = 0;
        int arrived = 0;
        MXX_codec_io io = {0};
        io.request = request;
        /* The reply lands directly in the destination at the offset, with room for only n bytes. */
        io.reply = (unsigned char*)destination + offset;
        io.reply_room = (int)n;
        io.reply_length = &arrived;
        io.word = &delivered;
        if (MXX_codec_call(conn, &cmd, &io, wait) != 0) {
            result = -1;
            break;
        }
        /* Moves on by the smaller of the reported and arrived counts: a word of 512 with 500 bytes
           arrived gives 500. */
        const uint32_t advance = min_u32((uint32_t)delivered, (uint32_t)arrived);
        if (advance == 0)
            result = -1;
        offset += advance;
    }
    /* Reports the bytes moved so far, also after a failure. */
    if (moved)
        *moved = offset;
    return result;
}
