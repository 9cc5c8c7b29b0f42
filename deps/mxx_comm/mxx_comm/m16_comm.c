/*
 * Wraps the M16 commands, the formulas that turn their raw readings into physical values, and an
 * energy calibration solver. Command functions pick a constant descriptor and run it through the
 * shared codec. Getters decode a u16 reply (an i32 for the ADC0 gain) and, when an out is given,
 * convert it with the matching M16_* formula. The parameter record goes out as two half-size
 * commands, first then second. M16_energy_calib makes no device call; from four measured values it
 * computes either new ADC0 offset and gain registers or a new high-voltage pot setting.
 */
#include "m16_comm.h"

#include "mxx_codec.h"
#include "mxx_pack.h"

#include <limits.h>
#include <math.h>
#include <stddef.h>
#include <string.h>

/* T is 1000; the LUT commands put 10000 or 20000 in the same descriptor field. */
#define T 1000

static const MXX_codec_cmd GET_SW_VERSION = {1001, 0, M16_SW_VERSION_SIZE, T, 0};
static const MXX_codec_cmd TEST_USB = {1002, MXX_CODEC_VARIABLE, 1, T, 0};
static const MXX_codec_cmd GET_OFFSET_ADC0 = {1003, 0, 2, T, 0};
static const MXX_codec_cmd SET_OFFSET_ADC0 = {1004, 2, 0, T, 0};
static const MXX_codec_cmd GET_GAIN_ADC0 = {1005, 0, 4, T, 0};
static const MXX_codec_cmd SET_GAIN_ADC0 = {1006, 2, 0, T, 0};
static const MXX_codec_cmd GET_LLDISCR = {1008, 0, 2, T, 0};
static const MXX_codec_cmd SET_LLDISCR = {1009, 2, 0, T, 0};
static const MXX_codec_cmd GET_HIGH_VOLTAGE = {1010, 0, 2, T, 0};
static const MXX_codec_cmd SET_HIGH_VOLTAGE = {1011, 2, 0, T, 0};
static const MXX_codec_cmd GET_PARAM = {1012, 0, M16_PARAM_HALF_SIZE, T, MXX_CODEC_CLEAR_REPLY};
static const MXX_codec_cmd GET_ADC0 = {1013, 0, 2, T, 0};
static const MXX_codec_cmd TEST_XRAM = {1016, 0, 0, T, 0};
static const MXX_codec_cmd GET_TEMPERATURE = {1017, 0, 2, T, 0};
static const MXX_codec_cmd GET_3_VOLTAGE = {1018, 0, 6, T, 0};
static const MXX_codec_cmd START_MEAS = {1019, 2, 0, T, 0};
static const MXX_codec_cmd SET_PARAM_FIRST = {1021, M16_PARAM_HALF_SIZE, 0, T, 0};
static const MXX_codec_cmd SET_PARAM_SECOND = {1022, M16_PARAM_HALF_SIZE, 0, T, 0};
static const MXX_codec_cmd LUT_LIN = {1023, 0, 0, 10000, 0};
static const MXX_codec_cmd LUT_SQ = {1025, 0, 0, 20000, 0};
static const MXX_codec_cmd STOP_MEAS = {1026, 0, 0, T, 0};
/* The request is a 2-byte index followed by the table, and the reply is 2 bytes. */
static const MXX_codec_cmd SET_LUT = {1027, 2 + M16_LUT_SIZE, 2, 10000, 0};
static const MXX_codec_cmd GET_LUT_CHSUM = {1028, 0, 2, T, 0};
static const MXX_codec_cmd SCAN = {1032, 2, 0, T, 0};
static const MXX_codec_cmd START_16BIT = {1050, 2, 0, T, 0};
static const MXX_codec_cmd GET_OFFSET_CALIBRATION = {1055, 0, 2, T, 0};
static const MXX_codec_cmd GET_GAIN_CALIBRATION = {1056, 0, 2, T, 0};
static const MXX_codec_cmd SET_LINEARITY_CALIBRATION = {1057, 0, 0, T, 0};

float M16_temperature(unsigned raw)
{
    return (float)raw / 10.0f;
}

float M16_supply_voltage1(unsigned raw)
{
    /* Example: raw 1024 gives 2430 / 1.21 ≈ 2008.3. */
    return (float)raw * 2430.0f / 1024.0f / 1.21f;
}

