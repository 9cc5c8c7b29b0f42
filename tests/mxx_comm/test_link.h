// A link opened through the layer to a loopback peer, with its callbacks recorded.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "mxx_comm.h"
#include "wire.h"

struct LinkRecord
{
    std::mutex mutex;
    std::condition_variable changed;
    int family = -1;
    int connectedCalls = 0;
    bool closed = false;
    std::vector<wire::Frame> hooked;

    template <class Pred> bool waitFor(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, limit, pred);
    }
};

// Callbacks that record into the LinkRecord owner.
void recordConnected(int connId, MXX_context *context, int familyId, void *owner);
void recordClosed(int connId, MXX_context *context, void *owner);
int recordHook(int connId, MXX_context *context, const MXX_frame *frame, void *owner);
wire::Frame toWireFrame(const MXX_frame *frame);

// A probe callback that sends nothing and marks the link open (its first call comes with the open event).
int markOpenProbe(int connId, int attempt);
bool waitOpen(int connId, std::chrono::milliseconds limit = std::chrono::seconds(10));

class TestLink
{
public:
    // Opens the link with the given probe pair; null probe: markOpenProbe.
    explicit TestLink(const std::string &connString, MXX_probe_fn probe = nullptr,
                      MXX_probe_test_fn probeTest = nullptr);
    ~TestLink();
    int id() const { return m_id; }
    LinkRecord &record() { return m_record; }
    bool close(); // disconnects and waits for the closed callback

private:
    LinkRecord m_record;
    int m_id = -1;
};
