/*
 * Encodes the family-5 commands through mxx_codec descriptors and exports five layout helpers that
 * take the descriptor as a parameter, so family 10 can reuse them with its own command numbers.
 * File requests start with a 40-byte header built by put_file_header. File and note reads return a
 * counted reply that counted unpacks into the caller's buffer, and integer replies are decoded by
 * M20_fetch_int from a local 40-byte buffer. Descriptors with fixed lengths let MXX_codec_send and
 * MXX_codec_send_value do all of the packing.
 */
#include "m20_comm.h"

#include "mxx_pack.h"

#include <stddef.h>
#include <string.h>

/* Default time-out in ms for the descriptors below; the entry-list and entry commands use 5000
   instead. */
#define T 2000

static const MXX_codec_cmd GET_PARAMS = {8201, 0, M20_PARAMS_SIZE, T, 0};
static const MXX_codec_cmd SET_PARAMS = {8202, M20_PARAMS_WRITE_SIZE, 0, T, 0};
static const MXX_codec_cmd GET_STATUS = {8203, 0, M20_STATUS_SIZE, T, 0};
static const MXX_codec_cmd ENTRY_LIST = {8204, 4, M20_ENTRY_TABLE_SIZE, 5000, 0};
static const MXX_codec_cmd ENTRY = {8205, 8, M20_MEAS_LOG_ENTRY_SIZE, 5000, 0};
static const MXX_codec_cmd CLEAR_LOGS = {8206, 4, 0, T, 0};
static const MXX_codec_cmd NOTE_INFO = {8207, 4, 4, T, 0};
/* Note and file reads share the 4000-byte counted-reply limit, which also sizes the local buffer
   in counted. */
static const MXX_codec_cmd GET_NOTE = {8208, 12, M20_COUNTED_REPLY_MAX, T, 0};
static const MXX_codec_cmd DELETE_ENTRY = {8209, 8, 0, T, 0};
static const MXX_codec_cmd WRITE_FILE = {8210, MXX_CODEC_VARIABLE, 0, T, 0};
static const MXX_codec_cmd READ_FILE = {8211, M20_FILE_HEADER_SIZE, M20_COUNTED_REPLY_MAX, T, 0};
static const MXX_codec_cmd MEASURE = {8212, 0, 4, T, 0};
static const MXX_codec_cmd MEMORY_USAGE = {8016, 0, M20_MEMORY_USAGE_REPLY_SIZE, T, 0};
static const MXX_codec_cmd SEND_EVENT = {8022, 4, 0, T, 0};
static const MXX_codec_cmd SET_STATE = {8023, 4, 0, T, 0};
static const MXX_codec_cmd GET_STATE = {8024, 0, 4, T, 0};
/* Same numbers as the system family's model-revision commands, but here the revision travels as
   one four-byte word. */
static const MXX_codec_cmd GET_MODEL_REV = {8008, 0, 4, T, 0};
static const MXX_codec_cmd SET_MODEL_REV = {8105, 4, 0, T, 0};

/* Zeroes all 40 bytes first, so a null or short name leaves the rest of the 32-byte name field
   zero; second lands at byte 32 and third at byte 36, meaning mode or offset and then length,
   depending on the caller. */
static void put_file_header(unsigned char* header, const char* name, int second, int third)
{
    memset(header, 0, M20_FILE_HEADER_SIZE);
    if (name)
        mxx_put_text(header, M20_FILE_NAME_SIZE, name, strlen(name));
    mxx_put_i32(header + 32, second);
    mxx_put_i32(header + 36, third);
}

