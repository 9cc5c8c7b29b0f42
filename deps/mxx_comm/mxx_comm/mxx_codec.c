/*
 * Turns a command table entry and the caller's buffers into one MXX_send_cmd call. MXX_codec_call
 * checks the request length and limits the reply to the smaller of the table's capacity and the
 * caller's room. MXX_codec_send, MXX_codec_send_value and MXX_codec_fetch fill an MXX_codec_io for
 * it, and MXX_codec_take_counted unpacks a counted reply afterwards.
 */
#include "mxx_codec.h"

#include "mxx_comm.h"
#include "mxx_pack.h"

#include <stddef.h>
#include <string.h>

int MXX_codec_call(int conn, const MXX_codec_cmd* cmd, const MXX_codec_io* io, int wait)
{
    static const MXX_codec_io none = {0};
    if (!cmd)
        return -1;
    if (!io)
        io = &none;
    int request_length = cmd->request_size == MXX_CODEC_VARIABLE ? io->request_length : cmd->request_size;
    if (request_length < 0 || request_length > MXX_MAX_PAYLOAD || (request_length > 0 && !io->request) ||
        io->reply_room < 0)
        return -1;
    int capacity = 0;
    if (io->reply)
        capacity = cmd->reply_capacity < io->reply_room ? cmd->reply_capacity : io->reply_room;
    if ((cmd->flags & MXX_CODEC_CLEAR_REPLY) && io->reply && io->reply_room > 0)
        memset(io->reply, 0, (size_t)io->reply_room);
    if (cmd->flags & MXX_CODEC_NO_WAIT)
        wait = 0;
    return MXX_send_cmd(conn, cmd->command, request_length > 0 ? io->request : NULL, request_length,
                        capacity > 0 ? io->reply : NULL, capacity, io->reply_length, io->word, io->status,
                        cmd->timeout_ms, wait);
}

int MXX_codec_send(int conn, const MXX_codec_cmd* cmd, const void* request, void* reply, int wait)
{
    MXX_codec_io io = {0};
    io.request = request;
    io.reply = reply;
    io.reply_room = reply ? cmd->reply_capacity : 0;
    return MXX_codec_call(conn, cmd, &io, wait);
}

int MXX_codec_send_value(int conn, const MXX_codec_cmd* cmd, uint32_t value, void* reply, int wait)
{
    unsigned char request[4] = {0};
    /* The value is packed as 4 bytes, but only request_size of them are sent, so a 2-byte command
       sends the low two. */
    if (cmd->request_size < 0 || cmd->request_size > (int)sizeof request)
        return -1;
    mxx_put_u32(request, value);
    return MXX_codec_send(conn, cmd, request, reply, wait);
}

int MXX_codec_fetch(int conn, const MXX_codec_cmd* cmd, const void* request, void* reply, int* taken,
                    int wait)
{
    int received = 0;
    MXX_codec_io io = {0};
    io.request = request;
    io.reply = reply;
    io.reply_room = reply ? cmd->reply_capacity : 0;
    io.reply_length = &received;
    if (reply && cmd->reply_capacity > 0)
        memset(reply, 0, (size_t)cmd->reply_capacity);
    int result = MXX_codec_call(conn, cmd, &io, wait);
    if (taken)
        *taken = result == 0 ? received : 0;
    return result;
}

int MXX_codec_take_counted(const unsigned char* reply, int reply_length, void* destination, int room)
{
    if (!reply || reply_length < 4)
        return 0;
    int32_t count = mxx_get_i32(reply);
    /* Count 10 in a 12-byte reply gives min(10, 8, room) bytes. */
    int n = count < 0 ? 0 : (int)count;
    if (n > reply_length - 4)
        n = reply_length - 4;
    if (n > room)
        n = room;
    if (n <= 0 || !destination)
        return 0;
    memcpy(destination, reply + 4, (size_t)n);
    return n;
}
