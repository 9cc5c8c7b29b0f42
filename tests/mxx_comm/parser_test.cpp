// Receive parser, dispatch, hooks, link events and identification, fed through the layer's event procedure.
#include <atomic>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "mdd.h"
#include "mdd_probes.h"
#include "mxx_attach.h"
#include "mxx_comm.h"
#include "test_link.h"
#include "wire.h"

using wire::Bytes;
using wire::encode;
using wire::operator+;

namespace {

// Connection ids no transport link uses.
int nextFakeId()
{
    // Starts above 700000 and is atomic, so each call gives a fresh id, the first being 700001,
    // even across threads.
    static std::atomic<int> id{700000};
    return ++id;
}

// A context without a link; every frame that reaches the hooks is recorded by the catch-all.
struct Parsed
{
    // record and id are declared before context, and members are initialised in declaration order,
    // so both exist when context's initializer passes them to MXX_attach_context.
    LinkRecord record;
    int id = nextFakeId();
    MXX_context *context;

    // The constructor takes the identification test first, but the attach call wants the probe
    // function before it.
    explicit Parsed(MXX_probe_test_fn probeTest = nullptr, MXX_probe_fn probe = nullptr)
        : context(MXX_attach_context(id, recordConnected, nullptr, recordClosed, probe, probeTest, &record))
    {
        EXPECT_NE(context, nullptr);
        // The catch-all hook records into record.hooked every frame that no ordinary hook takes.
        EXPECT_EQ(MXX_hook_async_event(id, MXX_CATCH_ALL_ID, recordHook), 0);
    }
    // The closed event frees the context at the end of each case.
    ~Parsed() { MXX_event_proc(id, COMM_EVENT_CLOSED, nullptr, 0, context); }

    // A chunk of 0 feeds everything in one call. Otherwise the input is cut into pieces of that
    // size with a shorter last piece: 13 bytes in chunks of 5 go as 5, 5 and 3.
    void feed(const Bytes &bytes, size_t chunk = 0)
    {
        if (chunk == 0)
            chunk = bytes.size();
        for (size_t at = 0; at < bytes.size(); at += chunk) {
            size_t n = std::min(chunk, bytes.size() - at);
            EXPECT_EQ(MXX_event_proc(id, COMM_EVENT_RECEIVED, bytes.data() + at, int(n), context), 0);
        }
    }
    int event(int e) { return MXX_event_proc(id, e, nullptr, 0, context); }
};

// Compares the hooked frames with encoded ones by reading id, word and status straight from the
// wanted bytes at offsets 4, 8 and 10, low byte first.
void expectFrames(const std::vector<wire::Frame> &got, const std::vector<Bytes> &want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        const Bytes &w = want[i];
        EXPECT_EQ(got[i].id, w[4] | (w[5] << 8)) << "frame " << i;
        EXPECT_EQ(got[i].word, w[8] | (w[9] << 8)) << "frame " << i;
        EXPECT_EQ(got[i].status, w[10]) << "frame " << i;
        // The payload sits between the 12-byte header and the trailing check byte. A frame of 13
        // bytes or fewer has none, including a 12-byte frame with a zero length field.
        Bytes payload = w.size() > 13 ? Bytes(w.begin() + 12, w.end() - 1) : Bytes{};
        EXPECT_EQ(got[i].payload, payload) << "frame " << i;
    }
}

// Three sample frames. C is a 9007 answer carrying the serial "C7001234", which identification
// maps to MDD_FAMILY_M30.
const Bytes A = encode(9203, 5, 0, {1, 2, 3, 4});
const Bytes B = encode(0x3001, 0, 0, {});
const Bytes C = encode(9007, 0x1234, 7, wire::text("C7001234", 8));

// Returns a copy with one byte changed, used to break a check byte.
Bytes with(Bytes b, size_t at, uint8_t value)
{
    b[at] = value;
    return b;
}

// A valid header with the given length and a correct header XOR, but none of the bytes that the
// length promises.
Bytes headerWithLength(unsigned length)
{
    Bytes h = {'Q', 'I', 'R', 'T', 0x10, 0x50, uint8_t(length), uint8_t(length >> 8), 0, 0, 0};
    h.push_back(wire::xorOf(h.data(), h.size()));
    return h;
}

struct ParserCase
{
    const char *name;
    Bytes input;
    size_t chunk;
    std::vector<Bytes> frames;
};

} // namespace

