/* M20 family (5) command codec: parameters, status, a measurement log addressed by number, notes, device
 * files read and written by name, a device state, events, memory usage and the model revision; 8200-series
 * commands with a time-out of 2 s unless said. Family 10 (M21, m21_comm.h) shares the command set and the
 * file and memory-usage layouts below. Each function runs one command transaction and returns its result: 0
 * success, 1 reject or error status, 255 no reply, the transport's code when the write fails, -1 local
 * failure. Outs are written only on success. The probe pair lives in mdd_probes.h. */
#ifndef M20_COMM_H
#define M20_COMM_H

#include "mxx_codec.h"

#ifdef __cplusplus
extern "C" {
#endif

#define M20_PARAMS_SIZE 4096
#define M20_PARAMS_WRITE_SIZE 96
#define M20_STATUS_SIZE 20
#define M20_ENTRY_TABLE_SIZE 640
#define M20_MEAS_LOG_ENTRY_SIZE 828
#define M20_LIVE_MEAS_DATA_SIZE 12
#define M20_CONC_LUT_SIZE 116

/* File requests (8209 of family 10, 8210, 8211): a 32-byte name field, i32 mode or offset, i32 length. */
#define M20_FILE_HEADER_SIZE 40
#define M20_FILE_NAME_SIZE 32
#define M20_FILE_DATA_MAX 4056
/* Read and note replies: i32 count n and n data bytes, at most this much in all. */
#define M20_COUNTED_REPLY_MAX 4000
#define M20_MEMORY_USAGE_REPLY_SIZE 2048
#define M20_MEMORY_USAGE_TEXT_MAX 2044

int M20_Get_Params(int conn, void* params, int wait);
int M20_Set_Params(int conn, const void* params, int wait);
int M20_Get_Status(int conn, void* status, int wait);
/* 8204 (5 s): i32 value; the 640-byte entry table. */
int M20_Get_Meas_Log_Entry_List(int conn, int value, void* table, int wait);
/* 8205 (5 s): i32 first, i32 second; up to 828 bytes. */
int M20_Get_Meas_Log_Entry(int conn, int first, int second, void* entry, int wait);
int M20_Clear_Logs(int conn, int value, int wait);
int M20_Get_Note_Info(int conn, int note, int* info, int wait);
/* 8208: i32 note, offset, length; at most length of the bytes received go to destination, their number to
 * count (may be null). */
int M20_Get_Note(int conn, int note, void* destination, int offset, int length, int* count, int wait);
int M20_Delete_Entry(int conn, int first, int second, int wait);
/* 8210: header with mode and length, then length data bytes (none when data is null or length not positive);
 * more than 4056 data bytes gives -1 and sends nothing. */
int M20_Write_File(int conn, const char* name, int mode, const void* data, int length, int wait);
/* 8211: header with offset and length; data as for 8208. */
int M20_Read_File(int conn, const char* name, void* destination, int offset, int length, int* count,
                  int wait);
int M20_Measure(int conn, int* value, int wait);
/* 8016: value = u32 at byte 0; the text from byte 4 as a zero-terminated string of at most length bytes,
 * zero-padded to length (text holds length bytes). */
int M20_Memory_Usage(int conn, unsigned* value, char* text, int length, int wait);
int M20_Send_Event(int conn, int event, int wait);
int M20_Set_State(int conn, int state, int wait);
int M20_Get_State(int conn, int* state, int wait);
int M20_get_model_rev(int conn, int* revision, int wait);
int M20_set_model_rev(int conn, int revision, int wait);

/* The layouts shared with family 10, run with the given command. */
int M20_file_write(int conn, const MXX_codec_cmd* cmd, const char* name, int mode, const void* data,
                   int length, int wait);
int M20_file_read(int conn, const MXX_codec_cmd* cmd, const char* name, void* destination, int offset,
                  int length, int* count, int wait);
int M20_file_info(int conn, const MXX_codec_cmd* cmd, const char* name, int* value, int wait);
int M20_memory_usage(int conn, const MXX_codec_cmd* cmd, unsigned* value, char* text, int length, int wait);
int M20_fetch_int(int conn, const MXX_codec_cmd* cmd, const void* request, int* value, int wait);

#ifdef __cplusplus
}
#endif

#endif
