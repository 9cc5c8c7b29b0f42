// The layer against the simulated TQ70 probe on loopback.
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
