/*
 * Drives a SimEngine in-process over real links through SimTestClient and checks the frames that
 * come back, the engine's command log and its stored data. Each fixture test starts its own engine
 * on a free loopback port and connects one client, so rules, scripts and log entries never carry
 * over between tests. download walks the info (8410), prepare (8411) and chunk (8412) requests to
 * pull one transfer buffer. The last two tests build engines from their own EngineConfig to cover
 * the pseudo-terminal link and UDP discovery answered by two engines on one port.
 */
#include "SimEngine.h"
#include "SimScript.h"
#include "SimTestClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <map>

using namespace tq70sim;
using namespace std::chrono_literals;

namespace {

uint32_t u32(const Bytes& b, size_t at)
{
    return getU32(b, at);
}

// Packs each value as four little-endian bytes in order, e.g. {0xffff} gives ff ff 00 00, as the
// filter log check further down expects.
Bytes le32(std::initializer_list<uint32_t> values)
{
    Bytes b(values.size() * 4, 0);
    size_t at = 0;
    for (uint32_t v : values) {
        putU32(b, at, v);
        at += 4;
    }
    return b;
}

class SimEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        // A fatal failure in SetUp skips the test body, since nothing can run without a started
        // engine and a connected client.
        ASSERT_TRUE(engine.start(&error)) << error;
        ASSERT_TRUE(client.connectTcp("127.0.0.1", engine.port()));
    }

    SimEngine engine;
    SimTestClient client;
};

// Downloads one transfer buffer the way the program does: info, prepare, chunks until length 0.
Bytes download(SimTestClient& client, int32_t kind, std::initializer_list<uint32_t> selectors,
               std::vector<uint32_t>* chunkLengths = nullptr)
{
    // The 9410 answer has 8 bytes, and its second u32 is the handle that every chunk request
    // repeats; the 3000 is the request's header word.
    auto info = client.request(8410, le32({0}), 3000);
    if (!info || info->id != 9410 || info->payload.size() != 8)
        return {};
    const uint32_t handle = u32(info->payload, 4);
    // 68 zeroed bytes: the kind at offset 0, then the selector values from offset 4 on.
    Bytes prepare(68, 0);
    putU32(prepare, 0, uint32_t(kind));
    size_t at = 4; // id, then the four selector values
    for (uint32_t s : selectors) {
        putU32(prepare, at, s);
        at += 4;
    }
    auto prepared = client.request(8411, prepare, 20000);
    if (!prepared || prepared->id != 9411 || prepared->status != 0)
        return {};
    Bytes data;
    while (true) {
        // Each chunk request carries the offset received so far, the handle and a zero; the
        // answer's first u32 is the chunk length, and its data follows at byte 8.
        auto chunk = client.request(8412, le32({uint32_t(data.size()), handle, 0}), 3000);
        if (!chunk || chunk->id != 9412 || chunk->payload.size() < 8)
            return {};
        const uint32_t length = u32(chunk->payload, 0);
        if (chunkLengths)
            chunkLengths->push_back(length);
        // A zero length ends the download, and so does a length that disagrees with the bytes
        // received; the ending length is still recorded, e.g. {4, 4, 4, 0} for 12 bytes in chunks
        // of 4.
        if (length == 0 || length != chunk->payload.size() - 8)
            break;
        data.insert(data.end(), chunk->payload.begin() + 8, chunk->payload.end());
    }
    return data;
}

} // namespace

