/* System family (3, M17) command codec: restart, clock, serial number, model revision, firmware version and
 * the firmware upgrade steps. Each function is one command transaction (MXX_send_cmd) and returns its result:
 * 0 success, 1 reject or error status, 255 no reply, the transport's code when the write fails, -1 local
 * failure. The connection id comes first and the wait flag last. */
#ifndef M17_COMM_H
#define M17_COMM_H

#ifdef __cplusplus
extern "C" {
#endif

#define M17_SERIAL_SIZE 8
#define M17_DATE_TIME_SIZE 24
#define M17_REVISION_SIZE 4
#define M17_EXT_FLASH_BLOCK_SIZE 64
#define M17_FLASH_FW_SIZE 8
/* Room for the longest 8001 reply of any family (a TQ70 answers with its 415-byte versions record). */
#define M17_FW_VERSION_REPLY_SIZE 512
/* Frame payload limit (65533) less the two-byte block number. */
#define M17_EXT_FLASH_WRITE_MAX 65531

/* 8021, not waited for; 0 when the request was written. */
int M17_restart(int conn);
/* 8103: int32 flag (0 or 1) and the uint32 value; 50 s. */
int M17_flash_FW(int conn, int flag, unsigned int value, int wait);
/* 8101: the block number; at most 64 bytes of reply into data. */
int M17_read_ext_flash(int conn, short block, unsigned char* data, int wait);
/* 8102: the block number (uint16) followed by length data bytes; -1 when length exceeds the frame's room. */
int M17_write_ext_flash(int conn, short block, const unsigned char* data, unsigned int length, int wait);
/* 8100, 60 s: the answering frame's header word goes to word (may be null). */
int M17_erase_ext_flash(int conn, int* word, int wait);
/* 8105 / 8008: four revision bytes. */
int M17_set_model_rev(int conn, const unsigned char* revision, int wait);
int M17_get_model_rev(int conn, unsigned char* revision, int wait);
/* 8003 / 8002: six int32 year, month, day, hour, minute, second (24 bytes). */
int M17_set_time(int conn, const void* date_time, int wait);
int M17_get_time(int conn, void* date_time, int wait);
/* 8104, 1.5 s: an 8-byte serial text field. */
int M17_set_serial(int conn, const char* serial, int wait);
/* 8007, 100 ms: at most 8 bytes into serial (may be null). */
int M17_get_serial(int conn, char* serial, int wait);
/* 8001: at most M17_FW_VERSION_REPLY_SIZE bytes into version (may be null). */
int M17_get_fw_version(int conn, char* version, int wait);

#ifdef __cplusplus
}
#endif

#endif
