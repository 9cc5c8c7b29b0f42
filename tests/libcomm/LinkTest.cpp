// TCP links on loopback: event order, response slots, writes and closed links.
#include "LinkRecorder.h"
#include "LoopbackPeer.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <future>

namespace {

// Each test runs between comm_init and comm_shut. The shut test calls comm_shut itself and then
// comm_init again, so TearDown's comm_shut still pairs with an init.
class LinkTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(comm_init(), 0); }
    void TearDown() override { comm_shut(); }
};

// IDLE events arrive in numbers that depend on timing, so tests that expect an exact sequence
// strip them first. The vector is taken by value, so the caller's copy is left as it was. Example:
// {IDLE, ERROR, IDLE, CLOSED} becomes {ERROR, CLOSED}.
std::vector<int> withoutIdle(std::vector<int> events)
{
    events.erase(std::remove(events.begin(), events.end(), COMM_EVENT_IDLE), events.end());
    return events;
}

TEST_F(LinkTest, eventsComeInOrderOnOneThreadAndClosedIsLast)
{
    LoopbackPeer peer;
    LinkRecorder link;
    // An rxChunk of 1000 forces the 5000-byte payload to come as at least five RECEIVED events,
    // which the largestChunk check further down confirms.
    ASSERT_EQ(link.connect(peer.connString(), 1000, 20), 0);
    ASSERT_GT(link.connId, 0);
    ASSERT_TRUE(peer.accept());
    ASSERT_TRUE(link.waitForEvent(COMM_EVENT_OPEN));

    const std::string payload(5000, 'x');
    ASSERT_TRUE(peer.send(payload));
    ASSERT_TRUE(link.waitForBytes(payload));
    // Silence after the bytes: receive idle, again and again.
    ASSERT_TRUE(link.waitFor([](const std::vector<int> &events, const std::string &) {
        // Searching from the end finds the latest RECEIVED, so only the IDLE events after the last
        // data are counted. Example: … RECEIVED, IDLE, IDLE, IDLE gives 3 and the wait ends.
        auto lastBytes = std::find(events.rbegin(), events.rend(), COMM_EVENT_RECEIVED);
        return std::count(events.rbegin(), lastBytes, COMM_EVENT_IDLE) >= 3;
    }));
    EXPECT_EQ(comm_disconnect(link.connId), 0);
    ASSERT_TRUE(link.waitForClosed());

    // This is a snapshot taken after CLOSED was recorded, so later checks read a fixed list.
    const std::vector<int> events = link.events();
    EXPECT_EQ(events.front(), COMM_EVENT_OPEN);
    EXPECT_EQ(events.back(), COMM_EVENT_CLOSED);
    EXPECT_EQ(std::count(events.begin(), events.end(), COMM_EVENT_CLOSED), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), COMM_EVENT_ERROR), 0);
    EXPECT_LE(link.largestChunk(), 1000);
    EXPECT_EQ(link.received(), payload);
    EXPECT_TRUE(link.orderly());
}

// The port is bound but not listening, so the TCP connect is refused. comm_connect still returns
// 0, because the failure arrives later as events.
TEST_F(LinkTest, refusedPortGivesErrorThenClosed)
{
    LoopbackPeer refusing(false);
    LinkRecorder link;
    ASSERT_EQ(link.connect(refusing.connString()), 0);
    ASSERT_TRUE(link.waitForClosed());
    EXPECT_EQ(withoutIdle(link.events()), (std::vector<int>{COMM_EVENT_ERROR, COMM_EVENT_CLOSED}));
    EXPECT_TRUE(link.orderly());
}

// The far side closing its socket must end the link. Afterwards the id reports state 0, the same
// value that unknown ids give.
TEST_F(LinkTest, peerClosingEndsTheLink)
{
    LoopbackPeer peer;
    LinkRecorder link;
    ASSERT_EQ(link.connect(peer.connString()), 0);
    ASSERT_TRUE(peer.accept());
    ASSERT_TRUE(link.waitForEvent(COMM_EVENT_OPEN));
    peer.closeConnection();
    ASSERT_TRUE(link.waitForClosed());
    EXPECT_EQ(link.events().back(), COMM_EVENT_CLOSED);
    EXPECT_EQ(comm_get_state(link.connId), 0);
}