TEST(Parser, Table)
{
    // The payload is the buffer size minus 13, so the whole frame fills the receive buffer
    // exactly.
    const Bytes largest = encode(0x5002, 0, 0, Bytes(MXX_RX_BUFFER_SIZE - 13, 0x5A));
    const ParserCase cases[] = {
        {"one frame in 1-byte chunks", A, 1, {A}},
        {"three frames in one chunk", A + B + C, 0, {A, B, C}},
        {"three frames in 5-byte chunks", A + B + C, 5, {A, B, C}},
        {"doubled Q loses the frame", Bytes{'Q'} + A + C, 0, {C}},
        {"byte breaking the magic is not a new start", Bytes{'Q', 'I', 'Q'} + Bytes(A.begin() + 1, A.end()) + C, 0,
         {C}},
        {"garbage before a frame", Bytes{0, 'I', 'R', 'T', 0xFF, 'Q', 'X'} + A, 3, {A}},
        {"bad header check", with(A, 11, A[11] ^ 1) + C, 0, {C}},
        {"bad payload check", with(A, A.size() - 1, A.back() ^ 0x80) + C, 0, {C}},
        {"zero length field", encode(0x5001, 7, 2, {}, 0) + C, 1, {encode(0x5001, 7, 2, {}, 0), C}},
        {"overrunning length field", headerWithLength(MXX_RX_BUFFER_SIZE - 11) + C, 0, {C}},
        {"largest length field", headerWithLength(0xFFFF) + A, 7, {A}},
        {"largest frame that fits the buffer", largest + A, 4096, {largest, A}},
    };
    for (const ParserCase &c : cases) {
        SCOPED_TRACE(c.name);
        Parsed p;
        // Each case gets a fresh context, so leftovers from one case never reach the next.
        p.feed(c.input, c.chunk);
        expectFrames(p.record.hooked, c.frames);
    }
}

TEST(Parser, IdleDropsAPartialFrameOnlyOnceIdentified)
{
    // half is A's 12-byte header plus payload bytes 1 and 2; rest is payload bytes 3 and 4 plus
    // the check byte.
    const Bytes half(A.begin(), A.begin() + 14), rest(A.begin() + 14, A.end());
    {
        Parsed unidentified;
        unidentified.feed(half);
        // Before identification the idle event keeps the partial frame, so rest completes A.
        EXPECT_EQ(unidentified.event(COMM_EVENT_IDLE), 0);
        unidentified.feed(rest + C);
        expectFrames(unidentified.record.hooked, {A, C});
    }
    {
        Parsed identified(MDD_test_probe);
        // C identifies the link as M30 first.
        identified.feed(C);
        ASSERT_EQ(identified.record.family, MDD_FAMILY_M30);
        identified.feed(half);
        // Once the link is identified, the idle event drops the partial frame; rest is then
        // skipped as garbage and only C is found after it.
        EXPECT_EQ(identified.event(COMM_EVENT_IDLE), 0);
        identified.feed(rest + C);
        expectFrames(identified.record.hooked, {C, C});
    }
}

namespace {
int secondHookCalls;
// Counts its calls and returns 0.
int secondHook(int, MXX_context *, const MXX_frame *, void *)
{
    ++secondHookCalls;
    return 0;
}
} // namespace

TEST(Dispatch, FirstMatchingHookInRegistrationOrderThenCatchAll)
{
    Parsed p; // catch-all: recordHook
    secondHookCalls = 0;
    // Three hooks for 9203 in this order, the second registration of secondHook included.
    ASSERT_EQ(MXX_hook_async_event(p.id, 9203, secondHook), 0);
    ASSERT_EQ(MXX_hook_async_event(p.id, 9203, recordHook), 0);
    ASSERT_EQ(MXX_hook_async_event(p.id, 9203, secondHook), 0);
    p.feed(A + C + A);
    // Both A frames go only to the first matching hook, so secondHook counts 2 and recordHook
    // never sees A.
    EXPECT_EQ(secondHookCalls, 2);
    expectFrames(p.record.hooked, {C}); // the catch-all only gets what no ordinary hook took
}

