/* Bluetooth through BlueZ: adapter check, inquiry and RFCOMM links. Without an adapter (or without Bluetooth
 * sockets at all) nothing is available and links fail to open; the library still starts. */
#define _GNU_SOURCE
#include "comm_internal.h"

#include <bluetooth/bluetooth.h>
#include <bluetooth/hci.h>
#include <bluetooth/hci_lib.h>
#include <bluetooth/rfcomm.h>
#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

/* Each unit is 1.28 s, so an inquiry of 8 units lasts about 10 s before any names are read. */
#define INQUIRY_UNITS 8 /* 1.28 s each */
#define MAX_RESPONSES 255
#define NAME_TIMEOUT_MS 5000
#define DEFAULT_CONNECT_TIMEOUT_MS 30000
#define MAX_PIN 16
#define MAX_PAIRINGS 16

/* Pairing data per address, kept in memory only (never in a connection string). */
typedef struct pairing {
    /* Matched by strcmp against the link's target.name, which the parser upper-cases;
       comm_make_conn_string_bt stores the parsed form, so the two agree. */
    char address[18];
    /* An empty string means no PIN, and bt_open then opens no PIN listener. */
    char pin[MAX_PIN + 1];
    /* Connect deadline for links to this address; a value of zero or less is stored as
       DEFAULT_CONNECT_TIMEOUT_MS. */
    int timeout_ms;
} pairing_t;

static pthread_mutex_t s_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t s_inquiry_done = PTHREAD_COND_INITIALIZER;
static pairing_t s_pairings[MAX_PAIRINGS];
static int s_pairing_count;
/* Set while an inquiry run is current. The run's thread clears it, and so do a cancel and a failed
   thread start; comm_bt_discover_wait sleeps on s_inquiry_done until it drops. */
static int s_inquiry_running;
/* Bumped by each start and each cancel. A thread carries the value it started with, and it reports
   or clears s_inquiry_running only while that value still matches. */
static unsigned s_inquiry_generation;
/* The inquiry callback runs under s_callback_lock, so a cancel waits for a running call. */
static pthread_mutex_t s_callback_lock = PTHREAD_MUTEX_INITIALIZER;
static comm_bt_discover_callback_t s_callback;
static void *s_user;
/* Set on the inquiry thread so that discover or cancel, when called from its callback, skips
   s_callback_lock, which report already holds there. */
static _Thread_local int t_in_callback;

/* Stores or replaces the PIN and timeout for an address; a known address updates its slot in
   place. When all MAX_PAIRINGS slots hold other addresses, every entry shifts down one and the new
   one takes the last slot, so the first stored is dropped. It returns -1 for a null or over-long
   address or a PIN over MAX_PIN characters. */
int comm_bt_remember_pairing(const char *address, const char *pin, int timeout_ms)
{
    if (!address || strlen(address) >= sizeof s_pairings[0].address || (pin && strlen(pin) > MAX_PIN))
        return -1;
    pthread_mutex_lock(&s_lock);
    int i = 0;
    while (i < s_pairing_count && strcmp(s_pairings[i].address, address) != 0)
        i++;
    /* The scan stops at s_pairing_count, so i reaches MAX_PAIRINGS only when the table is full and
       the address is new. */
    if (i == MAX_PAIRINGS) { /* full: the oldest goes */
        memmove(s_pairings, s_pairings + 1, sizeof s_pairings - sizeof s_pairings[0]);
        i = MAX_PAIRINGS - 1;
    } else if (i == s_pairing_count) {
        s_pairing_count++;
    }
    pairing_t *entry = &s_pairings[i];
    snprintf(entry->address, sizeof entry->address, "%s", address);
    snprintf(entry->pin, sizeof entry->pin, "%s", pin ? pin : "");
    entry->timeout_ms = timeout_ms > 0 ? timeout_ms : DEFAULT_CONNECT_TIMEOUT_MS;
    pthread_mutex_unlock(&s_lock);
    return 0;
}

/* Returns a copy taken under the lock, so the caller can use and wipe it without holding s_lock.
   An unknown address gives an empty PIN and the default timeout. */
