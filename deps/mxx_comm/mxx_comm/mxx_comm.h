/* mxx_comm: the device frame layer.
 *
 * One frame format for every device family, the receive parser that runs on the transport library's threads,
 * dispatch of received frames (discovery answers, identification, hooks for unsolicited frames, replies to a
 * waiting command), the blocking command transaction MXX_send_cmd, and thin wrappers of the transport library.
 *
 * Every function returns 0 for success unless said otherwise. Command results: 0 success, 1 reject frame or an
 * answer with a non-zero status (or every try answered by a retry frame), 255 no answer within the time-out,
 * the transport library's code when a write fails, -1 local failure.
 */
#ifndef MXX_COMM_H
#define MXX_COMM_H

#include <stdint.h>

#include "comm.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Frame layout: magic "QIRT", id, length (payload + 1), word, status, header check, payload, payload check. */
#define MXX_MAGIC "QIRT"
#define MXX_HEADER_SIZE 12
#define MXX_FRAME_OVERHEAD 13
#define MXX_MAX_PAYLOAD 65533
#define MXX_MAX_FRAME_SIZE (MXX_MAX_PAYLOAD + MXX_FRAME_OVERHEAD)
#define MXX_RX_BUFFER_SIZE 65536

#define MXX_REPLY_ID_OFFSET 1000
#define MXX_RETRY_FRAME_ID 0x3001
#define MXX_REJECT_FRAME_ID 0x3002
#define MXX_DISCOVERY_REQUEST_ID 8601
#define MXX_DISCOVERY_ANSWER_ID 8600
#define MXX_DISCOVERY_WORD 3000
#define MXX_DISCOVERY_PORT 4455
#define MXX_NET_PORT 4444

/* The reply slot holds the largest frame the receive parser accepts. */
#define MXX_REPLY_SLOT_SIZE MXX_RX_BUFFER_SIZE
#define MXX_SIDE_SLOT_SIZE 1024

/* Transaction results besides 0 and the transport library's write codes. */
#define MXX_RESULT_FAILED 1
#define MXX_RESULT_NO_ANSWER 255

/* Hook table: 255 slots; the last one belongs to the catch-all hook while one is set. */
#define MXX_HOOK_SLOTS 255
#define MXX_CATCH_ALL_ID 0xFFFF

/* Number of probe attempts over which identification spreads its probes. */
#define MXX_MAX_PROBE_COUNT 6

#define MXX_CONN_STRING_SIZE COMM_CONN_STRING_SIZE
#define MXX_DEFAULT_BT_PIN "7614"

/* A device frame as it lies in a buffer: little-endian, no padding, payload and its check byte follow. */
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "MXX_frame maps the little-endian wire header directly"
#endif
#pragma pack(push, 1)
typedef struct MXX_frame {
    char magic[4];
    uint16_t id;
    uint16_t length; /* payload bytes + 1; 0 only in a header-only frame */
    uint16_t word;   /* request: time-out in ms; answer: a value handed to the caller */
    uint8_t status;  /* answer: 0 success */
    uint8_t header_check;
    unsigned char data[]; /* payload, then its check byte */
} MXX_frame;
#pragma pack(pop)

/* Payload size of a received frame (length field - 1; 0 for a header-only frame). */
static inline int MXX_frame_payload_size(const MXX_frame *frame)
{
    return frame->length > 0 ? (int)frame->length - 1 : 0;
}

static inline const unsigned char *MXX_frame_payload(const MXX_frame *frame)
{
    return (const unsigned char *)frame + MXX_HEADER_SIZE;
}

/* Builds a frame into out (room for n + 13 bytes): magic, id, length n + 1, word, status 0, header check,
 * payload, payload check. Returns n + 13, or -1 when n lies outside 0 .. MXX_MAX_PAYLOAD or payload is null with
 * n > 0. */
int MXX_make_command(unsigned char *out, int id, const void *payload, int n, int word);

/* Connection context of one open link; owned by the layer from MXX_connect until the link-closed event. */
typedef struct MXX_context MXX_context;

/* Probe callback: sends the probe for this attempt; non-zero when it could not be sent. */
typedef int (*MXX_probe_fn)(int connId, int attempt);
/* Probe test: non-zero when the frame identified the device family (written to *familyId). */
typedef int (*MXX_probe_test_fn)(int connId, const MXX_frame *frame, int *familyId, int attempt);
typedef void (*MXX_connected_fn)(int connId, MXX_context *context, int familyId, void *owner);
typedef void (*MXX_connection_error_fn)(int connId, MXX_context *context, void *owner);
typedef void (*MXX_closed_fn)(int connId, MXX_context *context, void *owner);
/* Hook for an unsolicited frame. The frame lies in the link's receive buffer and is valid only during the call;
 * copy what you keep. The result is ignored. */
typedef int (*MXX_hook_fn)(int connId, MXX_context *context, const MXX_frame *frame, void *owner);
/* Idle-wait function of the process (MXX_init). */
typedef int (*MXX_wait_fn)(int a, int b, int c);

/* Opens a link. An empty string or a refusal of the transport library gives -1 and keeps nothing. Every callback
 * may be null. The callbacks run on the link's library thread. */
