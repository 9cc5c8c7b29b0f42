// A second frame of the reply's id that arrives right after the wait has taken the reply: the wait is widened
// from the test's side (the transport calls of the layer are wrapped at link time, see CMakeLists.txt) so the
// frame comes exactly while the caller reads its reply slot.
#include <atomic>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

#include "loopback_peer.h"
#include "mxx_comm.h"
#include "test_link.h"
#include "wire.h"

using wire::Bytes;
using wire::encode;

extern "C" {
int __real_comm_wait_response(int connId, int *length1, int *length2, int *length3, int timeoutMs);
int __real_comm_fill_rsp_buff(int connId, int id, const void *frame, int frameLength);
int __wrap_comm_wait_response(int connId, int *length1, int *length2, int *length3, int timeoutMs);
int __wrap_comm_fill_rsp_buff(int connId, int id, const void *frame, int frameLength);
}

namespace {

struct Gap
{
    std::atomic<LoopbackPeer *> peer{nullptr}; // set: the next reply is followed by `second` inside the gap
    Bytes second;
    std::mutex mutex;
    std::condition_variable offered;
    int secondOffers = 0;
    int secondTaken = -1; // comm_fill_rsp_buff's result for the second frame
} gap;

} // namespace

int __wrap_comm_fill_rsp_buff(int connId, int id, const void *frame, int frameLength)
{
    const int result = __real_comm_fill_rsp_buff(connId, id, frame, frameLength);
    const auto *bytes = static_cast<const uint8_t *>(frame);
    std::lock_guard<std::mutex> lock(gap.mutex);
    if (!gap.second.empty() && Bytes(bytes, bytes + frameLength) == gap.second) {
        ++gap.secondOffers;
        gap.secondTaken = result;
        gap.offered.notify_all();
    }
    return result;
}

int __wrap_comm_wait_response(int connId, int *length1, int *length2, int *length3, int timeoutMs)
{
    const int result = __real_comm_wait_response(connId, length1, length2, length3, timeoutMs);
    LoopbackPeer *peer = gap.peer.exchange(nullptr);
    if (peer && result == 0) {
        EXPECT_TRUE(peer->send(gap.second));
        std::unique_lock<std::mutex> lock(gap.mutex);
        EXPECT_TRUE(gap.offered.wait_for(lock, std::chrono::seconds(10), [] { return gap.secondOffers > 0; }));
    }
    return result;
}

TEST(Transaction, FrameArrivingWhileTheReplyIsReadLeavesItIntact)
{
    const Bytes first = encode(9203, 0xA, 0, Bytes(100, 0xAA));
    gap.second = encode(9203, 0xB, 0, Bytes(20, 0xBB));
    LoopbackPeer peer([&](const wire::Frame &request) { return request.id == 8203 ? first : Bytes{}; });
    TestLink link(peer.connString());
    gap.peer = &peer;

    Bytes reply(200, 0);
    int replyLength = 0, word = 0, status = -1;
    ASSERT_EQ(MXX_send_cmd(link.id(), 8203, nullptr, 0, reply.data(), int(reply.size()), &replyLength, &word,
                           &status, 5000, 1),
              0);
    EXPECT_EQ(replyLength, 100);
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 100), Bytes(100, 0xAA));
    EXPECT_EQ(word, 0xA);
    EXPECT_EQ(status, 0);
    std::lock_guard<std::mutex> lock(gap.mutex);
    EXPECT_EQ(gap.secondOffers, 1);
    EXPECT_EQ(gap.secondTaken, 1) << "no slot may take the second frame";
}