TEST_F(SimEngineTest, ScriptedAnswersOverTcp)
{
    struct Case
    {
        const char* name;
        CommandRule rule;
        std::vector<uint16_t> ids; // answers to consecutive 8203 requests
        uint8_t lastStatus;
        size_t lastSize;
    } cases[] = {
        {"reply", CommandRule::reply(), {9203}, 0, 372},
        {"reject", CommandRule::reject(), {0x3002}, 0, 0},
        {"status", CommandRule::withStatus(3), {9203}, 3, 372},
        {"custom", CommandRule::custom({1, 2, 3}), {9203}, 0, 3},
        {"oversize", CommandRule::oversize(), {9203}, 0, 373},
        {"retry then reply", CommandRule::retry(2), {0x3001, 0x3001, 9203}, 0, 372},
    };
    // All cases share one engine and link, so each setRule replaces the previous 8203 rule; for
    // retry(2) the loop reads two 0x3001 frames before the 9203, and answer holds the last one.
    for (const Case& c : cases) {
        engine.setRule(8203, c.rule);
        std::optional<SimFrame> answer;
        for (uint16_t id : c.ids) {
            answer = client.request(8203);
            ASSERT_TRUE(answer) << c.name;
            EXPECT_EQ(answer->id, id) << c.name;
        }
        EXPECT_EQ(answer->status, c.lastStatus) << c.name;
        // 372 is the probe's own 8203 payload size; oversize with 0 bytes grows it to that
        // capacity plus one, giving 373.
        EXPECT_EQ(answer->payload.size(), c.lastSize) << c.name;
    }

    // Silence: the next answer on the link belongs to the following request.
    engine.setRule(8203, CommandRule::silence());
    // The silenced 8203 gets no answer, so the first frame read after sending 8007 (with header
    // word 100) must be the 9007.
    client.send(SimFrame{8203, 1000, 0, {}});
    auto serial = client.request(8007, {}, 100);
    ASSERT_TRUE(serial);
    EXPECT_EQ(serial->id, 9007);

    // A rule with a use count falls back to the probe's own answer.
    CommandRule once = CommandRule::custom({9});
    // With one use the custom payload answers once; after that the rule is dropped and the
    // 372-byte reply of the probe comes back.
    once.uses = 1;
    engine.setRule(8203, once);
    EXPECT_EQ(client.request(8203)->payload, Bytes{9});
    EXPECT_EQ(client.request(8203)->payload.size(), 372u);

    // A responder computes the reply from the request.
    engine.setRule(8402, CommandRule::responder(
                             [](const Bytes& request) { return Bytes(request.rbegin(), request.rend()); }));
    // The responder receives the request payload, and its result becomes the answer payload; here
    // the bytes come back reversed.
    EXPECT_EQ(client.request(8402, {1, 2, 3})->payload, (Bytes{3, 2, 1}));

    // A default rule covers every command without its own.
    engine.clearRules();
    // clearRules removed the 8203 and 8402 rules, so 8001 falls to the default reject, which keeps
    // the 0x3002 id while carrying status 2.
    engine.setDefaultRule(CommandRule::reject(2));
    EXPECT_EQ(client.request(8001)->id, 0x3002);
}

