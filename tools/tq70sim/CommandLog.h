// Thread-safe log of every frame the simulated probe received, optionally mirrored to a file.
#pragma once

#include "LittleEndian.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>

namespace tq70sim {

struct LoggedCommand
{
    enum class Channel { Link, Discovery };
    uint16_t command = 0;
    uint16_t word = 0;
    Bytes payload;
    Channel channel = Channel::Link;
};

class CommandLog
{
public:
    CommandLog() = default;
    ~CommandLog();
    CommandLog(const CommandLog&) = delete;
    CommandLog& operator=(const CommandLog&) = delete;

    // Lines "<command> <word> <payload hex>" (and "discovery" in front for datagrams).
    bool openFile(const std::string& path);

    void append(LoggedCommand entry);
    std::vector<LoggedCommand> entries() const;
    std::vector<LoggedCommand> entriesFor(uint16_t command) const;
    size_t size() const;
    size_t count(uint16_t command) const;
    void clear();

    // Waits until at least n entries of the command (any command when 0) were logged.
    bool waitFor(uint16_t command, size_t n, std::chrono::milliseconds timeout) const;
    bool waitForSize(size_t n, std::chrono::milliseconds timeout) const;

private:
    size_t countLocked(uint16_t command) const;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<LoggedCommand> m_entries;
    std::FILE* m_file = nullptr;
};

} // namespace tq70sim
