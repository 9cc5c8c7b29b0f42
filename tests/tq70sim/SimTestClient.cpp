/*
 * A blocking client over one file descriptor, either a TCP socket or a raw pseudo-terminal. send
 * writes a whole encoded frame. next polls and reads into a FrameReader, which queues complete
 * frames in m_frames, and hands them out oldest first. request just sends and then returns the
 * next frame, with no matching to the request. After a read returns zero or fails, m_closed stops
 * further reads, which is the state waitClosed waits for.
 */
#include "SimTestClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

using namespace tq70sim;

SimTestClient::~SimTestClient()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool SimTestClient::connectTcp(const std::string& host, uint16_t port)
{
    // The descriptor is kept even when connect fails, and the destructor closes it.
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    inet_pton(AF_INET, host.c_str(), &addr.sin_addr);
    return ::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
}

bool SimTestClient::openPath(const std::string& path)
{
    m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    if (m_fd < 0 || tcgetattr(m_fd, &tio) != 0)
        return false;
    // Raw mode turns off echo and line handling, so frame bytes pass through unchanged.
    cfmakeraw(&tio);
    return tcsetattr(m_fd, TCSANOW, &tio) == 0;
}

void SimTestClient::send(const SimFrame& frame)
{
    const Bytes bytes = encodeFrame(frame);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
        // On a write error the rest of the frame is dropped without notice, and the caller only
        // sees no answer.
        if (n <= 0)
            return;
        done += size_t(n);
    }
}

std::optional<SimFrame> SimTestClient::next(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (m_frames.empty() && !m_closed) {
        // The time-out covers the whole call: the time left is worked out again on each pass, so
        // several partial reads share one budget.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{m_fd, POLLIN, 0};
        // On a poll time-out or interruption the loop works out the time left again and exits once
        // it is used up.
        if (::poll(&p, 1, int(left.count())) <= 0)
            continue;
        uint8_t buffer[65536];
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n <= 0) {
            m_closed = true;
            break;
        }
        // One read may hold several frames or part of one; the reader keeps partial bytes for the
        // next feed.
        m_reader.feed(buffer, size_t(n), m_frames);
    }
    if (m_frames.empty())
        return std::nullopt;
    SimFrame f = std::move(m_frames.front());
    m_frames.erase(m_frames.begin());
    return f;
}

std::optional<SimFrame> SimTestClient::request(uint16_t command, Bytes payload, uint16_t word)
{
    send(SimFrame{command, word, 0, std::move(payload)});
    return next();
}

bool SimTestClient::waitClosed(int timeoutMs)
{
    while (!m_closed)
        if (!next(timeoutMs) && !m_closed)
            return false;
    return true;
}