float f32(const Bytes& b, size_t at)
{
    const uint32_t bits = u32(b, at);
    float v;
    // memcpy moves the u32 bit pattern into a float without a pointer cast.
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Applies a script to the running engine; the rules of earlier scripts go first.
void apply(SimEngine& engine, const std::string& script)
{
    // Clearing first keeps a rule from an earlier apply out of the next check; a failed ASSERT
    // here only returns from apply, and the calling test goes on.
    engine.clearRules();
    std::string error;
    ASSERT_TRUE(applyScript(script, engine, &error)) << script << ": " << error;
}

// Every script directive changes what the probe does, as its help text says.
TEST_F(SimEngineTest, ScriptDirectivesTakeEffect)
{
    // Two 0x3001 retry frames come first, then the probe's own 9203 with its 372-byte payload.
    apply(engine, "8203 retry 2 status 0\n");
    EXPECT_EQ(client.request(8203)->id, 0x3001);
    EXPECT_EQ(client.request(8203)->id, 0x3001);
    auto answer = client.request(8203);
    EXPECT_EQ(answer->id, 9203);
    EXPECT_EQ(answer->payload.size(), 372u);

    // "times 1" lets the custom payload answer once; the second 8201 gets the probe's own payload.
    apply(engine, "8201 payload 0a0b times 1\n");
    EXPECT_EQ(client.request(8201)->payload, (Bytes{0x0a, 0x0b}));
    answer = client.request(8201);
    EXPECT_EQ(answer->id, 9201);
    EXPECT_NE(answer->payload, (Bytes{0x0a, 0x0b})) << "after one answer the probe answers for itself";

    apply(engine, "8203 reply status 3 word 77\n");
    answer = client.request(8203);
    EXPECT_EQ(answer->status, 3);
    EXPECT_EQ(answer->word, 77);
    apply(engine, "8203 reject\n");
    EXPECT_EQ(client.request(8203)->id, 0x3002);
    apply(engine, "8203 oversize 500\n");
    EXPECT_EQ(client.request(8203)->payload.size(), 500u);

    // "*" sets the default rule, so 8001 without its own rule goes unanswered, while 8007 keeps a
    // reply rule; the next frame read must therefore be 9007.
    apply(engine, "* silence\n8007 reply\n");
    client.send(SimFrame{8001, 1000, 0, {}});
    EXPECT_EQ(client.request(8007)->id, 9007) << "the command without a rule of its own went unanswered";

    apply(engine, "stabilised 0\n");
    // Bit 0 of the u32 at offset 56 of the 8203 answer follows the stabilised setting.
    EXPECT_EQ(u32(client.request(8203)->payload, 56) & 1u, 0u);
    apply(engine, "stabilised 1\n");
    EXPECT_EQ(u32(client.request(8203)->payload, 56) & 1u, 1u);
    apply(engine, "block-size 2048\n");
    // The 8100 answer carries the block size in its header word; 60000 is the request's word, not
    // a time-out.
    EXPECT_EQ(client.request(8100, {}, 60000)->word, 2048);
    apply(engine, "firmware 9.8.7\n");
    EXPECT_EQ(getText(client.request(8001)->payload, 0, 8), "9.8.7");

    // Three records stored as u32 values make 12 bytes, so chunk-size 4 gives three full chunks
    // and the ending 0.
    apply(engine, "records 5 9 12\nchunk-size 4\n");
    std::vector<uint32_t> chunks;
    EXPECT_EQ(download(client, 1, {0, 8, 10000, 0, 0}, &chunks), le32({5, 9, 12}));
    EXPECT_EQ(chunks, (std::vector<uint32_t>{4, 4, 4, 0}));

    apply(engine, "restart stay\n");
    EXPECT_EQ(client.request(8021)->id, 9021);
    EXPECT_EQ(client.request(8007, {}, 100)->id, 9007);
}

// The assay directives: samples, interval, FWHM, dose rate, dose frames and the results rows.
TEST_F(SimEngineTest, AssayDirectivesShapeTheAssay)
{
    // With one sample the first frame after 9309 is a 10002 of kind 1; its float at body offset 12
    // is 50.25, the rate 50 plus a quarter for the single sample.
    apply(engine, "assay samples 1 interval 5 dose-rate 50\n");
    EXPECT_EQ(client.request(8309)->id, 9309);
    auto dose = client.next();
    ASSERT_TRUE(dose);
    ASSERT_EQ(dose->id, 10002);
    EXPECT_EQ(getU16(dose->payload, 0), 1);
    EXPECT_FLOAT_EQ(f32(dose->payload, 2 + 12), 50.25f); // the dose rate, plus a quarter per sample
    for (uint16_t id : {10014, 10002})
        EXPECT_EQ(client.next()->id, id);

    // Two samples with no-dose give four frames, a 10014 results frame and a 10002 spectrum frame
    // per sample, and nothing more within 100 ms.
    apply(engine, "assay samples 2 interval 5 fwhm 700 no-dose\nresult Cs-137 Bq/kg 12.5 1.5 limit\n");
    EXPECT_EQ(client.request(8309)->id, 9309);
    std::vector<SimFrame> frames;
    for (int i = 0; i < 4; ++i) {
        auto f = client.next();
        ASSERT_TRUE(f);
        frames.push_back(*f);
    }
    EXPECT_FALSE(client.next(100)) << "two samples, no dose frames";
    for (size_t i = 0; i < frames.size(); i += 2) {
        ASSERT_EQ(frames[i].id, 10014);
        const Bytes& results = frames[i].payload;
        // One row: the nuclide text at 36, the unit at 44, the two numbers of the result line as
        // floats at 52 and 56, and "limit" as 1 at 60.
        EXPECT_EQ(getU16(results, 0), 1u) << "the result line replaced the default rows";
        EXPECT_EQ(getText(results, 36, 8), "Cs-137");
        EXPECT_EQ(getText(results, 44, 8), "Bq/kg");
        EXPECT_FLOAT_EQ(f32(results, 52), 12.5f);
        EXPECT_FLOAT_EQ(f32(results, 56), 1.5f);
        EXPECT_EQ(u32(results, 60), 1u);
        ASSERT_EQ(frames[i + 1].id, 10002);
        // The first two bytes are the spectrum kind; in the body, 4 holds the fwhm 700, 50 the
        // sample number (i / 2 + 1 gives 1, then 2), 54 the sample total, and 102 is 1 only on the
        // last sample.
        const Bytes body(frames[i + 1].payload.begin() + 2, frames[i + 1].payload.end());
        EXPECT_EQ(getU16(body, 4), 700);
        EXPECT_EQ(u32(body, 50), uint32_t(i / 2 + 1));
        EXPECT_EQ(u32(body, 54), 2u);
        EXPECT_EQ(u32(body, 102), i == 2 ? 1u : 0u);
    }
}

TEST_F(SimEngineTest, SystemCommandsAndLog)
{
    auto serial = client.request(8007, {}, 100);
    ASSERT_TRUE(serial);
    EXPECT_EQ(serial->payload, (Bytes{'C', '7', '0', '0', '1', '2', '3', '4'}));

    auto versions = client.request(8001);
    ASSERT_TRUE(versions);
    // The version answer is 415 bytes, with the firmware text in the first 8.
    EXPECT_EQ(versions->payload.size(), 415u);
    EXPECT_EQ(getText(versions->payload, 0, 8), "1.4.2");

    engine.setPreferredBlockSize(2048);
    auto erase = client.request(8100, {}, 60000);
    ASSERT_TRUE(erase);
    EXPECT_EQ(erase->id, 9100);
    EXPECT_EQ(erase->word, 2048);

    engine.setStabilised(false);
    EXPECT_EQ(u32(client.request(8203)->payload, 56) & 1u, 0u);
    engine.setStabilised(true);
    EXPECT_EQ(u32(client.request(8203)->payload, 56) & 1u, 1u);

    const Bytes when = le32({2026, 3, 14, 15, 9, 26});
    EXPECT_EQ(client.request(8003, when)->status, 0);
    auto time = client.request(8002);
    ASSERT_TRUE(time);
    EXPECT_EQ(u32(time->payload, 0), 2026u);
    EXPECT_EQ(u32(time->payload, 4), 3u);
    EXPECT_EQ(u32(time->payload, 8), 14u);

    // An unknown command still gets an answer, with id command + 1000 (8999 gives 9999), status 0
    // and an empty payload.
    auto unknown = client.request(8999);
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->id, 9999);
    EXPECT_EQ(unknown->status, 0);
    EXPECT_TRUE(unknown->payload.empty());

    // The log keeps the raw payload and the default header word 1000 of request.
    client.request(8016, le32({0xffff}));
    const auto filters = engine.log().entriesFor(8016);
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_EQ(filters[0].word, 1000);
    EXPECT_EQ(filters[0].payload, (Bytes{0xff, 0xff, 0, 0}));
    // The fixture's engine is new for each test, so the first logged entry is this test's first
    // request, 8007.
    EXPECT_EQ(engine.log().entries().front().command, 8007);
}

