/*
 * Wraps each M15 command as one call into the shared codec: a function picks one of the constant
 * descriptors below, packs any arguments with mxx_put_u16, runs MXX_codec_send,
 * MXX_codec_send_value, MXX_codec_fetch or MXX_codec_call, and unpacks reply bytes with
 * mxx_get_u16. The fetch-based getters decode only when the codec reports reply bytes taken, so
 * their outs stay untouched otherwise. M15_Energy_Calib sends nothing and only recomputes the
 * high-voltage setting from the caller's numbers.
 */
#include "m15_comm.h"

#include "mxx_codec.h"
#include "mxx_pack.h"

#include <limits.h>
#include <math.h>
#include <stddef.h>

/* T is 1000, the value every descriptor here carries in its fourth field, matching the header's
   1000 ms time-out. */
#define T 1000

static const MXX_codec_cmd GET_SW_VERSION = {1001, 0, M15_SW_VERSION_SIZE, T, 0};
/* The clear-reply flag fits the header's rule that the 44-byte record is zeroed before it is
   filled. */
static const MXX_codec_cmd GET_PARAM = {1013, 0, M15_PARAM_SIZE, T, MXX_CODEC_CLEAR_REPLY};
static const MXX_codec_cmd TEST_XRAM = {1016, 0, 0, T, 0};
static const MXX_codec_cmd START_MEAS = {1019, 4, 0, T, 0};
static const MXX_codec_cmd SET_PARAM = {1022, M15_PARAM_SIZE, 0, T, 0};
static const MXX_codec_cmd STOP_MEAS = {1026, 0, 0, T, 0};
static const MXX_codec_cmd START_12BIT = {1050, 2, 0, T, 0};
static const MXX_codec_cmd BUZZER_TEST = {1101, 0, 0, T, 0};
static const MXX_codec_cmd BUTTON_TEST = {1104, MXX_CODEC_VARIABLE, 65533, T, 0};
static const MXX_codec_cmd SET_LLDISCR = {1106, 2, 0, T, 0};
static const MXX_codec_cmd SET_OFFSET_ADC = {1107, 2, 0, T, 0};
static const MXX_codec_cmd SET_HIGH_VOLTAGE = {1108, 2, 0, T, 0};
static const MXX_codec_cmd GET_HIGH_VOLTAGE = {1109, 0, 2, T, 0};
static const MXX_codec_cmd SET_BACKLIGHT = {1110, 1, 0, T, 0};
static const MXX_codec_cmd GET_4_VOLTAGE = {1113, 0, 8, T, 0};
static const MXX_codec_cmd GET_TEMPERATURE = {1115, 0, 10, T, 0};
static const MXX_codec_cmd GET_VOLTAGE = {1116, 0, 2, T, 0};
static const MXX_codec_cmd GET_CURRENT = {1117, 0, 2, T, 0};
static const MXX_codec_cmd GET_ACCUM_CURRENT = {1118, 0, 2, T, 0};

/* Reads the first two reply bytes as a u16 and casts them to short, so a raw 65535 comes out as
   -1; value is written only when bytes were taken, and the codec's result is returned unchanged. */
static int fetch_i16(int conn, const MXX_codec_cmd* cmd, short* value, int wait)
{
    unsigned char reply[2];
    int taken = 0;
    int result = MXX_codec_fetch(conn, cmd, NULL, reply, &taken, wait);
    if (taken > 0 && value)
        *value = (short)mxx_get_u16(reply);
    return result;
}

int M15_Get_SW_Version(int conn, char* text, int wait)
{
    return MXX_codec_send(conn, &GET_SW_VERSION, NULL, text, wait);
}

int M15_Get_Temperature(int conn, float* temperature, int wait)
{
    unsigned char reply[10];
    int taken = 0;
    int result = MXX_codec_fetch(conn, &GET_TEMPERATURE, NULL, reply, &taken, wait);
    /* Only the first 2 of the 10 reply bytes are used; for example, raw 235 gives 23.5. */
    if (taken > 0 && temperature)
        *temperature = (float)mxx_get_u16(reply) / 10.0f;
    return result;
}

int M15_Get_Param(int conn, void* param, int wait)
{
    return MXX_codec_send(conn, &GET_PARAM, NULL, param, wait);
}

int M15_Set_Param(int conn, const void* param, int wait)
{
    return MXX_codec_send(conn, &SET_PARAM, param, NULL, wait);
}

int M15_Test_XRAM(int conn, int wait)
{
    return MXX_codec_send(conn, &TEST_XRAM, NULL, NULL, wait);
}