int MXX_connect(const char *connString, int *connId, MXX_connected_fn connected,
                MXX_connection_error_fn connectionError, MXX_closed_fn closed, MXX_probe_fn probe,
                MXX_probe_test_fn probeTest, void *owner);
/* Closes a link; the closed callback follows on the link's thread. Returns the transport library's result. */
int MXX_disconnect(int connId);

/* Detaches the owner from the link's context: once this returns, no callback of the link (connected, error,
 * closed, hooks) is running with the owner and none will be called with it again. Call it before the owner goes
 * away (the device object's destructor does, then closes the link). Safe from any thread, also from inside a
 * callback of the link; callbacks therefore must not wait for a thread that may be detaching (post, never block).
 * Returns 0, or -1 when no open link has this id. */
int MXX_detach_owner(int connId);

/* The blocking command transaction. request may be null with requestLength 0; reply and the three outputs may
 * each be null. With wait the call blocks for up to tries x timeoutMs; never call it with wait on the library
 * thread of the same link. Transactions with wait run one at a time per link, from any thread: a second caller
 * first waits up to its timeoutMs for the running one to end, else it gives 255 and sends nothing. An oversize
 * request (outside 0 .. MXX_MAX_PAYLOAD) gives -1 and sends nothing. */
int MXX_send_cmd(int connId, int command, const void *request, int requestLength, void *reply, int replyCapacity,
                 int *replyLength, int *word, int *status, int timeoutMs, int wait);

/* Tries per command of the link (1 until identification sets it). */
void MXX_set_cmd_num_try(int connId, int tries);
/* The tries per command of the link; 1 when no open link has this id. */
int MXX_get_cmd_num_try(int connId);

/* Registers a hook for an unsolicited frame id on the link (MXX_CATCH_ALL_ID: the catch-all hook, replacing an
 * earlier one). 0 when registered, already present or no such link; -1 when the table is full. */
int MXX_hook_async_event(int connId, int frameId, MXX_hook_fn handler);

/* Library start and stop, USB and Bluetooth. */
int MXX_init(MXX_wait_fn waitCallback, comm_usb_callback_t usbCallback, void *user);
int MXX_shut(void);
/* Lists the USB probes into maxEntries 128-byte connection strings; entries of product 0x0C44 begin "USBF". */
int MXX_list_usb_devices(char *buffer, int maxEntries, int *count);
int MXX_comm_bt_discover(comm_bt_discover_callback_t callback, void *user);
int MXX_comm_bt_discover_cancel(void);
int MXX_comm_bt_discover_wait(int timeoutMs, int flags);
int MXX_bt_is_available(void);
int MXX_wait_connected(int connId, int timeoutMs);
int MXX_get_conn_state_id(int connId);
/* Calls the idle-wait function of MXX_init with (a, b cut to 16 bits, c); 0 when none is set. */
int MXX_idle_wait(int a, int b, int c);

/* Bluetooth pairing PIN used by MXX_make_bt_conn_string: four digits, "7614" until set. -1 for anything else. */
int MXX_set_bt_pin(const char *pin);
/* Copies the pairing PIN (with its terminating zero) into out of size bytes; -1 when it does not fit. */
int MXX_get_bt_pin(char *out, int size);

/* Connection-string builders; out holds MXX_CONN_STRING_SIZE bytes. Each returns the library's result. */
int MXX_make_bt_conn_string(char *out, const char *address, const char *name);
int MXX_make_net_conn_string(char *out, const char *host, int port);
/* entry beginning "USBF" or "USBS": product 0x0C44; "USBU": 0x0C45; otherwise -1 and nothing is written. */
int MXX_make_usb_conn_string(char *out, const char *entry, const char *value);
int MXX_make_serial_conn_string(char *out, int port);
int MXX_make_serial_path_conn_string(char *out, const char *path);

/* Network discovery. An answer (id 8600) carries key, address and name texts; the list holds 20 distinct keys. */
#define MXX_MESSAGE_LIST_SIZE 20
#define MXX_DISCOVERY_ANSWER_SIZE 66
typedef struct MXX_message_entry {
    char key[10];
    char address[16];
    char name[40];
} MXX_message_entry;

typedef struct MXX_message_list {
    int count;
    MXX_message_entry entries[MXX_MESSAGE_LIST_SIZE];
} MXX_message_list;

/* Sends a discovery request (8601, word 3000, no payload) as one datagram. */
int MXX_send_broadcast_net_message(const char *address, int port);
/* Empties the answer list, then registers the datagram callback. */
int MXX_net_broadcast_register(comm_net_broadcast_callback_t callback, void *user);
int MXX_net_broadcast_deregister(void);
int MXX_net_broadcast_reset_list(void);
/* Copies the answer list (count and the 20 entries). */
int MXX_broadcast_list(MXX_message_list *destination);
/* Parses one received datagram; discovery answers in it are listed, every other frame is dropped. */
int MXX_broadcast_event_proc(const unsigned char *bytes, int length);

/* The event procedure the layer hands to comm_connect (exposed for tests that feed it directly). */
int MXX_event_proc(int connId, int event, const unsigned char *bytes, int length, void *context);

#ifdef __cplusplus
}
#endif

#endif
