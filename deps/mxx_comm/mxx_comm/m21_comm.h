/* M21 family (10) command codec: the command set of family 5 (m20_comm.h) with its own record sizes and a
 * time-out of 800 ms unless said, the log addressed through named device files, a file-information request
 * and a screen image. The model revision goes through the system codec (M17_get_model_rev,
 * M17_set_model_rev). Results as in m20_comm.h. The probe pair lives in mdd_probes.h. */
#ifndef M21_COMM_H
#define M21_COMM_H

#ifdef __cplusplus
extern "C" {
#endif

#define M21_PARAMS_SIZE 4383
#define M21_PARAMS_WRITE_SIZE 383
#define M21_STATUS_SIZE 20
#define M21_ENTRY_TABLE_SIZE 160
#define M21_MEAS_LOG_ENTRY_SIZE 4063
#define M21_SCREEN_SIZE 1060
#define M21_LIVE_MEAS_DATA_SIZE 16
#define M21_CONC_LUT_SIZE 116

int M21_Get_Params(int conn, void* params, int wait);
int M21_Set_Params(int conn, const void* params, int wait);
int M21_Get_Status(int conn, void* status, int wait);
int M21_Get_Meas_Log_Entry_List(int conn, int value, void* table, int wait);
/* 8206, 300 s. */
int M21_Clear_Logs(int conn, int value, int wait);
/* 8209: the header with the name; the i32 at reply byte 0 into value. */
int M21_File_Info(int conn, const char* name, int* value, int wait);
int M21_Write_File(int conn, const char* name, int mode, const void* data, int length, int wait);
int M21_Read_File(int conn, const char* name, void* destination, int offset, int length, int* count,
                  int wait);
int M21_Measure(int conn, int* value, int wait);
int M21_Get_Screen(int conn, void* screen, int wait);
int M21_Memory_Usage(int conn, unsigned* value, char* text, int length, int wait);
int M21_Send_Event(int conn, int event, int wait);
int M21_Set_State(int conn, int state, int wait);
int M21_Get_State(int conn, int* state, int wait);

#ifdef __cplusplus
}
#endif

#endif
