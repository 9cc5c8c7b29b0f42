/*
 * Maps each family-4 command onto a constant descriptor and runs it through the mxx_codec layer,
 * which packs fixed-size requests and copies replies within the descriptor's capacity. Most
 * functions pass the caller's buffers straight to MXX_codec_send. The entry-count queries and
 * memory usage instead fetch into a local buffer and decode from it, and the two nuclide-library
 * transfers fill an MXX_codec_io by hand because their request or reply length varies. Log entries
 * are requested with three or two int32 words whose wire order differs from log to log, so the
 * argument order in each wrapper must be kept as written.
 */
#include "m18_comm.h"

#include "mxx_codec.h"
#include "mxx_comm.h"
#include "mxx_pack.h"

#include <stddef.h>
#include <string.h>

/* Each descriptor gives command number, request length, reply capacity, time-out in ms and flags;
   GET_PARAMS alone has the codec clear the reply record before filling it, which the header
   promises for 8004. */
static const MXX_codec_cmd GET_PARAMS = {8004, 0, M18_PARAMS_SIZE, 2000, MXX_CODEC_CLEAR_REPLY};
static const MXX_codec_cmd SET_PARAMS = {8005, M18_PARAMS_WRITE_SIZE, 0, 2000, 0};
static const MXX_codec_cmd GET_STATUS = {8006, 0, M18_STATUS_SIZE, 2000, 0};
static const MXX_codec_cmd STAB_LOG_NUM = {8009, 0, 8, 5000, 0};
static const MXX_codec_cmd STAB_LOG_ENTRY = {8010, 12, M18_STAB_LOG_ENTRY_SIZE, 2000, 0};
static const MXX_codec_cmd ASSAY_LOG_NUM = {8011, 0, 8, 5000, 0};
static const MXX_codec_cmd ASSAY_LOG_ENTRY = {8012, 12, M18_ASSAY_LOG_ENTRY_SIZE, 5000, 0};
static const MXX_codec_cmd CLEAR_LOGS = {8013, 4, 0, 50000, 0};
static const MXX_codec_cmd SURVEY_LOG_NUM = {8014, 0, 8, 5000, 0};
static const MXX_codec_cmd SURVEY_LOG_ENTRY = {8015, 8, M18_SURVEY_LOG_ENTRY_SIZE, 5000, 0};
static const MXX_codec_cmd MEMORY_USAGE = {8016, 0, M18_MEMORY_USAGE_REPLY_SIZE, 2000, 0};
static const MXX_codec_cmd SPECT_LOG_NUM = {8017, 4, 8, 5000, 0};
static const MXX_codec_cmd SPECT_LOG_ENTRY = {8018, 12, M18_SPECT_LOG_ENTRY_SIZE, 2000, 0};
static const MXX_codec_cmd GET_LOG_LIST = {8019, 0, M18_LOG_LIST_SIZE, 2000, 0};
static const MXX_codec_cmd SET_LOG_LIST = {8020, M18_LOG_LIST_SIZE, 0, 2000, 0};
static const MXX_codec_cmd GET_GPS_COORDS = {8022, 0, MXX_GPS_COORDS_SIZE, 2000, 0};
static const MXX_codec_cmd IDENT_LOG_NUM = {8023, 0, 8, 5000, 0};
static const MXX_codec_cmd IDENT_LOG_ENTRY = {8024, 12, M18_IDENT_LOG_ENTRY_SIZE, 5000, 0};
/* Same command number as IDENT_LOG_ENTRY; only the larger reply capacity differs, and
   M18_Get_Ident_Log_Entry picks one of the two. */
static const MXX_codec_cmd IDENT_LOG_SPECT = {8024, 12, M18_SPECT_LOG_ENTRY_SIZE, 5000, 0};
static const MXX_codec_cmd SEND_EVENT = {8025, 4, 0, 2000, 0};
static const MXX_codec_cmd PMT_OFF = {8026, 4, 0, 2000, 0};
static const MXX_codec_cmd GET_SCREEN = {8027, 0, M18_SCREEN_SIZE, 2000, 0};
static const MXX_codec_cmd CLEAR_NUC_LIB = {8028, 0, 0, 2000, 0};
/* MXX_CODEC_VARIABLE leaves the request length to the io record, which M18_Write_Nuc_Lib fills in. */
static const MXX_codec_cmd WRITE_NUC_LIB = {8029, MXX_CODEC_VARIABLE, 0, 2000, 0};
static const MXX_codec_cmd READ_NUC_LIB = {8030, 4, MXX_MAX_PAYLOAD, 2000, 0};
static const MXX_codec_cmd TEST_NUC_LIB = {8031, 0, 0, 2000, 0};
static const MXX_codec_cmd AIRSPECT_LOG_NUM = {8032, 0, 8, 5000, 0};
static const MXX_codec_cmd AIRSPECT_LOG_ENTRY = {8033, 8, M18_AIRSPECT_LOG_ENTRY_SIZE, 2000, 0};

