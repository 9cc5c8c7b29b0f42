/*
 * Runs the simulated probe on one background thread whose poll loop serves a wake pipe, either a
 * TCP listener with its accepted links or a single pseudo-terminal link, and an optional UDP
 * discovery socket. Each complete frame read from a link goes to handleRequest, which applies a
 * test rule or asks ProbeModel under m_mutex, then queues the answer after releasing the lock.
 * Other threads change state under m_mutex or post tasks that the loop runs after its next poll;
 * while the thread runs, the link map is used only from it. Timers on the same thread play assay
 * samples and delayed restarts.
 */
#include "SimEngine.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace tq70sim {

namespace {

// A link whose queued output would pass 4 MiB drops further frames.
constexpr size_t kMaxQueuedBytes = 4 * 1024 * 1024;
// Serial in 10 bytes at 0, host in 16 at 10, display name in 40 at 26; 26 + 40 = 66.
constexpr size_t kDiscoveryAnswerSize = 66;

void setNonBlocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// Takes a dotted address directly, otherwise the first IPv4 result of a name lookup.
bool resolveIpv4(const std::string& host, uint16_t port, sockaddr_in& addr)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) == 1)
        return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* result = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || !result)
        return false;
    addr.sin_addr = reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr;
    freeaddrinfo(result);
    return true;
}

// Reports the port the kernel bound, so a configured port 0 yields the real one.
uint16_t boundPort(int fd)
{
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    return ntohs(addr.sin_port);
}

void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Appends the errno text and always returns false, so callers can return its result.
bool fail(std::string* error, const std::string& what)
{
    if (error)
        *error = what + ": " + std::strerror(errno);
    return false;
}

} // namespace

// The pseudo-terminal link has socket false and is never removed; reader holds a partial frame
// between reads, out the bytes not yet written.
struct SimEngine::Link
{
    int fd = -1;
    bool socket = true;
    FrameReader reader;
    Bytes out;
};

SimEngine::SimEngine(EngineConfig config) : m_config(std::move(config)), m_probe(m_config.serial) {}

SimEngine::~SimEngine()
{
    stop();
}

bool SimEngine::start(std::string* error)
{
    // A second start while running does nothing.
    if (running())
        return true;
    if (pipe2(m_wakeFds, O_NONBLOCK | O_CLOEXEC) != 0)
        return fail(error, "pipe");

    if (m_config.pty) {
        m_ptyMaster = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[128] = {};
        if (m_ptyMaster < 0 || grantpt(m_ptyMaster) != 0 || unlockpt(m_ptyMaster) != 0 ||
            ptsname_r(m_ptyMaster, name, sizeof name) != 0)
            return fail(error, "pseudo-terminal");
        m_ptyPath = name;
        // Holding the slave open keeps the master readable while no client is attached.
        m_ptySlave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios tio{};
        if (m_ptySlave < 0 || tcgetattr(m_ptySlave, &tio) != 0)
            return fail(error, "pseudo-terminal");
        // Raw mode passes every byte through unchanged, with no echo or line editing.
        cfmakeraw(&tio);
        tcsetattr(m_ptySlave, TCSANOW, &tio);
        setNonBlocking(m_ptyMaster);
        auto link = std::make_unique<Link>();
        link->fd = m_ptyMaster;
        link->socket = false;
        m_links[m_ptyMaster] = std::move(link);
    } else {
        sockaddr_in addr{};
        if (!resolveIpv4(m_config.listenHost, m_config.listenPort, addr)) {
            if (error)
                *error = "cannot resolve " + m_config.listenHost;
            return false;
        }
        m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const int one = 1;
        // Lets a restarted simulator bind the port again at once.
        setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (m_listenFd < 0 || ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(m_listenFd, 16) != 0) {
            fail(error, "listen on " + m_config.listenHost + ":" + std::to_string(m_config.listenPort));
            closeFd(m_listenFd);
            return false;
        }
        m_port = boundPort(m_listenFd);
    }

    if (m_config.discoveryPort >= 0) {
        sockaddr_in addr{};
        if (!resolveIpv4(m_config.discoveryBindHost, uint16_t(m_config.discoveryPort), addr)) {
            if (error)
                *error = "cannot resolve " + m_config.discoveryBindHost;
            return false;
        }
        m_udpFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const int one = 1;
        setsockopt(m_udpFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // Several processes may share the discovery port, and broadcast traffic is allowed.
        setsockopt(m_udpFd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
        setsockopt(m_udpFd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
        if (m_udpFd < 0 || ::bind(m_udpFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            fail(error, "discovery port " + std::to_string(m_config.discoveryPort));
            closeFd(m_udpFd);
            return false;
        }
        m_discoveryPort = boundPort(m_udpFd);
    }

    // Published before the thread starts, so a pseudo-terminal engine already reports one link.
    setLinkCount();
    m_stopping = false;
    m_thread = std::thread([this] { runLoop(); });
    return true;
}

void SimEngine::stop()
{
    if (m_thread.joinable()) {
        // The flag is set and the pipe written before the join so a blocked poll returns;
        // descriptors close only after the thread stops using them.
        m_stopping = true;
        wake();
        m_thread.join();
    }
    for (auto& entry : m_links)
        ::close(entry.first);
    m_links.clear();
    m_ptyMaster = -1; // closed with the links
    closeFd(m_listenFd);
    closeFd(m_udpFd);
    closeFd(m_ptySlave);
    closeFd(m_wakeFds[0]);
    closeFd(m_wakeFds[1]);
    setLinkCount();
}

void SimEngine::setRule(uint16_t command, const CommandRule& rule)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rules[command] = rule;
    // A replaced rule counts its retries from zero.
    m_retriesSent.erase(command);
}

void SimEngine::clearRule(uint16_t command)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rules.erase(command);
    m_retriesSent.erase(command);
}

void SimEngine::setDefaultRule(const CommandRule& rule)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Applies to each command without its own rule, with a separate retry count per command.
    m_defaultRule = std::make_unique<CommandRule>(rule);
}

void SimEngine::clearRules()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rules.clear();
    m_retriesSent.clear();
    m_defaultRule.reset();
}

