/*
 * Simulates a device's named files behind three commands on the engine. 8402 dispatches on the
 * opcode in the request's first word: 1 clears the staging buffer and reports the limits, 2
 * reports a file's size, 3 selects the file that later reads come from, and 4 commits the staged
 * bytes under a name. 8403 writes chunks into the staging buffer at an offset, and 8404 returns a
 * slice of the open file. All three responders and the setters share one State through a
 * shared_ptr and lock its mutex. A write runs info, chunks, then commit; a read runs open, then
 * chunks.
 */
#include "m23devicefiles.h"

#include <algorithm>

using tq70sim::CommandRule;

namespace {

// Reads a little-endian 32-bit word at `at`, for example bytes 01 02 00 00 give 513. A request too
// short to hold all four bytes yields 0, so missing fields read as zero.
uint32_t u32At(const Bytes& b, std::size_t at)
{
    if (b.size() < at + 4)
        return 0;
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Collects characters from `at` until the first zero byte, `width` bytes or the end of the buffer,
// whichever comes first. A name that fills all 21 bytes has no terminator and is cut at 21.
std::string nameAt(const Bytes& b, std::size_t at, std::size_t width)
{
    std::string name;
    for (std::size_t i = at; i < at + width && i < b.size() && b[i] != 0; ++i)
        name.push_back(char(b[i]));
    return name;
}

// Index 3 gives "log/stab/rec#3". setLogRecord and an open of "log/stab/rec" both use this, so
// they reach the same key.
std::string recordName(uint32_t index)
{
    return "log/stab/rec#" + std::to_string(index);
}

CommandRule withWord(CommandRule rule, uint16_t word)
{
    rule.word = word;
    return rule;
}

} // namespace

Bytes slice(const Bytes& b, std::size_t at, std::size_t n)
{
    return Bytes(b.begin() + at, b.begin() + at + n);
}

DeviceFiles::DeviceFiles(tq70sim::SimEngine& sim) : m_state(std::make_shared<State>()), m_sim(sim)
{
    // The responders capture this shared_ptr instead of `this`, so they hold their own reference
    // to the state.
    const std::shared_ptr<State> state = m_state;
    sim.setRule(8402, CommandRule::responder([state](const Bytes& request) {
                    std::lock_guard<std::mutex> lock(state->mutex);
                    // Each 8402 reply is 28 zero bytes. An unknown opcode gets all zeros, and any
                    // field a case does not set reads as 0.
                    Bytes reply(28, 0);
                    const uint32_t op = u32At(request, 0);
                    const std::string name = nameAt(request, 4, 21);
                    const uint32_t argument2 = u32At(request, 32);
                    switch (op) {
                    case 1:
                        state->staged.clear();
                        tq70sim::putU32(reply, 12, state->limits.writeChunk);
                        tq70sim::putU32(reply, 20, state->limits.capacity);
                        tq70sim::putU32(reply, 24, state->limits.info6);
                        break;
                    case 2:
                        // operator[] inserts an empty entry for an unknown name, so this reports
                        // size 0 and hasFile then returns true for that name.
                        tq70sim::putU32(reply, 0, uint32_t(state->files[name].size()));
                        break;
                    case 3:
                        // An open of "log/stab/rec" picks the record named by the second argument,
                        // so argument 3 opens "log/stab/rec#3". Any other name opens as given.
                        state->open = name == "log/stab/rec" ? recordName(argument2) : name;
                        tq70sim::putU32(reply, 4, uint32_t(state->files[state->open].size()));
                        tq70sim::putU32(reply, 16, state->limits.readChunk);
                        break;
                    case 4:
                        // This copies the staged bytes, so `staged` stays as it is until the next
                        // opcode 1 clears it.
                        state->files[name] = state->staged;
                        tq70sim::putU32(reply, 8, state->limits.commitWord);
                        break;
                    }
                    return reply;
                }));
    m_writeRule = withWord(CommandRule::responder([state](const Bytes& request) {
                               std::lock_guard<std::mutex> lock(state->mutex);
                               // A request shorter than the 8-byte header changes nothing.
                               if (request.size() < 8)
                                   return Bytes();
                               const uint32_t offset = u32At(request, 0);
                               const std::size_t n = request.size() - 8;
                               // Grows the buffer to cover the chunk and zero-fills any gap. For
                               // example, offset 4096 with 100 data bytes makes it at least 4196
                               // bytes long.
                               if (state->staged.size() < offset + n)
                                   state->staged.resize(offset + n);
                               std::copy(request.begin() + 8, request.end(), state->staged.begin() + offset);
                               return Bytes();
                           }),
                           0xFFFF);
    sim.setRule(8403, m_writeRule);
    m_readRule =
        withWord(CommandRule::responder([state](const Bytes& request) {
                     std::lock_guard<std::mutex> lock(state->mutex);
                     // With no file open, or an unknown name, operator[] yields an empty file, so
                     // the read returns nothing.
                     const Bytes& file = state->files[state->open];
                     const auto limit = state->readableBytes.find(state->open);
                     // A readableBytes entry caps the end of the data. 0 (setUnreadable) makes
                     // every read empty, and N (breakReadsAt) stops the data at byte N.
                     const std::size_t end = limit == state->readableBytes.end()
                                                 ? file.size()
                                                 : std::min(file.size(), limit->second);
                     // Offset and count are both clamped to the end. For example, end 100, offset
                     // 90 and count 4096 give 10 bytes, and an offset past the end gives an empty
                     // chunk.
                     const std::size_t offset = std::min<std::size_t>(u32At(request, 0), end);
                     const std::size_t n = std::min<std::size_t>(u32At(request, 4), end - offset);
                     return Bytes(file.begin() + offset, file.begin() + offset + n);
                 }),
                 0xFFFF);
    sim.setRule(8404, m_readRule);
}

void DeviceFiles::reportDelivered(uint16_t word)
{
    // Installs a copy of the read rule that carries the new word. m_readRule itself keeps 0xFFFF,
    // so later calls start from it.
    m_sim.setRule(8404, withWord(m_readRule, word));
}

void DeviceFiles::setLimits(const Limits& limits)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->limits = limits;
}

void DeviceFiles::takeNextChunkInPart(uint16_t taken)
{
    // The whole-chunk rule becomes the engine default first. Only then is a one-use copy that
    // reports `taken` installed for 8403.
    m_sim.setDefaultRule(m_writeRule);
    CommandRule partly = withWord(m_writeRule, taken);
    partly.uses = 1;
    m_sim.setRule(8403, partly);
}

void DeviceFiles::setFile(const std::string& name, const Bytes& content)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->files[name] = content;
}

void DeviceFiles::setLogRecord(uint32_t index, const Bytes& content)
{
    setFile(recordName(index), content);
}

void DeviceFiles::setUnreadable(const std::string& name, bool unreadable)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    if (unreadable)
        m_state->readableBytes[name] = 0;
    else
        m_state->readableBytes.erase(name);
}

void DeviceFiles::breakReadsAt(const std::string& name, std::size_t bytes)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->readableBytes[name] = bytes;
}

Bytes DeviceFiles::file(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    const auto it = m_state->files.find(name);
    return it == m_state->files.end() ? Bytes() : it->second;
}

bool DeviceFiles::hasFile(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->files.count(name) > 0;
}