/* Decodes the two int32 words of the 8-byte count reply only when the fetch took some bytes, and
   returns the transaction result unchanged; the outs are guarded by the byte count rather than by
   the result, and a null a or b just skips that word. */
static int num_entries(int conn, const MXX_codec_cmd* cmd, const void* request, int* a, int* b, int wait)
{
    unsigned char reply[8];
    int taken = 0;
    int result = MXX_codec_fetch(conn, cmd, request, reply, &taken, wait);
    if (taken > 0) {
        if (a)
            *a = mxx_get_i32(reply);
        if (b)
            *b = mxx_get_i32(reply + 4);
    }
    return result;
}

/* Three int32 request words in the order given. */
static int entry3(int conn, const MXX_codec_cmd* cmd, int w0, int w1, int w2, void* entry, int wait)
{
    unsigned char request[12];
    mxx_put_i32(request, w0);
    mxx_put_i32(request + 4, w1);
    mxx_put_i32(request + 8, w2);
    return MXX_codec_send(conn, cmd, request, entry, wait);
}

/* Two-word form, used by the survey and air-spectrum logs, with the words sent in the order given. */
static int entry2(int conn, const MXX_codec_cmd* cmd, int w0, int w1, void* entry, int wait)
{
    unsigned char request[8];
    mxx_put_i32(request, w0);
    mxx_put_i32(request + 4, w1);
    return MXX_codec_send(conn, cmd, request, entry, wait);
}

int M18_Get_Params(int conn, void* params, int wait)
{
    return MXX_codec_send(conn, &GET_PARAMS, NULL, params, wait);
}

int M18_Set_Params(int conn, const void* params, int wait)
{
    return MXX_codec_send(conn, &SET_PARAMS, params, NULL, wait);
}

int M18_Get_Status(int conn, void* status, int wait)
{
    return MXX_codec_send(conn, &GET_STATUS, NULL, status, wait);
}

int M18_Get_Stab_Log_Num_Entries(int conn, int* a, int* b, int wait)
{
    return num_entries(conn, &STAB_LOG_NUM, NULL, a, b, wait);
}

int M18_Get_Stab_Log_Entry(int conn, int first, int second, int third, void* entry, int wait)
{
    /* The second and third arguments trade places on the wire: arguments (1, 2, 3) go out as words
       1, 3, 2. The assay and ident logs use the same order. */
    return entry3(conn, &STAB_LOG_ENTRY, first, third, second, entry, wait);
}

int M18_Get_Assay_Log_Num_Entries(int conn, int* a, int* b, int wait)
{
    return num_entries(conn, &ASSAY_LOG_NUM, NULL, a, b, wait);
}

int M18_Get_Assay_Log_Entry(int conn, int first, int second, int third, void* entry, int wait)
{
    return entry3(conn, &ASSAY_LOG_ENTRY, first, third, second, entry, wait);
}

int M18_Clear_Logs(int conn, int value, int wait)
{
    /* The int is converted to uint32 for the four-byte request, so a negative value goes out as
       its two's-complement bit pattern; the descriptor allows 50 s for this command. */
    return MXX_codec_send_value(conn, &CLEAR_LOGS, (uint32_t)value, NULL, wait);
}

int M18_Get_Survey_Log_Num_Entries(int conn, int* a, int* b, int wait)
{
    return num_entries(conn, &SURVEY_LOG_NUM, NULL, a, b, wait);
}

int M18_Get_Survey_Log_Entry(int conn, int first, int second, void* entry, int wait)
{
    return entry2(conn, &SURVEY_LOG_ENTRY, first, second, entry, wait);
}

int M18_Memory_Usage(int conn, int* value, unsigned char* destination, unsigned length, int wait)
{
    unsigned char reply[M18_MEMORY_USAGE_REPLY_SIZE];
    int taken = 0;
    int result = MXX_codec_fetch(conn, &MEMORY_USAGE, NULL, reply, &taken, wait);
    /* Only a fetch that took nothing passes its result through; once any bytes arrived the
       function returns 0 even if the fetch result was not 0. */
    if (taken == 0)
        return result;
    if (value)
        *value = (signed char)reply[0];
    if (destination)
        memcpy(destination, reply + 4,
               length < M18_MEMORY_USAGE_TEXT_MAX ? length : M18_MEMORY_USAGE_TEXT_MAX);
    return 0;
}

