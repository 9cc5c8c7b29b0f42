// A device of the file-transfer family scripted on the simulated probe's engine: named files behind the
// data-buffer commands 8402 (information, open, commit), 8403 (write chunk) and 8404 (read chunk).
#pragma once

#include "SimEngine.h"
#include "testbytes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

// The n bytes of b from at.
Bytes slice(const Bytes& b, std::size_t at, std::size_t n);

class DeviceFiles
{
public:
    struct Limits
    {
        uint32_t writeChunk = 4096; // w3 of the buffer information
        uint32_t readChunk = 4096;  // w4 of an open
        uint32_t capacity = 65536;  // w5 of the buffer information
        uint32_t info6 = 0;         // w6 of the buffer information
        uint32_t commitWord = 0;    // w2 of a commit
    };

    // Installs the rules for 8402-8404 on the engine. Chunk replies report 0xFFFF bytes, so the bytes that
    // actually travel decide how far a transfer advances.
    explicit DeviceFiles(tq70sim::SimEngine& sim);

    void setLimits(const Limits& limits);
    // The next write chunk is answered as taken only in part (taken bytes); later chunks are taken whole.
    void takeNextChunkInPart(uint16_t taken);
    void setFile(const std::string& name, const Bytes& content);
    // A record of "log/stab/rec", selected by the second file argument.
    void setLogRecord(uint32_t index, const Bytes& content);
    // Read chunks report this count of bytes delivered, whatever they carry.
    void reportDelivered(uint16_t word);
    // Chunk reads of the file bring no data, so every read of it fails (open succeeds).
    void setUnreadable(const std::string& name, bool unreadable);
    // Chunk reads of the file bring nothing from byte `bytes` on, so a read fails after taking the bytes before.
    void breakReadsAt(const std::string& name, std::size_t bytes);
    Bytes file(const std::string& name) const;
    bool hasFile(const std::string& name) const;

private:
    struct State
    {
        mutable std::mutex mutex;
        std::map<std::string, Bytes> files;
        Limits limits;
        std::map<std::string, std::size_t> readableBytes; // files whose chunk reads stop early
        std::string open;
        Bytes staged;
    };
    std::shared_ptr<State> m_state;
    tq70sim::SimEngine& m_sim;
    tq70sim::CommandRule m_writeRule;
    tq70sim::CommandRule m_readRule;
};