/* A counted reply: at most length bytes of what arrived go to destination. */
static int counted(int conn, const MXX_codec_cmd* cmd, const void* request, void* destination, int length,
                   int* count, int wait)
{
    unsigned char reply[M20_COUNTED_REPLY_MAX];
    int received = 0;
    MXX_codec_io io = {0};
    io.request = request;
    io.reply = reply;
    io.reply_room = sizeof reply;
    io.reply_length = &received;
    int result = MXX_codec_call(conn, cmd, &io, wait);
    /* On any failure the function returns before count is touched. */
    if (result != 0)
        return result;
    /* A null destination or a non-positive length gives 0 room, so no data is copied while count
       is still set from what MXX_codec_take_counted returns. */
    int n = MXX_codec_take_counted(reply, received, destination, destination && length > 0 ? length : 0);
    if (count)
        *count = n;
    return 0;
}

int M20_fetch_int(int conn, const MXX_codec_cmd* cmd, const void* request, int* value, int wait)
{
    unsigned char reply[M20_FILE_HEADER_SIZE];
    int taken = 0;
    /* Refuses with -1, before anything is sent, any descriptor whose reply would not fit the
       40-byte buffer; every family-5 caller in this file asks for 4 bytes. */
    if (cmd->reply_capacity > (int)sizeof reply)
        return -1;
    int result = MXX_codec_fetch(conn, cmd, request, reply, &taken, wait);
    /* The value is written whenever bytes arrived, whatever the returned result is. */
    if (taken > 0 && value)
        *value = mxx_get_i32(reply);
    return result;
}

int M20_file_write(int conn, const MXX_codec_cmd* cmd, const char* name, int mode, const void* data,
                   int length, int wait)
{
    /* Null data or a non-positive length means no data bytes, yet the header still carries length
       as given: null data with length 100 sends a 40-byte request whose length word is 100. */
    int carried = data && length > 0 ? length : 0;
    /* 4056 data bytes plus the 40-byte header make 4096, the size of the stack request buffer. */
    if (carried > M20_FILE_DATA_MAX)
        return -1;
    unsigned char request[M20_FILE_HEADER_SIZE + M20_FILE_DATA_MAX];
    put_file_header(request, name, mode, length);
    if (carried > 0)
        memcpy(request + M20_FILE_HEADER_SIZE, data, (size_t)carried);
    MXX_codec_io io = {0};
    io.request = request;
    io.request_length = M20_FILE_HEADER_SIZE + carried;
    return MXX_codec_call(conn, cmd, &io, wait);
}

int M20_file_read(int conn, const MXX_codec_cmd* cmd, const char* name, void* destination, int offset,
                  int length, int* count, int wait)
{
    unsigned char header[M20_FILE_HEADER_SIZE];
    /* The offset takes the mode slot at byte 32 and the length the slot at byte 36. */
    put_file_header(header, name, offset, length);
    return counted(conn, cmd, header, destination, length, count, wait);
}

int M20_file_info(int conn, const MXX_codec_cmd* cmd, const char* name, int* value, int wait)
{
    unsigned char header[M20_FILE_HEADER_SIZE];
    /* Info requests carry only the name; both integer slots are 0. */
    put_file_header(header, name, 0, 0);
    return M20_fetch_int(conn, cmd, header, value, wait);
}

int M20_memory_usage(int conn, const MXX_codec_cmd* cmd, unsigned* value, char* text, int length, int wait)
{
    unsigned char reply[M20_MEMORY_USAGE_REPLY_SIZE];
    int taken = 0;
    int result = MXX_codec_fetch(conn, cmd, NULL, reply, &taken, wait);
    /* As in the M18 memory usage, once any bytes arrived the call returns 0 whatever the fetch
       result was. */
    if (taken == 0)
        return result;
    if (value)
        *value = mxx_get_u32(reply);
    if (text && length > 0) {
        /* The text is measured within min(length, 2044) bytes, then zeros fill text up to length:
           for a reply text of three characters ending in a zero and length 10, 3 bytes are copied
           and 7 zeroed. A length above 2044 still pads up to length. */
        int limit = length < M20_MEMORY_USAGE_TEXT_MAX ? length : M20_MEMORY_USAGE_TEXT_MAX;
        size_t n = mxx_text_length(reply + 4, (size_t)limit);
        memcpy(text, reply + 4, n);
        memset(text + n, 0, (size_t)length - n);
    }
    return 0;
}

