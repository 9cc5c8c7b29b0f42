// A device peer on a loopback TCP port: answers the family probe (8007) with a TQ70 serial number and sends
// frames on request. Runs its own thread, so it keeps answering while the test's main thread blocks.
#pragma once

#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// A frame as the wire carries it, built here independently of the message layer.
QByteArray wireFrame(uint16_t id, const QByteArray& payload, uint16_t word = 0, uint8_t status = 0);

class ProbePeer
{
public:
    ProbePeer();
    ~ProbePeer();

    int port() const { return m_port; }
    // "NETW/127.0.0.1/<port>/1000", built with the message layer's builder.
    QByteArray connString() const;

    // Sends bytes on the accepted connection (from any thread); false when there is none.
    bool send(const QByteArray& bytes);
    // Sends frames of the id as fast as the link takes them until stopFlood or the link breaks.
    void startFlood(uint16_t id);
    void stopFlood();
    // Closes the accepted connection (the device sees link loss).
    void closeLink();

    int probesAnswered() const { return m_probes.load(); }
    bool linkBroken() const { return m_broken.load(); }

private:
    void run();
    void answer(const QByteArray& frame);

    int m_listenFd = -1;
    int m_port = 0;
    int m_wakeFd = -1;
    std::mutex m_writeLock;
    int m_linkFd = -1;
    std::atomic<int> m_probes{0};
    std::atomic<bool> m_broken{false};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_flooding{false};
    std::thread m_thread;
    std::thread m_flood;
};