TEST_F(SimEngineTest, RestartClosesTheLinkOrStaysOpen)
{
    engine.setRestartBehaviour({false, 0});
    EXPECT_EQ(client.request(8021)->id, 9021);
    EXPECT_EQ(client.request(8007, {}, 100)->id, 9007);

    // With closeLink set, the engine drops the link after acknowledging 8021; waitForLinkCount(0)
    // makes sure the engine has let go before a new client connects.
    engine.setRestartBehaviour({true, 50});
    EXPECT_EQ(client.request(8021)->id, 9021);
    EXPECT_TRUE(client.waitClosed());
    EXPECT_TRUE(engine.waitForLinkCount(0, 5s));

    SimTestClient again;
    ASSERT_TRUE(again.connectTcp("127.0.0.1", engine.port()));
    EXPECT_EQ(again.request(8007, {}, 100)->id, 9007);
}

TEST_F(SimEngineTest, AssayPlaysToTheLastSampleThenStoresARecord)
{
    AssayScript script;
    // Each of the 3 samples yields a 10002 of kind 1, a 10014 and a 10002 of kind 3, so the loop
    // reads 9 frames.
    script.totalSamples = 3;
    script.intervalMs = 5;
    engine.setAssayScript(script);
    EXPECT_EQ(client.request(8309)->id, 9309);

    std::vector<std::pair<uint16_t, uint16_t>> seen; // frame id, spectrum kind
    std::optional<SimFrame> last;
    while (seen.size() < 9) {
        auto f = client.next();
        ASSERT_TRUE(f);
        seen.emplace_back(f->id, f->id == 10002 ? getU16(f->payload, 0) : 0);
        if (f->id == 10002 && getU16(f->payload, 0) == 3) {
            const Bytes body(f->payload.begin() + 2, f->payload.end());
            ASSERT_EQ(body.size(), 4220u);
            EXPECT_EQ(u32(body, 0), 1024u);
            // With no fwhm set, offset 4 holds 652; the fwhm directive put 700 there in the
            // earlier test.
            EXPECT_EQ(getU16(body, 4), 652);
            // Kind-3 frames are the 3rd, 6th and 9th seen, so seen.size() / 3 gives the sample
            // numbers 1, 2 and 3.
            EXPECT_EQ(u32(body, 50), uint32_t(seen.size() / 3));
            EXPECT_EQ(u32(body, 54), 3u);
            last = f;
        }
        if (f->id == 10014) {
            EXPECT_EQ(f->payload.size(), 676u);
        }
    }
    for (size_t i = 0; i < seen.size(); i += 3) {
        EXPECT_EQ(seen[i], std::make_pair(uint16_t(10002), uint16_t(1)));
        EXPECT_EQ(seen[i + 1].first, 10014);
        EXPECT_EQ(seen[i + 2], std::make_pair(uint16_t(10002), uint16_t(3)));
    }
    // last is the final kind-3 frame; 2 skips its kind field, and 102 is the body offset of the
    // finished flag.
    EXPECT_EQ(u32(last->payload, 2 + 102), 1u); // finished
    EXPECT_FALSE(engine.assayRunning());

    EXPECT_EQ(client.request(8310)->id, 9310);
    EXPECT_EQ(client.request(8313)->id, 9313);
    // After the assay the stored list is the four numbers 1 to 4, the new record included.
    const Bytes list = download(client, 1, {0, 8, 10000, 0, 0});
    EXPECT_EQ(list, le32({1, 2, 3, 4}));
    const Bytes record = download(client, 11, {0, 4, 1, 0, 0});
    ASSERT_EQ(record.size(), ProbeModel::kRecordSize);
    // Kind 11 fetches one record of kRecordSize bytes; its u32 at offset 4 must lie within 60
    // seconds of the current time.
    EXPECT_NEAR(double(u32(record, 4)), double(std::time(nullptr)), 60.0);
}