TEST(Dispatch, HookTableBounds)
{
    {
        Parsed p; // holds a catch-all
        // The replacement succeeds while the table holds only the catch-all.
        EXPECT_EQ(MXX_hook_async_event(p.id, MXX_CATCH_ALL_ID, secondHook), 0); // replaces it
        // With the catch-all in place, ids 1 to MXX_HOOK_SLOTS - 1 fill the table.
        for (int id = 1; id <= MXX_HOOK_SLOTS - 1; ++id)
            ASSERT_EQ(MXX_hook_async_event(p.id, id, recordHook), 0) << id;
        EXPECT_EQ(MXX_hook_async_event(p.id, 1, recordHook), 0); // already there
        // A different hook for id 1 is refused, and so is replacing the catch-all now that the
        // table is full.
        EXPECT_EQ(MXX_hook_async_event(p.id, 1, secondHook), -1);
        EXPECT_EQ(MXX_hook_async_event(p.id, MXX_CATCH_ALL_ID, recordHook), -1);
        secondHookCalls = 0;
        // No hook takes 0x7777, so it reaches the catch-all, which is now secondHook.
        p.feed(encode(0x7777, 0, 0, {}));
        EXPECT_EQ(secondHookCalls, 1);
        EXPECT_TRUE(p.record.hooked.empty());
    }
    {
        // Without a catch-all, all MXX_HOOK_SLOTS entries take ordinary ids; afterwards neither
        // another id nor a catch-all fits.
        LinkRecord record;
        int id = nextFakeId();
        MXX_context *c = MXX_attach_context(id, nullptr, nullptr, nullptr, nullptr, nullptr, &record);
        for (int frameId = 1; frameId <= MXX_HOOK_SLOTS; ++frameId)
            ASSERT_EQ(MXX_hook_async_event(id, frameId, recordHook), 0) << frameId;
        EXPECT_EQ(MXX_hook_async_event(id, 400, recordHook), -1);
        EXPECT_EQ(MXX_hook_async_event(id, MXX_CATCH_ALL_ID, recordHook), -1);
        // A frame with the last registered id still reaches its hook.
        Bytes last = encode(MXX_HOOK_SLOTS, 0, 0, {9});
        MXX_event_proc(id, COMM_EVENT_RECEIVED, last.data(), int(last.size()), c);
        EXPECT_EQ(record.hooked.size(), 1u);
        MXX_event_proc(id, COMM_EVENT_CLOSED, nullptr, 0, c);
    }
    EXPECT_EQ(MXX_hook_async_event(nextFakeId(), 5, recordHook), 0); // no such link
}

TEST(Dispatch, DiscoveryAnswerOnADeviceLinkIsListedNotHooked)
{
    // The discovery list is shared by the whole library, so it is reset before and after.
    MXX_net_broadcast_reset_list();
    Parsed p;
    Bytes answer = encode(MXX_DISCOVERY_ANSWER_ID, 0, 0,
                          wire::text("KEY1", 10) + wire::text("127.0.0.9", 16) + wire::text("probe", 40));
    // The discovery answer is listed and not hooked, while A right after it in the same input is
    // hooked as usual.
    p.feed(answer + A);
    expectFrames(p.record.hooked, {A});
    MXX_message_list list;
    MXX_broadcast_list(&list);
    EXPECT_EQ(list.count, 1);
    EXPECT_STREQ(list.entries[0].address, "127.0.0.9");
    MXX_net_broadcast_reset_list();
}

TEST(Dispatch, DetachedOwnerGetsNoCallbacks)
{
    LinkRecord record;
    int id = nextFakeId();
    MXX_context *c = MXX_attach_context(id, recordConnected, nullptr, recordClosed, nullptr, MDD_test_probe, &record);
    ASSERT_EQ(MXX_hook_async_event(id, MXX_CATCH_ALL_ID, recordHook), 0);
    // Detaching drops the owner's callbacks while the context stays attached.
    ASSERT_EQ(MXX_detach_owner(id), 0);
    MXX_event_proc(id, COMM_EVENT_RECEIVED, C.data(), int(C.size()), c);
    // C carries a TQ70 serial, hence the try count of 3.
    EXPECT_EQ(MXX_get_cmd_num_try(id), 3); // identification still runs
    MXX_event_proc(id, COMM_EVENT_CLOSED, nullptr, 0, c);
    // Neither the connected callback, the hook nor the close callback ran.
    EXPECT_EQ(record.connectedCalls, 0);
    EXPECT_TRUE(record.hooked.empty());
    EXPECT_FALSE(record.closed);
    EXPECT_EQ(MXX_detach_owner(id), -1); // freed with the closed event
}

namespace {
std::vector<int> probeAttempts;
int failingProbes;
// While failingProbes is positive, fails with COMM_ERR_WRITE and records nothing; otherwise
// records the attempt number and succeeds.
int recordProbe(int, int attempt)
{
    if (failingProbes > 0) {
        --failingProbes;
        return COMM_ERR_WRITE;
    }
    probeAttempts.push_back(attempt);
    return 0;
}
} // namespace