int M18_Get_Spect_Log_Num_Entries(int conn, int value, int* a, int* b, int wait)
{
    unsigned char request[4];
    /* Of the count queries, this is the only one that carries a request word, the caller's value. */
    mxx_put_i32(request, value);
    return num_entries(conn, &SPECT_LOG_NUM, request, a, b, wait);
}

int M18_Get_Spect_Log_Entry(int conn, int first, int second, int third, void* entry, int wait)
{
    /* The spectrum log uses yet another order: arguments (1, 2, 3) go out as words 2, 1, 3. */
    return entry3(conn, &SPECT_LOG_ENTRY, second, first, third, entry, wait);
}

int M18_Get_Log_List(int conn, void* list, int wait)
{
    return MXX_codec_send(conn, &GET_LOG_LIST, NULL, list, wait);
}

int M18_Set_Log_List(int conn, const void* list, int wait)
{
    return MXX_codec_send(conn, &SET_LOG_LIST, list, NULL, wait);
}

int M18_Get_GPS_Coords(int conn, void* coords, int wait)
{
    return MXX_codec_send(conn, &GET_GPS_COORDS, NULL, coords, wait);
}

int M18_Get_Ident_Log_Num_Entries(int conn, int* a, int* b, int wait)
{
    return num_entries(conn, &IDENT_LOG_NUM, NULL, a, b, wait);
}

int M18_Get_Ident_Log_Entry(int conn, int first, int second, int third, void* identEntry, void* spectEntry,
                            int wait)
{
    /* The choice follows third, which is also sent as the middle word, so the ident entry is
       always requested with a middle word of 0; only one of spectEntry and identEntry is written
       by a call. */
    if (third != 0)
        return entry3(conn, &IDENT_LOG_SPECT, first, third, second, spectEntry, wait);
    return entry3(conn, &IDENT_LOG_ENTRY, first, third, second, identEntry, wait);
}

int M18_Send_Event(int conn, int event, int wait)
{
    return MXX_codec_send_value(conn, &SEND_EVENT, (uint32_t)event, NULL, wait);
}

int M18_PMT_Off(int conn, int flag, int wait)
{
    /* Any non-zero flag is sent as 1. */
    return MXX_codec_send_value(conn, &PMT_OFF, flag ? 1u : 0u, NULL, wait);
}

int M18_Get_Screen(int conn, void* screen, int wait)
{
    return MXX_codec_send(conn, &GET_SCREEN, NULL, screen, wait);
}

int M18_Clear_Nuc_Lib(int conn, int wait)
{
    return MXX_codec_send(conn, &CLEAR_NUC_LIB, NULL, NULL, wait);
}

int M18_Write_Nuc_Lib(int conn, unsigned short position, unsigned short length, const unsigned char* data,
                      int wait)
{
    /* Validation comes before any packing, so a rejected write sends nothing; a zero length with
       null data is accepted and sends the 4-byte position and length header alone. */
    if (length > M18_NUC_LIB_WRITE_MAX || (length > 0 && !data))
        return -1;
    unsigned char request[4 + M18_NUC_LIB_WRITE_MAX];
    mxx_put_u16(request, position);
    mxx_put_u16(request + 2, length);
    if (length > 0)
        memcpy(request + 4, data, length);
    MXX_codec_io io = {0};
    io.request = request;
    /* Only the used part goes out, e.g. a length of 10 gives a 14-byte request. */
    io.request_length = 4 + length;
    return MXX_codec_call(conn, &WRITE_NUC_LIB, &io, wait);
}

int M18_Read_Nuc_Lib(int conn, unsigned short first, unsigned short second, void* destination,
                     unsigned capacity, int wait)
{
    unsigned char request[4];
    mxx_put_u16(request, first);
    mxx_put_u16(request + 2, second);
    MXX_codec_io io = {0};
    io.request = request;
    io.reply = destination;
    /* The reply room is the smaller of capacity and the frame payload limit, and 0 when
       destination is null, in which case the reply is not stored anywhere. */
    io.reply_room = destination ? (capacity < MXX_MAX_PAYLOAD ? (int)capacity : MXX_MAX_PAYLOAD) : 0;
    return MXX_codec_call(conn, &READ_NUC_LIB, &io, wait);
}

int M18_Test_Nuc_Lib(int conn, int wait)
{
    return MXX_codec_send(conn, &TEST_NUC_LIB, NULL, NULL, wait);
}

int M18_Get_AirSpect_Log_Num_Entries(int conn, int* a, int* b, int wait)
{
    return num_entries(conn, &AIRSPECT_LOG_NUM, NULL, a, b, wait);
}

int M18_Get_AirSpect_Log_Entry(int conn, int first, int second, void* entry, int wait)
{
    return entry2(conn, &AIRSPECT_LOG_ENTRY, first, second, entry, wait);
}
