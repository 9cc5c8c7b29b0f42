/* M15 family (1) command codec: a probe with a high-voltage detector supply, 1000-series commands. Each
 * function runs one command transaction (time-out 1000 ms) and returns its result: 0 success, 1 reject or
 * error status, 255 no reply, the transport's code when the write fails, -1 local failure. Outs are written
 * only on success and may be null unless said otherwise. The probe pair lives in mdd_probes.h. */
#ifndef M15_COMM_H
#define M15_COMM_H

#ifdef __cplusplus
extern "C" {
#endif

#define M15_PARAM_SIZE 44
#define M15_SW_VERSION_SIZE 8
/* Exponent of the high-voltage correction. */
#define M15_HV_POWER 0.1237

/* 1001: up to 8 version text bytes into text (room for 8). */
int M15_Get_SW_Version(int conn, char* text, int wait);
/* 1115: the u16 at byte 0 divided by 10. */
int M15_Get_Temperature(int conn, float* temperature, int wait);
/* 1013: the 44-byte record, zeroed first (required). */
int M15_Get_Param(int conn, void* param, int wait);
/* 1022: the 44-byte record. */
int M15_Set_Param(int conn, const void* param, int wait);
int M15_Test_XRAM(int conn, int wait);
/* 1019: u16 value, u16 flag. */
int M15_Start_Meas(int conn, unsigned short value, unsigned short flag, int wait);
int M15_Stop_Meas(int conn, int wait);
int M15_Start_12bit(int conn, unsigned short value, int wait);
int M15_Buzzer_Test(int conn, int wait);
/* 1104: the caller's request bytes; the reply into reply, whose capacity is *len_in (required). */
int M15_Button_Test(int conn, const void* request, int requestLength, void* reply, const int* len_in,
                    int wait);
int M15_Set_LLDiscr(int conn, unsigned short value, int wait);
int M15_Set_OffsetADC(int conn, unsigned short value, int wait);
int M15_Set_High_Voltage(int conn, unsigned short value, int wait);
/* 1109: i16. */
int M15_Get_High_Voltage(int conn, short* value, int wait);
/* 1110: one byte. */
int M15_Set_Backlight(int conn, signed char value, int wait);
/* 1113: the i16 at bytes 0, 2, 4 and 6 into the outs that are given. */
int M15_Get_4_Voltage(int conn, short* v1, short* v2, short* v3, short* v4, int wait);
int M15_Get_Voltage(int conn, short* value, int wait);
int M15_Get_Current(int conn, short* value, int wait);
int M15_Get_Accum_Current(int conn, short* value, int wait);

/* High-voltage correction from the ratio A / C: PotHV becomes (A / C)^0.1237 x PotHV rounded half up and
 * hv_changed tells whether it moved (both required). B, D and n do not enter the formula. A ratio that is not
 * a positive finite number, or a result outside the int range, gives -1 and changes nothing; else 0. */
int M15_Energy_Calib(int conn, float A, float B, float C, float D, int n, int* PotHV, int* hv_changed);

#ifdef __cplusplus
}
#endif

#endif
