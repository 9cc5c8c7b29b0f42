/*
 * Plays the device end of a TCP link on loopback for the tests. A background thread accepts one
 * connection at a time, cuts the incoming bytes into frames and answers each probe frame.
 * Meanwhile send, startFlood and closeLink act on the same connection from other threads. The
 * accepted descriptor is held twice: run reads its own copy, and the writers use a duplicate in
 * m_linkFd guarded by m_writeLock, so closeLink can end the link without racing the reader. The
 * destructor stops the flood, wakes and joins the thread, then closes what is left.
 */
#include "probepeer.h"

#include "mxx_comm.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace {

constexpr uint16_t ProbeCommand = 8007;
const QByteArray TQ70Serial("C7001234");

// Check byte: the XOR of all n bytes, 0 when n is 0.
uint8_t xorOf(const char* bytes, int n)
{
    uint8_t x = 0;
    for (int i = 0; i < n; ++i)
        x ^= uint8_t(bytes[i]);
    return x;
}

} // namespace

QByteArray wireFrame(uint16_t id, const QByteArray& payload, uint16_t word, uint8_t status)
{
    QByteArray frame("QIRT");
    // The length counts the payload plus its trailing check byte: an 8-byte payload such as the
    // serial gives 9, and a 21-byte frame.
    const uint16_t length = uint16_t(payload.size() + 1);
    const char header[] = {char(id & 0xFF), char(id >> 8), char(length & 0xFF), char(length >> 8),
                           char(word & 0xFF), char(word >> 8), char(status)};
    frame.append(header, sizeof header);
    // Header check over the magic and the seven field bytes, which makes the header 12 bytes.
    frame.append(char(xorOf(frame.constData(), frame.size())));
    frame.append(payload);
    frame.append(char(xorOf(payload.constData(), payload.size())));
    return frame;
}

ProbePeer::ProbePeer()
{
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed address carries port 0, so the kernel picks a free port, which getsockname reads
    // back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (m_listenFd < 0 || ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), size) != 0
        || ::listen(m_listenFd, 1) != 0 || ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("probe peer cannot listen");
    m_port = ntohs(address.sin_port);
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC);
    m_thread = std::thread([this] { run(); });
}

ProbePeer::~ProbePeer()
{
    // The flood thread must end before the link closes. The eventfd write wakes poll so run sees
    // m_stop and returns before join.
    stopFlood();
    m_stop = true;
    const uint64_t one = 1;
    (void)!::write(m_wakeFd, &one, sizeof one);
    m_thread.join();
    closeLink();
    ::close(m_listenFd);
    ::close(m_wakeFd);
}

QByteArray ProbePeer::connString() const
{
    char out[MXX_CONN_STRING_SIZE] = {};
    MXX_make_net_conn_string(out, "127.0.0.1", m_port);
    return QByteArray(out);
}

bool ProbePeer::send(const QByteArray& bytes)
{
    std::lock_guard<std::mutex> lock(m_writeLock);
    if (m_linkFd < 0)
        return false;
    const char* at = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE. Short sends
        // are resumed from where they stopped.
        const ssize_t n = ::send(m_linkFd, at, size_t(left), MSG_NOSIGNAL);
        if (n <= 0) {
            m_broken = true;
            return false;
        }
        at += n;
        left -= n;
    }
    return true;
}

void ProbePeer::startFlood(uint16_t id)
{
    m_flooding = true;
    m_flood = std::thread([this, id] {
        // Ends when stopFlood clears the flag, or when send fails because the link is closed or
        // broken.
        for (uint32_t n = 0; m_flooding && send(wireFrame(id, QByteArray::number(n))); ++n) {
        }
    });
}

void ProbePeer::stopFlood()
{
    m_flooding = false;
    if (m_flood.joinable())
        m_flood.join();
}

void ProbePeer::closeLink()
{
    std::lock_guard<std::mutex> lock(m_writeLock);
    if (m_linkFd >= 0) {
        ::shutdown(m_linkFd, SHUT_RDWR);
        ::close(m_linkFd);
        m_linkFd = -1;
    }
}

// Accepts one link and answers its probes until the peer is destroyed.
void ProbePeer::run()
{
    QByteArray received;
    int fd = -1;
    while (!m_stop) {
        // Until a link is accepted the listening socket is polled, afterwards only the link. Input
        // on the eventfd ends the loop.
        pollfd fds[2] = {{m_wakeFd, POLLIN, 0}, {fd >= 0 ? fd : m_listenFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 || (fds[0].revents & POLLIN))
            break;
        if (fd < 0) {
            fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            std::lock_guard<std::mutex> lock(m_writeLock);
            // Writers get their own descriptor, so closing it in closeLink leaves the reader's
            // copy for run to close.
            m_linkFd = ::dup(fd);
            continue;
        }
        char chunk[4096];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) {
            // Peer closed or error: run goes back to listening for another connection.
            m_broken = true;
            ::close(fd);
            fd = -1;
            continue;
        }
        received.append(chunk, int(n));
        // A frame is a 12-byte header plus the length field's count of bytes. Bytes before the
        // magic are dropped, and an incomplete frame stays buffered for the next chunk.
        while (received.size() >= 13) {
            const int start = received.indexOf("QIRT");
            if (start < 0) {
                received.clear();
                break;
            }
            received.remove(0, start);
            if (received.size() < 12)
                break;
            const int length = uint8_t(received[6]) | uint8_t(received[7]) << 8;
            if (received.size() < 12 + length)
                break;
            answer(received.left(12 + length));
            received.remove(0, 12 + length);
        }
    }
    if (fd >= 0)
        ::close(fd);
}

void ProbePeer::answer(const QByteArray& frame)
{
    const uint16_t id = uint8_t(frame[4]) | uint8_t(frame[5]) << 8;
    if (id != ProbeCommand)
        return;
    ++m_probes;
    // The answer id is the probe id plus 1000, that is 9007.
    send(wireFrame(ProbeCommand + 1000, TQ70Serial));
}
