/* Family 9 (M26): the device's state in named files, moved with the file transfer of family 7 (m23_comm.h),
 * and the energy-calibration formula. */
#ifndef M26_COMM_H
#define M26_COMM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define M26_STATUS_SIZE 88
#define M26_PARAMS_SIZE 192
#define M26_MCA_PARAMS_SIZE 18
#define M26_STAB_SIZE 4
#define M26_STAB_LOG_INFO_SIZE 16
#define M26_STAB_LOG_READ_SIZE 2136
#define M26_STAB_LOG_ENTRY_SIZE 4184
#define M26_SPECT_HEADER_SIZE 32

#define M26_FILE_STATUS "run/status"
#define M26_FILE_PARAMS "etc/params"
#define M26_FILE_MCA_PARAMS "etc/mca_params"
#define M26_FILE_STAB "run/stab"
#define M26_FILE_STAB_LOG_CLEAR "log/stab/clear"
#define M26_FILE_STAB_LOG_INFO "log/stab/info"
#define M26_FILE_STAB_LOG_RECORD "log/stab/rec"
#define M26_FILE_SPEC_SEC512 "run/spec/sec512"
#define M26_FILE_SPEC_SEC1024 "run/spec/sec1024"
#define M26_FILE_SPEC_STAB512 "run/spec/stab512"

/* Each runs one file transfer and returns its result. */
int M26_read_status(int conn, void* status, int wait);
int M26_read_params(int conn, void* params, int wait);
int M26_write_params(int conn, const void* params, int wait);
int M26_read_mca_params(int conn, void* params, int wait);
int M26_write_mca_params(int conn, const void* params, int wait);
int M26_get_stab(int conn, uint32_t* state, int wait);
int M26_set_stab(int conn, uint32_t state, int wait);
int M26_stab_log_clear(int conn, int wait);
/* The four outs are set to 0 first; -1 when one is null. */
int M26_stab_log_info(int conn, uint32_t* status, uint32_t* num_records, uint32_t* base,
                      uint32_t* first_stab_id, int wait);
/* At most M26_STAB_LOG_READ_SIZE bytes into entry. */
int M26_stab_log_read(int conn, uint32_t arg1, uint32_t arg2, void* entry, int wait);
/* The named spectrum file: its header and size x count bytes of counts. */
int M26_read_spect(int conn, const char* name, void* destination, uint32_t size, uint32_t count, int wait);

/* Moves a gain correction into Gain and Offset, or into the high voltage when it leaves the gain window.
 * -1 and nothing changed when the inputs give no usable result (C equal to D, E equal to 0, a value that does
 * not fit its field); 0 otherwise. */
int M26_energy_calib(float A, float B, float C, float D, float E, unsigned short* HV, short* Offset,
                     short* Gain, int* hv_changed);

#ifdef __cplusplus
}
#endif

#endif