void SimEngine::setRestartBehaviour(const RestartBehaviour& behaviour)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_restart = behaviour;
}

void SimEngine::editProbe(const std::function<void(ProbeModel&)>& edit)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    edit(m_probe);
}

void SimEngine::setStabilised(bool on)
{
    editProbe([on](ProbeModel& p) { p.setStabilised(on); });
}

void SimEngine::setPreferredBlockSize(uint16_t bytes)
{
    editProbe([bytes](ProbeModel& p) { p.setPreferredBlockSize(bytes); });
}

void SimEngine::setAssayScript(const AssayScript& script)
{
    // A reference capture suffices because editProbe runs the edit before returning.
    editProbe([&script](ProbeModel& p) { p.setAssayScript(script); });
}

void SimEngine::setStoredRecords(const std::vector<int32_t>& numbers)
{
    editProbe([&numbers](ProbeModel& p) { p.setStoredRecords(numbers); });
}

void SimEngine::setTransferChunkSize(size_t bytes)
{
    editProbe([bytes](ProbeModel& p) { p.setTransferChunkSize(bytes); });
}

bool SimEngine::assayRunning() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_probe.assayRunning();
}

void SimEngine::sendFrame(const SimFrame& frame)
{
    // Links belong to the loop thread, so sending is posted to it; nothing goes out before start.
    post([this, frame] { queueToAll({frame}); });
}

void SimEngine::sendRaw(const Bytes& bytes)
{
    // Bytes go out as given, not framed and not held to the queue limit. Descriptors are copied
    // first because flushLink can close a socket link and erase it.
    post([this, bytes] {
        std::vector<int> fds;
        for (auto& entry : m_links)
            fds.push_back(entry.first);
        for (int fd : fds) {
            auto it = m_links.find(fd);
            if (it == m_links.end())
                continue;
            it->second->out.insert(it->second->out.end(), bytes.begin(), bytes.end());
            flushLink(*it->second);
        }
    });
}

void SimEngine::closeLinks()
{
    post([this] { closeAllLinks(); });
}

int SimEngine::linkCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_linkCount;
}

int SimEngine::linksAccepted() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_linksAccepted;
}

bool SimEngine::waitForLinkCount(int n, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_linksChanged.wait_for(lock, timeout, [&] { return m_linkCount == n; });
}

void SimEngine::setLinkCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_linkCount = int(m_links.size());
    m_linksChanged.notify_all();
}

void SimEngine::post(std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Tasks run on the loop thread after its next poll returns, in posting order.
        m_tasks.push_back(std::move(task));
    }
    wake();
}

