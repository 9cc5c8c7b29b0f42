/* Links: registry, reader threads, events, writes and response slots. */
#define _GNU_SOURCE
#include "comm_internal.h"

#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

/* Links whose closed event is still to come, in ascending id order. */
static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
/* Signalled each time a reader thread ends in finish_thread, so comm_close_all_links can sleep
   until g_live_threads drops to the count it waits for. */
static pthread_cond_t g_threads_done = PTHREAD_COND_INITIALIZER;
/* New links are appended at the tail and ids only grow, which keeps the list in ascending id
   order; the list holds one reference to each link, dropped when the link is unlisted just before
   its closed event. */
static comm_link_t *g_links;
/* Ids are never reused; comm_connect refuses once this reaches INT_MAX, so every id handed out is
   positive and unique. */
static int g_next_id = 1;
/* Reader threads that were created and have not yet passed finish_thread; raised before
   pthread_create so a concurrent comm_close_all_links cannot miss a thread that is about to start. */
static int g_live_threads;
/* Set by comm_close_all_links and cleared by comm_accept_links; while it is set, comm_connect
   fails. */
static int g_shutting_down;
/* Reader threads that have ended and wait to be joined. */
static pthread_t *g_finished;
/* reap_finished_threads takes the whole array and resets the count and the capacity to zero. */
static int g_finished_count;
static int g_finished_capacity;

/* The link whose reader thread is running, so comm_close_all_links called from inside an event
   procedure does not wait for its own thread, which cannot end while it waits. */
static _Thread_local comm_link_t *t_current_link;

int64_t comm_now_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

/* Absolute CLOCK_MONOTONIC time for pthread_cond_timedwait, matching the clock link_create sets on
   link->cond. Example: now 5.9 s, 1500 ms gives 6 s and 1.4e9 ns, which the carry turns into 7.4
   s. */
static struct timespec deadline_after(int timeout_ms)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    ts.tv_sec += timeout_ms / 1000;
    ts.tv_nsec += (long)(timeout_ms % 1000) * 1000000L;
    /* One carry is enough: tv_nsec is below 1e9 and the added part is below 1e9, so the sum is
       below 2e9. */
    if (ts.tv_nsec >= 1000000000L) {
        ts.tv_sec += 1;
        ts.tv_nsec -= 1000000000L;
    }
    return ts;
}

int comm_wait_fd(comm_link_t *link, int fd, short events, int timeout_ms)
{
    /* An absolute deadline keeps an EINTR retry from restarting the full wait; -1 means no
       deadline and poll waits with -1. */
    int64_t deadline = timeout_ms < 0 ? -1 : comm_now_ms() + timeout_ms;
    for (;;) {
        /* The second entry is the eventfd; once link_request_close has written it, it stays
           readable because nothing reads it, so every later wait ends at once. */
        struct pollfd fds[2] = {{fd, events, 0}, {link->wake_fd, POLLIN, 0}};
        int left = -1;
        if (deadline >= 0) {
            int64_t remaining = deadline - comm_now_ms();
            /* A deadline already passed gives 0, so poll only checks and returns without sleeping. */
            left = remaining > 0 ? (int)remaining : 0;
        }
        int n = poll(fds, 2, left);
        if (n < 0 && errno == EINTR)
            continue;
        /* The wake check comes before fd readiness: a closing link reports -1 even when fd is
           ready as well. */
        if (n < 0 || fds[1].revents)
            return -1;
        if (n == 0)
            return 0;
        return 1;
    }
}

int comm_fd_receive(comm_link_t *link, unsigned char *buffer, int capacity, int timeout_ms)
{
    int ready = comm_wait_fd(link, link->fd, POLLIN, timeout_ms);
    if (ready <= 0)
        return 0; /* time-out, or closing: the reader loop looks at the flag */
    /* poll reported readiness, but a non-blocking fd can still give EAGAIN, which is treated as
       nothing yet. */
    ssize_t n = read(link->fd, buffer, (size_t)capacity);
    if (n > 0)
        return (int)n;
    /* A read of 0 bytes means the other end closed; the reader loop then ends without an error
       event. */
    if (n == 0)
        return COMM_RX_EOF;
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        return 0;
    return COMM_RX_ERROR;
}

