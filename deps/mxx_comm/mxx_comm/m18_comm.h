/* M18 family (4) command codec: parameters, status, six device logs, GPS, memory usage, screen, events and a
 * nuclide library, 8000-series commands. Each function runs one command transaction and returns its result:
 * 0 success, 1 reject or error status, 255 no reply, the transport's code when the write fails, -1 local
 * failure. Outs are written only on success. The probe pair lives in mdd_probes.h. */
#ifndef M18_COMM_H
#define M18_COMM_H

#ifdef __cplusplus
extern "C" {
#endif

#define M18_PARAMS_SIZE 4464
#define M18_PARAMS_WRITE_SIZE 464
#define M18_STATUS_SIZE 88
#define M18_LOG_LIST_SIZE 96
#define M18_STAB_LOG_ENTRY_SIZE 2144
#define M18_ASSAY_LOG_ENTRY_SIZE 2300
#define M18_IDENT_LOG_ENTRY_SIZE 1484
#define M18_SPECT_LOG_ENTRY_SIZE 2100
#define M18_SURVEY_LOG_ENTRY_SIZE 276
#define M18_AIRSPECT_LOG_ENTRY_SIZE 1104
#define M18_SCREEN_SIZE 1024
#define MXX_GPS_COORDS_SIZE 16
#define M18_MEMORY_USAGE_REPLY_SIZE 2048
#define M18_MEMORY_USAGE_TEXT_MAX 2044
#define M18_NUC_LIB_WRITE_MAX 64

/* 8004: up to 4464 bytes, the record zeroed first. 8005: its first 464 bytes. */
int M18_Get_Params(int conn, void* params, int wait);
int M18_Set_Params(int conn, const void* params, int wait);
int M18_Get_Status(int conn, void* status, int wait);
/* Entry counts: the reply's two i32 into a and b. */
int M18_Get_Stab_Log_Num_Entries(int conn, int* a, int* b, int wait);
int M18_Get_Stab_Log_Entry(int conn, int first, int second, int third, void* entry, int wait);
int M18_Get_Assay_Log_Num_Entries(int conn, int* a, int* b, int wait);
int M18_Get_Assay_Log_Entry(int conn, int first, int second, int third, void* entry, int wait);
int M18_Clear_Logs(int conn, int value, int wait);
int M18_Get_Survey_Log_Num_Entries(int conn, int* a, int* b, int wait);
int M18_Get_Survey_Log_Entry(int conn, int first, int second, void* entry, int wait);
/* 8016: value = the first reply byte as a signed byte; min(length, 2044) bytes from reply byte 4 into
 * destination (bytes the device did not send read 0). */
int M18_Memory_Usage(int conn, int* value, unsigned char* destination, unsigned length, int wait);
int M18_Get_Spect_Log_Num_Entries(int conn, int value, int* a, int* b, int wait);
int M18_Get_Spect_Log_Entry(int conn, int first, int second, int third, void* entry, int wait);
int M18_Get_Log_List(int conn, void* list, int wait);
int M18_Set_Log_List(int conn, const void* list, int wait);
int M18_Get_GPS_Coords(int conn, void* coords, int wait);
int M18_Get_Ident_Log_Num_Entries(int conn, int* a, int* b, int wait);
/* third non-zero: up to 2100 bytes into spectEntry; zero: up to 1484 bytes into identEntry. */
int M18_Get_Ident_Log_Entry(int conn, int first, int second, int third, void* identEntry, void* spectEntry,
                            int wait);
int M18_Send_Event(int conn, int event, int wait);
int M18_PMT_Off(int conn, int flag, int wait);
int M18_Get_Screen(int conn, void* screen, int wait);
int M18_Clear_Nuc_Lib(int conn, int wait);
/* 8029: u16 position, u16 length, the data; more than 64 bytes gives -1 and sends nothing. */
int M18_Write_Nuc_Lib(int conn, unsigned short position, unsigned short length, const unsigned char* data,
                      int wait);
/* 8030: up to capacity bytes into destination. */
int M18_Read_Nuc_Lib(int conn, unsigned short first, unsigned short second, void* destination,
                     unsigned capacity, int wait);
int M18_Test_Nuc_Lib(int conn, int wait);
int M18_Get_AirSpect_Log_Num_Entries(int conn, int* a, int* b, int wait);
int M18_Get_AirSpect_Log_Entry(int conn, int first, int second, void* entry, int wait);

#ifdef __cplusplus
}
#endif

#endif