int M15_Start_Meas(int conn, unsigned short value, unsigned short flag, int wait)
{
    unsigned char request[4];
    /* Value goes in bytes 0 and 1 and flag in bytes 2 and 3, each in mxx_put_u16's byte order. */
    mxx_put_u16(request, value);
    mxx_put_u16(request + 2, flag);
    return MXX_codec_send(conn, &START_MEAS, request, NULL, wait);
}

int M15_Stop_Meas(int conn, int wait)
{
    return MXX_codec_send(conn, &STOP_MEAS, NULL, NULL, wait);
}

int M15_Start_12bit(int conn, unsigned short value, int wait)
{
    return MXX_codec_send_value(conn, &START_12BIT, value, NULL, wait);
}

int M15_Buzzer_Test(int conn, int wait)
{
    return MXX_codec_send(conn, &BUZZER_TEST, NULL, NULL, wait);
}

int M15_Button_Test(int conn, const void* request, int requestLength, void* reply, const int* len_in,
                    int wait)
{
    /* len_in is required even with a null reply, which then gets a reply room of 0. */
    if (!len_in)
        return -1;
    MXX_codec_io io = {0};
    io.request = request;
    io.request_length = requestLength;
    io.reply = reply;
    io.reply_room = reply ? *len_in : 0;
    return MXX_codec_call(conn, &BUTTON_TEST, &io, wait);
}

int M15_Set_LLDiscr(int conn, unsigned short value, int wait)
{
    return MXX_codec_send_value(conn, &SET_LLDISCR, value, NULL, wait);
}

int M15_Set_OffsetADC(int conn, unsigned short value, int wait)
{
    return MXX_codec_send_value(conn, &SET_OFFSET_ADC, value, NULL, wait);
}

int M15_Set_High_Voltage(int conn, unsigned short value, int wait)
{
    return MXX_codec_send_value(conn, &SET_HIGH_VOLTAGE, value, NULL, wait);
}

int M15_Get_High_Voltage(int conn, short* value, int wait)
{
    return fetch_i16(conn, &GET_HIGH_VOLTAGE, value, wait);
}

int M15_Set_Backlight(int conn, signed char value, int wait)
{
    /* The signed byte is sent as its unsigned pattern, so -1 goes out as 255. */
    return MXX_codec_send_value(conn, &SET_BACKLIGHT, (unsigned char)value, NULL, wait);
}

int M15_Get_4_Voltage(int conn, short* v1, short* v2, short* v3, short* v4, int wait)
{
    unsigned char reply[8];
    int taken = 0;
    int result = MXX_codec_fetch(conn, &GET_4_VOLTAGE, NULL, reply, &taken, wait);
    /* Once any reply bytes were taken, the four values are decoded and 0 is returned in place of
       the codec's result. */
    if (taken == 0)
        return result;
    short* outs[4] = {v1, v2, v3, v4};
    for (int i = 0; i < 4; ++i)
        if (outs[i])
            *outs[i] = (short)mxx_get_u16(reply + 2 * i);
    return 0;
}

int M15_Get_Voltage(int conn, short* value, int wait)
{
    return fetch_i16(conn, &GET_VOLTAGE, value, wait);
}

int M15_Get_Current(int conn, short* value, int wait)
{
    return fetch_i16(conn, &GET_CURRENT, value, wait);
}

int M15_Get_Accum_Current(int conn, short* value, int wait)
{
    return fetch_i16(conn, &GET_ACCUM_CURRENT, value, wait);
}

int M15_Energy_Calib(int conn, float A, float B, float C, float D, int n, int* PotHV, int* hv_changed)
{
    (void)conn;
    (void)B;
    (void)D;
    (void)n;
    if (!PotHV || !hv_changed)
        return -1;
    /* C = 0 makes r infinite or NaN, and A and C of opposite signs make it negative; both cases
       are rejected before pow. */
    const float r = A / C;
    if (!isfinite(r) || !(r > 0.0f))
        return -1;
    /* The +0.5 followed by the int cast rounds half up. Example: A = 2, C = 1, PotHV = 1000 gives
       2^0.1237 ≈ 1.0895, then 1089.5 + 0.5 ≈ 1090.0, so 1090. */
    const double corrected = pow((double)r, M15_HV_POWER) * *PotHV + 0.5;
    /* The bounds are one past the int range, so the cast below cannot overflow. */
    if (!isfinite(corrected) || corrected >= (double)INT_MAX + 1.0 || corrected <= (double)INT_MIN - 1.0)
        return -1;
    const int updated = (int)corrected;
    /* When rounding lands on the old value, PotHV is left as it is and hv_changed reports 0. */
    if (updated == *PotHV) {
        *hv_changed = 0;
        return 0;
    }
    *PotHV = updated;
    *hv_changed = 1;
    return 0;
}
