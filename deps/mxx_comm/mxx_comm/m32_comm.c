/*
 * Sends the M32 family's three commands through the shared codec table: the parameter block write,
 * its read-back and the status read.
 */
#include "m32_comm.h"

#include "mxx_codec.h"

#include <stddef.h>

/* Fields follow MXX_codec_cmd: command, request size, reply capacity, time-out in ms, flags. */
static const MXX_codec_cmd set_params = {8202, M32_PARAMS_SIZE, 0, 3000, 0};
static const MXX_codec_cmd get_params = {8201, 0, M32_PARAMS_SIZE, 1000, 0};
static const MXX_codec_cmd get_status = {8203, 0, M32_STATUS_SIZE, 1000, 0};

int M32_Set_Params(int conn, const void* params, int wait)
{
    return MXX_codec_send(conn, &set_params, params, NULL, wait);
}

int M32_Get_Params(int conn, void* params, int wait)
{
    return MXX_codec_send(conn, &get_params, NULL, params, wait);
}

int M32_Get_Status(int conn, void* status, int wait)
{
    return MXX_codec_send(conn, &get_status, NULL, status, wait);
}
