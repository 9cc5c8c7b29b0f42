/*
 * Acts as a scripted device on a loopback TCP port. The constructor binds an ephemeral port, seeds
 * the answer for command 8007 and starts a thread in run(). That thread accepts one client at a
 * time, and serve() parses each request frame, records it under m_mutex, notifies m_changed and
 * lets answer() write the scripted reply. Test threads block on m_changed through waitForClient
 * and waitForRequests. Every blocking poll also watches m_stopPipe, so the destructor's single
 * byte ends the thread wherever it waits.
 */
#include "capturepeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

namespace {

// Polls with no timeout and accumulates partial reads until n bytes arrive. It fails on a poll
// error, on end of stream, or on any stop-pipe event, even when data is also ready. With n of 0 it
// returns true at once.
bool readFully(int fd, int stopFd, unsigned char* out, std::size_t n)
{
    std::size_t got = 0;
    while (got < n) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            return false;
        if (fds[1].revents)
            return false;
        const ssize_t r = ::recv(fd, out + got, n - got, 0);
        if (r <= 0)
            return false;
        got += std::size_t(r);
    }
    return true;
}

bool writeFully(int fd, const unsigned char* data, std::size_t n)
{
    std::size_t sent = 0;
    while (sent < n) {
        // MSG_NOSIGNAL makes a write to a closed client return an error instead of raising SIGPIPE
        // and killing the test process.
        const ssize_t r = ::send(fd, data + sent, n - sent, MSG_NOSIGNAL);
        if (r <= 0)
            return false;
        sent += std::size_t(r);
    }
    return true;
}

} // namespace

CapturePeer::CapturePeer()
{
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, and getsockname below reads back which one it
    // chose.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    // Any failure throws before the thread exists, so the destructor never runs on a half-built
    // peer.
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(m_listener, 4) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || ::pipe(m_stopPipe) != 0)
        throw std::runtime_error("capture peer: cannot listen");
    m_port = ntohs(addr.sin_port);
    Answer serial;
    serial.payload = {'C', '7', '0', '0', '1', '2', '3', '4'};
    // Seeded before the thread starts, so no lock is needed here.
    m_answers[8007] = serial;
    m_thread = std::thread(&CapturePeer::run, this);
}

CapturePeer::~CapturePeer()
{
    // The byte is never read, so the pipe stays readable and every later poll in readFully, serve
    // and run sees it. The join comes before the closes so the thread never uses a closed
    // descriptor.
    const char stop = 1;
    (void)!::write(m_stopPipe[1], &stop, 1);
    m_thread.join();
    ::close(m_listener);
    ::close(m_stopPipe[0]);
    ::close(m_stopPipe[1]);
}

std::string CapturePeer::connString() const
{
    return "NETW/127.0.0.1/" + std::to_string(m_port) + "/2000";
}

void CapturePeer::setAnswer(int command, const Answer& answer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers[command] = answer;
}

void CapturePeer::reply(int command, const Bytes& payload, int status, int word)
{
    Answer a;
    a.payload = payload;
    a.status = status;
    a.word = word;
    setAnswer(command, a);
}

void CapturePeer::reject(int command)
{
    Answer a;
    // Replaces the default reply id of command + 1000 with 0x3002 and sets status 1.
    a.id = 0x3002;
    a.status = 1;
    setAnswer(command, a);
}

void CapturePeer::silence(int command)
{
    Answer a;
    a.silent = true;
    setAnswer(command, a);
}

bool CapturePeer::send(const Bytes& bytes)
{
    // Writes under m_mutex, the same lock answer() holds while writing, so an unsolicited frame
    // cannot interleave with a reply.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_client >= 0 && writeFully(m_client, bytes.data(), bytes.size());
}

bool CapturePeer::waitForRequests(std::size_t count, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate counts every recorded request of any command since the last clearRequests. It
    // returns false if fewer than count arrive in time.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_requests.size() >= count; });
}

bool CapturePeer::waitForClient(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_client >= 0; });
}

std::vector<PeerFrame> CapturePeer::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

std::vector<PeerFrame> CapturePeer::requests(int command) const
{
    std::vector<PeerFrame> result;
    for (const PeerFrame& f : requests())
        if (f.id == command)
            result.push_back(f);
    return result;
}