static pairing_t pairing_of(const char *address)
{
    pairing_t found = {{0}, {0}, DEFAULT_CONNECT_TIMEOUT_MS};
    pthread_mutex_lock(&s_lock);
    for (int i = 0; i < s_pairing_count; i++)
        if (strcmp(s_pairings[i].address, address) == 0)
            found = s_pairings[i];
    pthread_mutex_unlock(&s_lock);
    return found;
}

int comm_bt_is_available(void)
{
    /* hci_get_route(NULL) picks a local adapter and returns a negative id when none can be used. */
    int dev_id = hci_get_route(NULL);
    return dev_id >= 0;
}

/* Reports results unless the inquiry was cancelled or replaced. */
static void report(unsigned generation, const comm_bt_inquiry_result_t *results, int count, int finished)
{
    /* The lock order is s_callback_lock, then s_lock, the same as in discover and cancel, so these
       cannot deadlock against each other. */
    pthread_mutex_lock(&s_callback_lock);
    pthread_mutex_lock(&s_lock);
    /* A cancel or a newer start bumps the generation, so a stale thread's results are dropped
       here. */
    int current = generation == s_inquiry_generation;
    pthread_mutex_unlock(&s_lock);
    if (current && s_callback)
        s_callback(results, count, finished, s_user);
    pthread_mutex_unlock(&s_callback_lock);
}

static void *inquiry_thread(void *arg)
{
    /* The generation travels in the thread argument as an integer cast to a pointer, so no memory
       is shared. */
    unsigned generation = (unsigned)(uintptr_t)arg;
    t_in_callback = 1;
    int dev_id = hci_get_route(NULL);
    int socket_fd = dev_id >= 0 ? hci_open_dev(dev_id) : -1;
    inquiry_info *found = NULL;
    /* IREQ_CACHE_FLUSH drops cached results so only devices answering now are listed. Without an
       adapter or socket, count stays 0 and only the final report is sent. */
    int count = socket_fd >= 0 ? hci_inquiry(dev_id, INQUIRY_UNITS, MAX_RESPONSES, NULL, &found, IREQ_CACHE_FLUSH)
                               : 0;
    /* One batch per device as its name comes in, then the end. */
    for (int i = 0; i < count; i++) {
        comm_bt_inquiry_result_t result;
        memset(&result, 0, sizeof result);
        ba2str(&found[i].bdaddr, result.address);
        /* Each name read can block up to NAME_TIMEOUT_MS, so a run with many devices lasts well
           beyond the inquiry itself. A failed read still reports the device, with an empty name. */
        if (hci_read_remote_name(socket_fd, &found[i].bdaddr, sizeof result.name - 1, result.name,
                                 NAME_TIMEOUT_MS) < 0)
            result.name[0] = '\0';
        report(generation, &result, 1, 0);
    }
    comm_bt_inquiry_result_t none;
    memset(&none, 0, sizeof none);
    /* The final report comes with count 0 and finished set, also for zero devices or a failed
       inquiry, unless the run was cancelled or replaced. */
    report(generation, &none, 0, 1);
    bt_free(found);
    if (socket_fd >= 0)
        hci_close_dev(socket_fd);
    pthread_mutex_lock(&s_lock);
    /* Only the current run may clear the flag; after a cancel and a new start, this old thread
       leaves the new run's flag alone. The broadcast wakes waiters either way. */
    if (generation == s_inquiry_generation)
        s_inquiry_running = 0;
    pthread_cond_broadcast(&s_inquiry_done);
    pthread_mutex_unlock(&s_lock);
    return NULL;
}

/* Starts a detached inquiry thread and returns 0. It returns 1 when a run is already going, and -1
   with no callback, no adapter or a failed thread start. Results reach the callback on the inquiry
   thread. */