void SimEngine::wake()
{
    if (m_wakeFds[1] >= 0) {
        // One byte makes the pipe readable; when the non-blocking pipe is full it is already
        // readable, so the write result is ignored.
        const char c = 1;
        [[maybe_unused]] ssize_t n = ::write(m_wakeFds[1], &c, 1);
    }
}

void SimEngine::addTimer(int delayMs, std::function<void()> run)
{
    // Only used on the loop thread, which owns m_timers; negative delays fire on the next pass.
    m_timers.push_back(Timer{
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, delayMs)), std::move(run)});
}

void SimEngine::runLoop()
{
    std::vector<pollfd> fds;
    while (!m_stopping) {
        fds.clear();
        fds.push_back({m_wakeFds[0], POLLIN, 0});
        if (m_listenFd >= 0)
            fds.push_back({m_listenFd, POLLIN, 0});
        if (m_udpFd >= 0)
            fds.push_back({m_udpFd, POLLIN, 0});
        for (auto& entry : m_links)
            fds.push_back({entry.first, short(POLLIN | (entry.second->out.empty() ? 0 : POLLOUT)), 0});

        // Poll waits until the earliest timer, or forever (-1) with none; rounding up keeps it
        // from waking early and spinning.
        int timeoutMs = -1;
        const auto now = std::chrono::steady_clock::now();
        for (const Timer& t : m_timers) {
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(t.due - now).count();
            timeoutMs = timeoutMs < 0 ? int(std::max<long long>(0, ms))
                                      : std::min(timeoutMs, int(std::max<long long>(0, ms)));
        }
        // Any poll error but an interrupted call ends the loop.
        if (::poll(fds.data(), fds.size(), timeoutMs) < 0 && errno != EINTR)
            break;

        for (const pollfd& p : fds) {
            if (!p.revents)
                continue;
            if (p.fd == m_wakeFds[0]) {
                char drain[64];
                while (::read(m_wakeFds[0], drain, sizeof drain) > 0) {
                }
            } else if (p.fd == m_listenFd) {
                acceptLinks();
            } else if (p.fd == m_udpFd) {
                handleDatagram();
            } else {
                auto it = m_links.find(p.fd);
                if (it == m_links.end())
                    continue;
                if (p.revents & POLLOUT)
                    flushLink(*it->second);
                // The flush may have closed and erased the link, so it is found again before
                // reading.
                it = m_links.find(p.fd);
                if (it != m_links.end() && (p.revents & (POLLIN | POLLHUP | POLLERR)))
                    readLink(*it->second);
            }
        }

        std::vector<std::function<void()>> tasks;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Run outside the lock, so a task may post more tasks or take m_mutex itself.
            tasks.swap(m_tasks);
        }
        for (auto& task : tasks)
            task();

        const auto after = std::chrono::steady_clock::now();
        std::vector<Timer> due;
        // Timers due by now run in due order; stable_partition keeps pending ones in order, and
        // timers added meanwhile wait for the next pass.
        auto split = std::stable_partition(m_timers.begin(), m_timers.end(),
                                           [&](const Timer& t) { return t.due > after; });
        std::move(split, m_timers.end(), std::back_inserter(due));
        m_timers.erase(split, m_timers.end());
        std::sort(due.begin(), due.end(), [](const Timer& a, const Timer& b) { return a.due < b.due; });
        for (Timer& t : due)
            t.run();
    }
}

void SimEngine::acceptLinks()
{
    while (true) {
        // Accepts every pending connection until none is left.
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            break;
        auto link = std::make_unique<Link>();
        link->fd = fd;
        m_links[fd] = std::move(link);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_linksAccepted;
        }
        setLinkCount();
    }
}

void SimEngine::readLink(Link& link)
{
    uint8_t buffer[65536];
    const ssize_t n = ::read(link.fd, buffer, sizeof buffer);
    // EOF or a hard error closes a socket link; the pseudo-terminal link stays.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        if (link.socket)
            closeLink(link.fd);
        return;
    }
    if (n < 0)
        return;
    std::vector<SimFrame> frames;
    link.reader.feed(buffer, size_t(n), frames);
    const int fd = link.fd;
    for (const SimFrame& frame : frames) {
        // Handling a frame can close the link, so it is found again before each one.
        auto it = m_links.find(fd);
        if (it == m_links.end())
            return;
        handleRequest(*it->second, frame);
    }
}