int comm_fd_write_all(comm_link_t *link, const unsigned char *bytes, int length, int timeout_ms)
{
    /* One deadline covers the whole write, so each partial write and each POLLOUT wait draws on
       the same budget. */
    int64_t deadline = comm_now_ms() + timeout_ms;
    int done = 0;
    while (done < length) {
        /* MSG_NOSIGNAL makes a closed socket peer give an error instead of SIGPIPE; ttys are not
           sockets, so they take plain write. */
        ssize_t n = link->fd_is_socket ? send(link->fd, bytes + done, (size_t)(length - done), MSG_NOSIGNAL)
                                       : write(link->fd, bytes + done, (size_t)(length - done));
        if (n > 0) {
            done += (int)n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        /* EAGAIN, EWOULDBLOCK, or a zero-byte write fall through to waiting until the fd accepts
           more bytes. */
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return -1;
        int64_t left = deadline - comm_now_ms();
        /* Fails when the deadline has passed, the wait times out, or the link starts closing
           during the wait. */
        if (left <= 0 || comm_wait_fd(link, link->fd, POLLOUT, (int)left) <= 0)
            return -1;
    }
    return 0;
}

void comm_fd_close(comm_link_t *link)
{
    if (link->fd >= 0)
        close(link->fd);
    /* Setting -1 makes a second call a no-op; link_create starts fd at -1 for transports that
       never set it. */
    link->fd = -1;
}

/* NULL only for a value outside the enum. */
static const comm_transport_t *transport_of(enum comm_link_kind kind)
{
    switch (kind) {
    case COMM_LINK_NET:
        return &comm_net_transport;
    case COMM_LINK_USB:
        return &comm_usb_transport;
    case COMM_LINK_SERIAL:
        return &comm_serial_transport;
    case COMM_LINK_FTDI:
        return &comm_ftdi_transport;
    case COMM_LINK_BT:
        return &comm_bt_transport;
    }
    return NULL;
}

/* Runs only once no reference is left; link_create has always set wake_fd before any link reaches
   this. */
static void link_free(comm_link_t *link)
{
    if (link->wake_fd >= 0)
        close(link->wake_fd);
    pthread_mutex_destroy(&link->lock);
    pthread_cond_destroy(&link->cond);
    pthread_mutex_destroy(&link->write_lock);
    free(link);
}

/* The reference is taken under g_lock, so the link cannot be freed between the lookup and its use;
   each non-NULL result needs one link_release. Ids never issued, or links already unlisted, give
   NULL. */
static comm_link_t *link_acquire(int id)
{
    pthread_mutex_lock(&g_lock);
    comm_link_t *link = g_links;
    while (link && link->id != id)
        link = link->next;
    if (link)
        link->refs++;
    pthread_mutex_unlock(&g_lock);
    return link;
}

/* The free happens outside g_lock because nobody else can reach a link with no references left. */
static void link_release(comm_link_t *link)
{
    pthread_mutex_lock(&g_lock);
    int last = --link->refs == 0;
    pthread_mutex_unlock(&g_lock);
    if (last)
        link_free(link);
}

/* Caller holds g_lock. */
static void link_unlist_locked(comm_link_t *link)
{
    for (comm_link_t **p = &g_links; *p; p = &(*p)->next) {
        if (*p == link) {
            *p = link->next;
            link->refs--;
            return;
        }
    }
}

/* Marks the link closing and wakes its reader, its writer and its waiters. */
static void link_request_close(comm_link_t *link)
{
    /* Only the first caller goes on; later calls return at once, so the eventfd is written and
       waiters are woken once. */
    if (atomic_exchange(&link->closing, 1))
        return;
    uint64_t one = 1;
    ssize_t written = write(link->wake_fd, &one, sizeof one);
    (void)written; /* an eventfd write of 1 cannot fail short of overflow */
    /* Broadcasting under the lock means a waiter that checked closing under the lock and is about
       to sleep cannot miss the wake-up. */
    pthread_mutex_lock(&link->lock);
    pthread_cond_broadcast(&link->cond);
    pthread_mutex_unlock(&link->lock);
}

/* Runs the user's procedure on the reader thread with no library lock held, so the procedure can
   call back into the library. */
static void deliver(comm_link_t *link, int event, const unsigned char *bytes, int length)
{
    /* The procedure's result (0 or -1) does not change what the link does. */
    link->event_proc(link->id, event, bytes, length, link->user);
}

/* Ends when the link is closing, at end of input, or on a receive error. With idle_ms 500, a
   receive that returns nothing after 300 ms leaves 200 ms for the next wait; once the deadline
   passes, an idle event fires and the timer restarts. */
static void receive_loop(comm_link_t *link)
{
    /* With idle_ms 0 this deadline is never read and receive waits with -1 until data or closing. */
    int64_t idle_deadline = comm_now_ms() + link->idle_ms;
    while (!atomic_load(&link->closing)) {
        int timeout = -1;
        if (link->idle_ms > 0) {
            int64_t left = idle_deadline - comm_now_ms();
            if (left <= 0) {
                deliver(link, COMM_EVENT_IDLE, NULL, 0);
                idle_deadline = comm_now_ms() + link->idle_ms;
                continue;
            }
            timeout = (int)left;
        }
        /* rx_chunk was capped at COMM_MAX_RX_CHUNK in link_create, so it fits link->rx; a result
           of 0 (time-out or closing) loops back to the flag check. */
        int n = link->transport->receive(link, link->rx, link->rx_chunk, timeout);
        if (n > 0) {
            deliver(link, COMM_EVENT_RECEIVED, link->rx, n);
            idle_deadline = comm_now_ms() + link->idle_ms;
        } else if (n == COMM_RX_EOF) {
            return;
        } else if (n == COMM_RX_ERROR) {
            /* A failure that comes while the link is closing is expected, so it raises no error
               event. */
            if (!atomic_load(&link->closing))
                deliver(link, COMM_EVENT_ERROR, NULL, 0);
            return;
        }
    }
}

/* Keeps the thread for a later join; if the array cannot grow, the thread is detached instead. The
   counter drop and broadcast come after the closed event, so a woken comm_close_all_links knows
   that event has been delivered. */
static void finish_thread(void)
{
    pthread_mutex_lock(&g_lock);
    if (g_finished_count == g_finished_capacity) {
        /* Capacity goes 0, 16, 32, and so on. */
        int capacity = g_finished_capacity ? g_finished_capacity * 2 : 16;
        pthread_t *grown = realloc(g_finished, (size_t)capacity * sizeof *grown);
        if (grown) {
            g_finished = grown;
            g_finished_capacity = capacity;
        }
    }
    if (g_finished_count < g_finished_capacity)
        g_finished[g_finished_count++] = pthread_self();
    else
        pthread_detach(pthread_self());
    g_live_threads--;
    pthread_cond_broadcast(&g_threads_done);
    pthread_mutex_unlock(&g_lock);
}

/* Reader thread of one link: waits for the start gate, opens, receives until closing, closes the
   transport, unlists the link, and then delivers the closed event once. */
static void *link_thread(void *arg)
{
    comm_link_t *link = arg;
    t_current_link = link;

    /* Holds back every event until comm_connect has stored the id in *conn_id and opened the gate. */
    pthread_mutex_lock(&link->lock);
    while (!link->started)
        pthread_cond_wait(&link->cond, &link->lock);
    pthread_mutex_unlock(&link->lock);

    /* If closing was requested before the gate opened, open is skipped and the only event is the
       closed event. */
    if (!atomic_load(&link->closing)) {
        int failed = link->transport->open(link);
        if (!failed) {
            /* transport_open is set under write_lock, which comm_write reads; open is set under
               lock, which comm_get_state reads. */
            pthread_mutex_lock(&link->write_lock);
            link->transport_open = 1;
            pthread_mutex_unlock(&link->write_lock);
            pthread_mutex_lock(&link->lock);
            link->open = 1;
            pthread_mutex_unlock(&link->lock);
            deliver(link, COMM_EVENT_OPEN, NULL, 0);
            receive_loop(link);
        } else if (!atomic_load(&link->closing)) {
            deliver(link, COMM_EVENT_ERROR, NULL, 0);
        }
    }

    /* Marks closing even when the loop ended on end of input, so later writes and waits fail at
       once. */
    link_request_close(link);
    /* The close waits for any write_all in progress to finish, so the fd is never closed under a
       write. */
    pthread_mutex_lock(&link->write_lock);
    if (link->transport_open)
        link->transport->close(link);
    link->transport_open = 0;
    pthread_mutex_unlock(&link->write_lock);

    pthread_mutex_lock(&g_lock);
    /* Unlisted before the closed event, so from then on comm_get_data skips the link and id
       lookups fail. */
    link_unlist_locked(link);
    pthread_mutex_unlock(&g_lock);
    deliver(link, COMM_EVENT_CLOSED, NULL, 0);

    finish_thread();
    t_current_link = NULL;
    /* Drops the thread's reference; the link is freed here if the registry and every caller have
       already let go. */
    link_release(link);
    return NULL;
}

/* Joins reader threads that have ended. */
static void reap_finished_threads(void)
{
    pthread_mutex_lock(&g_lock);
    pthread_t *finished = g_finished;
    int count = g_finished_count;
    g_finished = NULL;
    g_finished_count = 0;
    g_finished_capacity = 0;
    pthread_mutex_unlock(&g_lock);
    for (int i = 0; i < count; i++)
        pthread_join(finished[i], NULL);
    free(finished);
}

static comm_link_t *link_create(const comm_target_t *target, comm_event_proc_t event_proc, int rx_chunk,
                                int idle_ms, void *user)
{
    comm_link_t *link = calloc(1, sizeof *link);
    if (!link)
        return NULL;
    /* Non-blocking, so the one write in link_request_close never blocks. */
    link->wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (link->wake_fd < 0) {
        free(link);
        return NULL;
    }
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&link->cond, &attr);
    pthread_condattr_destroy(&attr);
    pthread_mutex_init(&link->lock, NULL);
    pthread_mutex_init(&link->write_lock, NULL);
    link->target = *target;
    link->transport = transport_of(target->kind);
    link->event_proc = event_proc;
    link->user = user;
    /* A value of 0 or one above COMM_MAX_RX_CHUNK becomes COMM_MAX_RX_CHUNK. */
    link->rx_chunk = rx_chunk > 0 && rx_chunk <= COMM_MAX_RX_CHUNK ? rx_chunk : COMM_MAX_RX_CHUNK;
    /* A negative or zero value turns idle events off. */
    link->idle_ms = idle_ms > 0 ? idle_ms : 0;
    link->fd = -1;
    return link;
}

