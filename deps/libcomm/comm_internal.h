/* Internal interfaces shared by the parts of libcomm. */
#ifndef LIBCOMM_COMM_INTERNAL_H
#define LIBCOMM_COMM_INTERNAL_H

#include "comm.h"

#include <pthread.h>
#include <stdatomic.h>
#include <stdint.h>

enum comm_link_kind { COMM_LINK_NET, COMM_LINK_USB, COMM_LINK_SERIAL, COMM_LINK_FTDI, COMM_LINK_BT };

/* A parsed connection string; texts are unescaped. */
typedef struct comm_target {
    enum comm_link_kind kind;
    char name[COMM_CONN_STRING_SIZE]; /* host, USB serial, device path, FTDI device id or Bluetooth address */
    int port;                         /* TCP port or RFCOMM channel */
    int timeout_ms;                   /* TCP connect time-out */
    unsigned product_id;              /* USB */
    int baud, data_bits, stop_bits;   /* serial line */
    char parity;                      /* 'N', 'O' or 'E' */
} comm_target_t;

/* 0 and the parsed target for a well-formed connection string of at most 127 characters. */
int comm_parse_conn_string(const char *conn_string, comm_target_t *target);

/* Results of a transport's receive besides a byte count (> 0) and 0 for nothing yet. */
#define COMM_RX_EOF (-1)
#define COMM_RX_ERROR (-2)

struct comm_link;

/* A kind of link. open runs on the link's thread and must give up when the link is closing; receive waits at
 * most timeout_ms (-1: until something happens); write_all sends every byte or fails (0 / -1); close frees what
 * open took. write_all and close run under the link's write lock. */
typedef struct comm_transport {
    int (*open)(struct comm_link *link);
    int (*receive)(struct comm_link *link, unsigned char *buffer, int capacity, int timeout_ms);
    int (*write_all)(struct comm_link *link, const unsigned char *bytes, int length, int timeout_ms);
    void (*close)(struct comm_link *link);
} comm_transport_t;

typedef struct comm_slot {
    int id;
    unsigned char *buffer; /* null: not armed */
    int capacity;
    int length; /* length of the frame held, 0 while empty */
} comm_slot_t;

typedef struct comm_link {
    int id;
    int refs; /* guarded by the registry lock */
    struct comm_link *next;

    comm_target_t target;
    const comm_transport_t *transport;
    comm_event_proc_t event_proc;
    void *user;
    int rx_chunk;
    int idle_ms;

    int wake_fd;         /* eventfd, readable from the moment the link is closing */
    atomic_int closing;  /* set once, never cleared */

    pthread_mutex_t lock; /* start gate, state and response slots */
    pthread_cond_t cond;  /* monotonic clock */
    int started;
    int open;
    int identified;
    comm_slot_t slots[3];
    int slots_taken; /* by comm_acquire_response */

    pthread_mutex_t write_lock; /* one write at a time; the transport is closed under it */
    int transport_open;
    int fd;
    int fd_is_socket;
    void *transport_data;

    unsigned char rx[COMM_MAX_RX_CHUNK];
} comm_link_t;

extern const comm_transport_t comm_net_transport;
extern const comm_transport_t comm_serial_transport;
extern const comm_transport_t comm_ftdi_transport;
extern const comm_transport_t comm_usb_transport;
extern const comm_transport_t comm_bt_transport;

/* Milliseconds of the monotonic clock. */
int64_t comm_now_ms(void);
/* Waits for events on fd or the link closing: 1 ready, 0 time-out, -1 closing or failure. */
int comm_wait_fd(comm_link_t *link, int fd, short events, int timeout_ms);
/* Receive and write of links that are a file descriptor (TCP, serial, RFCOMM). */
int comm_fd_receive(comm_link_t *link, unsigned char *buffer, int capacity, int timeout_ms);
int comm_fd_write_all(comm_link_t *link, const unsigned char *bytes, int length, int timeout_ms);
void comm_fd_close(comm_link_t *link);

/* Closes every link and waits for their closed events, then refuses new links until comm_accept_links
 * (comm_shut). */
void comm_close_all_links(void);
void comm_accept_links(void);

/* Library parts started by comm_init and stopped by comm_shut. */
void comm_usb_start(void);
void comm_usb_stop(void);
void comm_net_broadcast_stop(void);
void comm_bt_stop(void);

/* Pairing data that comm_make_conn_string_bt keeps in memory for the address. */
int comm_bt_remember_pairing(const char *address, const char *pin, int timeout_ms);

#endif
