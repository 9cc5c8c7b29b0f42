/* TCP links. */
#define _GNU_SOURCE
#include "comm_internal.h"

#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdio.h>
#include <sys/socket.h>
#include <unistd.h>

/* Connects one address before the deadline; the socket or -1. */
static int connect_address(comm_link_t *link, const struct addrinfo *address, int64_t deadline)
{
    /* The socket is non-blocking so connect returns at once and the wait below can keep to the
       shared deadline. */
    int fd = socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address->ai_protocol);
    if (fd < 0)
        return -1;
    if (connect(fd, address->ai_addr, address->ai_addrlen) == 0)
        return fd;
    /* EINPROGRESS means the handshake is under way; success is known only once the socket turns
       writable and SO_ERROR reads 0. Any other outcome closes the socket. */
    if (errno == EINPROGRESS) {
        int64_t left = deadline - comm_now_ms();
        if (left > 0 && comm_wait_fd(link, fd, POLLOUT, (int)left) == 1) {
            int error = 0;
            socklen_t size = sizeof error;
            if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0)
                return fd;
        }
    }
    close(fd);
    return -1;
}

static int tcp_open(comm_link_t *link)
{
    char port[8];
    snprintf(port, sizeof port, "%d", link->target.port);
    struct addrinfo hints = {0};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    struct addrinfo *addresses = NULL;
    /* One deadline, taken before name resolution, covers the whole address list, so later
       addresses get only the time earlier ones left. */
    int64_t deadline = comm_now_ms() + link->target.timeout_ms;
    if (getaddrinfo(link->target.name, port, &hints, &addresses) != 0)
        return -1;
    int fd = -1;
    /* Addresses are tried in resolver order until one connects, the list ends or the link starts
       closing. */
    for (struct addrinfo *a = addresses; a && fd < 0 && !atomic_load(&link->closing); a = a->ai_next)
        fd = connect_address(link, a, deadline);
    freeaddrinfo(addresses);
    if (fd < 0)
        return -1;
    int on = 1;
    /* A failure to set TCP_NODELAY is ignored. */
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    link->fd = fd;
    link->fd_is_socket = 1;
    return 0;
}

const comm_transport_t comm_net_transport = {tcp_open, comm_fd_receive, comm_fd_write_all, comm_fd_close};