float M16_supply_voltage23(unsigned raw)
{
    /* Example: raw 1024 gives 2430 / 1000 × 2 = 4.86. */
    return (float)raw * 2430.0f / 1024.0f / 1000.0f * 2.0f;
}

float M16_high_voltage(unsigned pot_hv)
{
    /* Example: pot 100 gives 95.65 + 12.6 + 0.5 = 108.75. */
    return (float)pot_hv * 0.9565f + 12.6f + 0.5f;
}

float M16_adc0_level(unsigned raw)
{
    /* Example: raw 32768 gives 1215, half of 2430. */
    return (float)raw * 2430.0f / 65536.0f;
}

float M16_lldiscr_level(unsigned raw)
{
    /* Example: raw 2048 gives 1215, half of 2430. */
    return (float)raw * 2430.0f / 4096.0f;
}

float M16_adc0_offset(int reference, int raw)
{
    /* Example: reference 8192 and raw 0 give 8192 × 75.9375 / 8192 = 75.9375. */
    return (float)(reference - raw) * 75.9375f / 8192.0f;
}

float M16_adc0_gain(int reference, int raw)
{
    /* Example: raw 4096 above the reference gives 1 + 0.03125 = 1.03125. */
    return (float)(raw - reference) * 0.03125f / 4096.0f + 1.0f;
}

/* A u16 reply into *raw when one was taken; *taken (may be null) tells whether one was. */
static int fetch_u16(int conn, const MXX_codec_cmd* cmd, unsigned short* raw, int* taken, int wait)
{
    unsigned char reply[4];
    int n = 0;
    int result = MXX_codec_fetch(conn, cmd, NULL, reply, &n, wait);
    if (n > 0 && raw)
        *raw = mxx_get_u16(reply);
    if (taken)
        *taken = n;
    return result;
}

static int plain(int conn, const MXX_codec_cmd* cmd, int wait)
{
    return MXX_codec_send(conn, cmd, NULL, NULL, wait);
}

int M16_Get_SW_Version(int conn, char* text, int wait)
{
    return MXX_codec_send(conn, &GET_SW_VERSION, NULL, text, wait);
}

int M16_Test_USB(int conn, const void* request, int requestLength, void* reply, int* replyLength, int wait)
{
    MXX_codec_io io = {0};
    io.request = request;
    io.request_length = requestLength;
    io.reply = reply;
    /* The reply room is one byte whatever buffer the caller passes, and replyLength is handed to
       the codec as it is. */
    io.reply_room = reply ? 1 : 0;
    io.reply_length = replyLength;
    return MXX_codec_call(conn, &TEST_USB, &io, wait);
}

int M16_Get_High_Voltage(int conn, unsigned short* pot_hv, float* high_volt, int wait)
{
    /* Both outs are required; the voltage is derived from the pot value only when a reply was
       taken. */
    if (!pot_hv || !high_volt)
        return -1;
    int taken = 0;
    int result = fetch_u16(conn, &GET_HIGH_VOLTAGE, pot_hv, &taken, wait);
    if (taken > 0)
        *high_volt = M16_high_voltage(*pot_hv);
    return result;
}

int M16_Set_High_Voltage(int conn, unsigned short value, int wait)
{
    return MXX_codec_send_value(conn, &SET_HIGH_VOLTAGE, value, NULL, wait);
}

int M16_Get_LLDiscr(int conn, unsigned short* raw, float* level, int wait)
{
    if (!raw)
        return -1;
    int taken = 0;
    int result = fetch_u16(conn, &GET_LLDISCR, raw, &taken, wait);
    if (taken > 0 && level)
        *level = M16_lldiscr_level(*raw);
    return result;
}

/* Unlike the other setters, this one sends the caller's bytes untouched instead of packing a u16. */
int M16_Set_LLDiscr(int conn, const void* value, int wait)
{
    return MXX_codec_send(conn, &SET_LLDISCR, value, NULL, wait);
}

int M16_Get_Offset_ADC0(int conn, int reference, unsigned short* raw, float* offset, int wait)
{
    if (!raw)
        return -1;
    int taken = 0;
    int result = fetch_u16(conn, &GET_OFFSET_ADC0, raw, &taken, wait);
    if (taken > 0 && offset)
        *offset = M16_adc0_offset(reference, *raw);
    return result;
}

int M16_Set_Offset_ADC0(int conn, unsigned short value, int wait)
{
    return MXX_codec_send_value(conn, &SET_OFFSET_ADC0, value, NULL, wait);
}