TEST_F(LinkTest, writesReachThePeerAlsoFromTheLinksOwnThread)
{
    LoopbackPeer peer;
    LinkRecorder link;
    std::promise<int> probeWritten;
    // onEvent runs on the link's own thread, so a write from there must complete without blocking
    // that thread's event handling. The promise carries the result back, and get() blocks until
    // OPEN was handled.
    link.onEvent = [&](int connId, int event, const unsigned char *, int) {
        if (event == COMM_EVENT_OPEN) // as the message layer sends its probe
            probeWritten.set_value(comm_write(connId, "probe", 5, 0, 1000));
    };
    ASSERT_EQ(link.connect(peer.connString()), 0);
    ASSERT_TRUE(peer.accept());
    EXPECT_EQ(probeWritten.get_future().get(), 0);
    EXPECT_EQ(peer.receive(5), "probe");

    const std::string big(300000, 'b'); // more than the socket takes at once
    std::string bigReceived;
    // The peer must drain the data while comm_write runs. Otherwise the socket buffers fill and
    // the write could not finish within its 10000 limit.
    std::thread reader([&] { bigReceived = peer.receive(big.size()); });
    EXPECT_EQ(comm_write(link.connId, big.data(), static_cast<int>(big.size()), 0, 10000), 0);
    reader.join();
    EXPECT_EQ(bigReceived, big);
}

