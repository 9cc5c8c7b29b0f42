// A blocking loopback client of the simulated probe for the tests.
#pragma once

#include "SimFrameCodec.h"

#include <optional>
#include <string>

class SimTestClient
{
public:
    SimTestClient() = default;
    ~SimTestClient();
    bool connectTcp(const std::string& host, uint16_t port);
    bool openPath(const std::string& path); // a pseudo-terminal
    void send(const tq70sim::SimFrame& frame);
    // The next frame, or nothing when none arrives within the time-out or the link closed.
    std::optional<tq70sim::SimFrame> next(int timeoutMs = 5000);
    // Sends a request and returns the first frame that answers it.
    std::optional<tq70sim::SimFrame> request(uint16_t command, tq70sim::Bytes payload = {},
                                             uint16_t word = 1000);
    // True when the peer closes the link within the time-out.
    bool waitClosed(int timeoutMs = 5000);

private:
    int m_fd = -1;
    tq70sim::FrameReader m_reader;
    std::vector<tq70sim::SimFrame> m_frames;
    bool m_closed = false;
};
