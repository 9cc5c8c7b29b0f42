/* UDP discovery: one socket sends the requests and receives the answers. */
#define _GNU_SOURCE
#include "comm_internal.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

/* The largest UDP payload over IPv4; sends over this size are refused. */
#define MAX_DATAGRAM 65507

/* Socket and receiver thread. */
static pthread_mutex_t s_lock = PTHREAD_MUTEX_INITIALIZER;
/* One socket, opened on first need and shared by sending and the receiver thread, so answers to a
   request come back on the port it was sent from. */
static int s_socket = -1;
static int s_wake = -1;
static pthread_t s_thread;
/* s_thread and s_wake are meaningful only while this is set. */
static int s_thread_running;
/* The callback runs under s_callback_lock, so deregistering waits for a running call. */
static pthread_mutex_t s_callback_lock = PTHREAD_MUTEX_INITIALIZER;
static comm_net_broadcast_callback_t s_callback;
static void *s_user;
static _Thread_local int t_in_callback;
/* Set on the receiver thread when discovery is stopped from its own callback: the thread then closes its socket
 * and wake-up descriptor itself as it leaves. */
static _Thread_local int t_close_on_leave;

/* Caller holds s_lock. */
static int ensure_socket_locked(void)
{
    if (s_socket >= 0)
        return 0;
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int on = 1;
    /* The option results are ignored; only bind can fail the setup. */
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    /* Port 0 lets the system pick a free port, which is where the answers arrive. */
    struct sockaddr_in any = {0};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(fd, (struct sockaddr *)&any, sizeof any) != 0) {
        close(fd);
        return -1;
    }
    s_socket = fd;
    return 0;
}

static void *receiver_thread(void *arg)
{
    int *fds_of_thread = arg; /* socket and wake-up, this thread's own; closed by whoever stops discovery */
    const int fd = fds_of_thread[0];
    const int wake = fds_of_thread[1];
    free(fds_of_thread);
    /* One byte more than the largest payload is passed to recv, and anything reported is clamped
       to MAX_DATAGRAM. */
    unsigned char *datagram = malloc(MAX_DATAGRAM + 1);
    if (!datagram)
        return NULL;
    t_in_callback = 1; /* the callback lock is this thread's while it calls back */
    for (;;) {
        struct pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
        /* There is no timeout: only the wake-up event or a poll error other than EINTR ends the
           loop. */
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[1].revents)
            break;
        ssize_t n = recv(fd, datagram, MAX_DATAGRAM + 1, MSG_DONTWAIT);
        /* With MSG_DONTWAIT, a wake-up with nothing to read or a socket error just goes back to
           poll. A zero-length datagram is reported with length 0. */
        if (n < 0)
            continue;
        /* Held across the call, so set_callback on another thread waits until the callback
           returns. */
        pthread_mutex_lock(&s_callback_lock);
        if (s_callback)
            s_callback(datagram, n > MAX_DATAGRAM ? MAX_DATAGRAM : (int)n, s_user);
        pthread_mutex_unlock(&s_callback_lock);
    }
    free(datagram);
    /* Otherwise comm_net_broadcast_stop closes both after joining this thread. */
    if (t_close_on_leave) {
        close(wake);
        close(fd);
    }
    return NULL;
}

static void set_callback(comm_net_broadcast_callback_t callback, void *user)
{
    if (t_in_callback) { /* called from the callback: the lock is already held */
        s_callback = callback;
        s_user = user;
        return;
    }
    pthread_mutex_lock(&s_callback_lock);
    s_callback = callback;
    s_user = user;
    pthread_mutex_unlock(&s_callback_lock);
}

/* Opens the socket if needed and starts the receiver thread once; later calls only replace the
   callback. It returns -1 for a null callback or when the socket, event descriptor or thread
   cannot be made, and in the last two cases the socket stays open for sends. */
int comm_net_broadcast_register(comm_net_broadcast_callback_t callback, void *user)
{
    if (!callback)
        return -1;
    pthread_mutex_lock(&s_lock);
    int result = ensure_socket_locked();
    if (result == 0 && !s_thread_running) {
        s_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        /* The thread gets its own copy of the descriptors, so it keeps them after stop resets
           s_socket and s_wake. */
        int *fds_of_thread = malloc(2 * sizeof *fds_of_thread);
        if (fds_of_thread) {
            fds_of_thread[0] = s_socket;
            fds_of_thread[1] = s_wake;
        }
        if (s_wake < 0 || !fds_of_thread ||
            pthread_create(&s_thread, NULL, receiver_thread, fds_of_thread) != 0) {
            free(fds_of_thread);
            if (s_wake >= 0)
                close(s_wake);
            s_wake = -1;
            result = -1;
        } else {
            s_thread_running = 1;
        }
    }
    pthread_mutex_unlock(&s_lock);
    /* Set after s_lock is released, so register never holds s_lock while waiting on a running
       callback that may itself need s_lock to send. */
    if (result == 0)
        set_callback(callback, user);
    return result;
}

