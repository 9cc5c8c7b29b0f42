/* Sister family M28 (11) command codec: the flagship codec (m30_comm.h) with family 11's record sizes and
 * commands of its own. A command both families share runs through the flagship function itself; the rest is
 * described in this family's table. Results as in m30_comm.h. The probe pair lives in mdd_probes.h. */
#ifndef M28_COMM_H
#define M28_COMM_H

#include "m30_comm.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Record sizes in bytes; the records not listed have the flagship's sizes. */
#define M28_VERSIONS_SIZE 447
#define M28_DATE_TIME_SIZE M30_DATE_TIME_SIZE
#define M28_PARAMS_SIZE 1408
#define M28_STATUS_SIZE 356
#define M28_MEMORY_USAGE_SIZE 88
#define M28_CHECK_CALIB_SIZE M30_CHECK_CALIB_SIZE
#define M28_MOTION_SENSOR_SIZE M30_MOTION_SENSOR_SIZE
#define M28_USB_GADGET_LIST_SIZE 2117
#define M28_WIFI_IPV4_LIST_SIZE 1653
#define M28_WIFI_IPV6_LIST_SIZE 1837
#define M28_WIFI_LIST_SIZE 6582
#define M28_IDENT_METADATA_ENTRY_SIZE 82
#define M28_USERS_ENTRY_SIZE 108
#define M28_KEYBOARD_DATA_SIZE M30_KEYBOARD_DATA_SIZE
#define M28_TOTAL_DATA_SIZE M30_TOTAL_DATA_SIZE
#define M28_PULSE_DATA_SIZE M30_PULSE_DATA_SIZE
#define M28_PROGRESS_INDICATION_SIZE M30_PROGRESS_INDICATION_SIZE
#define M28_CONNMAN_DATA_SIZE M30_CONNMAN_DATA_SIZE
#define M28_CS_CALIB_DATA_SIZE 12
#define M28_START_ACC_SPECTRUM_SIZE 6
#define M28_AUTOCONNECT_SIZE 66

typedef M30_tx_buff_prepare_request M28_tx_buff_prepare_request;
typedef M30_tx_buff_get_request M28_tx_buff_get_request;

/* Device and system. */
int M28_get_versions(int conn, void* versions, int wait);
int M28_get_serial_number(int conn, void* serial, int wait);
int M28_set_gui_serial(int conn, const void* serial, int wait);
int M28_get_event_filter(int conn, void* mask, int wait);
int M28_set_event_filter(int conn, const void* mask, int wait);
int M28_get_inhibition(int conn, void* inhibition, int wait);
int M28_set_inhibition(int conn, const void* inhibition, int wait);
int M28_restart(int conn, int wait);
int M28_setup_display(int conn, int value, int wait);
int M28_emulate_key(int conn, const void* key, int wait);
int M28_power_off(int conn, int wait);
int M28_welcome(int conn, int wait);

/* Time and date. */
int M28_get_time(int conn, void* date_time, int wait);
int M28_set_time(int conn, const void* date_time, int wait);
int M28_get_date(int conn, void* date_time, int wait);
int M28_set_date(int conn, const void* date_time, int wait);

/* Parameters, status and sensors. */
int M28_get_params(int conn, void* params, int wait);
int M28_set_params(int conn, const void* params, int wait);
int M28_get_status(int conn, void* status, int wait);
int M28_set_default_params(int conn, int wait);
int M28_load_default_params(int conn, int wait);
int M28_get_memory_usage(int conn, void* usage, int wait);
int M28_get_motion_sensor_data(int conn, void* data, int wait);

/* GPS and LEDs. */
int M28_get_gps_power(int conn, void* power, int wait);
int M28_set_gps_power(int conn, int value, int wait);
int M28_set_leds(int conn, const void* leds, int wait);
int M28_get_leds(int conn, void* leds, int wait);

/* Spectra, survey and alarms. */
int M28_reacquire_background(int conn, int wait);
int M28_confirm_alarms(int conn, int value, int wait);
int M28_clear_accumulated_spectrum(int conn, int wait);
/* 8307: six bytes from request. */
int M28_start_accumulated_spectrum(int conn, const void* request, int wait);
int M28_stop_accumulated_spectrum(int conn, int wait);
int M28_record_survey(int conn, int value, int wait);

/* Stored records and the transfer buffer; the prepare reply's header word goes to word (may be null). */
int M28_delete_record_id(int conn, const void* request, int wait);
int M28_tx_buff_info(int conn, int value, void* reply, int wait);
int M28_tx_buff_prepare(int conn, M28_tx_buff_prepare_request request, void* reply, int* word, int wait);
int M28_tx_buff_get(int conn, M28_tx_buff_get_request request, void* reply, int wait);

/* Calibration log. */
int M28_save_calib_log(int conn, const void* request, int wait);
int M28_check_calib_date(int conn, const void* request, void* reply, int wait);

/* Audio and notes, detector settings. */
int M28_assign_note(int conn, const void* request, int wait);
int M28_start_record_audio(int conn, void* reply, int wait);
int M28_stop_record_audio(int conn, int wait);
int M28_play_audio(int conn, const void* request, int wait);
int M28_stop_audio(int conn, int wait);
int M28_prepare_note_db(int conn, const void* request, void* reply, int wait);
int M28_set_adc_param(int conn, const void* request, int wait);

/* Network. */
int M28_get_usb_gadget_list(int conn, void* list, int wait);
int M28_get_wifi_ipv4_list(int conn, const void* request, void* list, int wait);
int M28_get_wifi_ipv6_list(int conn, const void* request, void* list, int wait);
int M28_connect_wifi(int conn, const void* request, int wait);
int M28_set_wifi(int conn, const void* request, int wait);
int M28_set_passphrase(int conn, const void* request, int wait);
int M28_set_ipv4(int conn, const void* request, int wait);
int M28_set_ipv6(int conn, const void* request, int wait);
int M28_set_nameservers(int conn, const void* request, int wait);

/* Commands of family 11's own (1000 ms each). */
int M28_store_metadata(int conn, const void* entry, int wait);
int M28_store_measurement(int conn, const void* request, int wait);
int M28_get_identify_results(int conn, int wait);
int M28_start_cs_calibration(int conn, int wait);
int M28_stop_cs_calibration(int conn, int wait);
int M28_set_stabilization(int conn, const void* request, int wait);
int M28_get_wifi_list(int conn, const void* request, void* list, int wait);
int M28_set_wifi_autoconnect(int conn, const void* request, int wait);
int M28_export_data(int conn, const void* request, int wait);
int M28_modify_user(int conn, const void* entry, int wait);
int M28_set_logged_user(int conn, const void* request, int wait);
int M28_get_logged_user(int conn, void* reply, int wait);
int M28_check_mass_storage(int conn, int wait);
int M28_format_mass_storage(int conn, int wait);

#ifdef __cplusplus
}
#endif

#endif