int M16_Get_Gain_ADC0(int conn, int reference, int* raw, float* gain, int wait)
{
    if (!raw)
        return -1;
    unsigned char reply[4];
    int taken = 0;
    int result = MXX_codec_fetch(conn, &GET_GAIN_ADC0, NULL, reply, &taken, wait);
    if (taken == 0)
        return result;
    *raw = mxx_get_i32(reply);
    if (gain)
        *gain = M16_adc0_gain(reference, *raw);
    return 0;
}

int M16_Set_Gain_ADC0(int conn, unsigned short value, int wait)
{
    return MXX_codec_send_value(conn, &SET_GAIN_ADC0, value, NULL, wait);
}

int M16_Get_Param(int conn, void* params, int wait)
{
    if (!params)
        return -1;
    return MXX_codec_send(conn, &GET_PARAM, NULL, params, wait);
}

int M16_Get_ADC0(int conn, unsigned short* raw, float* level, int wait)
{
    if (!raw)
        return -1;
    int taken = 0;
    int result = fetch_u16(conn, &GET_ADC0, raw, &taken, wait);
    if (taken > 0 && level)
        *level = M16_adc0_level(*raw);
    return result;
}

int M16_Test_XRAM(int conn, int wait)
{
    return plain(conn, &TEST_XRAM, wait);
}

int M16_Get_Temperature(int conn, float* temperature, int wait)
{
    unsigned short raw = 0;
    int taken = 0;
    int result = fetch_u16(conn, &GET_TEMPERATURE, &raw, &taken, wait);
    if (taken > 0 && temperature)
        *temperature = M16_temperature(raw);
    return result;
}

int M16_Get_3_Voltage(int conn, float* voltage1, float* voltage2, float* voltage3, int wait)
{
    unsigned char reply[6];
    int taken = 0;
    int result = MXX_codec_fetch(conn, &GET_3_VOLTAGE, NULL, reply, &taken, wait);
    /* Only a success with no bytes leaves the outs untouched; on failure every given out is set to
       0.0 and the codec's result is returned. */
    if (result == 0 && taken == 0)
        return result;
    int ok = result == 0;
    if (voltage1)
        *voltage1 = ok ? M16_supply_voltage1(mxx_get_u16(reply)) : 0.0f;
    if (voltage2)
        *voltage2 = ok ? M16_supply_voltage23(mxx_get_u16(reply + 2)) : 0.0f;
    if (voltage3)
        *voltage3 = ok ? M16_supply_voltage23(mxx_get_u16(reply + 4)) : 0.0f;
    return result;
}

int M16_Start_Meas(int conn, unsigned short value, int wait)
{
    return MXX_codec_send_value(conn, &START_MEAS, value, NULL, wait);
}

int M16_Set_Param(int conn, const void* params, int wait)
{
    if (!params)
        return -1;
    const unsigned char* bytes = params;
    int result = MXX_codec_send(conn, &SET_PARAM_FIRST, bytes, NULL, wait);
    if (result != 0)
        return result;
    /* The second half is sent only after the first succeeds, and it is read from
       M16_PARAM_SECOND_HALF_OFFSET. */
    return MXX_codec_send(conn, &SET_PARAM_SECOND, bytes + M16_PARAM_SECOND_HALF_OFFSET, NULL, wait);
}

int M16_LUT_LIN(int conn, int wait)
{
    return plain(conn, &LUT_LIN, wait);
}

int M16_LUT_SQ(int conn, int wait)
{
    return plain(conn, &LUT_SQ, wait);
}

int M16_Stop_Meas(int conn, int wait)
{
    return plain(conn, &STOP_MEAS, wait);
}

int M16_Set_LUT(int conn, unsigned short index, const unsigned char* table, unsigned short* reply, int wait)
{
    /* The buffer is zero-filled, so a null table sends the index followed by zero bytes. */
    unsigned char request[2 + M16_LUT_SIZE] = {0};
    mxx_put_u16(request, index);
    if (table)
        memcpy(request + 2, table, M16_LUT_SIZE);
    unsigned char answer[2];
    int taken = 0;
    int result = MXX_codec_fetch(conn, &SET_LUT, request, answer, &taken, wait);
    if (taken > 0 && reply)
        *reply = mxx_get_u16(answer);
    return result;
}

int M16_get_LUT_chsum(int conn, unsigned short* value, int wait)
{
    return fetch_u16(conn, &GET_LUT_CHSUM, value, NULL, wait);
}

