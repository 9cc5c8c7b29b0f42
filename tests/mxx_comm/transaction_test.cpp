// Command transactions, probing and link loss over real loopback TCP links.
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "loopback_peer.h"
#include "mdd.h"
#include "mxx_comm.h"
#include "test_link.h"
#include "wire.h"

using wire::Bytes;
using wire::encode;
using wire::operator+;
using namespace std::chrono_literals;

namespace {

// Replies to kCommand carry its id plus 1000, as 9007 answers 8007 in the identification tests;
// kUntouched presets outputs so a test can see that the layer left them alone.
constexpr int kCommand = 8203;
constexpr int kReplyId = kCommand + 1000;
constexpr int kSentinel = 8999;
constexpr int kUntouched = -77;

// The words 11 and 5 come back through the word output, so the table can tell which frame ended a
// transaction.
const Bytes kRetry = encode(0x3001, 11, 0, {});
const Bytes kReject = encode(0x3002, 5, 0, {});
const Bytes kReply = encode(kReplyId, 1234, 0, {1, 2, 3, 4});

struct TransactionCase
{
    const char *name;
    int tries;
    std::vector<Bytes> answers; // per request; empty: silence
    int timeoutMs;
    // Going by the table: 0 when a reply was taken, 1 when the transaction failed, 255 when no
    // answer came in time.
    int result;
    // How many kCommand requests the peer saw, retries included.
    int requests;
    int replyLength; // kUntouched: left alone
    Bytes copied;    // the reply buffer's first bytes afterwards
    int word;
    int status;
};

// Answers requests of kCommand from a script, one entry per request; everything else stays unanswered.
LoopbackPeer::Responder script(std::vector<Bytes> answers)
{
    // Held through shared pointers so every copy of the responder moves one cursor: with {kRetry,
    // kReply} the first request gets kRetry, the second kReply and any third nothing.
    auto queue = std::make_shared<std::vector<Bytes>>(std::move(answers));
    auto next = std::make_shared<size_t>(0);
    return [queue, next](const wire::Frame &request) {
        if (request.id != kCommand || *next >= queue->size())
            return Bytes{};
        return (*queue)[(*next)++];
    };
}

// Requests the peer saw before a sentinel that travels behind everything sent so far.
std::vector<wire::Frame> requestsSoFar(LoopbackPeer &peer, int connId)
{
    // The sentinel has no scripted answer, yet this call is expected to return 0 within its 100
    // ms.
    EXPECT_EQ(MXX_send_cmd(connId, kSentinel, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, 100, 0), 0);
    EXPECT_TRUE(peer.waitForRequestsOf(kSentinel, 1));
    std::vector<wire::Frame> all = peer.requests();
    EXPECT_EQ(all.back().id, kSentinel);
    // Drops the sentinel, leaving only the requests the test itself caused.
    all.pop_back();
    return all;
}

} // namespace