TEST_F(LinkTest, writeThatCannotFinishFailsAndClosingWakesIt)
{
    // 32 << 20 is 33554432 bytes, so the write cannot complete while the peer stops reading.
    const std::string flood(32 << 20, 'f'); // far more than loopback socket buffers hold
    {
        LoopbackPeer peer;
        LinkRecorder link;
        ASSERT_EQ(link.connect(peer.connString()), 0);
        ASSERT_TRUE(peer.accept());
        ASSERT_TRUE(link.waitForEvent(COMM_EVENT_OPEN));
        // The write runs on its own thread so that this thread can close the link while the write
        // is blocked.
        auto blocked = std::async(std::launch::async, [&] {
            return comm_write(link.connId, flood.data(), static_cast<int>(flood.size()), 0, 600000);
        });
        // One byte arriving proves the write started before the disconnect.
        ASSERT_EQ(peer.receive(1), "f") << "the write has begun; the peer reads no more, so it blocks";
        ASSERT_EQ(comm_disconnect(link.connId), 0);
        // The write's limit is 600000, far beyond the 60 s waited here, so a ready result shows
        // the close woke it.
        ASSERT_EQ(blocked.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        EXPECT_EQ(blocked.get(), COMM_ERR_WRITE);
        ASSERT_TRUE(link.waitForClosed());
    }
    // With a peer that never reads, the second write can only end by its limit of 50. The
    // recorder's destructor then disconnects the link and waits for CLOSED.
    LoopbackPeer peer; // never reads
    LinkRecorder link;
    ASSERT_EQ(link.connect(peer.connString()), 0);
    ASSERT_TRUE(peer.accept());
    ASSERT_TRUE(link.waitForEvent(COMM_EVENT_OPEN));
    EXPECT_EQ(comm_write(link.connId, flood.data(), static_cast<int>(flood.size()), 0, 50), COMM_ERR_WRITE);
}

// A failed write must not read as one of the message layer's own results (reject, no answer, local failure).
static_assert(COMM_ERR_WRITE != 1 && COMM_ERR_WRITE != 255 && COMM_ERR_WRITE != -1 && COMM_ERR_WRITE != 0,
              "COMM_ERR_WRITE must differ from the message layer's results");

// After its close, the old id behaves like ids that were never issued (0, -1, 999999). The other
// arguments are well formed, so each refusal comes from the id alone.
TEST_F(LinkTest, closedAndUnknownLinksRefuseEveryCall)
{
    LoopbackPeer peer;
    LinkRecorder link;
    ASSERT_EQ(link.connect(peer.connString()), 0);
    ASSERT_TRUE(peer.accept());
    ASSERT_TRUE(link.waitForEvent(COMM_EVENT_OPEN));
    ASSERT_EQ(comm_disconnect(link.connId), 0);
    ASSERT_TRUE(link.waitForClosed());

    unsigned char slot[64];
    // length starts at -1, so a 0 shows that comm_wait_response wrote it even though it failed.
    int length = -1;
    for (int id : {link.connId, 0, -1, 999999}) {
        EXPECT_EQ(comm_write(id, "x", 1, 0, 100), COMM_ERR_WRITE);
        EXPECT_NE(comm_disconnect(id), 0);
        EXPECT_NE(comm_hook_response(id, 9007, slot, 64, 0, nullptr, 0, 0, nullptr, 0), 0);
        EXPECT_NE(comm_fill_rsp_buff(id, 9007, "frame", 5), 0);
        EXPECT_EQ(comm_wait_response(id, &length, nullptr, nullptr, 10), -1);
        EXPECT_EQ(length, 0);
        EXPECT_NE(comm_unhook_response(id), 0);
        EXPECT_NE(comm_signal_connected(id), 0);
        EXPECT_EQ(comm_get_state(id), 0);
    }

    // A new link never takes the closed one's id.
    LinkRecorder next;
    // The peer still listens with a backlog of 4, so this link can connect without an accept. Only
    // its id is checked.
    ASSERT_EQ(next.connect(peer.connString()), 0);
    EXPECT_GT(next.connId, link.connId);
}

// Four threads write 64-byte records, each record filled with one letter ('a' to 'd'), until a
// write fails. The close lands while they are still writing.
TEST_F(LinkTest, writesRacingTheCloseFailCleanlyAndReachNoOtherDescriptor)
{
    LoopbackPeer peer;
    LinkRecorder link;
    ASSERT_EQ(link.connect(peer.connString()), 0);
    ASSERT_TRUE(peer.accept());
    ASSERT_TRUE(link.waitForEvent(COMM_EVENT_OPEN));
    std::string stream;
    // The reader runs for the whole test, so the socket never fills. Its receive(npos) ends only
    // when the link's end closes or after 10 s of silence.
    std::thread reader([&] { stream = peer.receive(std::string::npos); }); // until the link's end

    constexpr int writers = 4;
    constexpr size_t recordSize = 64;
    std::mutex mutex;
    std::condition_variable changed;
    int writing = 0;
    std::vector<size_t> sent(writers, 0);
    std::vector<int> failure(writers, 0);
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        // sent[w] and failure[w] are each touched by one writer only and read after join, so they
        // need no lock. Only the writing counter is shared.
        threads.emplace_back([&, w] {
            const std::string record(recordSize, static_cast<char>('a' + w));
            int result;
            while ((result = comm_write(link.connId, record.data(), static_cast<int>(recordSize), 0, 10000)) == 0) {
                // Each writer reports its first successful write once. The close therefore waits
                // until all four have written at least one record.
                if (++sent[w] == 1) {
                    std::lock_guard<std::mutex> lock(mutex);
                    ++writing;
                    changed.notify_all();
                }
            }
            failure[w] = result;
        });
    }
    {
        std::unique_lock<std::mutex> lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return writing == writers; }));
    }
    EXPECT_EQ(comm_disconnect(link.connId), 0);
    // Descriptors opened while the writers still run take the numbers that the close frees.
    std::vector<std::array<int, 2>> others(8);
    // New descriptors take the lowest free numbers, including the one the link's socket held. A
    // write that still used that number would deliver link bytes into one of these pairs.
    for (auto &pair : others)
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair.data()), 0);
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_TRUE(link.waitForClosed());
    reader.join();

    size_t total = 0;
    for (int w = 0; w < writers; ++w) {
        EXPECT_EQ(failure[w], COMM_ERR_WRITE) << w;
        total += sent[w];
    }
    // Every write that succeeded arrived whole and unmixed; one that failed may have left a part at the end.
    ASSERT_GE(stream.size(), total * recordSize);
    EXPECT_LT(stream.size(), (total + 1) * recordSize);
    // stream[at] is a block's first byte. The whole 64-byte block must repeat it, so no two
    // writers' bytes interleave inside a record.
    for (size_t at = 0; at < total * recordSize; at += recordSize)
        ASSERT_EQ(stream.substr(at, recordSize), std::string(recordSize, stream[at])) << at;
    for (auto &pair : others) {
        char byte;
        // MSG_DONTWAIT makes recv return -1 at once on an empty socket instead of blocking, so any
        // byte found here is a leak. pair[0] stays open until after the check, so recv cannot
        // return 0.
        EXPECT_EQ(recv(pair[1], &byte, 1, MSG_DONTWAIT), -1) << "bytes of the link reached another descriptor";
        close(pair[0]);
        close(pair[1]);
    }
}

