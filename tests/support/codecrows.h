#ifndef TESTS_SUPPORT_CODECROWS_H
#define TESTS_SUPPORT_CODECROWS_H

// Command tables for codecs of the flagship's shape (connection id first, wait flag last, 1000 ms unless a
// row says otherwise), and a GoogleTest fixture that runs them against one capturing peer: the request frame
// as captured, the time-out word, and the reply capacity (a reply of exactly the capacity is copied, one byte
// more is not).

#include "peerlink.h"

#include "comm.h"
#include "mxx_comm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace CodecRows {

inline const Bytes kIntBytes = {0x44, 0x33, 0x22, 0x11};
inline constexpr int kIntValue = 0x11223344;
inline constexpr unsigned char kUntouched = 0xEE;

struct Row
{
    const char* name;
    int command;
    Bytes request;
    int timeout;
    int capacity;
    bool hasStatus;
    std::function<int(int conn, const Bytes& request, unsigned char* reply, int* status)> call;
};

using Plain = int (*)(int, int);
using Send = int (*)(int, const void*, int);
using Value = int (*)(int, int, int);
using Fetch = int (*)(int, void*, int);
using Exchange = int (*)(int, const void*, void*, int);

inline Row plain(const char* name, int command, Plain f)
{
    return {name,
            command,
            {},
            1000,
            0,
            false,
            [f](int c, const Bytes&, unsigned char*, int*) { return f(c, 1); }};
}
inline Row send(const char* name, int command, std::size_t size, Send f)
{
    return {name,
            command,
            pattern(size, command),
            1000,
            0,
            false,
            [f](int c, const Bytes& r, unsigned char*, int*) { return f(c, r.data(), 1); }};
}
inline Row value(const char* name, int command, Value f)
{
    return {name, command, kIntBytes, 1000, 0, false, [f](int c, const Bytes&, unsigned char*, int*) {
                return f(c, kIntValue, 1);
            }};
}
inline Row fetch(const char* name, int command, int capacity, Fetch f)
{
    return {name, command, {}, 1000, capacity, false, [f](int c, const Bytes&, unsigned char* reply, int*) {
                return f(c, reply, 1);
            }};
}
inline Row exchange(const char* name, int command, std::size_t size, int capacity, Exchange f)
{
    return {name,
            command,
            pattern(size, command),
            1000,
            capacity,
            false,
            [f](int c, const Bytes& r, unsigned char* reply, int*) { return f(c, r.data(), reply, 1); }};
}

} // namespace CodecRows

class CodecPeerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(comm_init(), 0);
        s_peer = new CapturePeer;
        s_conn = openPeerLink(*s_peer);
        ASSERT_NE(s_conn, -1);
    }

    static void TearDownTestSuite()
    {
        MXX_disconnect(s_conn);
        delete s_peer;
        s_peer = nullptr;
        comm_shut();
    }

    // Runs one row against the peer: the request frame as captured, and a reply of capacity bytes copied
    // whole.
    static void runCodecRow(const CodecRows::Row& row)
    {
        SCOPED_TRACE(row.name);
        CapturePeer& peer = *s_peer;
        const Bytes exact = pattern(std::size_t(row.capacity), row.command + 11);
        std::vector<unsigned char> reply(std::size_t(row.capacity) + 16, CodecRows::kUntouched);
        int status = -7;

        peer.clearRequests();
        peer.reply(row.command, exact);
        ASSERT_EQ(row.call(s_conn, row.request, reply.data(), &status), 0);
        const auto frames = peer.requests(row.command);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].word, row.timeout);
        EXPECT_EQ(frames[0].status, 0);
        EXPECT_EQ(frames[0].payload, row.request);
        EXPECT_TRUE(std::equal(exact.begin(), exact.end(), reply.begin()));
        for (std::size_t i = exact.size(); i < reply.size(); ++i) {
            ASSERT_EQ(reply[i], CodecRows::kUntouched) << "byte " << i << " written past the capacity";
        }
        if (row.hasStatus) {
            EXPECT_EQ(status, 0);
        }

        // One byte more than the capacity is not copied.
        std::fill(reply.begin(), reply.end(), CodecRows::kUntouched);
        peer.reply(row.command, pattern(std::size_t(row.capacity) + 1, 5));
        EXPECT_EQ(row.call(s_conn, row.request, reply.data(), &status), 0);
        for (std::size_t i = 0; i < reply.size(); ++i) {
            ASSERT_EQ(reply[i], CodecRows::kUntouched) << "oversize reply copied at byte " << i;
        }

        if (row.hasStatus) {
            // An error status fails the call and reaches the status out; nothing is copied.
            peer.reply(row.command, exact, 3);
            status = -7;
            EXPECT_EQ(row.call(s_conn, row.request, reply.data(), &status), 1);
            EXPECT_EQ(status, 3);
            for (std::size_t i = 0; i < reply.size(); ++i) {
                ASSERT_EQ(reply[i], CodecRows::kUntouched);
            }
        }
        peer.reply(row.command, {});
    }

    static inline CapturePeer* s_peer = nullptr;
    static inline int s_conn = -1;
};

#endif
