/*
 * Reads and writes fixed-name device files through the M23 file helpers, using a 65535-byte chunk
 * cap. The time-out is 200 ms, or 500 ms for the stab log clear and info. The record functions
 * pass arguments 0, while M26_stab_log_read forwards its two to the open. Reads never get more
 * than the device reports available. M26_energy_calib needs no connection: from the calibration
 * inputs it derives a new Offset, then either adjusts Gain or scales HV, and reports which in
 * hv_changed.
 */
#include "m26_comm.h"

#include "m23_comm.h"
#include "mxx_pack.h"

#include <math.h>
#include <stddef.h>

#define M26_TIMEOUT_MS 200
#define M26_LOG_TIMEOUT_MS 500
#define M26_LARGEST_CHUNK 65535

static int read_file(int conn, const char* name, void* destination, uint32_t length, int timeoutMs, int wait)
{
    return M23_file_read(conn, name, destination, length, 0, 0, M26_LARGEST_CHUNK, NULL, timeoutMs, wait);
}

static int write_file(int conn, const char* name, const void* data, uint32_t length, int timeoutMs, int wait)
{
    return M23_file_write(conn, name, data, length, 0, 0, M26_LARGEST_CHUNK, NULL, timeoutMs, wait);
}

int M26_read_status(int conn, void* status, int wait)
{
    return read_file(conn, M26_FILE_STATUS, status, M26_STATUS_SIZE, M26_TIMEOUT_MS, wait);
}

int M26_read_params(int conn, void* params, int wait)
{
    return read_file(conn, M26_FILE_PARAMS, params, M26_PARAMS_SIZE, M26_TIMEOUT_MS, wait);
}

int M26_write_params(int conn, const void* params, int wait)
{
    return write_file(conn, M26_FILE_PARAMS, params, M26_PARAMS_SIZE, M26_TIMEOUT_MS, wait);
}

int M26_read_mca_params(int conn, void* params, int wait)
{
    return read_file(conn, M26_FILE_MCA_PARAMS, params, M26_MCA_PARAMS_SIZE, M26_TIMEOUT_MS, wait);
}

int M26_write_mca_params(int conn, const void* params, int wait)
{
    return write_file(conn, M26_FILE_MCA_PARAMS, params, M26_MCA_PARAMS_SIZE, M26_TIMEOUT_MS, wait);
}

int M26_get_stab(int conn, uint32_t* state, int wait)
{
    unsigned char bytes[M26_STAB_SIZE] = {0};
    const int result = read_file(conn, M26_FILE_STAB, bytes, sizeof bytes, M26_TIMEOUT_MS, wait);
    /* state is decoded only on success and from bytes zeroed first, so a file shorter than
       M26_STAB_SIZE still yields a defined value. */
    if (result == 0 && state)
        *state = mxx_get_u32(bytes);
    return result;
}

int M26_set_stab(int conn, uint32_t state, int wait)
{
    unsigned char bytes[M26_STAB_SIZE];
    mxx_put_u32(bytes, state);
    return write_file(conn, M26_FILE_STAB, bytes, sizeof bytes, M26_TIMEOUT_MS, wait);
}

int M26_stab_log_clear(int conn, int wait)
{
    unsigned char bytes[4];
    mxx_put_u32(bytes, 1);
    return write_file(conn, M26_FILE_STAB_LOG_CLEAR, bytes, sizeof bytes, M26_LOG_TIMEOUT_MS, wait);
}

int M26_stab_log_info(int conn, uint32_t* status, uint32_t* num_records, uint32_t* base,
                      uint32_t* first_stab_id, int wait)
{
    if (!status || !num_records || !base || !first_stab_id)
        return -1;
    *status = *num_records = *base = *first_stab_id = 0;
    unsigned char info[M26_STAB_LOG_INFO_SIZE] = {0};
    const int result = read_file(conn, M26_FILE_STAB_LOG_INFO, info, sizeof info, M26_LOG_TIMEOUT_MS, wait);
    if (result != 0)
        return result;
    *num_records = mxx_get_u32(info);
    *base = mxx_get_u32(info + 4);
    *status = mxx_get_u32(info + 8);
    *first_stab_id = mxx_get_u32(info + 12);
    return 0;
}

int M26_stab_log_read(int conn, uint32_t arg1, uint32_t arg2, void* entry, int wait)
{
    return M23_file_read(conn, M26_FILE_STAB_LOG_RECORD, entry, M26_STAB_LOG_READ_SIZE, arg1, arg2,
                         M26_LARGEST_CHUNK, NULL, M26_TIMEOUT_MS, wait);
}

int M26_read_spect(int conn, const char* name, void* destination, uint32_t size, uint32_t count, int wait)
{
    /* Computed in 64 bits so the product cannot wrap; for example, size 4 and count 1024 need 4096
       bytes plus the header, and any total past UINT32_MAX returns -1. */
    const uint64_t length = (uint64_t)size * count + M26_SPECT_HEADER_SIZE;
    if (length > UINT32_MAX)
        return -1;
    return read_file(conn, name, destination, (uint32_t)length, M26_TIMEOUT_MS, wait);
}

/* Truncates toward zero into *out when the value lies in [low, high]. */
static int truncate_into(double value, double low, double high, long* out)
{
    /* NaN and infinities are rejected, and the range test runs on the truncated value, so -3.7
       becomes -3 and 65535.9 passes as 65535. */
    if (!isfinite(value))
        return -1;
    const double t = trunc(value);
    if (t < low || t > high)
        return -1;
    *out = (long)t;
    return 0;
}

int M26_energy_calib(float A, float B, float C, float D, float E, unsigned short* HV, short* Offset,
                     short* Gain, int* hv_changed)
{
    if (!HV || !Offset || !Gain || !hv_changed)
        return -1;
    const float span = C - D;
    /* Both divisors are checked first, so C equal to D, or E zero, returns -1 with no output
       written. */
    if (span == 0.0f || E == 0.0f)
        return -1;
    const float g0 = (float)*Gain / 8192.0f;
    /* Worked case: Gain 8192 gives g0 1.0; A 110, B 10, C 100 and D 0 give k 1, g1 1.0 and an
       offset shift of (10 - 0) * 64 = 640. */
    const float k = (A - B) / span;
    const float g1 = g0 * k;
    long offset = 0;
    if (truncate_into((float)*Offset + (B - k * D) * 64.0f, -2147483648.0, 2147483647.0, &offset) != 0)
        return -1;

    long hv = *HV;
    long gain = 8192;
    int changed = 0;
    /* A g1 strictly between 0.95 and 1.05 is absorbed by Gain alone; for example, 1.02 gives
       trunc(8355.84) = 8355 with HV kept. Otherwise Gain returns to 8192 and HV is scaled by
       (g0*g1)^(1/E); for example, HV 500 with g0 1, g1 2 and E 1 becomes 1000. */
    if (g1 > 0.95f && g1 < 1.05f) {
        if (truncate_into(g1 * 8192.0f, -32768.0, 32767.0, &gain) != 0)
            return -1;
    } else {
        /* A negative g0*g1 with a fractional exponent gives NaN from pow, which truncate_into then
           refuses. */
        const double power = pow((double)(g0 * g1), 1.0 / (double)E);
        if (truncate_into((double)*HV * power, 0.0, 65535.0, &hv) != 0)
            return -1;
        changed = 1;
    }
    *Offset = (short)(uint16_t)((unsigned long)offset & 0xFFFFu);
    *HV = (unsigned short)hv;
    *Gain = (short)gain;
    *hv_changed = changed;
    return 0;
}