Bytes CapturePeer::onlyPayload(int command) const
{
    const auto frames = requests(command);
    // The marker is returned for zero requests as well as for several.
    if (frames.size() != 1)
        return Bytes{0xDE, 0xAD};
    return frames[0].payload;
}

void CapturePeer::clearRequests()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.clear();
}

Bytes CapturePeer::frame(int id, const Bytes& payload, int word, int status)
{
    // The 12-byte header is "QIRT", 16-bit id, length and word at offsets 4, 6 and 8, status at
    // 10, and the XOR of bytes 0 to 10 at 11. The length counts the trailing payload check byte,
    // so an empty payload gives length 1 and a 13-byte frame ending in 0.
    Bytes f = {'Q', 'I', 'R', 'T', 0, 0, 0, 0, 0, 0, uint8_t(status), 0};
    putU16(f, 4, uint16_t(id));
    putU16(f, 6, uint16_t(payload.size() + 1));
    putU16(f, 8, uint16_t(word));
    uint8_t check = 0;
    for (int i = 0; i < 11; ++i)
        check ^= f[i];
    f[11] = check;
    uint8_t payloadCheck = 0;
    for (unsigned char b : payload)
        payloadCheck ^= b;
    f.insert(f.end(), payload.begin(), payload.end());
    f.push_back(payloadCheck);
    return f;
}

void CapturePeer::run()
{
    for (;;) {
        pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 || fds[1].revents)
            return;
        const int client = ::accept(m_listener, nullptr, nullptr);
        // A failed accept is retried rather than ending the thread.
        if (client < 0)
            continue;
        const int one = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_client = client;
        }
        m_changed.notify_all();
        // serve returns false only when stopping. A client that disconnects sends the loop back to
        // accept the next one.
        const bool stopped = !serve(client);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Cleared before the close so send() stops writing to this descriptor.
            m_client = -1;
        }
        ::close(client);
        if (stopped)
            return;
    }
}

// Serves one client; false when the peer is being stopped.
bool CapturePeer::serve(int client)
{
    for (;;) {
        unsigned char header[12];
        // Reads one byte at a time to resynchronise on 'Q'. On failure it checks the stop pipe
        // without waiting, telling a stop (false) apart from a closed client (true).
        if (!readFully(client, m_stopPipe[0], header, 1)) {
            pollfd stop = {m_stopPipe[0], POLLIN, 0};
            return ::poll(&stop, 1, 0) == 0;
        }
        // Only the first byte is compared; the rest of the magic and both checksums are not
        // verified.
        if (header[0] != 'Q')
            continue;
        // Returns true even when a stop interrupted the read; run's next poll then sees the pipe
        // and exits.
        if (!readFully(client, m_stopPipe[0], header + 1, 11))
            return true;
        PeerFrame request;
        request.id = header[4] | header[5] << 8;
        const int length = header[6] | header[7] << 8;
        request.word = header[8] | header[9] << 8;
        request.status = header[10];
        // Length is a 16-bit value, so the guard only skips the zero case. A frame with length 1
        // carries just the check byte and records an empty payload.
        Bytes rest(std::size_t(length > 0 ? length : 0));
        if (!rest.empty() && !readFully(client, m_stopPipe[0], rest.data(), rest.size()))
            return true;
        if (!rest.empty())
            request.payload.assign(rest.begin(), rest.end() - 1);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.push_back(request);
        }
        // The request is recorded and signalled before the reply is sent, so waiters can see it
        // even when the command is silenced.
        m_changed.notify_all();
        answer(client, request);
    }
}

void CapturePeer::answer(int client, const PeerFrame& request)
{
    // With no scripted answer, the defaults apply: an empty payload, status 0 and id request +
    // 1000. For example, 8007 is answered as 9007 carrying "C7001234".
    Answer a;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_answers.find(request.id);
        if (it != m_answers.end())
            a = it->second;
    }
    if (a.silent)
        return;
    const Bytes f = frame(a.id >= 0 ? a.id : request.id + 1000, a.payload, a.word, a.status);
    std::lock_guard<std::mutex> lock(m_mutex);
    writeFully(client, f.data(), f.size());
}