int M20_Get_Params(int conn, void* params, int wait)
{
    return MXX_codec_send(conn, &GET_PARAMS, NULL, params, wait);
}

int M20_Set_Params(int conn, const void* params, int wait)
{
    return MXX_codec_send(conn, &SET_PARAMS, params, NULL, wait);
}

int M20_Get_Status(int conn, void* status, int wait)
{
    return MXX_codec_send(conn, &GET_STATUS, NULL, status, wait);
}

int M20_Get_Meas_Log_Entry_List(int conn, int value, void* table, int wait)
{
    /* The value travels as one uint32 word, and the reply fills up to the 640-byte table. */
    return MXX_codec_send_value(conn, &ENTRY_LIST, (uint32_t)value, table, wait);
}

int M20_Get_Meas_Log_Entry(int conn, int first, int second, void* entry, int wait)
{
    unsigned char request[8];
    mxx_put_i32(request, first);
    mxx_put_i32(request + 4, second);
    return MXX_codec_send(conn, &ENTRY, request, entry, wait);
}

int M20_Clear_Logs(int conn, int value, int wait)
{
    return MXX_codec_send_value(conn, &CLEAR_LOGS, (uint32_t)value, NULL, wait);
}

int M20_Get_Note_Info(int conn, int note, int* info, int wait)
{
    unsigned char request[4];
    mxx_put_i32(request, note);
    return M20_fetch_int(conn, &NOTE_INFO, request, info, wait);
}

int M20_Get_Note(int conn, int note, void* destination, int offset, int length, int* count, int wait)
{
    unsigned char request[12];
    /* Three words in the order note, offset, length; length also caps how much of the reply
       counted copies into destination. */
    mxx_put_i32(request, note);
    mxx_put_i32(request + 4, offset);
    mxx_put_i32(request + 8, length);
    return counted(conn, &GET_NOTE, request, destination, length, count, wait);
}

int M20_Delete_Entry(int conn, int first, int second, int wait)
{
    unsigned char request[8];
    mxx_put_i32(request, first);
    mxx_put_i32(request + 4, second);
    return MXX_codec_send(conn, &DELETE_ENTRY, request, NULL, wait);
}

int M20_Write_File(int conn, const char* name, int mode, const void* data, int length, int wait)
{
    return M20_file_write(conn, &WRITE_FILE, name, mode, data, length, wait);
}

int M20_Read_File(int conn, const char* name, void* destination, int offset, int length, int* count, int wait)
{
    return M20_file_read(conn, &READ_FILE, name, destination, offset, length, count, wait);
}

int M20_Measure(int conn, int* value, int wait)
{
    return M20_fetch_int(conn, &MEASURE, NULL, value, wait);
}

int M20_Memory_Usage(int conn, unsigned* value, char* text, int length, int wait)
{
    return M20_memory_usage(conn, &MEMORY_USAGE, value, text, length, wait);
}

int M20_Send_Event(int conn, int event, int wait)
{
    return MXX_codec_send_value(conn, &SEND_EVENT, (uint32_t)event, NULL, wait);
}

int M20_Set_State(int conn, int state, int wait)
{
    return MXX_codec_send_value(conn, &SET_STATE, (uint32_t)state, NULL, wait);
}

int M20_Get_State(int conn, int* state, int wait)
{
    return M20_fetch_int(conn, &GET_STATE, NULL, state, wait);
}

int M20_get_model_rev(int conn, int* revision, int wait)
{
    return M20_fetch_int(conn, &GET_MODEL_REV, NULL, revision, wait);
}

int M20_set_model_rev(int conn, int revision, int wait)
{
    /* The revision is sent as the uint32 bit pattern of the int. */
    return MXX_codec_send_value(conn, &SET_MODEL_REV, (uint32_t)revision, NULL, wait);
}