/* Returns 0 with the new id once the thread has been let through the gate; on -1 no event is ever
   delivered for the attempt. */
int comm_connect(int *conn_id, const char *conn_string, comm_event_proc_t event_proc, int rx_chunk, int idle_ms,
                 void *user)
{
    comm_target_t target;
    if (!conn_id || !event_proc || comm_parse_conn_string(conn_string, &target))
        return -1;
    /* Joins threads of links that already ended, so handles do not pile up between shutdowns. */
    reap_finished_threads();

    comm_link_t *link = link_create(&target, event_proc, rx_chunk, idle_ms, user);
    if (!link)
        return -1;

    pthread_mutex_lock(&g_lock);
    if (g_shutting_down || g_next_id == INT_MAX) {
        pthread_mutex_unlock(&g_lock);
        link_free(link);
        return -1;
    }
    link->id = g_next_id++;
    /* One reference for the registry and one for the reader thread, each dropped on its own path. */
    link->refs = 2; /* the registry and the reader thread */
    comm_link_t **tail = &g_links;
    while (*tail)
        tail = &(*tail)->next;
    *tail = link;
    g_live_threads++;
    pthread_mutex_unlock(&g_lock);

    pthread_t thread;
    /* The thread never ran, so its registration is undone: unlisting drops the registry's
       reference and link_release drops the thread's, which frees the link. */
    if (pthread_create(&thread, NULL, link_thread, link) != 0) {
        link_request_close(link);
        pthread_mutex_lock(&g_lock);
        link_unlist_locked(link);
        g_live_threads--;
        pthread_mutex_unlock(&g_lock);
        link_release(link);
        return -1;
    }

    *conn_id = link->id;
    /* The start gate: no event before the caller holds the id. */
    pthread_mutex_lock(&link->lock);
    /* The last step: from here on the thread may open and deliver events. */
    link->started = 1;
    pthread_cond_broadcast(&link->cond);
    pthread_mutex_unlock(&link->lock);
    return 0;
}