TEST(LinkEvents, ProbesAtOpenAndIdleThenGiveUp)
{
    probeAttempts.clear();
    failingProbes = 0;
    Parsed p(nullptr, recordProbe);
    // Opening the link probes with attempt 0.
    EXPECT_EQ(p.event(COMM_EVENT_OPEN), 0);
    // Six idle events probe with attempts 0 to 5. The 0x100 bit shows that only the low byte of
    // the event picks its case.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(p.event(COMM_EVENT_IDLE | 0x100), 0); // only the low byte selects
    // After six idle probes the link gives up: further idle events return -1 and probe no more.
    EXPECT_EQ(p.event(COMM_EVENT_IDLE), -1);
    EXPECT_EQ(p.event(COMM_EVENT_IDLE), -1);
    EXPECT_EQ(p.event(4), 0);
    // 0 from the open, then 0 to 5 from the six idle events.
    EXPECT_EQ(probeAttempts, (std::vector<int>{0, 0, 1, 2, 3, 4, 5}));
}

TEST(LinkEvents, FailedProbeKeepsTheAttempt)
{
    probeAttempts.clear();
    Parsed p(nullptr, recordProbe);
    // A failed probe returns -1 and does not advance the attempt: the open fails and two idle
    // events fail, then idle events record 0 and 1.
    failingProbes = 1;
    EXPECT_EQ(p.event(COMM_EVENT_OPEN), -1);
    failingProbes = 2;
    EXPECT_EQ(p.event(COMM_EVENT_IDLE), -1);
    EXPECT_EQ(p.event(COMM_EVENT_IDLE), -1);
    EXPECT_EQ(p.event(COMM_EVENT_IDLE), 0);
    EXPECT_EQ(p.event(COMM_EVENT_IDLE), 0);
    EXPECT_EQ(probeAttempts, (std::vector<int>{0, 1}));
}

TEST(LinkEvents, ErrorCallbackKeepsTheContext)
{
    // Static, so the captureless lambda, which converts to a plain function pointer, can count
    // into it.
    static int errors;
    errors = 0;
    LinkRecord record;
    int id = nextFakeId();
    MXX_context *c = MXX_attach_context(
        id, nullptr, [](int, MXX_context *, void *owner) { errors += owner != nullptr; }, recordClosed, nullptr,
        nullptr, &record);
    // The error event returns 0 and the context survives, so the try count can still be set and
    // read.
    EXPECT_EQ(MXX_event_proc(id, COMM_EVENT_ERROR, nullptr, 0, c), 0);
    EXPECT_EQ(errors, 1);
    MXX_set_cmd_num_try(id, 4);
    EXPECT_EQ(MXX_get_cmd_num_try(id), 4);
    MXX_event_proc(id, COMM_EVENT_CLOSED, nullptr, 0, c);
    EXPECT_TRUE(record.closed);
    // After the closed event frees the context, the try count reads 1.
    EXPECT_EQ(MXX_get_cmd_num_try(id), 1);
}

namespace {
// A family of 0 means the frame must not identify the link.
struct IdentCase
{
    const char *name;
    Bytes frame;
    int family;
    int tries;
};

Bytes serialAnswer(const Bytes &serial)
{
    return encode(9007, 0, 0, serial);
}
} // namespace

