/* M22 family (6, the TQ-55 spectrometer) command codec: parameters and MCA parameters, status, measurement
 * flags, a measurement log, screen, named records and a write-protection word; 8300-series commands with a
 * time-out of 1000 ms unless said. Each function runs one command transaction and returns its result: 0
 * success, 1 reject or error status, 255 no reply, the transport's code when the write fails, -1 local
 * failure. Outs are written only on success. The probe pair lives in mdd_probes.h. */
#ifndef M22_COMM_H
#define M22_COMM_H

#ifdef __cplusplus
extern "C" {
#endif

#define M22_PARAMS_SIZE 1088
#define M22_PARAMS_WRITE_SIZE 62
#define M22_PARAMS_MCA_SIZE 1036
#define M22_PARAMS_MCA_WRITE_SIZE 12
#define M22_STATUS_SIZE 1056
#define M22_MEAS_ENTRY_SIZE 3236
#define M22_SCREEN_SIZE 1053
#define M22_MCA_SPECT_SIZE 1036
#define M22_RECORD_NAME_SIZE 8

/* 8301: up to 1088 bytes, the record zeroed first. */
int M22_get_params(int conn, void* params, int wait);
int M22_set_params(int conn, const void* params, int wait);
int M22_get_status(int conn, void* status, int wait);
int M22_get_mca_params(int conn, void* params, int wait);
int M22_set_mca_params(int conn, const void* params, int wait);
/* 8306: one byte (1 starts, 0 stops the measurement). */
int M22_set_measure_flags(int conn, unsigned char flags, int wait);
/* 8308, 30 s. */
int M22_clear_logs(int conn, int value, int wait);
/* 8309, 3 s: two i32 into a and b. */
int M22_get_meas_log_num_entries(int conn, int* a, int* b, int wait);
int M22_get_meas_log_entry(int conn, int first, int second, void* entry, int wait);
int M22_get_screen(int conn, void* screen, int wait);
/* 8312: the name's first 7 bytes, zero-padded to 8. */
int M22_create_record(int conn, const char* name, int wait);
int M22_get_wp(int conn, unsigned* value, int wait);
int M22_set_wp(int conn, unsigned value, int wait);

#ifdef __cplusplus
}
#endif

#endif