/* Stops callbacks but leaves the socket and receiver thread running. */
int comm_net_broadcast_deregister(void)
{
    set_callback(NULL, NULL);
    return 0;
}

/* "HOST:PORT" of TQ70_DISCOVERY_TARGET, or the address and port given. */
static int resolve_target(const char *address, int port, struct sockaddr_in *target)
{
    char host[COMM_CONN_STRING_SIZE];
    /* A non-empty environment setting replaces both the address and the port. */
    const char *redirect = getenv("TQ70_DISCOVERY_TARGET");
    if (redirect && *redirect) {
        const char *colon = strrchr(redirect, ':');
        if (!colon || (size_t)(colon - redirect) >= sizeof host)
            return -1;
        memcpy(host, redirect, (size_t)(colon - redirect));
        host[colon - redirect] = '\0';
        char *end = NULL;
        long value = strtol(colon + 1, &end, 10);
        if (end == colon + 1 || *end != '\0' || value < 1 || value > 65535)
            return -1;
        port = (int)value;
    } else {
        if (!address || strlen(address) >= sizeof host || port < 1 || port > 65535)
            return -1;
        strcpy(host, address);
    }
    memset(target, 0, sizeof *target);
    target->sin_family = AF_INET;
    target->sin_port = htons((unsigned short)port);
    /* A dotted IPv4 address is used as is; anything else is looked up as an IPv4 name, and the
       first result is taken. */
    if (inet_pton(AF_INET, host, &target->sin_addr) == 1)
        return 0;
    struct addrinfo hints = {0};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    struct addrinfo *found = NULL;
    if (getaddrinfo(host, NULL, &hints, &found) != 0 || !found)
        return -1;
    target->sin_addr = ((struct sockaddr_in *)found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return 0;
}

/* Sends one datagram from the shared socket, opening it if needed, so answers reach the receiver
   once one is registered. A zero length with null bytes is allowed, and a short send counts as
   failure. */
int comm_net_broadcast_send(const void *bytes, int length, const char *address, int port)
{
    struct sockaddr_in target;
    if (length < 0 || length > MAX_DATAGRAM || (length > 0 && !bytes) || resolve_target(address, port, &target))
        return -1;
    pthread_mutex_lock(&s_lock);
    int result = ensure_socket_locked();
    if (result == 0 &&
        sendto(s_socket, bytes, (size_t)length, 0, (struct sockaddr *)&target, sizeof target) != (ssize_t)length)
        result = -1;
    pthread_mutex_unlock(&s_lock);
    return result;
}

/* Clears the callback, then hands the socket and wake-up descriptor to whichever side closes them.
   That is the caller after joining the receiver, or the receiver itself when stop runs inside its
   callback. A socket opened only for sending is closed here too. */
void comm_net_broadcast_stop(void)
{
    set_callback(NULL, NULL);
    pthread_mutex_lock(&s_lock);
    int running = s_thread_running;
    pthread_t thread = s_thread;
    int wake = s_wake;
    int socket_fd = s_socket;
    /* Taken out at once: a register or send meanwhile opens a socket of its own, never this closing one. */
    s_thread_running = 0;
    s_wake = -1;
    s_socket = -1;
    pthread_mutex_unlock(&s_lock);
    const int own_thread = running && pthread_equal(thread, pthread_self());
    if (running) {
        uint64_t one = 1;
        /* The eventfd write makes the wake-up readable, which ends the receiver loop. */
        ssize_t written = write(wake, &one, sizeof one);
        (void)written;
        /* A thread cannot join itself, so it is detached and left to end on its own. */
        if (own_thread)
            pthread_detach(thread);
        else
            pthread_join(thread, NULL);
    }
    if (own_thread) {
        t_close_on_leave = 1; /* the receiver thread still polls both; it closes them when it leaves */
        return;
    }
    if (running)
        close(wake);
    if (socket_fd >= 0)
        close(socket_fd);
}
