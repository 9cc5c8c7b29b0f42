/* Family 13 (M32): one parameter block and one status record. */
#ifndef M32_COMM_H
#define M32_COMM_H

#ifdef __cplusplus
extern "C" {
#endif

#define M32_PARAMS_SIZE 232
#define M32_STATUS_SIZE 56

int M32_Set_Params(int conn, const void* params, int wait); /* 8202, 232 bytes */
int M32_Get_Params(int conn, void* params, int wait);       /* 8201, reply up to 232 bytes */
int M32_Get_Status(int conn, void* status, int wait);       /* 8203, reply up to 56 bytes */

#ifdef __cplusplus
}
#endif

#endif
