#ifndef TESTS_SUPPORT_CAPTUREPEER_H
#define TESTS_SUPPORT_CAPTUREPEER_H

#include "testbytes.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// One frame as the peer received it.
struct PeerFrame
{
    int id = 0;
    int word = 0;
    int status = 0;
    Bytes payload;
};

// A device on a loopback TCP port that records every request frame and answers it by script. It has its own
// small frame codec so that a framing mistake of the code under test is not mirrored here.
class CapturePeer
{
public:
    struct Answer
    {
        int id = -1; // -1: the command number + 1000
        int word = 0;
        int status = 0;
        Bytes payload;
        bool silent = false;
    };

    CapturePeer();
    ~CapturePeer();
    CapturePeer(const CapturePeer&) = delete;
    CapturePeer& operator=(const CapturePeer&) = delete;

    int port() const { return m_port; }
    std::string connString() const;

    // Answers every later request of the command this way (the default: an empty reply with status 0; 8007 is
    // answered with the serial "C7001234", which identifies a TQ70 probe).
    void setAnswer(int command, const Answer& answer);
    void reply(int command, const Bytes& payload, int status = 0, int word = 0);
    void reject(int command);
    void silence(int command);

    // Sends raw bytes (an unsolicited frame) on the open link; false when no link is open.
    bool send(const Bytes& bytes);
    bool waitForRequests(std::size_t count, int timeoutMs = 10000);
    bool waitForClient(int timeoutMs = 10000);
    std::vector<PeerFrame> requests() const;
    // Requests of one command, in arrival order.
    std::vector<PeerFrame> requests(int command) const;
    // The payload of the one request of the command since the last clear; {0xDE, 0xAD} when there was not
    // exactly one.
    Bytes onlyPayload(int command) const;
    void clearRequests();

    static Bytes frame(int id, const Bytes& payload, int word = 0, int status = 0);

private:
    void run();
    bool serve(int client);
    void answer(int client, const PeerFrame& request);

    int m_listener = -1;
    int m_port = 0;
    int m_client = -1;
    int m_stopPipe[2] = {-1, -1};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<int, Answer> m_answers;
    std::vector<PeerFrame> m_requests;
};

#endif
