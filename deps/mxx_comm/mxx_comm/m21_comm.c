/*
 * Maps each family-10 call onto one constant command descriptor and passes it either to the shared
 * codec (MXX_codec_send, MXX_codec_send_value) or to the family-5 helpers of m20_comm for files,
 * single integers and memory usage. Each descriptor lists the command code, request size, reply
 * size, time-out in milliseconds and flags, in that order. All descriptors are static const, so
 * the functions share no mutable state and need no particular call order.
 */
#include "m21_comm.h"

#include "m20_comm.h"

#include <stddef.h>

/* Default time-out in milliseconds for every descriptor below except CLEAR_LOGS, which waits
   300000 ms (300 s). */
#define T 800

static const MXX_codec_cmd GET_PARAMS = {8201, 0, M21_PARAMS_SIZE, T, 0};
static const MXX_codec_cmd SET_PARAMS = {8202, M21_PARAMS_WRITE_SIZE, 0, T, 0};
static const MXX_codec_cmd GET_STATUS = {8203, 0, M21_STATUS_SIZE, T, 0};
static const MXX_codec_cmd ENTRY_LIST = {8204, 4, M21_ENTRY_TABLE_SIZE, T, 0};
static const MXX_codec_cmd CLEAR_LOGS = {8206, 4, 0, 300000, 0};
static const MXX_codec_cmd FILE_INFO = {8209, M20_FILE_HEADER_SIZE, M20_FILE_HEADER_SIZE, T, 0};
/* The request size is MXX_CODEC_VARIABLE rather than a fixed count because its length depends on
   the data handed to M21_Write_File. */
static const MXX_codec_cmd WRITE_FILE = {8210, MXX_CODEC_VARIABLE, 0, T, 0};
static const MXX_codec_cmd READ_FILE = {8211, M20_FILE_HEADER_SIZE, M20_COUNTED_REPLY_MAX, T, 0};
static const MXX_codec_cmd MEASURE = {8212, 0, 4, T, 0};
static const MXX_codec_cmd GET_SCREEN = {8213, 0, M21_SCREEN_SIZE, T, 0};
static const MXX_codec_cmd MEMORY_USAGE = {8016, 0, M20_MEMORY_USAGE_REPLY_SIZE, T, 0};
static const MXX_codec_cmd SEND_EVENT = {8022, 4, 0, T, 0};
static const MXX_codec_cmd SET_STATE = {8023, 4, 0, T, 0};
static const MXX_codec_cmd GET_STATE = {8024, 0, 4, T, 0};

int M21_Get_Params(int conn, void* params, int wait)
{
    return MXX_codec_send(conn, &GET_PARAMS, NULL, params, wait);
}

int M21_Set_Params(int conn, const void* params, int wait)
{
    return MXX_codec_send(conn, &SET_PARAMS, params, NULL, wait);
}

int M21_Get_Status(int conn, void* status, int wait)
{
    return MXX_codec_send(conn, &GET_STATUS, NULL, status, wait);
}

int M21_Get_Meas_Log_Entry_List(int conn, int value, void* table, int wait)
{
    /* The int is cast to uint32_t before packing, so a negative value goes out as its
       two's-complement bits; for example, -1 is sent as 0xFFFFFFFF. */
    return MXX_codec_send_value(conn, &ENTRY_LIST, (uint32_t)value, table, wait);
}

int M21_Clear_Logs(int conn, int value, int wait)
{
    return MXX_codec_send_value(conn, &CLEAR_LOGS, (uint32_t)value, NULL, wait);
}

/* The M21 descriptor is passed in so the shared family-5 routine runs with this family's command
   code and sizes. */
int M21_File_Info(int conn, const char* name, int* value, int wait)
{
    return M20_file_info(conn, &FILE_INFO, name, value, wait);
}

int M21_Write_File(int conn, const char* name, int mode, const void* data, int length, int wait)
{
    return M20_file_write(conn, &WRITE_FILE, name, mode, data, length, wait);
}

int M21_Read_File(int conn, const char* name, void* destination, int offset, int length, int* count, int wait)
{
    return M20_file_read(conn, &READ_FILE, name, destination, offset, length, count, wait);
}

int M21_Measure(int conn, int* value, int wait)
{
    return M20_fetch_int(conn, &MEASURE, NULL, value, wait);
}

int M21_Get_Screen(int conn, void* screen, int wait)
{
    return MXX_codec_send(conn, &GET_SCREEN, NULL, screen, wait);
}

int M21_Memory_Usage(int conn, unsigned* value, char* text, int length, int wait)
{
    return M20_memory_usage(conn, &MEMORY_USAGE, value, text, length, wait);
}

int M21_Send_Event(int conn, int event, int wait)
{
    return MXX_codec_send_value(conn, &SEND_EVENT, (uint32_t)event, NULL, wait);
}

int M21_Set_State(int conn, int state, int wait)
{
    return MXX_codec_send_value(conn, &SET_STATE, (uint32_t)state, NULL, wait);
}

int M21_Get_State(int conn, int* state, int wait)
{
    return M20_fetch_int(conn, &GET_STATE, NULL, state, wait);
}