/* Only requests the close and returns at once; the transport close and the closed event follow on
   the reader thread. */
int comm_disconnect(int conn_id)
{
    comm_link_t *link = link_acquire(conn_id);
    if (!link)
        return -1;
    link_request_close(link);
    link_release(link);
    return 0;
}

/* Closes every link and waits for their closed events (not for the calling link's own thread). New links are
 * refused until comm_accept_links, so none opens while the rest of the library stops. */
void comm_close_all_links(void)
{
    pthread_mutex_lock(&g_lock);
    /* Set under the same lock as the scan, so no link can be added after the scan that would be
       left open. */
    g_shutting_down = 1;
    for (comm_link_t *link = g_links; link; link = link->next)
        link_request_close(link);
    /* Example: called from link 3's event procedure with two threads live, it waits until one is
       left, its own. */
    int own = t_current_link != NULL;
    while (g_live_threads > own)
        pthread_cond_wait(&g_threads_done, &g_lock);
    pthread_mutex_unlock(&g_lock);
    reap_finished_threads();
}

void comm_accept_links(void)
{
    pthread_mutex_lock(&g_lock);
    g_shutting_down = 0;
    pthread_mutex_unlock(&g_lock);
}

/* Changes the link's state under its lock and wakes everyone waiting on the link. */
static int update_and_wake(int conn_id, void (*update)(comm_link_t *link))
{
    comm_link_t *link = link_acquire(conn_id);
    if (!link)
        return -1;
    pthread_mutex_lock(&link->lock);
    update(link);
    pthread_cond_broadcast(&link->cond);
    pthread_mutex_unlock(&link->lock);
    link_release(link);
    return 0;
}

