/* Flagship family (12, M30: the TQ70 probe) command codec. Each function is one command transaction
 * (MXX_send_cmd) with the command's number, request bytes, reply capacity and time-out, and returns its
 * result unchanged: 0 success, 1 reject or error status, 255 no reply, the transport's code when the write
 * fails. Records are moved as raw little-endian byte images of the sizes below; the connection id comes first
 * and the wait flag last. The six method and calibration-spectrum functions also report the answering frame's
 * status byte (left untouched when nothing answered). */
#ifndef M30_COMM_H
#define M30_COMM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Record sizes in bytes. */
#define M30_VERSIONS_SIZE 415
#define M30_DATE_TIME_SIZE 24
#define M30_PARAMS_SIZE 1398
#define M30_STATUS_SIZE 372
#define M30_MEMORY_USAGE_SIZE 92
#define M30_CHECK_CALIB_SIZE 10
#define M30_CALIBRATION_METHOD_NAME_SIZE 324
#define M30_CALIBRATION_METHODS_SIZE 1012
#define M30_CALIB_SPECTRUM_SIZE 4270
#define M30_MOTION_SENSOR_SIZE 44
#define M30_USB_GADGET_LIST_SIZE 2115
#define M30_WIFI_IPV4_LIST_SIZE 1651
#define M30_WIFI_IPV6_LIST_SIZE 1835
#define M30_SPECTRUM_DATA_SIZE 4220
#define M30_KEYBOARD_DATA_SIZE 8
#define M30_TOTAL_DATA_SIZE 42
#define M30_PULSE_DATA_SIZE 8220
#define M30_PROGRESS_INDICATION_SIZE 20
#define M30_CONNMAN_DATA_SIZE 638
#define M30_ASSAY_RESULTS_SIZE 676
#define M30_MESSAGE_EVENT_SIZE 259

/* Request sizes of the commands with layouts of their own. */
#define M30_SERIAL_TEXT_SIZE 8
#define M30_METHOD_NAME_SIZE 16
#define M30_CALIB_SPECT_REQUEST_SIZE 22
#define M30_DELETE_RECORD_SIZE 12
#define M30_CALIB_LOG_SIZE 280
#define M30_TEXT_REQUEST_SIZE 255
#define M30_CONNECT_WIFI_SIZE 257
#define M30_IPV4_SIZE 140
#define M30_IPV6_SIZE 232
#define M30_NAMESERVERS_SIZE 52

/* Transfer buffer. */
#define M30_TX_BUFF_INFO_SIZE 8
#define M30_TX_BUFF_PREPARE_SIZE 68
#define M30_TX_BUFF_GET_SIZE 12
#define M30_TX_BUFF_CHUNK_SIZE 8178
#define M30_TX_BUFF_CHUNK_HEADER 8
#define M30_TX_BUFF_CHUNK_DATA_MAX (M30_TX_BUFF_CHUNK_SIZE - M30_TX_BUFF_CHUNK_HEADER)

/* 8411 request: kind, id, four selector values, eleven zeros (seventeen int32). */
typedef struct M30_tx_buff_prepare_request
{
    int32_t words[17];
} M30_tx_buff_prepare_request;

/* 8412 request: offset, buffer handle, id. */
typedef struct M30_tx_buff_get_request
{
    int32_t offset;
    int32_t handle;
    int32_t id;
} M30_tx_buff_get_request;

/* Device and system. */
int M30_get_versions(int conn, void* versions, int wait);
int M30_get_serial_number(int conn, void* serial, int wait);
int M30_set_gui_serial(int conn, const void* serial, int wait);
int M30_get_event_filter(int conn, void* mask, int wait);
int M30_set_event_filter(int conn, const void* mask, int wait);
int M30_get_inhibition(int conn, void* inhibition, int wait);
int M30_set_inhibition(int conn, const void* inhibition, int wait);
int M30_restart(int conn, int wait);
int M30_setup_display(int conn, int value, int wait);
int M30_emulate_key(int conn, const void* key, int wait);
int M30_power_off(int conn, int wait);
int M30_welcome(int conn, int wait);

/* Time and date. */
int M30_get_time(int conn, void* date_time, int wait);
int M30_set_time(int conn, const void* date_time, int wait);
int M30_get_date(int conn, void* date_time, int wait);
int M30_set_date(int conn, const void* date_time, int wait);

