/* libcomm: device transport library.
 *
 * Opens links named by connection strings (TCP, serial ports, FTDI serial, USB bulk, Bluetooth RFCOMM),
 * moves bytes and calls back on threads of its own. Also lists USB devices, reports USB hot-plug, runs
 * Bluetooth inquiries and sends and receives UDP discovery datagrams.
 *
 * Every function returns 0 on success unless said otherwise.
 *
 * Connection strings (at most 127 characters, '/'-separated, '/' and '%' inside a field escaped as %2F, %25):
 *   NETW/<host>/<port>/<connect timeout ms>
 *   USBS/<8-character device serial>/<product id, 4 hex digits>
 *   SERP/<escaped device path>/<baud>/<data bits><parity N|O|E><stop bits>
 *   FTDI/<device id>/<baud>/<data bits><parity><stop bits>
 *   BTRF/<address>/<channel>
 *
 * Environment:
 *   TQ70_DISCOVERY_TARGET=HOST:PORT  comm_net_broadcast_send goes to that address instead of the one given
 *   TQ70_COMM_INIT_FAIL=1            comm_init fails (start-up error path)
 */
#ifndef LIBCOMM_COMM_H
#define LIBCOMM_COMM_H

#ifdef __cplusplus
extern "C" {
#endif

#define COMM_CONN_STRING_SIZE 128
#define COMM_MAX_RX_CHUNK 4096

/* Link events: the low byte of the event argument of the event procedure. */
enum comm_event {
    COMM_EVENT_OPEN = 1,
    COMM_EVENT_ERROR = 2,
    COMM_EVENT_CLOSED = 3, /* the last call for the link; user is never touched afterwards */
    COMM_EVENT_RECEIVED = 5,
    COMM_EVENT_IDLE = 6
};

/* Failure code of comm_write, distinct from the message layer's 1, 255 and -1. */
#define COMM_ERR_WRITE (-2)

/* Event procedure: runs on the link's reader thread, every event of a link in order. Returns 0 or -1. */
typedef int (*comm_event_proc_t)(int conn_id, int event, const unsigned char *bytes, int length, void *user);

typedef int (*comm_usb_callback_t)(void *user);

/* One Bluetooth inquiry result: address text at byte 0, name text at byte 20; 92 bytes. */
typedef struct comm_bt_inquiry_result {
    char address[20];
    char name[72];
} comm_bt_inquiry_result_t;

typedef int (*comm_bt_discover_callback_t)(const comm_bt_inquiry_result_t *results, int count, int finished,
                                           void *user);
typedef int (*comm_net_broadcast_callback_t)(const unsigned char *bytes, int length, void *user);

/* Iterator over the open links. */
typedef struct comm_data_cntr {
    int next;
} comm_data_cntr_t;

/* Starts the library; it starts without USB access, Bluetooth adapter or network too. */
int comm_init(void);
/* Closes every link (their closed events delivered) and stops discovery and hot-plug notices. */
int comm_shut(void);

int comm_usb_register(comm_usb_callback_t callback, void *user);
int comm_usb_deregister(void);
/* Fills up to max_entries 128-byte connection strings of attached devices in the vendor and product ranges
 * ("USBS/<serial>/<product id>"). A serial filter matches the start of the serial number, a description filter
 * any part of the product text; empty filters match everything. Without USB access: 0 entries. */
int comm_list_devices_usb(int flags, char *buffer, int max_entries, int *count, const char *serial_filter,
                          const char *description_filter, unsigned vendor_min, unsigned vendor_max,
                          unsigned product_min, unsigned product_max);

/* Linux: fills up to max_entries 128-byte device paths ("/dev/ttyS0", "/dev/ttyUSB0", ...) of the machine's
 * serial ports that have hardware behind them, in name order; for the connect dialog's serial list. */
int comm_list_serial_ports(char *buffer, int max_entries, int *count);

/* Builders: out holds COMM_CONN_STRING_SIZE bytes; non-zero and out "" when the result would not fit or an
 * argument is bad. Serial lines: baud one of the standard rates, 5 to 8 data bits, 1 or 2 stop bits, parity 0 none,
 * 1 odd, 2 even, flow control 0. comm_make_conn_string_usb takes the serial, or when it is empty the serial of the
 * listing entry. comm_make_conn_string_serial maps port N to /dev/ttyS<N-1>. comm_make_conn_string_bt keeps the
 * pin (at most 16 characters) and the connect time-out in memory for the address; neither goes into the text. */
int comm_make_conn_string_usb(char *out, const char *entry, const char *serial, unsigned vendor_id,
                              unsigned product_id);
int comm_make_conn_string_serial(char *out, int port, int baud, int data_bits, int stop_bits, int parity,
                                 int flow_control);
int comm_make_conn_string_serial_path(char *out, const char *path, int baud, int data_bits, int stop_bits,
                                      int parity, int flow_control);
int comm_make_conn_string_ftdi_serial(char *out, const char *device_id, int baud, int data_bits, int stop_bits,
                                      int parity, int flow_control);
int comm_make_conn_string_bt(char *out, const char *address, const char *name, unsigned class_mask, int channel,
                             const char *pin, int timeout_ms);
int comm_make_conn_string_net(char *out, const char *host, unsigned short port, int timeout_ms);
/* The device name that lists and tabs show; out holds COMM_CONN_STRING_SIZE bytes. */
int comm_get_devid_string(const char *conn_string, char *out);

/* Opens a link. 0: the link is being opened and *conn_id is set; events follow on the link's thread, none before
 * *conn_id is set. Ids are never reused. rx_chunk outside 1..COMM_MAX_RX_CHUNK means COMM_MAX_RX_CHUNK; idle_ms <= 0
 * turns receive-idle events off. A link that cannot be opened reports 2 then 3; a failing link 2 then 3; a peer that
 * closes the link 3. The event procedure's result is not used. */
int comm_connect(int *conn_id, const char *conn_string, comm_event_proc_t event_proc, int rx_chunk,
                 int idle_ms, void *user);
/* Closes a link from any thread, also from its own event procedure; 0 while the link exists, again while it
 * closes. Event 3 follows on the link's thread. */
int comm_disconnect(int conn_id);
/* Identification of the link has ended. */
int comm_signal_connected(int conn_id);
/* Waits until identification has ended on the link (0) or the time-out passes (non-zero). */
int comm_wait_connected(int conn_id, int timeout_ms);
/* 0 unknown or closed, 1 opening, 2 open, 3 identified. */
int comm_get_state(int conn_id);

/* Sends every byte within timeout_ms (<= 0: 1000 ms), one write per link at a time; callable from the link's own
 * event procedure. COMM_ERR_WRITE for an unknown, opening or closed link or when the bytes did not go out. */
int comm_write(int conn_id, const void *bytes, int length, int flags, int timeout_ms);

int comm_data_cntr_init(comm_data_cntr_t *iterator);
/* Non-zero while it yields a link, in id order; a link is yielded until its closed event. */
int comm_get_data(comm_data_cntr_t *iterator, int *conn_id, void **user);

/* Response slots, one set per link. A user takes them with comm_acquire_response, waiting up to timeout_ms
 * while another holds them: 0 taken, 1 time-out, -1 unknown or closed link. comm_release_response gives them
 * back to the next waiter. */
int comm_acquire_response(int conn_id, int timeout_ms);
int comm_release_response(int conn_id);
/* Arming clears all three slots. */
int comm_hook_response(int conn_id, int id1, void *buffer1, int capacity1, int id2, void *buffer2, int capacity2,
                       int id3, void *buffer3, int capacity3);
/* Copies a frame into the armed, empty slot of its id when it fits: 0 copied, 1 no slot took it, -1 unknown link. */
int comm_fill_rsp_buff(int conn_id, int id, const void *frame, int frame_length);
/* Waits until a slot is filled or the time-out ends and reports the lengths (0: none). Once a slot is filled all
 * three are disarmed as the lengths are taken, so the frames stay as reported until the next arming.
 * Returns 0 when a slot was filled, 1 on time-out (the slots stay armed), -1 for an unknown or closed link
 * (lengths 0). */
int comm_wait_response(int conn_id, int *length1, int *length2, int *length3, int timeout_ms);
int comm_unhook_response(int conn_id);

int comm_bt_is_available(void);
/* Runs one inquiry on a library thread: one result per call as each device's name is read, then a call with
 * count 0 and finished 1. -1 without an adapter, 1 while an inquiry runs. class_mask is not used. After
 * comm_bt_discover_cancel returns the callback is not called again. */
int comm_bt_discover(comm_bt_discover_callback_t callback, unsigned class_mask, void *user);
int comm_bt_discover_cancel(void);
/* Waits until a running inquiry has finished (0) or timeout_ms passes (non-zero); flags unused. */
int comm_bt_discover_wait(int timeout_ms, int flags);

/* The callback runs on a library thread for every datagram that reaches the discovery socket, which is also the
 * socket that comm_net_broadcast_send sends from. After comm_net_broadcast_deregister returns it is not called. */
int comm_net_broadcast_register(comm_net_broadcast_callback_t callback, void *user);
int comm_net_broadcast_deregister(void);
int comm_net_broadcast_send(const void *bytes, int length, const char *address, int port);

#ifdef __cplusplus
}
#endif

#endif