TEST(Transaction, Table)
{
    // A 415-byte payload against an 8-byte room: the case expects result 0 with nothing copied and
    // replyLength untouched.
    const Bytes big = encode(kReplyId, 0, 0, Bytes(415, 0x42));
    // The reply buffer's starting content; finding it unchanged means nothing was copied.
    const Bytes none(8, 0xAA);
    // In "reply" the fifth byte stays 0xAA, so the copy stops at the payload's length; "retries
    // exhausted" sends three requests and returns the last retry's word 11; a retry frame with a
    // non-zero status ends the transaction after one request.
    const TransactionCase cases[] = {
        {"reply", 1, {kReply}, 1000, 0, 1, 4, {1, 2, 3, 4, 0xAA}, 1234, 0},
        {"reply with error status", 3, {encode(kReplyId, 77, 3, {1, 2})}, 1000, 1, 1, kUntouched, none, 77, 3},
        {"reject", 3, {kReject}, 1000, 1, 1, kUntouched, none, 5, 0},
        {"retry then reply", 3, {kRetry, kReply}, 1000, 0, 2, 4, {1, 2, 3, 4, 0xAA}, 1234, 0},
        {"retries exhausted", 3, {kRetry, kRetry, kRetry}, 1000, 1, 3, kUntouched, none, 11, 0},
        {"retry with a status", 3, {encode(0x3001, 0, 2, {})}, 1000, 1, 1, kUntouched, none, 0, 2},
        {"silence is never retried", 3, {}, 300, 255, 1, kUntouched, none, kUntouched, kUntouched},
        {"reply larger than the room", 1, {big}, 1000, 0, 1, kUntouched, none, 0, 0},
        {"empty reply", 1, {encode(kReplyId, 9, 0, {})}, 1000, 0, 1, kUntouched, none, 9, 0},
    };
    for (const TransactionCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh peer and link per case keep the script cursor and the request count from leaking
        // between cases.
        LoopbackPeer peer(script(c.answers));
        TestLink link(peer.connString());
        MXX_set_cmd_num_try(link.id(), c.tries);

        Bytes reply(8, 0xAA);
        int replyLength = kUntouched, word = kUntouched, status = kUntouched;
        auto started = std::chrono::steady_clock::now();
        int result = MXX_send_cmd(link.id(), kCommand, nullptr, 0, reply.data(), int(reply.size()), &replyLength,
                                  &word, &status, c.timeoutMs, 1);
        auto elapsed = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(replyLength, c.replyLength);
        EXPECT_EQ(Bytes(reply.begin(), reply.begin() + long(c.copied.size())), c.copied);
        EXPECT_EQ(word, c.word);
        EXPECT_EQ(status, c.status);
        // Only a no-answer result must have used up the whole timeout, e.g. at least 300 ms in the
        // silence case.
        if (result == 255) {
            EXPECT_GE(elapsed, std::chrono::milliseconds(c.timeoutMs));
        }

        std::vector<wire::Frame> requests = requestsSoFar(peer, link.id());
        ASSERT_EQ(int(requests.size()), c.requests);
        // Every request, retries included, carries the timeout as its word and no payload, e.g.
        // encode(8203, 1000, 0, {}).
        for (const wire::Frame &r : requests)
            EXPECT_EQ(r.raw, encode(kCommand, uint16_t(c.timeoutMs), 0, {}));
    }
}

TEST(Transaction, RequestBytesOnTheLink)
{
    LoopbackPeer peer(script({encode(kReplyId, 0, 0, {})}));
    TestLink link(peer.connString());
    EXPECT_EQ(MXX_send_cmd(link.id(), 8203, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, 1000, 1), 0);
    Bytes big(MXX_MAX_PAYLOAD);
    // The pattern i * 7 wraps modulo 256, so a shifted or reordered byte would show in the
    // comparison.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i * 7);
    EXPECT_EQ(MXX_send_cmd(link.id(), 8102, big.data(), int(big.size()), nullptr, 0, nullptr, nullptr, nullptr, 1000,
                           0),
              0);
    std::vector<wire::Frame> requests = requestsSoFar(peer, link.id());
    // The first request is pinned against literal bytes, independent of encode; the second carries
    // a payload of the full MXX_MAX_PAYLOAD size.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].raw,
              (Bytes{0x51, 0x49, 0x52, 0x54, 0x0B, 0x20, 0x01, 0x00, 0xE8, 0x03, 0x00, 0xDF, 0x00}));
    EXPECT_EQ(requests[1].raw, encode(8102, 1000, 0, big));
}

TEST(Transaction, ReplyPayloadIsCopiedWhole)
{
    // The payload exactly fills the 300-byte room, so the whole buffer must equal it.
    Bytes payload(300);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = uint8_t(i);
    LoopbackPeer peer(script({encode(kReplyId, 3, 0, payload)}));
    TestLink link(peer.connString());
    Bytes reply(300, 0);
    int replyLength = 0;
    Bytes request = {9, 8, 7};
    ASSERT_EQ(MXX_send_cmd(link.id(), kCommand, request.data(), 3, reply.data(), 300, &replyLength, nullptr, nullptr,
                           1000, 1),
              0);
    EXPECT_EQ(replyLength, 300);
    EXPECT_EQ(reply, payload);
    EXPECT_EQ(peer.requests().front().payload, request);
}

