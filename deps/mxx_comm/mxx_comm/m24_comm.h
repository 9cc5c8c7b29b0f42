/* Family 8 (M24): fixed records and device memory moved through a numbered data buffer.
 *
 * Command 8402 selects a record for reading, queries the free capacity before a write, or commits a written
 * record; the reply's header word carries the size. The chunks move with the transfer engine
 * (mxx_transfer.h), at most 15360 bytes each. Frame 8601 carries the unsolicited 1036-byte MCA spectrum.
 */
#ifndef M24_COMM_H
#define M24_COMM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define M24_TEST_CMD 8401
#define M24_DATA_BUFF_CMD 8402
#define M24_MCA_SPECT_FRAME 8601
#define M24_TEST_REQUEST_SIZE 24
#define M24_DATA_BUFF_REQUEST_SIZE 28
#define M24_NAME_SIZE 15
#define M24_CHUNK_SIZE 15360

/* Records: the largest read of each, and what a write sends. */
#define M24_STATUS_SIZE 1032
#define M24_PARAMS_SIZE 1032
#define M24_MCA_PARAMS_SIZE 1030
#define M24_PARAMS_WRITE_SIZE 8
#define M24_MCA_PARAMS_WRITE_SIZE 6
#define M24_MCA_SPECT_SIZE 1036
#define M24_MCA_CHANNELS 512

/* Data-buffer operations. */
#define M24_OP_CAPACITY 0
#define M24_OP_READ_STATUS 1
#define M24_OP_READ_PARAMS 2
#define M24_OP_WRITE_PARAMS 3
#define M24_OP_READ_MCA_PARAMS 4
#define M24_OP_WRITE_MCA_PARAMS 5
#define M24_OP_READ_MEM 6
#define M24_OP_WRITE_MEM 7

/* Test request 8401 with the five values. The transaction's result. */
int M24_test(int conn, uint32_t v1, uint32_t v2, uint32_t v3, uint32_t v4, uint32_t v5, int wait);
/* Runs operation op (name: UTF-8, cut at 15 bytes; may be null); *Length receives the reply's header word (0
 * first). The transaction's non-zero result, else the reply's status byte; -1 when Length is null. */
int M24_data_buff_op(int conn, uint32_t op, uint32_t arg1, uint32_t arg2, const char* Param3,
                     uint32_t* Length, int wait);
/* Capacity query, chunks, commit with op. -1 when the capacity is smaller than length or a chunk failed. */
int M24_data_buff_write(int conn, uint32_t op, uint32_t arg1, uint32_t arg2, const char* name,
                        const void* data, uint32_t length, int wait);
/* Selection with op, then the size it reports in chunks. -1 when that size exceeds largest or a chunk failed.
 */
int M24_data_buff_read(int conn, uint32_t op, uint32_t arg1, uint32_t arg2, const char* name,
                       void* destination, uint32_t largest, int wait);

int M24_read_status(int conn, void* status, int wait);            /* at most M24_STATUS_SIZE */
int M24_read_params(int conn, void* params, int wait);            /* at most M24_PARAMS_SIZE */
int M24_write_params(int conn, const void* params, int wait);     /* the first 8 bytes */
int M24_read_mca_params(int conn, void* params, int wait);        /* at most M24_MCA_PARAMS_SIZE */
int M24_write_mca_params(int conn, const void* params, int wait); /* the first 6 bytes */
int M24_read_mem(int conn, uint32_t start, uint32_t length, void* destination, int wait);
int M24_write_mem(int conn, uint32_t start, uint32_t length, const void* data, int wait);

#ifdef __cplusplus
}
#endif

#endif
