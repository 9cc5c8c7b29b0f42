/*
 * Encodes and parses the probe's frames: a 12-byte header (magic, id, length, word, status, XOR
 * check) followed by the payload and its XOR check byte. FrameReader keeps bytes across feed
 * calls, emits each complete valid frame, and slides one byte past anything failing a check.
 */
#include "SimFrameCodec.h"

#include <algorithm>
#include <stdexcept>

namespace tq70sim {

namespace {

const uint8_t kMagic[4] = {'Q', 'I', 'R', 'T'};

uint8_t xorOf(const uint8_t* data, size_t length)
{
    uint8_t x = 0;
    for (size_t i = 0; i < length; ++i)
        x ^= data[i];
    return x;
}

} // namespace

Bytes encodeFrame(const SimFrame& frame)
{
    const size_t n = frame.payload.size();
    if (n > kMaxPayload)
        throw std::length_error("frame payload too large");
    Bytes out(kFrameHeaderSize + n + 1, 0);
    std::copy(kMagic, kMagic + 4, out.begin());
    putU16(out, 4, frame.id);
    // The length counts the payload plus its check byte: a 3-byte payload writes 4, giving a
    // 16-byte frame.
    putU16(out, 6, uint16_t(n + 1));
    putU16(out, 8, frame.word);
    out[10] = frame.status;
    // Makes the XOR over all twelve header bytes zero, which is what the reader tests.
    out[11] = xorOf(out.data(), 11);
    std::copy(frame.payload.begin(), frame.payload.end(), out.begin() + kFrameHeaderSize);
    out[kFrameHeaderSize + n] = xorOf(frame.payload.data(), n);
    return out;
}

void FrameReader::feed(const uint8_t* data, size_t length, std::vector<SimFrame>& frames)
{
    m_buffer.insert(m_buffer.end(), data, data + length);
    size_t pos = 0;
    while (true) {
        // Find the magic (or a prefix of it at the end of the buffer).
        while (pos < m_buffer.size()) {
            // At the buffer end only a prefix is compared, so a magic split across two feed calls
            // is kept.
            const size_t have = std::min<size_t>(4, m_buffer.size() - pos);
            if (std::equal(m_buffer.begin() + pos, m_buffer.begin() + pos + have, kMagic))
                break;
            ++pos;
        }
        if (m_buffer.size() - pos < kFrameHeaderSize)
            break;
        const uint8_t* head = m_buffer.data() + pos;
        if (xorOf(head, kFrameHeaderSize) != 0) {
            ++pos;
            continue;
        }
        const size_t lengthField = size_t(head[6] | (head[7] << 8));
        // Length 0 carries no check byte: a frame without payload.
        const size_t total = kFrameHeaderSize + lengthField;
        // A length above kMaxPayload + 1 is never encoded, so this position is treated as a false
        // magic.
        if (lengthField > kMaxPayload + 1) {
            ++pos;
            continue;
        }
        if (m_buffer.size() - pos < total)
            break;
        const uint8_t* body = head + kFrameHeaderSize;
        if (lengthField > 0 && xorOf(body, lengthField) != 0) {
            ++pos;
            continue;
        }
        SimFrame frame;
        frame.id = uint16_t(head[4] | (head[5] << 8));
        frame.word = uint16_t(head[8] | (head[9] << 8));
        frame.status = head[10];
        if (lengthField > 1)
            frame.payload.assign(body, body + lengthField - 1);
        frames.push_back(std::move(frame));
        pos += total;
    }
    // Drops consumed and skipped bytes; an incomplete frame starting at pos stays for the next
    // feed.
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + pos);
}

} // namespace tq70sim