void SimEngine::flushLink(Link& link)
{
    while (!link.out.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE.
        const ssize_t n = link.socket ? ::send(link.fd, link.out.data(), link.out.size(), MSG_NOSIGNAL)
                                      : ::write(link.fd, link.out.data(), link.out.size());
        if (n > 0) {
            link.out.erase(link.out.begin(), link.out.begin() + n);
            continue;
        }
        // Would block: POLLOUT resumes the flush later. Other failures close a socket link or drop
        // the pseudo-terminal's pending output.
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        if (link.socket)
            closeLink(link.fd);
        else
            link.out.clear();
        return;
    }
}

void SimEngine::queueToLink(Link& link, const SimFrame& frame)
{
    const Bytes bytes = encodeFrame(frame);
    // The whole frame is dropped, never part of it, so the stream holds no cut frame.
    if (link.out.size() + bytes.size() > kMaxQueuedBytes)
        return; // nobody reads this link
    link.out.insert(link.out.end(), bytes.begin(), bytes.end());
    flushLink(link);
}

void SimEngine::queueToAll(const std::vector<SimFrame>& frames)
{
    std::vector<int> fds;
    for (auto& entry : m_links)
        fds.push_back(entry.first);
    // Each frame reaches every link before the next, so all links see one order; queueing can
    // close links, hence the copied descriptors.
    for (const SimFrame& frame : frames)
        for (int fd : fds) {
            auto it = m_links.find(fd);
            if (it != m_links.end())
                queueToLink(*it->second, frame);
        }
}

void SimEngine::closeLink(int fd)
{
    auto it = m_links.find(fd);
    if (it == m_links.end())
        return;
    if (!it->second->socket) {
        // A pseudo-terminal stays; a "closed" link only loses what is in flight.
        it->second->out.clear();
        it->second->reader.reset();
        // Discards terminal data not yet read or sent in both directions.
        tcflush(m_ptySlave, TCIOFLUSH);
        return;
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    // The caller's Link is destroyed here, which is why callers find links again by descriptor.
    m_links.erase(it);
    setLinkCount();
}

void SimEngine::closeAllLinks()
{
    std::vector<int> fds;
    for (auto& entry : m_links)
        fds.push_back(entry.first);
    for (int fd : fds)
        closeLink(fd);
}

// Every request is logged first. Rules, retry counts and the probe are used under m_mutex; frames
// are queued only after it is released, because closing a link calls setLinkCount, which takes the
// same non-recursive mutex.
void SimEngine::handleRequest(Link& link, const SimFrame& request)
{
    m_log.append(LoggedCommand{request.id, request.word, request.payload, LoggedCommand::Channel::Link});

    const uint16_t command = request.id;
    // E.g. 8201 is answered by 9201.
    const uint16_t replyId = uint16_t(command + 1000);
    std::vector<SimFrame> answer;
    std::vector<SimFrame> broadcast;
    bool restart = false;
    RestartBehaviour restartBehaviour;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        CommandRule rule;
        bool haveRule = false;
        auto it = m_rules.find(command);
        if (it != m_rules.end() || m_defaultRule) {
            CommandRule& stored = it != m_rules.end() ? it->second : *m_defaultRule;
            int& sent = m_retriesSent[command];
            // With retries 2, the first two requests get a retry frame and the third the rule's
            // answer; the count then restarts from zero.
            if (sent < stored.retries) {
                ++sent;
                answer.push_back(SimFrame{kRetryFrameId, 0, 0, {}});
            } else {
                sent = 0;
                rule = stored;
                haveRule = true;
                // Counts down per applied answer and removes the rule at zero; 0 or less means
                // unlimited.
                if (stored.uses > 0 && --stored.uses == 0) {
                    if (it != m_rules.end())
                        m_rules.erase(it);
                    else
                        m_defaultRule.reset();
                }
            }
        } else {
            haveRule = true; // the probe's own reply
        }

        if (haveRule) {
            ProbeAnswer reply;
            switch (rule.action) {
            case CommandRule::Action::Reply:
            case CommandRule::Action::Oversize:
                reply = m_probe.handle(command, request.payload);
                if (rule.action == CommandRule::Action::Oversize) {
                    // Zero-pads or truncates to oversizeBytes, or to one past the reply capacity
                    // when that is 0, never past kMaxPayload; capacity 0 gives a 1-byte payload.
                    const size_t size =
                        rule.oversizeBytes ? rule.oversizeBytes : ProbeModel::replyCapacity(command) + 1;
                    reply.payload.resize(std::min(size, kMaxPayload));
                }
                answer.push_back(SimFrame{replyId, rule.word.value_or(reply.word),
                                          rule.status.value_or(reply.status), std::move(reply.payload)});
                break;
            case CommandRule::Action::Custom:
                answer.push_back(
                    SimFrame{replyId, rule.word.value_or(0), rule.status.value_or(0), rule.payload});
                break;
            case CommandRule::Action::Respond:
                answer.push_back(SimFrame{replyId, rule.word.value_or(0), rule.status.value_or(0),
                                          rule.respond ? rule.respond(request.payload) : Bytes()});
                break;
            case CommandRule::Action::Reject:
                answer.push_back(
                    SimFrame{kRejectFrameId, rule.word.value_or(0), rule.status.value_or(0), {}});
                break;
            case CommandRule::Action::Silence:
                break;
            }
            // Runs with m_mutex held, before the answer is queued.
            if (rule.afterAnswer)
                rule.afterAnswer();
            // Only Reply and Oversize ask the probe; other actions leave the effect None.
            switch (reply.effect) {
            case ProbeEffect::AssayStarted:
                // Start, stop and restart each bump the generation, so ticks of an earlier assay
                // find a mismatch and end.
                scheduleAssayTick(++m_assayGeneration);
                break;
            case ProbeEffect::AssayStopped:
                ++m_assayGeneration;
                break;
            case ProbeEffect::AssayCalculated:
                broadcast.push_back(m_probe.resultsFrame());
                break;
            case ProbeEffect::Restart:
                ++m_assayGeneration;
                restart = true;
                restartBehaviour = m_restart;
                break;
            case ProbeEffect::None:
                break;
            }
        }
    }

    const int fd = link.fd;
    for (const SimFrame& frame : answer) {
        auto it = m_links.find(fd);
        if (it != m_links.end())
            queueToLink(*it->second, frame);
    }
    queueToAll(broadcast);
    // For the pseudo-terminal, closing only drops data in flight.
    if (restart && restartBehaviour.closeLink)
        addTimer(restartBehaviour.delayMs, [this] { closeAllLinks(); });
}

