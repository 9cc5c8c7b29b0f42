/* M16 family (2) command codec: 1000-series commands with an ADC front end, a look-up table, a high-voltage
 * potentiometer and an energy calibration. Each function runs its command transaction (time-out 1000 ms
 * unless said) and returns its result: 0 success, 1 reject or error status, 255 no reply, the transport's
 * code when the write fails, -1 local failure. Raw register values are converted only on success; outs marked
 * required must not be null, the others may be. The probe pair lives in mdd_probes.h. */
#ifndef M16_COMM_H
#define M16_COMM_H

#ifdef __cplusplus
extern "C" {
#endif

#define M16_PARAM_ALL_SIZE 192
#define M16_PARAM_HALF_SIZE 128
#define M16_PARAM_SECOND_HALF_OFFSET 64
#define M16_GM_NEUT_TOTAL_SIZE 4
#define M16_SW_VERSION_SIZE 8
#define M16_LUT_SIZE 512
/* The energy calibration's degenerate case. */
#define M16_CALIB_DEGENERATE (-777)
/* Exponent that M16Protocol passes to the energy calibration. */
#define M16_HV_POWER 0.1276f

/* Unit conversions of the raw register values. */
float M16_temperature(unsigned raw);
float M16_supply_voltage1(unsigned raw);
float M16_supply_voltage23(unsigned raw);
float M16_high_voltage(unsigned pot_hv);
float M16_adc0_level(unsigned raw);
float M16_lldiscr_level(unsigned raw);
float M16_adc0_offset(int reference, int raw);
float M16_adc0_gain(int reference, int raw);

int M16_Get_SW_Version(int conn, char* text, int wait);
/* 1002: the caller's bytes; one reply byte and its length. */
int M16_Test_USB(int conn, const void* request, int requestLength, void* reply, int* replyLength, int wait);
/* 1010: potentiometer value and volts (both required). */
int M16_Get_High_Voltage(int conn, unsigned short* pot_hv, float* high_volt, int wait);
int M16_Set_High_Voltage(int conn, unsigned short value, int wait);
/* 1008: raw (required) and level. */
int M16_Get_LLDiscr(int conn, unsigned short* raw, float* level, int wait);
/* 1009: the two bytes at value. */
int M16_Set_LLDiscr(int conn, const void* value, int wait);
int M16_Get_Offset_ADC0(int conn, int reference, unsigned short* raw, float* offset, int wait);
int M16_Set_Offset_ADC0(int conn, unsigned short value, int wait);
/* 1005: an i32 (required) and the gain factor. */
int M16_Get_Gain_ADC0(int conn, int reference, int* raw, float* gain, int wait);
int M16_Set_Gain_ADC0(int conn, unsigned short value, int wait);
/* 1012: the first 128 bytes of the 192-byte record, zeroed first (required). */
int M16_Get_Param(int conn, void* params, int wait);
int M16_Get_ADC0(int conn, unsigned short* raw, float* level, int wait);
int M16_Test_XRAM(int conn, int wait);
int M16_Get_Temperature(int conn, float* temperature, int wait);
/* 1018: three u16 converted into the outs given; on failure each given out is set to 0. */
int M16_Get_3_Voltage(int conn, float* voltage1, float* voltage2, float* voltage3, int wait);
int M16_Start_Meas(int conn, unsigned short value, int wait);
/* 1021 with bytes 0-127 of the 192-byte record, then, only when that succeeded, 1022 with bytes 64-191. */
int M16_Set_Param(int conn, const void* params, int wait);
/* 1023 (10 s) and 1025 (20 s). */
int M16_LUT_LIN(int conn, int wait);
int M16_LUT_SQ(int conn, int wait);
int M16_Stop_Meas(int conn, int wait);
/* 1027 (10 s): u16 index and the 512-byte table (zeros when table is null); a u16 reply. */
int M16_Set_LUT(int conn, unsigned short index, const unsigned char* table, unsigned short* reply, int wait);
int M16_get_LUT_chsum(int conn, unsigned short* value, int wait);
int M16_scan(int conn, unsigned short value, int wait);
int M16_Start_16bit(int conn, unsigned short value, int wait);
int M16_Get_Offset_Calibration(int conn, unsigned short* value, int wait);
int M16_Get_Gain_Calibration(int conn, unsigned short* value, int wait);
int M16_set_linearity_calibration(int conn, int wait);

/* Energy calibration from the wanted (A, B) and found (C, D) positions of two lines in an n-channel spectrum:
 * corrects offset and gain, or the high voltage when the gain would leave 0 .. 8191 (pointers required).
 * Returns 0, or M16_CALIB_DEGENERATE with nothing changed when the inputs give no usable result (A equal to
 * B, n not positive, a gain factor of 0, Xc + q equal to 0, or a result outside the int range). */
int M16_energy_calib(int conn, float A, float B, float C, float D, int n, int offsetReference,
                     int gainReference, float power, int* pot_hv, int* offset_adc0, int* gain_adc0,
                     int* hv_changed);

#ifdef __cplusplus
}
#endif

#endif