TEST_F(SimEngineTest, TransferComesInChunks)
{
    std::vector<int32_t> numbers;
    for (int32_t i = 1; i <= 5000; ++i)
        numbers.push_back(i);
    engine.setStoredRecords(numbers);
    std::vector<uint32_t> chunks;
    const Bytes list = download(client, 1, {0, 8, 10000, 0, 0}, &chunks);
    // 5000 records of 4 bytes make 20000 bytes, sent as 8170 + 8170 + 3660 and then the ending 0.
    EXPECT_EQ(chunks, (std::vector<uint32_t>{8170, 8170, 3660, 0}));
    ASSERT_EQ(list.size(), 20000u);
    EXPECT_EQ(u32(list, 4 * 4999), 5000u);

    engine.setStoredRecords({});
    chunks.clear();
    EXPECT_TRUE(download(client, 1, {0, 8, 10000, 0, 0}, &chunks).empty());
    // An empty store answers with one 0-length chunk, and the download is empty.
    EXPECT_EQ(chunks, std::vector<uint32_t>{0});
}

TEST_F(SimEngineTest, MethodsAndCalibrationSpectraRoundTrip)
{
    auto names = client.request(8345);
    ASSERT_TRUE(names);
    ASSERT_EQ(names->payload.size(), 324u);
    EXPECT_EQ(u32(names->payload, 0), 2u);
    EXPECT_EQ(getText(names->payload, 4, 16), "Food");

    Bytes key(16, 0);
    putText(key, 0, 16, "Food");
    auto method = client.request(8346, key);
    ASSERT_TRUE(method);
    ASSERT_EQ(method->payload.size(), 1012u);
    // The method payload is a 16-byte name followed by 142-byte rows; this reads the text 16 bytes
    // into row 2.
    EXPECT_EQ(getText(method->payload, 16 + 142 * 2 + 16, 8), "Cs-137");

    Bytes renamed = method->payload;
    for (int r = 0; r < 7; ++r)
        putText(renamed, 16 + 142 * size_t(r), 15, "Fish");
    EXPECT_EQ(client.request(8349, renamed)->status, 0);
    EXPECT_EQ(getText(client.request(8345)->payload, 4, 16), "Fish");

    Bytes upload(4270, 0);
    putU16(upload, 0, 1);
    putText(upload, 2, 16, "Fish");
    putU32(upload, 18, 1);
    putU32(upload, 50, 256);
    putU32(upload, 174, 77);
    EXPECT_EQ(client.request(8352, upload)->status, 0);
    Bytes ask(22, 0);
    putU16(ask, 0, 1);
    putU16(ask, 18, 1);
    putU16(ask, 20, 1);
    auto spectrum = client.request(8353, ask);
    ASSERT_TRUE(spectrum);
    // 8353 must return exactly the 4270 bytes uploaded with 8352.
    EXPECT_EQ(spectrum->payload, upload);
    putText(key, 0, 16, "Fish");
    EXPECT_EQ(getU16(client.request(8346, key)->payload, 16 + 142 + 76), 1); // row 1 reports its spectrum
    putU16(ask, 18, 9);
    // Asking with 9 in the field at offset 18 matches no stored spectrum and gives status 1.
    EXPECT_EQ(client.request(8353, ask)->status, 1);
}