TEST(Identification, FirstFrameTable)
{
    // The first frame fixes the family and the try count: 6 for M26, 1 for the bus converter and 3
    // for every other row. A serial matching no family, an empty one, or a bus-converter serial
    // cut to 7 characters falls to MDD_FAMILY_M17. 2001 and 2109 frames give M16 and M15, while a
    // 9203 frame and the MVD answer identify nothing.
    const IdentCase cases[] = {
        {"bus converter", serialAnswer(wire::text("ZEL-904B12", 10)), MDD_FAMILY_M48, 1},
        {"M32", serialAnswer(wire::text("D1000001", 8)), MDD_FAMILY_M32, 3},
        {"TQ70", serialAnswer(wire::text("C7001234", 8)), MDD_FAMILY_M30, 3},
        {"M28", serialAnswer(wire::text("B7001234", 8)), MDD_FAMILY_M28, 3},
        {"M26", serialAnswer(wire::text("80000001", 8)), MDD_FAMILY_M26, 6},
        {"M24", serialAnswer(wire::text("7", 1)), MDD_FAMILY_M24, 3},
        {"M22", serialAnswer(wire::text("6xyz", 4)), MDD_FAMILY_M22, 3},
        {"M21", serialAnswer(wire::text("A0000001", 8)), MDD_FAMILY_M21, 3},
        {"M20", serialAnswer(wire::text("50000001", 8)), MDD_FAMILY_M20, 3},
        {"M18", serialAnswer(wire::text("20000001", 8)), MDD_FAMILY_M18, 3},
        {"other serial", serialAnswer(wire::text("Q0000001", 8)), MDD_FAMILY_M17, 3},
        {"short bus converter serial", serialAnswer(wire::text("ZEL-904", 7)), MDD_FAMILY_M17, 3},
        {"empty serial", serialAnswer({}), MDD_FAMILY_M17, 3},
        {"M16 answer", encode(2001, 0, 0, {1, 2}), MDD_FAMILY_M16, 3},
        {"M15 answer, unasked", encode(2109, 0, 0, {}), MDD_FAMILY_M15, 3},
        {"unsolicited frame", encode(9203, 0, 0, {1}), 0, 3},
        {"MVD answer is not in the order", encode(48788, 0, 0, {1, 0, 0, 0}), 0, 3},
    };
    for (const IdentCase &c : cases) {
        SCOPED_TRACE(c.name);
        Parsed p(MDD_test_probe);
        p.feed(c.frame);
        // The connected callback runs exactly once when, and only when, a family is found.
        EXPECT_EQ(p.record.connectedCalls, c.family ? 1 : 0);
        if (c.family) {
            EXPECT_EQ(p.record.family, c.family);
        }
        EXPECT_EQ(MXX_get_cmd_num_try(p.id), c.tries);
        EXPECT_EQ(p.record.hooked.size(), 1u); // the identifying frame is dispatched as usual
    }
}

TEST(Identification, OnlyTheFirstAcceptedFrameIdentifies)
{
    Parsed p(MDD_test_probe);
    // The first frame identifies nothing and the second makes the link M26 with 6 tries. The
    // third, a different serial, changes nothing, yet all three still reach the hooks.
    p.feed(encode(9203, 0, 0, {}) + serialAnswer(wire::text("80000001", 8)) + serialAnswer(wire::text("C1", 2)));
    EXPECT_EQ(p.record.connectedCalls, 1);
    EXPECT_EQ(p.record.family, MDD_FAMILY_M26);
    EXPECT_EQ(MXX_get_cmd_num_try(p.id), 6);
    EXPECT_EQ(p.record.hooked.size(), 3u);
}

TEST(Identification, FamilyTestsWriteTheirIdWhateverTheOutcome)
{
    Parsed p;
    const Bytes b = serialAnswer(wire::text("B7001234", 8));
    // The frame bytes are read in place through the library's frame type.
    const MXX_frame *frame = reinterpret_cast<const MXX_frame *>(b.data());
    int family = -1;
    // M30_test_probe rejects the B7 serial, yet still writes MDD_FAMILY_M30 and sets the try count
    // to 3.
    EXPECT_EQ(M30_test_probe(p.id, frame, &family), 0);
    EXPECT_EQ(family, MDD_FAMILY_M30);
    EXPECT_EQ(MXX_get_cmd_num_try(p.id), 3);
    EXPECT_EQ(M48_test_probe(p.id, frame, &family), 0);
    EXPECT_EQ(family, MDD_FAMILY_M48);
    // M28_test_probe accepts the same frame and returns 1.
    EXPECT_EQ(M28_test_probe(p.id, frame, &family), 1);
    EXPECT_EQ(family, MDD_FAMILY_M28);
    // The general test writes 0 for a frame that identifies nothing.
    EXPECT_EQ(MDD_test_probe(p.id, reinterpret_cast<const MXX_frame *>(A.data()), &family, 0), 0);
    EXPECT_EQ(family, 0);

    const Bytes mvd = encode(48788, 0, 0, {1, 0, 0, 0}), mvdOther = encode(48788, 0, 0, {2, 0, 0, 0}),
                mvdLong = encode(48788, 0, 0, {1, 0, 0, 0, 0});
    // The MVD test accepts only the four-byte payload starting with 1; a first byte of 2 or a
    // fifth byte makes it return 0.
    EXPECT_EQ(MVD_test_probe(p.id, reinterpret_cast<const MXX_frame *>(mvd.data()), &family), 1);
    EXPECT_EQ(family, MDD_FAMILY_MVD);
    EXPECT_EQ(MVD_test_probe(p.id, reinterpret_cast<const MXX_frame *>(mvdOther.data()), &family), 0);
    EXPECT_EQ(MVD_test_probe(p.id, reinterpret_cast<const MXX_frame *>(mvdLong.data()), &family), 0);
}

