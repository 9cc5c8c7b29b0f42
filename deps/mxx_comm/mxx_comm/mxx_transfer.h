/* Chunked data-buffer transfer of the file-transfer family (7, and the families built on it) and of family 8.
 *
 * A device stages data in a buffer and moves it in chunks: command 8403 writes one chunk (u32 offset, u32 n,
 * n bytes; the reply's header word is the number of bytes taken), command 8404 reads one (u32 offset, u32 n;
 * the reply's payload is the data and its header word the number of bytes delivered). The families' own
 * commands select, open or commit the buffer around these loops.
 */
#ifndef MXX_TRANSFER_H
#define MXX_TRANSFER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MXX_TRANSFER_WRITE_CMD 8403
#define MXX_TRANSFER_READ_CMD 8404
#define MXX_TRANSFER_CHUNK_HEADER 8
/* The largest chunk a request frame carries with its offset and length, and the largest a reply frame brings
 * into the transaction's reply slot. Larger chunk sizes are cut to these. */
#define MXX_TRANSFER_MAX_WRITE_CHUNK (65533 - MXX_TRANSFER_CHUNK_HEADER)
#define MXX_TRANSFER_MAX_READ_CHUNK (65535 - 13)

/* Writes length bytes of data at offsets 0 .. length - 1, chunk bytes at most per command. Each chunk
 * advances the offset by the bytes the device reports taken, never by more than it was sent; without wait a
 * chunk counts as taken whole. 0 when every byte was taken; -1 when a command failed, the device took
 * nothing, or chunk is 0 while data remain. */
int MXX_transfer_write(int conn, const void* data, uint32_t length, uint32_t chunk, int timeoutMs, int wait);

/* Reads length bytes into destination, chunk bytes at most per command. Each chunk advances the offset by the
 * bytes that actually arrived, bounded by the count the device reports; nothing lands outside destination's
 * length bytes. *moved (may be null) receives the bytes read, also when the read fails. 0 when all arrived;
 * -1 when a command failed, the device delivered nothing, chunk is 0 while data remain, or wait is clear. */
int MXX_transfer_read(int conn, void* destination, uint32_t length, uint32_t chunk, int timeoutMs, int wait,
                      uint32_t* moved);

#ifdef __cplusplus
}
#endif

#endif