int comm_bt_discover(comm_bt_discover_callback_t callback, unsigned class_mask, void *user)
{
    (void)class_mask; /* every device is reported; the caller picks */
    if (!callback || !comm_bt_is_available())
        return -1;
    /* The check, the mark and the callback are taken in one hold, so only one of two callers starts. */
    if (!t_in_callback)
        pthread_mutex_lock(&s_callback_lock);
    pthread_mutex_lock(&s_lock);
    int busy = s_inquiry_running;
    unsigned generation = 0;
    if (!busy) {
        s_inquiry_running = 1;
        generation = ++s_inquiry_generation;
        /* The pair is swapped while s_callback_lock is held here or by the calling report, so a
           report in progress finishes with the old pair. */
        s_callback = callback;
        s_user = user;
    }
    pthread_mutex_unlock(&s_lock);
    if (!t_in_callback)
        pthread_mutex_unlock(&s_callback_lock);
    if (busy)
        return 1; /* one inquiry at a time */

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    int failed = pthread_create(&thread, &attr, inquiry_thread, (void *)(uintptr_t)generation) != 0;
    pthread_attr_destroy(&attr);
    if (failed) {
        pthread_mutex_lock(&s_lock);
        if (generation == s_inquiry_generation)
            s_inquiry_running = 0;
        pthread_cond_broadcast(&s_inquiry_done);
        pthread_mutex_unlock(&s_lock);
    }
    return failed ? -1 : 0;
}

/* Silences any running inquiry and marks none running at once, so a new discover can start right
   away while the old thread finishes its adapter calls. It waits for a callback in progress unless
   called from inside one. */
int comm_bt_discover_cancel(void)
{
    if (!t_in_callback)
        pthread_mutex_lock(&s_callback_lock);
    pthread_mutex_lock(&s_lock);
    s_inquiry_generation++; /* a running inquiry reports nothing more */
    s_inquiry_running = 0;
    pthread_cond_broadcast(&s_inquiry_done);
    pthread_mutex_unlock(&s_lock);
    /* Cleared only while s_callback_lock is held, so report never sees a half-changed pair. */
    s_callback = NULL;
    s_user = NULL;
    if (!t_in_callback)
        pthread_mutex_unlock(&s_callback_lock);
    return 0;
}

/* Returns 0 once no inquiry is running, or 1 if one still runs at the deadline; a timeout of zero
   or less only checks the flag. The deadline is on CLOCK_REALTIME, the default clock of
   pthread_cond_timedwait. */
int comm_bt_discover_wait(int timeout_ms, int flags)
{
    (void)flags;
    struct timespec deadline;
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += timeout_ms > 0 ? timeout_ms / 1000 : 0;
    deadline.tv_nsec += timeout_ms > 0 ? (long)(timeout_ms % 1000) * 1000000L : 0;
    /* For example, adding 1500 ms at tv_nsec 800000000 gives 1300000000, which is carried to one
       more second and 300000000. */
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec++;
        deadline.tv_nsec -= 1000000000L;
    }
    pthread_mutex_lock(&s_lock);
    int timed_out = 0;
    while (s_inquiry_running && !timed_out)
        timed_out = pthread_cond_timedwait(&s_inquiry_done, &s_lock, &deadline) == ETIMEDOUT;
    int result = s_inquiry_running ? 1 : 0;
    pthread_mutex_unlock(&s_lock);
    return result;
}

void comm_bt_stop(void)
{
    /* Cancels discovery first, then wipes the stored PINs with explicit_bzero, which the compiler
       cannot drop as a dead store. */
    comm_bt_discover_cancel();
    pthread_mutex_lock(&s_lock);
    explicit_bzero(s_pairings, sizeof s_pairings);
    s_pairing_count = 0;
    pthread_mutex_unlock(&s_lock);
}

/* Answers the adapter's PIN request for the address with the stored PIN while a link is being opened. */
static void answer_pin_request(int hci_fd, const bdaddr_t *address, const char *pin)
{
    unsigned char packet[HCI_MAX_EVENT_SIZE];
    ssize_t n = read(hci_fd, packet, sizeof packet);
    /* The listener's filter passes only PIN request events, but the length and type are still
       checked before the event body is read. */
    if (n < (ssize_t)(1 + HCI_EVENT_HDR_SIZE + EVT_PIN_CODE_REQ_SIZE) || packet[0] != HCI_EVENT_PKT ||
        packet[1] != EVT_PIN_CODE_REQ)
        return;
    const evt_pin_code_req *request = (const evt_pin_code_req *)(packet + 1 + HCI_EVENT_HDR_SIZE);
    /* A request for another address gets no reply from here. */
    if (bacmp(&request->bdaddr, address) != 0)
        return;
    pin_code_reply_cp reply;
    memset(&reply, 0, sizeof reply);
    bacpy(&reply.bdaddr, address);
    reply.pin_len = (uint8_t)strlen(pin);
    memcpy(reply.pin_code, pin, reply.pin_len);
    hci_send_cmd(hci_fd, OGF_LINK_CTL, OCF_PIN_CODE_REPLY, PIN_CODE_REPLY_CP_SIZE, &reply);
    /* Wipes the PIN copy from the stack once it is sent. */
    explicit_bzero(&reply, sizeof reply);
}