int M16_scan(int conn, unsigned short value, int wait)
{
    return MXX_codec_send_value(conn, &SCAN, value, NULL, wait);
}

int M16_Start_16bit(int conn, unsigned short value, int wait)
{
    return MXX_codec_send_value(conn, &START_16BIT, value, NULL, wait);
}

int M16_Get_Offset_Calibration(int conn, unsigned short* value, int wait)
{
    return fetch_u16(conn, &GET_OFFSET_CALIBRATION, value, NULL, wait);
}

int M16_Get_Gain_Calibration(int conn, unsigned short* value, int wait)
{
    return fetch_u16(conn, &GET_GAIN_CALIBRATION, value, NULL, wait);
}

int M16_set_linearity_calibration(int conn, int wait)
{
    return plain(conn, &SET_LINEARITY_CALIBRATION, wait);
}

static int fits_int(float value)
{
    /* 2147483520 is the largest float below 2^31, so a value strictly inside ±2147483520 converts
       to int without overflow. */
    return isfinite(value) && value < 2147483520.0f && value > -2147483520.0f;
}

int M16_energy_calib(int conn, float A, float B, float C, float D, int n, int offsetReference,
                     int gainReference, float power, int* pot_hv, int* offset_adc0, int* gain_adc0,
                     int* hv_changed)
{
    (void)conn;
    /* n must be positive because it divides 2430 below. */
    if (!pot_hv || !offset_adc0 || !gain_adc0 || !hv_changed || n <= 0)
        return M16_CALIB_DEGENERATE;
    const float offsetStep = 75.9375f / 8192.0f;
    const float s = 2430.0f / (float)n;
    /* o and g repeat M16_adc0_offset and M16_adc0_gain on the current register values. */
    const float o = (float)(offsetReference - *offset_adc0) * offsetStep;
    const float g = (float)(*gain_adc0 - gainReference) * 0.03125f / 4096.0f + 1.0f;
    const float Ta = s * A;
    const float Tb = s * B;
    if (g == 0.0f || Ta == Tb)
        return M16_CALIB_DEGENERATE;
    /* Xc and Xd are C and D scaled by s, divided by the gain and shifted by the current offset,
       for comparison with the targets Ta and Tb. */
    const float Xc = s * C / g - o;
    const float Xd = s * D / g - o;
    /* q is the shift that makes Ta / (Xc + q) equal Tb / (Xd + q); base is that common scale
       factor. */
    const float q = (Tb * Xc - Ta * Xd) / (Ta - Tb);
    const float denominator = Xc + q;
    if (denominator == 0.0f || !isfinite(denominator))
        return M16_CALIB_DEGENERATE;
    float base = Ta / denominator;
    /* The gain register moves by (base - 1) × 131071 steps, truncated toward zero, from the
       reference. */
    const float gainSteps = (base - 1.0f) * 131071.0f;
    if (!fits_int(gainSteps))
        return M16_CALIB_DEGENERATE;
    const long long newGain = (long long)(int)gainSteps + gainReference;

    /* A gain of 0 to 8191 fits the register, so offset and gain are updated and the high voltage
       is left alone; the offset steps are rounded half up for positive values. */
    if (newGain >= 0 && newGain <= 8191) {
        const float offsetSteps = q / offsetStep + 0.5f;
        if (!fits_int(offsetSteps))
            return M16_CALIB_DEGENERATE;
        *offset_adc0 = offsetReference - (int)offsetSteps;
        *gain_adc0 = (int)newGain;
        *hv_changed = 0;
        return 0;
    }
    /* A gain up to 1023 steps below or above the register range nudges base by 0.02 in that
       direction; a gain farther out keeps base as it is. In both cases only the high voltage
       changes. */
    if (newGain >= -1023 && newGain < 0)
        base -= 0.02f;
    else if (newGain >= 8192 && newGain <= 9215)
        base += 0.02f;
    /* t scales the current high voltage (M16_high_voltage without its +0.5) by base^power, and
       potSteps inverts the same linear map; for example, pot 100 with base 1 gives t = 108.25 and
       potSteps = 100. */
    const float t = (float)(pow((double)base, (double)power) * (double)((float)*pot_hv * 0.9565f + 12.6f));
    const float potSteps = (t - 12.6f) / 0.9565f;
    if (!fits_int(potSteps))
        return M16_CALIB_DEGENERATE;
    *pot_hv = (int)potSteps;
    *hv_changed = 1;
    return 0;
}
