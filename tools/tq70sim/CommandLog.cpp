/*
 * Records every received command in memory under one mutex and, while a file is open, writes one
 * text line per entry. append writes the line, stores the entry and wakes everyone waiting on
 * m_changed. waitFor sleeps on that condition until countLocked reaches the wanted number, and
 * command 0 counts all entries. Readers get copies of the entries.
 */
#include "CommandLog.h"

namespace tq70sim {

CommandLog::~CommandLog()
{
    if (m_file)
        std::fclose(m_file);
}

bool CommandLog::openFile(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_file)
        std::fclose(m_file);
    // Append mode keeps earlier lines; any file opened before is closed first.
    m_file = std::fopen(path.c_str(), "a");
    return m_file != nullptr;
}

void CommandLog::append(LoggedCommand entry)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_file) {
        // E.g. "8016 1000 ffff0000"; an empty payload leaves the line ending in a space, as in
        // "8203 1000 ".
        std::fprintf(m_file, "%s%u %u ",
                     entry.channel == LoggedCommand::Channel::Discovery ? "discovery " : "",
                     unsigned(entry.command), unsigned(entry.word));
        for (uint8_t b : entry.payload)
            std::fprintf(m_file, "%02x", unsigned(b));
        std::fputc('\n', m_file);
        // Flushing each line keeps the file complete for a reader while the process still runs or
        // after it is terminated.
        std::fflush(m_file);
    }
    m_entries.push_back(std::move(entry));
    // Waiters are woken only after the entry is stored, so their count check sees it.
    m_changed.notify_all();
}

std::vector<LoggedCommand> CommandLog::entries() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries;
}

std::vector<LoggedCommand> CommandLog::entriesFor(uint16_t command) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<LoggedCommand> out;
    for (const auto& e : m_entries)
        if (e.command == command)
            out.push_back(e);
    return out;
}

size_t CommandLog::size() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries.size();
}

size_t CommandLog::count(uint16_t command) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return countLocked(command);
}

size_t CommandLog::countLocked(uint16_t command) const
{
    // Using 0 for "any command" means a real command 0 cannot be counted on its own.
    if (command == 0)
        return m_entries.size();
    size_t n = 0;
    for (const auto& e : m_entries)
        n += e.command == command;
    return n;
}

void CommandLog::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.clear();
}

bool CommandLog::waitFor(uint16_t command, size_t n, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // wait_for tests the predicate before sleeping, so a count that is already reached returns
    // true at once.
    return m_changed.wait_for(lock, timeout, [&] { return countLocked(command) >= n; });
}

bool CommandLog::waitForSize(size_t n, std::chrono::milliseconds timeout) const
{
    return waitFor(0, n, timeout);
}

} // namespace tq70sim
