/*
 * Opens message-layer links and blocks until the library's open callback reports the link's id.
 * The callback records each opened id in a set guarded by a mutex, and waiters are woken through a
 * condition variable. Ids are never removed, so a later wait for the same id returns at once.
 */
#include "peerlink.h"

#include "mxx_comm.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

namespace {

std::mutex g_mutex;
std::condition_variable g_changed;
std::set<int> g_opened;

int noteOpened(int connId, int)
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_opened.insert(connId);
    }
    // Notified after the lock is released, so a woken waiter can take it at once.
    g_changed.notify_all();
    return 0;
}

} // namespace

int openLink(const std::string& connString, int timeoutMs)
{
    int conn = -1;
    if (MXX_connect(connString.c_str(), &conn, nullptr, nullptr, nullptr, noteOpened, nullptr, nullptr) != 0)
        return -1;
    std::unique_lock<std::mutex> lock(g_mutex);
    const bool opened = g_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                           [conn] { return g_opened.count(conn) > 0; });
    return opened ? conn : -1;
}

int openPeerLink(CapturePeer& peer, int timeoutMs)
{
    const int conn = openLink(peer.connString(), timeoutMs);
    return conn != -1 && peer.waitForClient(timeoutMs) ? conn : -1;
}
