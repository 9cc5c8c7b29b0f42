// A device stand-in on a loopback TCP port: reads request frames and answers them as scripted.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "wire.h"

class LoopbackPeer
{
public:
    // Gets each request frame; returns the bytes to send back (empty: stay silent).
    using Responder = std::function<wire::Bytes(const wire::Frame &request)>;

    explicit LoopbackPeer(Responder responder = {});
    ~LoopbackPeer();

    std::string connString() const;
    // Sends bytes unasked; false when no link is accepted yet or the write failed.
    bool send(const wire::Bytes &bytes);

    bool waitForRequests(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Waits until count requests with this id have come.
    bool waitForRequestsOf(uint16_t id, size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10));
    bool waitForAccepted(std::chrono::milliseconds limit = std::chrono::seconds(10));
    bool waitForEnd(std::chrono::milliseconds limit = std::chrono::seconds(10));
    std::vector<wire::Frame> requests();
    size_t rawByteCount();

private:
    void run();
    void serve(int socket);

    Responder m_responder;
    int m_listen = -1;
    int m_port = 0;
    int m_wake[2] = {-1, -1};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_client = -1;
    bool m_ended = false;
    size_t m_rawBytes = 0;
    std::vector<wire::Frame> m_requests;
    std::thread m_thread;
};