/* An HCI socket that sees the adapter's PIN requests, or -1. */
static int open_pin_listener(void)
{
    int dev_id = hci_get_route(NULL);
    int fd = dev_id >= 0 ? hci_open_dev(dev_id) : -1;
    if (fd < 0)
        return -1;
    struct hci_filter filter;
    /* Only HCI event packets of the PIN code request type pass, so poll on this descriptor wakes
       only for such requests. */
    hci_filter_clear(&filter);
    hci_filter_set_ptype(HCI_EVENT_PKT, &filter);
    hci_filter_set_event(EVT_PIN_CODE_REQ, &filter);
    if (setsockopt(fd, SOL_HCI, HCI_FILTER, &filter, sizeof filter) != 0) {
        hci_close_dev(fd);
        return -1;
    }
    return fd;
}

/* Opens a non-blocking RFCOMM link to target.name on channel target.port and waits up to the
   pairing timeout, answering PIN requests meanwhile. It gives up early when link->closing is set
   or wake_fd becomes readable. On success the socket goes to link->fd; otherwise it is closed and
   -1 returned. */
static int bt_open(comm_link_t *link)
{
    pairing_t pairing = pairing_of(link->target.name);
    struct sockaddr_rc address;
    memset(&address, 0, sizeof address);
    address.rc_family = AF_BLUETOOTH;
    address.rc_channel = (uint8_t)link->target.port;
    if (str2ba(link->target.name, &address.rc_bdaddr) != 0)
        return -1;
    int fd = socket(AF_BLUETOOTH, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, BTPROTO_RFCOMM);
    if (fd < 0)
        return -1;
    int hci_fd = pairing.pin[0] ? open_pin_listener() : -1;
    int connected = connect(fd, (struct sockaddr *)&address, sizeof address) == 0;
    /* A non-blocking connect normally fails with EINPROGRESS; any other error leaves both flags 0,
       so the link fails at once. */
    int pending = !connected && errno == EINPROGRESS;
    int64_t deadline = comm_now_ms() + pairing.timeout_ms;
    while (pending && !atomic_load(&link->closing)) {
        int64_t left = deadline - comm_now_ms();
        if (left <= 0)
            break;
        struct pollfd fds[3] = {{fd, POLLOUT, 0}, {link->wake_fd, POLLIN, 0}, {hci_fd, POLLIN, 0}};
        /* Without a PIN the third entry is left out, so an hci_fd of -1 is never polled. */
        int n = poll(fds, hci_fd >= 0 ? 3 : 2, (int)left);
        if (n < 0 && errno == EINTR)
            continue;
        /* A readable wake_fd means the link is being torn down, so the attempt stops unconnected. */
        if (n < 0 || fds[1].revents)
            break;
        if (hci_fd >= 0 && fds[2].revents)
            answer_pin_request(hci_fd, &address.rc_bdaddr, pairing.pin);
        if (fds[0].revents) {
            int error = 0;
            socklen_t size = sizeof error;
            /* SO_ERROR holds the result of the pending connect, and 0 means the link is up. */
            connected = getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
            pending = 0;
        }
    }
    /* Wipes the PIN copy held in this frame before any return. */
    explicit_bzero(&pairing, sizeof pairing);
    if (hci_fd >= 0)
        hci_close_dev(hci_fd);
    if (!connected) {
        close(fd);
        return -1;
    }
    link->fd = fd;
    link->fd_is_socket = 1;
    return 0;
}

/* Receive, write and close are the generic descriptor functions; only opening is
   Bluetooth-specific. */
const comm_transport_t comm_bt_transport = {bt_open, comm_fd_receive, comm_fd_write_all, comm_fd_close};
