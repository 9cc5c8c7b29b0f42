// Records the events of one link and lets a test wait for them.
#pragma once

#include <comm.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LinkRecorder {
public:
    // Set by comm_connect; the event procedure checks it already holds the link's id.
    int connId = -1;
    // Runs inside the event procedure, on the link's thread, before the event is recorded.
    std::function<void(int connId, int event, const unsigned char *bytes, int length)> onEvent;

    LinkRecorder() = default;
    LinkRecorder(const LinkRecorder &) = delete;
    LinkRecorder &operator=(const LinkRecorder &) = delete;
    // The link must not outlive the recorder that its events go to.
    ~LinkRecorder()
    {
        if (connId > 0) {
            comm_disconnect(connId);
            waitForClosed();
        }
    }

    static int eventProc(int connId, int event, const unsigned char *bytes, int length, void *user)
    {
        auto *self = static_cast<LinkRecorder *>(user);
        if (self->onEvent)
            self->onEvent(connId, event, bytes, length);
        // Nothing of the recorder is touched after the lock is released: a test may destroy it then.
        std::lock_guard<std::mutex> lock(self->mutex_);
        if (connId != self->connId)
            self->eventBeforeId_ = true;
        if (!self->events_.empty() && self->events_.back() == COMM_EVENT_CLOSED)
            self->eventAfterClosed_ = true;
        if (self->events_.empty())
            self->thread_ = std::this_thread::get_id();
        else if (self->thread_ != std::this_thread::get_id())
            self->otherThread_ = true;
        self->events_.push_back(event & 0xFF);
        if (event == COMM_EVENT_RECEIVED) {
            self->received_.append(reinterpret_cast<const char *>(bytes), static_cast<size_t>(length));
            self->largestChunk_ = std::max(self->largestChunk_, length);
        }
        self->changed_.notify_all();
        return 0;
    }

    int connect(const std::string &connString, int rxChunk = COMM_MAX_RX_CHUNK, int idleMs = 20)
    {
        return comm_connect(&connId, connString.c_str(), &LinkRecorder::eventProc, rxChunk, idleMs, this);
    }

    // Waits (up to 10 s) until the predicate over the recorded events holds.
    bool waitFor(const std::function<bool(const std::vector<int> &, const std::string &)> &done)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return done(events_, received_); });
    }
    bool waitForEvent(int event)
    {
        return waitFor([event](const std::vector<int> &events, const std::string &) {
            return std::find(events.begin(), events.end(), event) != events.end();
        });
    }
    bool waitForBytes(const std::string &bytes)
    {
        return waitFor([&bytes](const std::vector<int> &, const std::string &received) {
            return received.find(bytes) != std::string::npos;
        });
    }
    bool waitForClosed() { return waitForEvent(COMM_EVENT_CLOSED); }

    std::vector<int> events() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    std::string received() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }
    int largestChunk() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return largestChunk_;
    }
    // Every event came with the id that comm_connect had already handed out, on one thread, none after 3.
    bool orderly() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return !eventBeforeId_ && !eventAfterClosed_ && !otherThread_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int> events_;
    std::string received_;
    int largestChunk_ = 0;
    std::thread::id thread_;
    bool eventBeforeId_ = false;
    bool eventAfterClosed_ = false;
    bool otherThread_ = false;
};