namespace {
Bytes answer(const char *key, const char *address, const char *name)
{
    // A 66-byte payload: a 10-byte key, a 16-byte address and a 40-byte name.
    return encode(MXX_DISCOVERY_ANSWER_ID, 0, 0, wire::text(key, 10) + wire::text(address, 16) + wire::text(name, 40));
}

MXX_message_list currentList()
{
    MXX_message_list list;
    // Filled with 0x55 so that untouched entries would show; entry 2 reads all zero below, so
    // unused entries are cleared.
    memset(&list, 0x55, sizeof list);
    EXPECT_EQ(MXX_broadcast_list(&list), 0);
    return list;
}
} // namespace

TEST(DiscoveryList, AnswersAreListedOncePerKey)
{
    MXX_net_broadcast_reset_list();
    Bytes first = answer("KALV000001", "127.0.0.2", "TQ70 C7001234");
    // Same key with another address: it is not listed again, and the first address stays.
    Bytes again = answer("KALV000001", "127.0.0.3", "other");
    Bytes longName = answer("K2", "127.0.0.4", "0123456789012345678901234567890123456789");
    MXX_broadcast_event_proc(first.data(), int(first.size()));
    // Two answers in one datagram are both read.
    MXX_broadcast_event_proc((again + longName).data(), int(again.size() + longName.size()));
    MXX_message_list list = currentList();
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ(std::string(list.entries[0].key, 10), "KALV000001");
    EXPECT_STREQ(list.entries[0].address, "127.0.0.2");
    EXPECT_STREQ(list.entries[0].name, "TQ70 C7001234");
    // A short key is zero-padded to 10 bytes.
    EXPECT_EQ(std::string(list.entries[1].key, 10), std::string("K2\0\0\0\0\0\0\0\0", 10));
    // A 40-character name fills its field with no terminating zero, so it is compared by length.
    EXPECT_EQ(std::string(list.entries[1].name, 40), "0123456789012345678901234567890123456789");
    EXPECT_EQ(std::string(list.entries[2].key, 10), std::string(10, '\0'));

    MXX_net_broadcast_reset_list();
    EXPECT_EQ(currentList().count, 0);
}

TEST(DiscoveryList, ShortAnswersAndOtherFramesAreIgnored)
{
    MXX_net_broadcast_reset_list();
    Bytes full = wire::text("SHORT", 10) + wire::text("127.0.0.5", 16) + wire::text("n", 40);
    // One byte short of the 66-byte payload.
    Bytes shortAnswer = encode(MXX_DISCOVERY_ANSWER_ID, 0, 0, Bytes(full.begin(), full.end() - 1));
    Bytes other = encode(9007, 0, 0, wire::text("C7001234", 8));
    // A short answer, a non-discovery frame and an answer with length 0 arrive in one datagram,
    // and none of them is listed.
    Bytes datagram = shortAnswer + other + encode(MXX_DISCOVERY_ANSWER_ID, 0, 0, {}, 0);
    MXX_broadcast_event_proc(datagram.data(), int(datagram.size()));
    EXPECT_EQ(currentList().count, 0);
    // A datagram never continues the previous one.
    Bytes a = answer("K", "127.0.0.6", "n");
    // A frame split over two calls is lost, because each datagram is parsed on its own.
    MXX_broadcast_event_proc(a.data(), 20);
    MXX_broadcast_event_proc(a.data() + 20, int(a.size()) - 20);
    EXPECT_EQ(currentList().count, 0);
}

TEST(DiscoveryList, HoldsTwentyDistinctAnswers)
{
    MXX_net_broadcast_reset_list();
    // One answer more than the list holds, each with its own key, from KEY0 to KEY20.
    for (int i = 0; i < MXX_MESSAGE_LIST_SIZE + 1; ++i) {
        std::string key = "KEY" + std::to_string(i);
        Bytes a = answer(key.c_str(), "127.0.0.7", "probe");
        MXX_broadcast_event_proc(a.data(), int(a.size()));
    }
    MXX_message_list list = currentList();
    // KEY20 is dropped: the count stays at the list size and KEY19 is the last entry.
    ASSERT_EQ(list.count, MXX_MESSAGE_LIST_SIZE);
    EXPECT_STREQ(std::string(list.entries[19].key, 10).c_str(), "KEY19");
    MXX_net_broadcast_reset_list();
}