// Disconnecting from inside the event procedure, on the link's own thread, must still deliver
// CLOSED. Once idles are removed, the sequence must be exactly OPEN then CLOSED.
TEST_F(LinkTest, closingFromTheLinksOwnEventProcedure)
{
    LoopbackPeer peer;
    LinkRecorder link;
    link.onEvent = [](int connId, int event, const unsigned char *, int) {
        if (event == COMM_EVENT_OPEN)
            comm_disconnect(connId);
    };
    ASSERT_EQ(link.connect(peer.connString()), 0);
    ASSERT_TRUE(peer.accept());
    ASSERT_TRUE(link.waitForClosed());
    EXPECT_EQ(withoutIdle(link.events()), (std::vector<int>{COMM_EVENT_OPEN, COMM_EVENT_CLOSED}));
}

TEST_F(LinkTest, stateIteratorAndIdentification)
{
    LoopbackPeer peer;
    LinkRecorder first;
    LinkRecorder second;
    ASSERT_EQ(first.connect(peer.connString()), 0);
    ASSERT_TRUE(peer.accept());
    ASSERT_TRUE(first.waitForEvent(COMM_EVENT_OPEN));
    ASSERT_EQ(second.connect(peer.connString()), 0);

    // comm_get_data yields each live link's id and the user pointer given to comm_connect, here
    // each recorder's address. The walk must give exactly these two, in the order they were
    // connected.
    std::vector<std::pair<int, void *>> walked;
    comm_data_cntr_t iterator;
    ASSERT_EQ(comm_data_cntr_init(&iterator), 0);
    int id = 0;
    void *user = nullptr;
    while (comm_get_data(&iterator, &id, &user))
        walked.emplace_back(id, user);
    EXPECT_EQ(walked, (std::vector<std::pair<int, void *>>{{first.connId, &first}, {second.connId, &second}}));

    // State 2 after OPEN becomes 3 only through comm_signal_connected. comm_wait_connected with a
    // limit of 1 fails before the signal and returns 0 after it.
    EXPECT_EQ(comm_get_state(first.connId), 2);
    EXPECT_NE(comm_wait_connected(first.connId, 1), 0);
    EXPECT_EQ(comm_signal_connected(first.connId), 0);
    EXPECT_EQ(comm_wait_connected(first.connId, 1000), 0);
    EXPECT_EQ(comm_get_state(first.connId), 3);
}

TEST_F(LinkTest, shutClosesEveryLinkBeforeReturning)
{
    LoopbackPeer peer;
    LinkRecorder first;
    LinkRecorder second;
    ASSERT_EQ(first.connect(peer.connString()), 0);
    ASSERT_EQ(second.connect(peer.connString()), 0);
    ASSERT_TRUE(first.waitForEvent(COMM_EVENT_OPEN));
    ASSERT_TRUE(second.waitForEvent(COMM_EVENT_OPEN));
    // A link asked for while the library stops is refused.
    const std::string connString = peer.connString();
    // This is atomic because the CLOSED handler writes it on the link's thread while the test
    // thread reads it after comm_shut.
    std::atomic<int> connectWhileStopping{0};
    first.onEvent = [&](int, int event, const unsigned char *, int) {
        int id = -1;
        if (event == COMM_EVENT_CLOSED)
            connectWhileStopping = comm_connect(&id, connString.c_str(), &LinkRecorder::eventProc, 0, 0, nullptr);
    };
    // comm_shut returns only after both links delivered CLOSED, so the checks below need no
    // waiting.
    ASSERT_EQ(comm_shut(), 0);
    EXPECT_NE(connectWhileStopping.load(), 0);
    EXPECT_EQ(first.events().back(), COMM_EVENT_CLOSED);
    EXPECT_EQ(second.events().back(), COMM_EVENT_CLOSED);
    comm_data_cntr_t iterator;
    comm_data_cntr_init(&iterator);
    // After shut the walk yields nothing, and null output pointers are accepted when there is
    // nothing to report.
    EXPECT_EQ(comm_get_data(&iterator, nullptr, nullptr), 0);

    // Started again, the library opens links again.
    ASSERT_EQ(comm_init(), 0);
    LinkRecorder third;
    ASSERT_EQ(third.connect(connString), 0);
    EXPECT_TRUE(third.waitForEvent(COMM_EVENT_OPEN));
}

