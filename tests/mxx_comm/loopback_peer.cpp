/*
 * Runs a one-connection TCP server on a free loopback port in a background thread. The constructor
 * binds and listens, then starts run(), which accepts a single client and hands it to serve().
 * serve() splits the byte stream into frames, records each one and writes back whatever the
 * responder returns. The test-thread methods read the shared state (client socket, request list,
 * byte count, end flag) under m_mutex and wait on m_changed, which the worker notifies after each
 * change. A byte written to the m_wake pipe by the destructor makes either poll return, so the
 * worker ends and can be joined.
 */
#include "loopback_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

LoopbackPeer::LoopbackPeer(Responder responder) : m_responder(std::move(responder))
{
    // sin_port is zero in the value-initialised address, so the system picks a free port;
    // getsockname then reads it back into m_port.
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    // Any failure throws before the worker thread starts. The listen backlog is one, as only one
    // client is ever accepted.
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0
        || ::listen(m_listen, 1) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &size) != 0
        || ::pipe(m_wake) != 0)
        throw std::runtime_error("loopback peer: no listening socket");
    m_port = ntohs(a.sin_port);
    m_thread = std::thread([this] { run(); });
}

LoopbackPeer::~LoopbackPeer()
{
    (void)!::write(m_wake[1], "x", 1);
    // The sockets are closed only after the join, so the worker never polls a closed descriptor.
    m_thread.join();
    ::close(m_listen);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

std::string LoopbackPeer::connString() const
{
    // Same form as the layer's network connection strings, with 1000 as the last field.
    return "NETW/127.0.0.1/" + std::to_string(m_port) + "/1000";
}

bool LoopbackPeer::send(const wire::Bytes &bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // MSG_NOSIGNAL turns a closed peer into a failed send instead of SIGPIPE. Holding the mutex
    // keeps this write from interleaving with a responder answer, and a partial write counts as
    // failure.
    return m_client >= 0 && ::send(m_client, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
}

bool LoopbackPeer::waitForRequests(size_t count, std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // wait_for with a predicate returns the predicate's value, so false means the count was not
    // reached within the limit.
    return m_changed.wait_for(lock, limit, [&] { return m_requests.size() >= count; });
}

bool LoopbackPeer::waitForRequestsOf(uint16_t id, size_t count, std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, limit, [&] {
        return size_t(std::count_if(m_requests.begin(), m_requests.end(),
                                    [&](const wire::Frame &f) { return f.id == id; }))
               >= count;
    });
}

bool LoopbackPeer::waitForAccepted(std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Also true when the worker ended without a client, as after a wake before any connection, so
    // the caller learns the wait is over either way.
    return m_changed.wait_for(lock, limit, [&] { return m_client >= 0 || m_ended; });
}

bool LoopbackPeer::waitForEnd(std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, limit, [&] { return m_ended; });
}

std::vector<wire::Frame> LoopbackPeer::requests()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Returns a copy, so the caller can read it without holding the lock.
    return m_requests;
}

size_t LoopbackPeer::rawByteCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_rawBytes;
}

void LoopbackPeer::run()
{
    pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    // Only one connection is ever accepted; a wake byte or a poll error ends the thread without
    // one.
    if (::poll(fds, 2, -1) > 0 && (fds[0].revents & POLLIN)) {
        int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_client = client;
            }
            m_changed.notify_all();
            serve(client);
            // m_client goes back to -1 under the lock before the socket is closed, so send() never
            // writes to a closed or reused descriptor.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_client = -1;
            ::close(client);
        }
    }
    // Reached on every path, so waitForEnd and waitForAccepted both finish once the worker stops.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ended = true;
    m_changed.notify_all();
}

// Requests are well formed (the layer wrote them): header, then length bytes.
void LoopbackPeer::serve(int socket)
{
    wire::Bytes stream;
    pollfd fds[2] = {{socket, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    for (;;) {
        // A wake byte stops serving even while data is still waiting on the socket.
        if (::poll(fds, 2, -1) <= 0 || (fds[1].revents & POLLIN))
            return;
        uint8_t chunk[65536];
        ssize_t n = ::recv(socket, chunk, sizeof chunk, 0);
        if (n <= 0)
            return;
        // Bytes are appended to a running buffer, so a frame split over several reads is put back
        // together.
        stream.insert(stream.end(), chunk, chunk + n);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_rawBytes += size_t(n);
        }
        // A frame is a 12-byte header followed by as many bytes as bytes 6 and 7 give (low byte
        // first). That count covers the payload plus one trailing check byte. With length 5 the
        // frame is 17 bytes and the payload is the four bytes from offset 12. Neither check byte
        // is verified.
        while (stream.size() >= 12) {
            size_t length = stream[6] | (stream[7] << 8);
            if (stream.size() < 12 + length)
                break;
            wire::Frame f;
            f.id = uint16_t(stream[4] | (stream[5] << 8));
            f.word = uint16_t(stream[8] | (stream[9] << 8));
            f.status = stream[10];
            // A zero length gives a 12-byte frame with no payload and no check byte.
            if (length > 0)
                f.payload.assign(stream.begin() + 12, stream.begin() + 12 + long(length) - 1);
            f.raw.assign(stream.begin(), stream.begin() + 12 + long(length));
            // Only the parsed frame is removed; bytes of the next frame stay for the following
            // pass.
            stream.erase(stream.begin(), stream.begin() + 12 + long(length));
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_requests.push_back(f);
            }
            m_changed.notify_all();
            // The responder runs without the lock; only the write of its answer is serialised with
            // send().
            if (m_responder) {
                wire::Bytes answer = m_responder(f);
                std::lock_guard<std::mutex> lock(m_mutex);
                if (!answer.empty())
                    (void)!::send(socket, answer.data(), answer.size(), MSG_NOSIGNAL);
            }
        }
    }
}