void SimEngine::scheduleAssayTick(int generation)
{
    // Called with m_mutex held, on the engine thread.
    addTimer(m_probe.assayScript().intervalMs, [this, generation] {
        std::vector<SimFrame> frames;
        bool more = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (generation != m_assayGeneration || !m_probe.assayRunning())
                return;
            frames = m_probe.nextAssayStep();
            more = m_probe.assayRunning();
            if (more)
                scheduleAssayTick(generation);
        }
        queueToAll(frames);
    });
}

// Every frame in the datagram is logged; only discovery requests while discovery is enabled get an
// answer, sent back to the sender. A fresh reader means frames split across datagrams are not
// joined.
void SimEngine::handleDatagram()
{
    uint8_t buffer[65536];
    sockaddr_in sender{};
    socklen_t senderLength = sizeof sender;
    const ssize_t n =
        ::recvfrom(m_udpFd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&sender), &senderLength);
    if (n <= 0)
        return;
    FrameReader reader;
    std::vector<SimFrame> frames;
    reader.feed(buffer, size_t(n), frames);
    for (const SimFrame& frame : frames) {
        m_log.append(LoggedCommand{frame.id, frame.word, frame.payload, LoggedCommand::Channel::Discovery});
        if (frame.id != kDiscoveryRequestId || !m_discoveryEnabled)
            continue;
        SimFrame answer{kDiscoveryAnswerId, 0, 0, Bytes(kDiscoveryAnswerSize, 0)};
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            putText(answer.payload, 0, 10, m_probe.serial());
            putText(answer.payload, 26, 40, "TQ70 " + m_probe.serial());
        }
        // Empty in pseudo-terminal mode, which has no listening address.
        putText(answer.payload, 10, 16, m_config.pty ? std::string() : m_config.listenHost);
        const Bytes bytes = encodeFrame(answer);
        ::sendto(m_udpFd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&sender), senderLength);
    }
}

} // namespace tq70sim