// The parser takes frames of up to 65536 bytes (a 65523-byte payload); the reply slot holds the largest of
// them, so such a reply, exactly the size of the slot, is taken whole. One byte more is no frame at all.
TEST(Transaction, LargestReplyIsTakenWhole)
{
    struct
    {
        size_t payload;
        int result;
    } const cases[] = {{65523, 0}, {65524, 255}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.payload);
        Bytes payload(c.payload);
        for (size_t i = 0; i < payload.size(); ++i)
            payload[i] = uint8_t(i * 31 + 7);
        const Bytes frame = encode(kReplyId, 42, 0, payload);
        LoopbackPeer peer(script({frame}));
        TestLink link(peer.connString());
        Bytes reply(65533, 0);
        int replyLength = kUntouched, word = kUntouched;
        EXPECT_EQ(MXX_send_cmd(link.id(), kCommand, nullptr, 0, reply.data(), int(reply.size()), &replyLength,
                               &word, nullptr, 300, 1),
                  c.result);
        if (c.result != 0) {
            EXPECT_EQ(replyLength, kUntouched);
            continue;
        }
        EXPECT_EQ(replyLength, int(c.payload));
        EXPECT_EQ(word, 42);
        EXPECT_EQ(Bytes(reply.begin(), reply.begin() + long(c.payload)), payload);
    }
}

TEST(Identification, SilentPeerGetsExactlySevenProbes)
{
    LoopbackPeer peer;
    TestLink link(peer.connString(), MDD_probe, MDD_test_probe);
    // A silent peer gets seven probes in the order checked below, after which identification gives
    // up.
    ASSERT_TRUE(peer.waitForRequests(7)) << peer.requests().size() << " probes came";
    EXPECT_EQ(MXX_wait_connected(link.id(), 10000), 0); // given up
    ASSERT_TRUE(link.close());
    ASSERT_TRUE(peer.waitForEnd());
    const std::vector<std::pair<int, int>> expected = {{8007, 100},  {8007, 100},  {8007, 100}, {1109, 1000},
                                                       {1109, 1000}, {1001, 1000}, {1001, 1000}};
    std::vector<wire::Frame> requests = peer.requests();
    ASSERT_EQ(requests.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(requests[i].id, expected[i].first) << i;
        EXPECT_EQ(requests[i].word, expected[i].second) << i;
        EXPECT_TRUE(requests[i].payload.empty()) << i;
    }
    // Each probe is 13 bytes on the wire, the length of an empty-payload frame as in the literal
    // of RequestBytesOnTheLink, so no other bytes crossed the link.
    EXPECT_EQ(peer.rawByteCount(), 7u * 13u);
    // The link was never identified, so the connected callback never ran.
    EXPECT_EQ(link.record().connectedCalls, 0);
}

TEST(Identification, ProbeAnswerIdentifiesTheLink)
{
    LoopbackPeer peer([](const wire::Frame &request) {
        return request.id == 8007 ? encode(9007, 0, 0, wire::text("C7001234", 8)) : Bytes{};
    });
    TestLink link(peer.connString(), MDD_probe, MDD_test_probe);
    ASSERT_TRUE(link.record().waitFor([&] { return link.record().connectedCalls > 0; }));
    EXPECT_EQ(link.record().family, MDD_FAMILY_M30);
    // Identification leaves the link at three tries, against the single try a freed context
    // reports in PeerCloseFreesTheContext.
    EXPECT_EQ(MXX_get_cmd_num_try(link.id()), 3);
    EXPECT_EQ(MXX_wait_connected(link.id(), 10000), 0);
    // The first probe was answered, so no further probe went out.
    EXPECT_EQ(peer.requests().size(), 1u);
}

// Holds the frame that identifies the link until the test's own request has reached the peer, so that
// request's transaction is armed while the probe's answer is being dispatched.
std::atomic<LoopbackPeer *> identifyingPeer{nullptr};
int testProbeAfterRequest(int connId, const MXX_frame *frame, int *familyId, int attempt)
{
    const int identifies = MDD_test_probe(connId, frame, familyId, attempt);
    if (identifies) {
        // Blocks this probe test until the peer has seen both the probe and the test's own request
        // of 8007.
        EXPECT_TRUE(identifyingPeer.load()->waitForRequestsOf(8007, 2));
    }
    return identifies;
}