TEST_F(LinkTest, badArgumentsAreRefused)
{
    LinkRecorder link;
    EXPECT_NE(link.connect(""), 0);
    EXPECT_NE(link.connect("NETW/127.0.0.1/1"), 0);
    int id = -1;
    EXPECT_NE(comm_connect(nullptr, "NETW/127.0.0.1/1/1000", &LinkRecorder::eventProc, 4096, 200, &link), 0);
    EXPECT_NE(comm_connect(&id, "NETW/127.0.0.1/1/1000", nullptr, 4096, 200, &link), 0);
    EXPECT_NE(comm_connect(&id, nullptr, &LinkRecorder::eventProc, 4096, 200, &link), 0);
    // Every refusal happens before any id is handed out or any event is sent. connId also stays
    // -1, so the recorder's destructor does not disconnect.
    EXPECT_EQ(id, -1);
    EXPECT_TRUE(link.events().empty());
}

// Response slots, fed the way the message layer feeds them: from the link's event procedure.
class ResponseSlotTest : public LinkTest {
protected:
    void SetUp() override
    {
        // comm_init must run before the connect below. A failing ASSERT in SetUp ends the test
        // before its body runs.
        LinkTest::SetUp();
        // Each received chunk is offered as one frame, with its first byte as the slot id. arrive
        // sends the next frame only after the previous one is recorded, so separate sends are not
        // merged into one chunk.
        link.onEvent = [](int connId, int event, const unsigned char *bytes, int length) {
            if (event == COMM_EVENT_RECEIVED) // one frame per chunk: its first byte names the slot
                comm_fill_rsp_buff(connId, bytes[0], bytes, length);
        };
        ASSERT_EQ(link.connect(peer.connString(), COMM_MAX_RX_CHUNK, 0), 0);
        ASSERT_TRUE(peer.accept());
        ASSERT_TRUE(link.waitForEvent(COMM_EVENT_OPEN));
    }
    // Sends one frame and waits until the link has offered it to the slots.
    void arrive(const std::string &frame)
    {
        // received accumulates, so waiting only for frame could match an earlier identical frame.
        // Example: before "Rreply" and frame "Rother" wait for "RreplyRother".
        const std::string before = link.received();
        ASSERT_TRUE(peer.send(frame));
        ASSERT_TRUE(link.waitForBytes(before + frame));
    }

    // Members are destroyed in reverse order, so link disconnects and waits for CLOSED while peer
    // still exists.
    LoopbackPeer peer;
    LinkRecorder link;
    // Slot sizes of 16, 8 and 8 bytes decide which frames fit. A 23-byte 'J' frame does not fit
    // reject.
    unsigned char reply[16] = {};
    unsigned char reject[8] = {};
    unsigned char retry[8] = {};
};

TEST_F(ResponseSlotTest, frameBeforeTheWaitIsReportedOnce)
{
    // This arms three slots for this link: id 'R' into reply, 'J' into reject and 'T' into retry,
    // each bounded by its buffer size.
    ASSERT_EQ(comm_hook_response(link.connId, 'R', reply, sizeof reply, 'J', reject, sizeof reject, 'T', retry,
                                 sizeof retry),
              0);
    arrive("Rreply");
    int lengths[3] = {-1, -1, -1};
    // The frame is stored whole, id byte included, so reply's length is 6. Slots that took nothing
    // report 0.
    EXPECT_EQ(comm_wait_response(link.connId, &lengths[0], &lengths[1], &lengths[2], 10000), 0);
    EXPECT_EQ(lengths[0], 6);
    EXPECT_EQ(lengths[1], 0);
    EXPECT_EQ(lengths[2], 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(reply), 6), "Rreply");

    // Disarmed as the lengths were taken: a second frame of the id, arriving while the caller reads the
    // slot, leaves the reported frame as it was and is not reported either.
    arrive("Rother");
    EXPECT_EQ(std::string(reinterpret_cast<char *>(reply), 6), "Rreply");
    // A result of 1 means the 30 ms limit passed with nothing reported.
    EXPECT_EQ(comm_wait_response(link.connId, &lengths[0], &lengths[1], &lengths[2], 30), 1);
    EXPECT_EQ(lengths[0], 0);

    // A retried command arms the slots again for its next answer.
    ASSERT_EQ(comm_hook_response(link.connId, 'R', reply, sizeof reply, 'J', reject, sizeof reject, 'T', retry,
                                 sizeof retry),
              0);
    arrive("Ragain");
    // Null pointers are accepted for the lengths the caller does not want.
    EXPECT_EQ(comm_wait_response(link.connId, &lengths[0], nullptr, nullptr, 10000), 0);
    EXPECT_EQ(lengths[0], 6);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(reply), 6), "Ragain");
}