/* Parameters, status and sensors. */
int M30_get_params(int conn, void* params, int wait);
int M30_set_params(int conn, const void* params, int wait);
int M30_get_status(int conn, void* status, int wait);
int M30_set_default_params(int conn, int wait);
int M30_load_default_params(int conn, int wait);
int M30_get_memory_usage(int conn, void* usage, int wait);
int M30_get_motion_sensor_data(int conn, void* data, int wait);

/* GPS and LEDs. */
int M30_get_gps_power(int conn, void* power, int wait);
int M30_set_gps_power(int conn, int value, int wait);
int M30_set_leds(int conn, const void* leds, int wait);
int M30_get_leds(int conn, void* leds, int wait);

/* Spectra, assay, survey and alarms. */
int M30_reacquire_background(int conn, int wait);
int M30_confirm_alarms(int conn, int value, int wait);
int M30_start_cs_stab_acc_spectrum(int conn, int wait);
int M30_stop_cs_stab_acc_spectrum(int conn, int wait);
int M30_clear_accumulated_spectrum(int conn, int wait);
int M30_start_accumulated_spectrum(int conn, int value, int wait);
int M30_stop_accumulated_spectrum(int conn, int wait);
int M30_start_assay_acc_spectrum(int conn, int wait);
int M30_stop_assay_acc_spectrum(int conn, int wait);
int M30_record_survey(int conn, int value, int wait);
int M30_store_assay(int conn, int wait);
int M30_send_assay_results(int conn, int wait);
int M30_assay_calculation(int conn, int wait);

/* Stored records and the transfer buffer. */
int M30_delete_record_id(int conn, const void* request, int wait);
int M30_tx_buff_info(int conn, int value, void* reply, int wait);
int M30_tx_buff_prepare(int conn, M30_tx_buff_prepare_request request, void* reply, int wait);
int M30_tx_buff_get(int conn, M30_tx_buff_get_request request, void* reply, int wait);
/* As M30_tx_buff_get; received (may be NULL) gets the number of reply bytes copied, and is left untouched
 * when none were. */
int M30_tx_buff_get_chunk(int conn, M30_tx_buff_get_request request, void* reply, int* received, int wait);

/* Methods, calibration spectra and the calibration log. */
int M30_get_calibration_method_names(int conn, void* names, int* status, int wait);
int M30_get_calibration_methods(int conn, const void* name, void* methods, int* status, int wait);
int M30_save_calibration_methods(int conn, const void* methods, int* status, int wait);
int M30_save_calibration_spect(int conn, const void* request, int* status, int wait);
int M30_upload_calibration_spectrum(int conn, const void* spectrum, int* status, int wait);
int M30_download_calibration_spectrum(int conn, const void* request, void* spectrum, int* status, int wait);
int M30_save_calib_log(int conn, const void* request, int wait);
int M30_check_calib_date(int conn, const void* request, void* reply, int wait);

/* Audio and notes, detector settings. */
int M30_assign_note(int conn, const void* request, int wait);
int M30_start_record_audio(int conn, void* reply, int wait);
int M30_stop_record_audio(int conn, int wait);
int M30_play_audio(int conn, const void* request, int wait);
int M30_stop_audio(int conn, int wait);
int M30_prepare_note_db(int conn, const void* request, void* reply, int wait);
int M30_set_linearization_spect(int conn, const void* request, int wait);
int M30_linearizate(int conn, int wait);
int M30_set_hv(int conn, const void* request, int wait);
int M30_set_adc_param(int conn, const void* request, int wait);
int M30_set_lookup_table(int conn, const void* request, int wait);

/* Network. */
int M30_get_usb_gadget_list(int conn, void* list, int wait);
int M30_get_wifi_ipv4_list(int conn, const void* request, void* list, int wait);
int M30_get_wifi_ipv6_list(int conn, const void* request, void* list, int wait);
int M30_connect_wifi(int conn, const void* request, int wait);
int M30_set_wifi(int conn, const void* request, int wait);
int M30_set_passphrase(int conn, const void* request, int wait);
int M30_wifi_scan(int conn, int wait);
int M30_set_ipv4(int conn, const void* request, int wait);
int M30_set_ipv6(int conn, const void* request, int wait);
int M30_set_nameservers(int conn, const void* request, int wait);

/* Logs and maintenance. */
int M30_session_to_maintainer(int conn, int wait);
int M30_write_log(int conn, const void* request, int wait);

#ifdef __cplusplus
}
#endif

#endif