TEST(Identification, ProbeAnswerIsNoReplyToALaterRequest)
{
    LoopbackPeer peer([](const wire::Frame &request) {
        if (request.id != 8007)
            return Bytes{};
        const char *serial = request.word == 100 ? "C7001234" : "C7005678"; // the probe's word is 100
        return encode(9007, 0, 0, wire::text(serial, 8));
    });
    identifyingPeer = &peer;
    TestLink link(peer.connString(), MDD_probe, testProbeAfterRequest);
    ASSERT_TRUE(peer.waitForRequestsOf(8007, 1));
    char serial[9] = {};
    int length = 0;
    EXPECT_EQ(MXX_send_cmd(link.id(), 8007, nullptr, 0, serial, 8, &length, nullptr, nullptr, 5000, 1), 0);
    // The two serials tell the frames apart: getting "C7005678" means the probe's answer, which
    // came first, was not taken as this request's reply.
    EXPECT_STREQ(serial, "C7005678");
    // The probe's answer identified the link exactly once.
    EXPECT_EQ(link.record().connectedCalls, 1);
}

TEST(LinkLoss, PeerCloseFreesTheContext)
{
    LinkRecord *record = nullptr;
    int id = -1;
    {
        auto peer = std::make_unique<LoopbackPeer>();
        // The link goes at the end of the block, after the peer; its close then finds closed
        // already set.
        auto link = std::make_unique<TestLink>(peer->connString());
        id = link->id();
        record = &link->record();
        ASSERT_TRUE(peer->waitForAccepted());
        MXX_set_cmd_num_try(id, 3);
        peer.reset(); // the device goes away
        ASSERT_TRUE(record->waitFor([&] { return record->closed; }));
        // Once the context is freed the link reports one try again, a send fails on writing and
        // there is no owner left to detach.
        EXPECT_EQ(MXX_get_cmd_num_try(id), 1);
        EXPECT_EQ(MXX_send_cmd(id, kCommand, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, 100, 1),
                  COMM_ERR_WRITE);
        EXPECT_EQ(MXX_detach_owner(id), -1);
    }
}

namespace {
struct Owner
{
    // Counted by countFrame for each hooked frame and by the closed callback, so after the delete
    // both must stay silent.
    std::atomic<int> frames{0};
};

int countFrame(int, MXX_context *, const MXX_frame *, void *owner)
{
    static_cast<Owner *>(owner)->frames++;
    return 0;
}
} // namespace

TEST(LinkLoss, DetachedOwnerMayGoAwayDuringTraffic)
{
    LoopbackPeer peer;
    auto *owner = new Owner;
    int id = -1;
    ASSERT_EQ(MXX_connect(peer.connString().c_str(), &id, nullptr, nullptr,
                          [](int, MXX_context *, void *owner) { static_cast<Owner *>(owner)->frames++; },
                          markOpenProbe, nullptr, owner),
              0);
    ASSERT_TRUE(waitOpen(id));
    ASSERT_EQ(MXX_hook_async_event(id, 0x6000, countFrame), 0);
    ASSERT_TRUE(peer.waitForAccepted());

    std::atomic<bool> stop{false};
    // Resends bursts of 64 hooked frames, each with a 40-byte payload, until stopped or the peer
    // can no longer send.
    std::thread flood([&] {
        Bytes burst;
        for (int i = 0; i < 64; ++i)
            burst = burst + encode(0x6000, uint16_t(i), 0, Bytes(40, uint8_t(i)));
        while (!stop && peer.send(burst)) {
        }
    });
    const auto limit = std::chrono::steady_clock::now() + 10s;
    // Waits up to 10 s for at least 100 frames, so the owner is being touched by traffic when it
    // is detached.
    while (owner->frames < 100 && std::chrono::steady_clock::now() < limit) // traffic reaches the owner
        std::this_thread::yield();
    ASSERT_GE(owner->frames, 100);
    ASSERT_EQ(MXX_detach_owner(id), 0);
    delete owner; // nothing of the link may touch it from here on
    // Other threads keep asking the link about its tries while it closes.
    std::thread asker([&] {
        while (!stop)
            MXX_send_cmd(id, kSentinel, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, 100, 0);
    });
    EXPECT_EQ(MXX_disconnect(id), 0);
    EXPECT_TRUE(peer.waitForEnd());
    // Polls until the context is gone, for at most 20 s after limit was taken.
    while (MXX_detach_owner(id) == 0 && std::chrono::steady_clock::now() < limit + 10s)
        std::this_thread::yield(); // the context goes with the closed event
    EXPECT_EQ(MXX_detach_owner(id), -1);
    // Stopped only after the link is gone, so the flood and the asker ran through the whole close.
    stop = true;
    flood.join();
    asker.join();
}