TEST(SimEngineLinks, PseudoTerminalServesTheLink)
{
    EngineConfig config;
    config.pty = true;
    SimEngine engine(config);
    std::string error;
    ASSERT_TRUE(engine.start(&error)) << error;
    SimTestClient client;
    // ptyPath is the terminal path the engine serves, which openPath sets to raw mode.
    ASSERT_TRUE(client.openPath(engine.ptyPath()));
    auto serial = client.request(8007, {}, 100);
    ASSERT_TRUE(serial);
    EXPECT_EQ(serial->id, 9007);
    EXPECT_EQ(getText(serial->payload, 0, 8), "C7001234");
}

TEST(SimEngineLinks, DiscoveryAnswersTheSenderFromEveryProbeOnThePort)
{
    EngineConfig first;
    first.listenHost = "127.0.0.2";
    // Port 0 lets the first engine pick the discovery port; the second engine is then given that
    // same port.
    first.discoveryPort = 0;
    SimEngine one(first);
    std::string error;
    ASSERT_TRUE(one.start(&error)) << error;
    EngineConfig second = first;
    second.listenHost = "127.0.0.3";
    second.serial = "C7005678";
    second.discoveryPort = one.discoveryPort();
    SimEngine two(second);
    ASSERT_TRUE(two.start(&error)) << error;

    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(one.discoveryPort());
    inet_pton(AF_INET, "127.255.255.255", &target.sin_addr);
    const Bytes request = {0x51, 0x49, 0x52, 0x54, 0x99, 0x21, 0x01, 0x00, 0xB8, 0x0B, 0x00, 0x14, 0x00};
    ASSERT_EQ(
        ::sendto(fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&target), sizeof target),
        ssize_t(request.size()));

    std::map<std::string, std::string> answers; // key -> address
    // Reads until two distinct serials have answered; each datagram must hold one 8600 frame of 66
    // bytes, with the serial in the first 10, the address in the next 16, and a 40-byte name of
    // "TQ70 " plus the serial.
    while (answers.size() < 2) {
        pollfd p{fd, POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 5000), 1);
        uint8_t buffer[1024];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        FrameReader reader;
        std::vector<SimFrame> frames;
        reader.feed(buffer, size_t(n), frames);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].id, 8600);
        ASSERT_EQ(frames[0].payload.size(), 66u);
        answers[getText(frames[0].payload, 0, 10)] = getText(frames[0].payload, 10, 16);
        EXPECT_EQ(getText(frames[0].payload, 26, 40), "TQ70 " + getText(frames[0].payload, 0, 10));
    }
    ::close(fd);
    EXPECT_EQ(answers["C7001234"], "127.0.0.2");
    EXPECT_EQ(answers["C7005678"], "127.0.0.3");
    // The discovery datagram is logged with the Discovery channel and is the first entry of the
    // first engine.
    EXPECT_EQ(one.log().entries().at(0).channel, LoggedCommand::Channel::Discovery);
}