TEST_F(ResponseSlotTest, onlyArmedFittingSlotsOfTheIdTakeAFrame)
{
    int lengths[3] = {-1, -1, -1};
    arrive("Rearly"); // before arming
    ASSERT_EQ(comm_hook_response(link.connId, 'R', reply, sizeof reply, 'J', reject, sizeof reject, 'T', retry,
                                 sizeof retry),
              0);
    // "Rearly" arrived while nothing was armed, so it is not kept for the later wait.
    EXPECT_EQ(comm_wait_response(link.connId, &lengths[0], &lengths[1], &lengths[2], 30), 1);

    arrive("X-unknown-id");
    arrive("J-too-long-for-its-slot");
    EXPECT_EQ(comm_wait_response(link.connId, &lengths[0], &lengths[1], &lengths[2], 30), 1);

    arrive("Jno");
    arrive("Tretry");
    // "Tsecond" (7 bytes) would fit retry's 8 bytes, but the first frame keeps the slot.
    arrive("Tsecond"); // the retry slot is still full
    EXPECT_EQ(comm_wait_response(link.connId, &lengths[0], &lengths[1], &lengths[2], 10000), 0);
    EXPECT_EQ(lengths[0], 0);
    EXPECT_EQ(lengths[1], 3);
    EXPECT_EQ(lengths[2], 6);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(retry), 6), "Tretry");

    // Arming again clears the slots; disarmed slots take nothing.
    arrive("Rstale");
    ASSERT_EQ(comm_hook_response(link.connId, 'R', reply, sizeof reply, 'J', reject, sizeof reject, 'T', retry,
                                 sizeof retry),
              0);
    EXPECT_EQ(comm_wait_response(link.connId, &lengths[0], &lengths[1], &lengths[2], 30), 1);
    ASSERT_EQ(comm_unhook_response(link.connId), 0);
    arrive("Rlate");
    EXPECT_EQ(comm_wait_response(link.connId, &lengths[0], &lengths[1], &lengths[2], 30), 1);
}

// One user of the slots at a time: the next one waits for the release, or until its time-out.
TEST_F(ResponseSlotTest, slotsServeOneUserAtATime)
{
    ASSERT_EQ(comm_acquire_response(link.connId, 1000), 0);
    // A second acquire waits even on the thread that holds the slots, and gives 1 when its limit
    // passes.
    EXPECT_EQ(comm_acquire_response(link.connId, 30), 1);
    auto next = std::async(std::launch::async, [&] { return comm_acquire_response(link.connId, 60000); });
    EXPECT_EQ(next.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    ASSERT_EQ(comm_release_response(link.connId), 0);
    EXPECT_EQ(next.get(), 0) << "taken over at the release";

    // The previous async acquire was never released, so this one blocks until the close ends it
    // with -1.
    auto waiter = std::async(std::launch::async, [&] { return comm_acquire_response(link.connId, 60000); });
    ASSERT_EQ(comm_disconnect(link.connId), 0);
    EXPECT_EQ(waiter.get(), -1) << "woken by the close, not by the time-out";
    ASSERT_TRUE(link.waitForClosed());
    EXPECT_EQ(comm_acquire_response(link.connId, 10), -1);
    EXPECT_EQ(comm_release_response(link.connId), -1);
}

TEST_F(ResponseSlotTest, closingTheLinkWakesAWaiterWithZeros)
{
    ASSERT_EQ(comm_hook_response(link.connId, 'R', reply, sizeof reply, 'J', reject, sizeof reject, 'T', retry,
                                 sizeof retry),
              0);
    int lengths[3] = {-1, -1, -1};
    // The waiter blocks for up to 60 s. The close must end it early with -1 and with every length
    // set to 0.
    auto waiter = std::async(std::launch::async, [&] {
        return comm_wait_response(link.connId, &lengths[0], &lengths[1], &lengths[2], 60000);
    });
    ASSERT_EQ(comm_disconnect(link.connId), 0);
    EXPECT_EQ(waiter.get(), -1) << "woken by the close, not by the time-out";
    EXPECT_EQ(lengths[0], 0);
    EXPECT_EQ(lengths[1], 0);
    EXPECT_EQ(lengths[2], 0);
    ASSERT_TRUE(link.waitForClosed());
    EXPECT_EQ(comm_write(link.connId, "x", 1, 0, 100), COMM_ERR_WRITE);
}

} // namespace