/* Caller holds link->lock. Waits until done(link) holds, the link is closing or the time-out passes. */
static void wait_locked(comm_link_t *link, int (*done)(const comm_link_t *link), int timeout_ms)
{
    /* A time-out of 0 or below makes the deadline now, so the condition is checked once without
       sleeping. */
    struct timespec deadline = deadline_after(timeout_ms > 0 ? timeout_ms : 0);
    int timed_out = 0;
    /* The loop absorbs spurious wake-ups; callers look at the state again afterwards, since a
       time-out and a met condition can come together. */
    while (!done(link) && !atomic_load(&link->closing) && !timed_out)
        timed_out = pthread_cond_timedwait(&link->cond, &link->lock, &deadline) == ETIMEDOUT;
}

static void mark_identified(comm_link_t *link)
{
    link->identified = 1;
}

static int is_identified(const comm_link_t *link)
{
    return link->identified;
}

/* identified is set here and never cleared. */
int comm_signal_connected(int conn_id)
{
    return update_and_wake(conn_id, mark_identified);
}

int comm_wait_connected(int conn_id, int timeout_ms)
{
    comm_link_t *link = link_acquire(conn_id);
    if (!link)
        return -1;
    pthread_mutex_lock(&link->lock);
    wait_locked(link, is_identified, timeout_ms);
    /* 0 only when identified and not closing; 1 on time-out or closing. */
    int result = link->identified && !atomic_load(&link->closing) ? 0 : 1;
    pthread_mutex_unlock(&link->lock);
    link_release(link);
    return result;
}

