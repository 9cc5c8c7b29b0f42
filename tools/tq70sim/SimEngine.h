// The simulated TQ70 probe: serves the device link over TCP or a pseudo-terminal and answers
// discovery datagrams, on a thread of its own. Tests script it per command and read its command log.
#pragma once

#include "CommandLog.h"
#include "CommandRule.h"
#include "ProbeModel.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace tq70sim {

struct EngineConfig
{
    std::string listenHost = "127.0.0.1";
    uint16_t listenPort = 0; // 0 picks a free port
    bool pty = false;        // a pseudo-terminal instead of the TCP listener
    int discoveryPort = -1;  // UDP port for discovery requests; -1 none, 0 picks a free port
    std::string discoveryBindHost = "0.0.0.0";
    std::string serial = "C7001234";
};

class SimEngine
{
public:
    explicit SimEngine(EngineConfig config = {});
    ~SimEngine();
    SimEngine(const SimEngine&) = delete;
    SimEngine& operator=(const SimEngine&) = delete;

    // Opens the listener, pseudo-terminal and discovery socket, then runs the engine thread.
    bool start(std::string* error = nullptr);
    void stop();
    bool running() const { return m_thread.joinable(); }

    uint16_t port() const { return m_port; }
    std::string ptyPath() const { return m_ptyPath; }
    uint16_t discoveryPort() const { return m_discoveryPort; }
    const EngineConfig& config() const { return m_config; }

    // Scripting: a rule per command, a default rule for commands without one.
    void setRule(uint16_t command, const CommandRule& rule);
    void clearRule(uint16_t command);
    void setDefaultRule(const CommandRule& rule);
    void clearRules();
    void setRestartBehaviour(const RestartBehaviour& behaviour);

    // Probe state, under the engine's lock.
    void editProbe(const std::function<void(ProbeModel&)>& edit);
    void setStabilised(bool on);
    void setPreferredBlockSize(uint16_t bytes);
    void setAssayScript(const AssayScript& script);
    void setStoredRecords(const std::vector<int32_t>& numbers);
    void setTransferChunkSize(size_t bytes);
    bool assayRunning() const;

    // Link side.
    void sendFrame(const SimFrame& frame); // unsolicited, to every open link
    void sendRaw(const Bytes& bytes);      // raw bytes, to every open link
    void closeLinks();
    void setDiscoveryEnabled(bool on) { m_discoveryEnabled = on; }
    int linkCount() const;
    bool waitForLinkCount(int n, std::chrono::milliseconds timeout) const;
    int linksAccepted() const;

    CommandLog& log() { return m_log; }
    const CommandLog& log() const { return m_log; }

private:
    struct Link;
    struct Timer
    {
        std::chrono::steady_clock::time_point due;
        std::function<void()> run;
    };

    void runLoop();
    void post(std::function<void()> task);
    void wake();
    void addTimer(int delayMs, std::function<void()> run);
    void acceptLinks();
    void readLink(Link& link);
    void flushLink(Link& link);
    void queueToLink(Link& link, const SimFrame& frame);
    void queueToAll(const std::vector<SimFrame>& frames);
    void closeLink(int fd);
    void closeAllLinks();
    void handleRequest(Link& link, const SimFrame& request);
    void handleDatagram();
    void scheduleAssayTick(int generation);
    void setLinkCount();

    EngineConfig m_config;
    uint16_t m_port = 0;
    uint16_t m_discoveryPort = 0;
    std::string m_ptyPath;
    int m_listenFd = -1;
    int m_udpFd = -1;
    int m_ptyMaster = -1;
    int m_ptySlave = -1;
    int m_wakeFds[2] = {-1, -1};
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_discoveryEnabled{true};

    // Guarded by m_mutex.
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_linksChanged;
    ProbeModel m_probe;
    std::map<uint16_t, CommandRule> m_rules;
    std::map<uint16_t, int> m_retriesSent;
    std::unique_ptr<CommandRule> m_defaultRule;
    RestartBehaviour m_restart;
    std::vector<std::function<void()>> m_tasks;
    int m_linkCount = 0;
    int m_linksAccepted = 0;
    int m_assayGeneration = 0;

    // Engine thread only.
    std::map<int, std::unique_ptr<Link>> m_links;
    std::vector<Timer> m_timers;

    CommandLog m_log;
};

} // namespace tq70sim
