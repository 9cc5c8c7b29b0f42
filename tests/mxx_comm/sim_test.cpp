// The layer against the simulated TQ70 probe on loopback.
#include <atomic>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "SimEngine.h"
#include "mdd.h"
#include "mxx_comm.h"
#include "test_link.h"

using namespace std::chrono_literals;

namespace {

std::string connString(const tq70sim::SimEngine &sim)
{
    char out[MXX_CONN_STRING_SIZE];
    EXPECT_EQ(MXX_make_net_conn_string(out, "127.0.0.1", sim.port()), 0);
    return out;
}

struct SimLink : ::testing::Test
{
    tq70sim::SimEngine sim;
    void SetUp() override { ASSERT_TRUE(sim.start()); }
};

} // namespace

TEST_F(SimLink, IdentifiesAsTq70WithThreeTries)
{
    TestLink link(connString(sim), MDD_probe, MDD_test_probe);
    ASSERT_TRUE(link.record().waitFor([&] { return link.record().connectedCalls > 0; }));
    EXPECT_EQ(link.record().family, MDD_FAMILY_M30);
    EXPECT_EQ(MXX_get_cmd_num_try(link.id()), 3);
    EXPECT_EQ(MXX_wait_connected(link.id(), 10000), 0);
    EXPECT_EQ(sim.log().count(8007), 1u);
}

TEST_F(SimLink, RetriesWithinTheTriesThenGivesUp)
{
    TestLink link(connString(sim), MDD_probe, MDD_test_probe);
    ASSERT_TRUE(link.record().waitFor([&] { return link.record().connectedCalls > 0; }));

    sim.setRule(8007, tq70sim::CommandRule::retry(2));
    char serial[9] = {};
    int length = 0;
    EXPECT_EQ(MXX_send_cmd(link.id(), 8007, nullptr, 0, serial, 8, &length, nullptr, nullptr, 1000, 1), 0);
    EXPECT_EQ(length, 8);
    EXPECT_STREQ(serial, "C7001234");

    sim.setRule(8007, tq70sim::CommandRule::retry(3));
    EXPECT_EQ(MXX_send_cmd(link.id(), 8007, nullptr, 0, serial, 8, &length, nullptr, nullptr, 1000, 1), 1);
    EXPECT_EQ(sim.log().count(8007), 1u + 3u + 3u);
}

TEST_F(SimLink, OversizeReplyCopiesNothing)
{
    TestLink link(connString(sim));
    sim.setRule(8001, tq70sim::CommandRule::oversize(415));
    unsigned char version[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    int length = -1, status = -1;
    EXPECT_EQ(MXX_send_cmd(link.id(), 8001, nullptr, 0, version, 8, &length, nullptr, &status, 1000, 1), 0);
    EXPECT_EQ(length, -1);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(version[0], 1);
}

// Two threads run commands on one link at once: each transaction has the link's response slots to itself, so
// every reply answers its own request and each request goes out once.
TEST_F(SimLink, ConcurrentCommandsOnOneLinkGetTheirOwnReplies)
{
    TestLink link(connString(sim));
    const auto echo = [](const tq70sim::Bytes &request) { return request; };
    sim.setRule(8402, tq70sim::CommandRule::responder(echo));
    sim.setRule(8403, tq70sim::CommandRule::responder(echo));
    constexpr int kRounds = 200;
    std::atomic<int> failures{0};
    const auto hammer = [&](int command, uint8_t tag) {
        for (int i = 0; i < kRounds && failures == 0; ++i) {
            const unsigned char request[] = {tag, uint8_t(i), uint8_t(i >> 8), uint8_t(i * 7)};
            unsigned char reply[sizeof request] = {};
            int length = 0;
            const int result = MXX_send_cmd(link.id(), command, request, sizeof request, reply, sizeof reply,
                                            &length, nullptr, nullptr, 2000, 1);
            if (result != 0 || length != int(sizeof request) || std::memcmp(reply, request, sizeof request) != 0) {
                ADD_FAILURE() << "command " << command << " round " << i << ": result " << result;
                ++failures;
            }
        }
    };
    std::thread other(hammer, 8403, 'B');
    hammer(8402, 'A');
    other.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(sim.log().count(8402), size_t(kRounds));
    EXPECT_EQ(sim.log().count(8403), size_t(kRounds));
}

// A caller that finds the link busy waits for its turn only within its own time-out; it then ends with "no
// answer" and sends nothing, while the running transaction goes on to its own end.
TEST_F(SimLink, WaitForTheLinkEndsWithTheCallersTimeout)
{
    TestLink link(connString(sim));
    sim.setRule(8203, tq70sim::CommandRule::silence());
    std::atomic<bool> firstDone{false};
    std::thread first([&] {
        EXPECT_EQ(MXX_send_cmd(link.id(), 8203, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, 1000, 1), 255);
        firstDone = true;
    });
    ASSERT_TRUE(sim.log().waitFor(8203, 1, 10s));
    int word = -1;
    EXPECT_EQ(MXX_send_cmd(link.id(), 8007, nullptr, 0, nullptr, 0, nullptr, &word, nullptr, 50, 1), 255);
    EXPECT_FALSE(firstDone) << "the second caller waited for the first to end";
    EXPECT_EQ(word, -1);
    first.join();
    EXPECT_EQ(sim.log().count(8007), 0u);
    // Once the link is free again the next caller gets its turn at once.
    char serial[9] = {};
    EXPECT_EQ(MXX_send_cmd(link.id(), 8007, nullptr, 0, serial, 8, nullptr, nullptr, nullptr, 1000, 1), 0);
    EXPECT_STREQ(serial, "C7001234");
}
