// The probe's own frame codec: "QIRT" magic, little-endian header with an XOR check,
// payload with an XOR check byte.
#pragma once

#include "LittleEndian.h"

namespace tq70sim {

constexpr size_t kFrameHeaderSize = 12;
constexpr size_t kMaxPayload = 65533;
constexpr uint16_t kRetryFrameId = 0x3001;
constexpr uint16_t kRejectFrameId = 0x3002;
constexpr uint16_t kDiscoveryAnswerId = 8600;
constexpr uint16_t kDiscoveryRequestId = 8601;

struct SimFrame
{
    uint16_t id = 0;
    uint16_t word = 0;
    uint8_t status = 0;
    Bytes payload;
};

// Whole frame bytes; throws std::length_error for a payload above kMaxPayload.
Bytes encodeFrame(const SimFrame& frame);

// Stream parser: feed received bytes, get complete frames in order. Bytes that do not form a
// valid frame are skipped until the next magic.
class FrameReader
{
public:
    void feed(const uint8_t* data, size_t length, std::vector<SimFrame>& frames);
    void reset() { m_buffer.clear(); }
    size_t pending() const { return m_buffer.size(); }

private:
    Bytes m_buffer;
};

} // namespace tq70sim
