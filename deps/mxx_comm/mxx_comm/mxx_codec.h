/* Table-driven command codec shared by the device families.
 *
 * A family describes each command once (number, request size, reply capacity, time-out, flags) and runs it
 * through MXX_codec_call, which packs the request, runs the command transaction (MXX_send_cmd) and takes the
 * reply only into the room the caller has. Results are the transaction's: 0 success, 1 reject or error
 * status, 255 no answer, the transport's code when the write fails, -1 local failure.
 */
#ifndef MXX_CODEC_H
#define MXX_CODEC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The request's length is given by the caller (MXX_codec_io.request_length). */
#define MXX_CODEC_VARIABLE (-1)

/* Written without waiting for an answer, whatever the caller's wait flag. */
#define MXX_CODEC_NO_WAIT 0x1u
/* The caller's reply room is zeroed before the command is sent. */
#define MXX_CODEC_CLEAR_REPLY 0x2u

typedef struct MXX_codec_cmd
{
    int command;
    int request_size;   /* bytes of the request, or MXX_CODEC_VARIABLE */
    int reply_capacity; /* largest reply payload taken; 0 for a command without reply data */
    int timeout_ms;     /* waited locally in full; the header word carries at most 65535 */
    unsigned flags;
} MXX_codec_cmd;

/* The data of one call; every member may be zero or null. */
typedef struct MXX_codec_io
{
    const void* request;
    int request_length; /* only for MXX_CODEC_VARIABLE requests */
    void* reply;
    int reply_room; /* bytes the reply buffer holds; a reply longer than room or capacity is not taken */
    int* reply_length;
    int* word;
    int* status;
} MXX_codec_io;

/* Runs one command. A request longer than the table allows, or a reply room that is negative, gives -1 and
 * sends nothing. */
int MXX_codec_call(int conn, const MXX_codec_cmd* cmd, const MXX_codec_io* io, int wait);

/* The common shapes: the table's request size from request, the reply into a buffer of the table's capacity
 * (either may be null when the command has none). */
int MXX_codec_send(int conn, const MXX_codec_cmd* cmd, const void* request, void* reply, int wait);
/* Sends value as the table's request size (1, 2 or 4 bytes, little-endian). */
int MXX_codec_send_value(int conn, const MXX_codec_cmd* cmd, uint32_t value, void* reply, int wait);
/* Runs a command into reply, a buffer of the table's capacity that is zeroed first (bytes the device did not
 * send read 0); *taken (may be null) gets the bytes taken, 0 when the reply was empty, too long or failed. */
int MXX_codec_fetch(int conn, const MXX_codec_cmd* cmd, const void* request, void* reply, int* taken,
                    int wait);

/* A reply that carries an i32 count n and n data bytes: copies min(n, bytes after the count, room) bytes to
 * destination (may be null with room 0) and returns that number; a negative count takes nothing. */
int MXX_codec_take_counted(const unsigned char* reply, int reply_length, void* destination, int room);

#ifdef __cplusplus
}
#endif

#endif