int comm_get_state(int conn_id)
{
    comm_link_t *link = link_acquire(conn_id);
    if (!link)
        return 0;
    pthread_mutex_lock(&link->lock);
    /* 0 for an unknown or closing link, 1 before open, 2 open, 3 open and identified; a link
       marked identified before it opened still reports 1. */
    int state = atomic_load(&link->closing) ? 0 : link->identified && link->open ? 3 : link->open ? 2 : 1;
    pthread_mutex_unlock(&link->lock);
    link_release(link);
    return state;
}

int comm_write(int conn_id, const void *bytes, int length, int flags, int timeout_ms)
{
    (void)flags;
    /* A length of 0 with a null pointer is allowed. */
    if (length < 0 || (length > 0 && !bytes))
        return COMM_ERR_WRITE;
    comm_link_t *link = link_acquire(conn_id);
    if (!link)
        return COMM_ERR_WRITE;
    int result = COMM_ERR_WRITE;
    /* Serializes writes and keeps the transport from being closed during one. */
    pthread_mutex_lock(&link->write_lock);
    if (link->transport_open && !atomic_load(&link->closing)) {
        /* When the transport is open, a zero-length write succeeds without calling it; a time-out
           of 0 or below becomes 1000 ms. */
        if (length == 0 ||
            link->transport->write_all(link, bytes, length, timeout_ms > 0 ? timeout_ms : 1000) == 0)
            result = 0;
    }
    pthread_mutex_unlock(&link->write_lock);
    link_release(link);
    return result;
}

int comm_data_cntr_init(comm_data_cntr_t *iterator)
{
    if (!iterator)
        return -1;
    iterator->next = 0;
    return 0;
}

/* iterator->next is the smallest id still to visit, so the walk survives links coming and going
   between calls. Returns 1 with a link, 0 at the end. */
int comm_get_data(comm_data_cntr_t *iterator, int *conn_id, void **user)
{
    if (!iterator)
        return 0;
    pthread_mutex_lock(&g_lock);
    comm_link_t *link = g_links;
    /* Relies on the ascending order of g_links to skip ids already visited. */
    while (link && link->id < iterator->next)
        link = link->next;
    if (link) {
        iterator->next = link->id + 1;
        if (conn_id)
            *conn_id = link->id;
        if (user)
            *user = link->user;
    }
    pthread_mutex_unlock(&g_lock);
    return link != NULL;
}

/* slots_taken is one flag for all three slots. */
static int slots_free(const comm_link_t *link)
{
    return !link->slots_taken;
}

static void free_slots(comm_link_t *link)
{
    link->slots_taken = 0;
}

/* 0 when the slots were taken for the caller, 1 on time-out while someone else holds them, -1 for
   a closing or unknown link. */
int comm_acquire_response(int conn_id, int timeout_ms)
{
    comm_link_t *link = link_acquire(conn_id);
    if (!link)
        return -1;
    pthread_mutex_lock(&link->lock);
    wait_locked(link, slots_free, timeout_ms);
    /* Closing takes priority, even when the slots have become free. */
    int result = atomic_load(&link->closing) ? -1 : link->slots_taken ? 1 : 0;
    if (result == 0)
        link->slots_taken = 1;
    pthread_mutex_unlock(&link->lock);
    link_release(link);
    return result;
}

int comm_release_response(int conn_id)
{
    return update_and_wake(conn_id, free_slots);
}

