/* Family 7 (M23): named device files moved through the device's data buffer.
 *
 * Command 8402 runs a data-buffer operation (buffer information, file information, open for reading, commit
 * the written buffer to a file); the chunks move with the transfer engine (mxx_transfer.h). Command 8405
 * reads the status info that the device also sends unsolicited as frame 9405.
 */
#ifndef M23_COMM_H
#define M23_COMM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define M23_DATA_BUFF_CMD 8402
#define M23_STATUS_INFO_CMD 8405
#define M23_STATUS_INFO_FRAME 9405
#define M23_DATA_BUFF_REQUEST_SIZE 44
#define M23_DATA_BUFF_REPLY_SIZE 28
#define M23_FILE_NAME_SIZE 21
#define M23_STATUS_INFO_SIZE 8

/* Data-buffer operations. */
#define M23_OP_BUFFER_INFO 1
#define M23_OP_FILE_INFO 2
#define M23_OP_OPEN_READ 3
#define M23_OP_COMMIT_WRITE 4

/* Result of a data-buffer operation whose transaction failed. */
#define M23_OP_FAILED (-128)

/* Payload of frame 9405 and reply of 8405: two u32 words (word 1: the device's notice). */
typedef struct M23_status_info
{
    uint32_t word0;
    uint32_t word1;
} M23_status_info;

/* Runs operation op on the file name (UTF-8, cut at 21 bytes) with two arguments; the reply's seven u32 words
 * go to reply (28 bytes, zeroed first; may be null). The reply's status byte (0) when the transaction
 * succeeded, else M23_OP_FAILED. */
int M23_data_buff_op(int conn, uint32_t op, const char* name, uint32_t arg1, uint32_t arg2, void* reply,
                     int timeoutMs, int wait);
/* Buffer capacity (w5) and w6 of the buffer information; both set to 0 first. 0, or -1. */
int M23_data_buff_info(int conn, uint32_t* capacity, uint32_t* w6);
/* Size of the named file; set to 0 first. 0, or -1. */
int M23_file_info(int conn, const char* name, uint32_t* size);
/* Writes a device file: buffer information, chunks of at most min(device limit, largestChunk), commit with
 * the two arguments. A file larger than the device's buffer is refused (-1) before any chunk; nothing is
 * committed then. *out (may be null) receives w2 of the commit. The commit's result, the information's, or
 * -1. */
int M23_file_write(int conn, const char* name, const void* data, uint32_t length, uint32_t arg1,
                   uint32_t arg2, uint32_t largestChunk, uint32_t* out, int timeoutMs, int wait);
/* Reads a device file: open with the two arguments, then min(length, available) bytes in chunks. *out (may be
 * null) receives the bytes read. 0, the open's result, or -1 when a chunk failed. */
int M23_file_read(int conn, const char* name, void* destination, uint32_t length, uint32_t arg1,
                  uint32_t arg2, uint32_t largestChunk, uint32_t* out, int timeoutMs, int wait);
/* The 8-byte status info (8405). The transaction's result. */
int M23_get_status_info(int conn, void* destination, int wait);

#ifdef __cplusplus
}
#endif

#endif