/* Replaces all three slots and resets their lengths to 0, dropping any frame already held; even
   with -1 for a closing link the slots stay set. */
int comm_hook_response(int conn_id, int id1, void *buffer1, int capacity1, int id2, void *buffer2, int capacity2,
                       int id3, void *buffer3, int capacity3)
{
    comm_link_t *link = link_acquire(conn_id);
    if (!link)
        return -1;
    const comm_slot_t armed[3] = {{id1, buffer1, capacity1, 0}, {id2, buffer2, capacity2, 0},
                                  {id3, buffer3, capacity3, 0}};
    pthread_mutex_lock(&link->lock);
    for (int i = 0; i < 3; i++) {
        link->slots[i] = armed[i];
        /* A slot with capacity 0 or below stays unarmed, whatever buffer was given. */
        if (link->slots[i].capacity <= 0)
            link->slots[i].buffer = NULL;
    }
    pthread_mutex_unlock(&link->lock);
    int result = atomic_load(&link->closing) ? -1 : 0;
    link_release(link);
    return result;
}

int comm_unhook_response(int conn_id)
{
    comm_link_t *link = link_acquire(conn_id);
    if (!link)
        return -1;
    pthread_mutex_lock(&link->lock);
    memset(link->slots, 0, sizeof link->slots);
    pthread_mutex_unlock(&link->lock);
    link_release(link);
    return 0;
}

/* 0 when copied, 1 when no slot matched, -1 for bad arguments or an unknown id. Example: slots
   with id 5 and capacities 64 and 256 and a 100-byte frame of id 5: the first slot is too small,
   so the frame goes to the second. */
int comm_fill_rsp_buff(int conn_id, int id, const void *frame, int frame_length)
{
    if (!frame || frame_length <= 0)
        return -1;
    comm_link_t *link = link_acquire(conn_id);
    if (!link)
        return -1;
    int result = 1;
    pthread_mutex_lock(&link->lock);
    for (int i = 0; i < 3; i++) {
        comm_slot_t *slot = &link->slots[i];
        /* A slot holds one frame; a later frame of the same id looks for another empty slot or is
           refused. */
        if (slot->buffer && slot->id == id && slot->length == 0 && frame_length <= slot->capacity) {
            memcpy(slot->buffer, frame, (size_t)frame_length);
            slot->length = frame_length;
            /* Wakes comm_wait_response. */
            pthread_cond_broadcast(&link->cond);
            result = 0;
            break;
        }
    }
    pthread_mutex_unlock(&link->lock);
    link_release(link);
    return result;
}

static void set_length(int *out, int value)
{
    if (out)
        *out = value;
}

/* Any filled slot ends the wait, so comm_wait_response returns at the first frame. */
static int slot_filled(const comm_link_t *link)
{
    return link->slots[0].length || link->slots[1].length || link->slots[2].length;
}

int comm_wait_response(int conn_id, int *length1, int *length2, int *length3, int timeout_ms)
{
    /* Zeroed first, so every failure path leaves 0 in the outputs. */
    set_length(length1, 0);
    set_length(length2, 0);
    set_length(length3, 0);
    comm_link_t *link = link_acquire(conn_id);
    if (!link)
        return -1;
    pthread_mutex_lock(&link->lock);
    wait_locked(link, slot_filled, timeout_ms);
    int result = 1;
    /* A frame that arrived is returned even when the link is closing. */
    if (slot_filled(link)) {
        set_length(length1, link->slots[0].length);
        set_length(length2, link->slots[1].length);
        set_length(length3, link->slots[2].length);
        /* Disarmed in the same locked section: a later frame of the same id cannot overwrite the slots while
         * the caller reads them. */
        memset(link->slots, 0, sizeof link->slots);
        result = 0;
    } else if (atomic_load(&link->closing)) {
        result = -1;
    }
    pthread_mutex_unlock(&link->lock);
    link_release(link);
    return result;
}
