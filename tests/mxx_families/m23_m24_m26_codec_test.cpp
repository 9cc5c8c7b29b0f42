// The file-transfer family (M23), M24 and M26 codecs, M32 and the text channel against the simulated probe's
// engine on a loopback link: the request bytes of every command, transcribed by hand from the command
// layouts, the replies taken, and the chunked transfers with their bounds.

#include "m23devicefiles.h"

#include "comm.h"
#include "m23_comm.h"
#include "m24_comm.h"
#include "m26_comm.h"
#include "m32_comm.h"
#include "mch_comm.h"
#include "mxx_comm.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>

using tq70sim::CommandRule;
using tq70sim::SimEngine;

namespace {

// A global environment, so comm_init runs once before any test and comm_shut once after all of
// them. The ASSERT makes a failed initialisation stop the environment's SetUp before any test uses
// the library.
struct CommEnvironment : testing::Environment
{
    void SetUp() override { ASSERT_EQ(comm_init(), 0); }
    void TearDown() override { comm_shut(); }
};
// Registering at namespace scope makes the registration run during static initialisation. gtest
// then owns the environment object; the pointer is kept only so the call has somewhere to go.
testing::Environment* const commEnvironment = testing::AddGlobalTestEnvironment(new CommEnvironment);

// Shared by markOpen and markClosed, which record link ids, and by waitIn, which reads them. All
// four are touched only while linkMutex is held.
std::mutex linkMutex;
std::condition_variable linkChanged;
// Ids are only ever inserted, never erased, so a wait for a link that has already opened or closed
// returns at once.
std::set<int> openLinks;
std::set<int> closedLinks;

// The open callback given to MXX_connect. It records the id, wakes every waiter and returns 0. The
// second int argument is ignored.
int markOpen(int connId, int)
{
    std::lock_guard<std::mutex> lock(linkMutex);
    openLinks.insert(connId);
    linkChanged.notify_all();
    return 0;
}

// The close callback given to MXX_connect. The context and user pointers are unused.
void markClosed(int connId, MXX_context*, void*)
{
    std::lock_guard<std::mutex> lock(linkMutex);
    closedLinks.insert(connId);
    linkChanged.notify_all();
}

// Takes either set by reference, so one function serves both open and close waits.
bool waitIn(const std::set<int>& links, int connId)
{
    std::unique_lock<std::mutex> lock(linkMutex);
    // The predicate is checked under the lock before the first wait, so a callback that fired
    // earlier is not missed. The result is false after 10 seconds without the id.
    return linkChanged.wait_for(lock, std::chrono::seconds(10), [&] { return links.count(connId) > 0; });
}

// One request as the device received it.
struct Request
{
    // The command number the device logged.
    int command;
    // The header word. The rows show it carries the time-out the codec was given, for example 700
    // for a write called with 700.
    int word;
    // The request's data bytes after the header.
    Bytes payload;
    bool operator==(const Request& o) const
    {
        // All three fields are compared, so a wrong word fails a row just as wrong bytes do.
        return command == o.command && word == o.word && payload == o.payload;
    }
};

// Found by gtest through argument-dependent lookup when it prints a Request in a failed
// comparison.
void PrintTo(const Request& r, std::ostream* os)
{
    *os << "{" << r.command << ", word " << r.word << ", " << r.payload.size() << " bytes:";
    // At most the first 48 payload bytes are printed, followed by "..." when there are more, so
    // large chunks stay readable.
    for (std::size_t i = 0; i < r.payload.size() && i < 48; ++i)
        *os << " " << int(r.payload[i]);
    *os << (r.payload.size() > 48 ? " ...}" : "}");
}

// Family-7 data-buffer request: u32 operation, 21-byte name, 3 reserved, two u32 arguments, 8 reserved.
Bytes opRequest(uint32_t op, const std::string& name, uint32_t arg1 = 0, uint32_t arg2 = 0)
{
    // 4 + 21 + 3 + 4 + 4 + 8 = 44 bytes. With both arguments at 0, everything after the name is 19
    // zero bytes, which the 25-character row spells out directly.
    return le32(op) + textField(name, 21) + zeros(3) + le32(arg1) + le32(arg2) + zeros(8);
}

// Family-8 data-buffer request: u32 operation, two u32 arguments, 15-byte name, 1 reserved.
Bytes m24Request(uint32_t op, uint32_t arg1 = 0, uint32_t arg2 = 0)
{
    // 4 + 4 + 4 + 15 + 1 = 28 bytes. The name field is always sent as zeros here.
    return le32(op) + le32(arg1) + le32(arg2) + zeros(15) + zeros(1);
}

Bytes writeChunk(const Bytes& data, std::size_t offset, std::size_t n)
{
    // Offset and length as two u32 words, then the n data bytes. For example,
    // writeChunk(nineThousand, 8192, 808) is 8 + 808 = 816 bytes.
    return le32(uint32_t(offset)) + le32(uint32_t(n)) + slice(data, offset, n);
}

Bytes readChunk(uint32_t offset, uint32_t n)
{
    // A read chunk request carries only offset and length; the data arrives in the reply.
    return le32(offset) + le32(n);
}

std::string words(std::initializer_list<uint32_t> values)
{
    // Each value is followed by a space, so expected strings end in one: words({5000, 77}) is
    // "5000 77 ".
    std::ostringstream out;
    for (uint32_t v : values)
        out << v << " ";
    return out.str();
}

CommandRule wordReply(uint16_t word, Bytes payload = {})
{
    // A reply rule with the given payload and an explicit header word. The rows use the word to
    // report a count, such as an M24 capacity of 1032 or a chunk of 100 bytes.
    CommandRule rule = CommandRule::custom(std::move(payload));
    rule.word = word;
    return rule;
}

// A table row: prepares the device, runs the codec, describes its outputs.
struct Row
{
    // Given to SCOPED_TRACE so failures name the row.
    const char* name;
    // May be nullptr, leaving the freshly reset device as it is.
    std::function<void(SimEngine&, DeviceFiles&)> prepare;
    // Returns the codec's result and writes whatever it read into outputs, in the form the row
    // expects.
    std::function<int(int conn, std::string& outputs)> run;
    // Expected return value of run.
    int result;
    // Expected outputs string; empty when run writes nothing.
    std::string outputs;
    // Every request the device must log for the row, in order and nothing more.
    std::vector<Request> requests;
};

// Each test gets its own started simulator, its DeviceFiles and one link that is already open
// before the test body runs.
class FamilyCodec : public testing::Test
{
protected:
    SimEngine sim;
    // Replaced by resetDevice, so tests must reach it through this pointer rather than keep a
    // reference.
    std::unique_ptr<DeviceFiles> files;
    // Stays -1 when the connection fails, which TearDown checks.
    int conn = -1;

    void SetUp() override
    {
        // A failed start is a fatal failure in SetUp, so the test body is skipped.
        ASSERT_TRUE(sim.start());
        files = std::make_unique<DeviceFiles>(sim);
        char connString[MXX_CONN_STRING_SIZE];
        // Builds the connection string for the simulator's loopback port.
        ASSERT_EQ(MXX_make_net_conn_string(connString, "127.0.0.1", sim.port()), 0);
        // Only the close and open callbacks are given; the other callback slots are null.
        ASSERT_EQ(MXX_connect(connString, &conn, nullptr, nullptr, markClosed, markOpen, nullptr, nullptr),
                  0);
        // Nothing is sent until the open callback has recorded this link.
        ASSERT_TRUE(waitIn(openLinks, conn));
    }

    void TearDown() override
    {
        // Skips the disconnect when SetUp never obtained a link.
        if (conn != -1) {
            MXX_disconnect(conn);
            // Waiting for the close callback means it has run before the fixture, and the
            // simulator with it, is destroyed.
            EXPECT_TRUE(waitIn(closedLinks, conn));
        }
    }

    // A fresh device behind the link: no rules but the data-buffer commands, an empty log.
    void resetDevice()
    {
        // Rules are cleared first, so the new DeviceFiles installs its own rules onto an empty
        // set.
        sim.clearRules();
        files = std::make_unique<DeviceFiles>(sim);
        // The log is cleared last, so only the row's own requests are compared.
        sim.log().clear();
    }

    std::vector<Request> requests() const
    {
        std::vector<Request> out;
        // Converts the simulator's log entries into Requests, keeping log order.
        for (const auto& e : sim.log().entries())
            out.push_back({e.command, e.word, e.payload});
        return out;
    }

    void runTable(const std::vector<Row>& rows)
    {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            // Each row starts from a fresh device, so rules, files and limits set by one row
            // cannot leak into the next.
            resetDevice();
            // prepare runs after the reset, so rules it sets stand over those of DeviceFiles.
            if (row.prepare)
                row.prepare(sim, *files);
            std::string outputs;
            // EXPECT rather than ASSERT lets the later rows still run after one row fails.
            EXPECT_EQ(row.run(conn, outputs), row.result);
            EXPECT_EQ(outputs, row.outputs);
            EXPECT_EQ(requests(), row.requests);
        }
    }
};

} // namespace

TEST_F(FamilyCodec, M23RequestsAndReplies)
{
    const Bytes nineThousand = pattern(9000, 1);
    const Bytes threeHundred = pattern(300, 2);
    runTable({
        {"buffer information",
         [](SimEngine&, DeviceFiles& f) {
             // Going by this row and the commit row, the third and fourth limits come back as the
             // two information words and the fifth as the commit word.
             f.setLimits({4096, 4096, 5000, 77, 0});
         },
         [](int c, std::string& out) {
             // Both outputs start at 1, so a codec that leaves them unset shows up as "1 1 ".
             uint32_t capacity = 1, w6 = 1;
             const int r = M23_data_buff_info(c, &capacity, &w6);
             out = words({capacity, w6});
             return r;
         },
         0,
         "5000 77 ",
         {{8402, 250, opRequest(1, "")}}},
        {"file information",
         [](SimEngine&, DeviceFiles& f) { f.setFile("etc/params", pattern(192, 3)); },
         [](int c, std::string& out) {
             uint32_t size = 1;
             const int r = M23_file_info(c, "etc/params", &size);
             out = words({size});
             return r;
         },
         0,
         "192 ",
         {{8402, 500, opRequest(2, "etc/params")}}},
        {"a name of 25 characters travels as its first 21 bytes",
         nullptr,
         [](int c, std::string&) {
             uint32_t size = 0;
             // The 25-character name is cut to its first 21 bytes ("abcdefghijklmnopqrstu"), and
             // the call still returns 0.
             return M23_file_info(c, "abcdefghijklmnopqrstuvwxy", &size);
         },
         0,
         "",
         {{8402, 500, le32(2) + textField("abcdefghijklmnopqrstu", 21) + zeros(19)}}},
        {"status info",
         [](SimEngine& s, DeviceFiles&) {
             // The reply to 8405 is eight raw bytes, which the codec copies unchanged into info.
             s.setRule(8405, CommandRule::custom(le32(0x01020304) + le32(88)));
         },
         [](int c, std::string& out) {
             // Zero-filled, so a short copy would leave zero words.
             unsigned char info[8] = {};
             const int r = M23_get_status_info(c, info, 1);
             uint32_t w0, w1;
             std::memcpy(&w0, info, 4);
             std::memcpy(&w1, info + 4, 4);
             out = words({w0, w1});
             return r;
         },
         0,
         words({0x01020304, 88}),
         {{8405, 1000, {}}}},
        {"a 9000-byte file goes out as 4096, 4096 and 808 bytes, then the commit",
         [](SimEngine&, DeviceFiles& f) {
             // The write chunk size is 4096, the capacity 65536 is enough for 9000 bytes, and the
             // commit word will be 42.
             f.setLimits({4096, 4096, 65536, 0, 42});
         },
         [&nineThousand](int c, std::string& out) {
             uint32_t commit = 0;
             // 9000 = 4096 + 4096 + 808. The arguments 3 and 4 reappear as the commit request's
             // two arguments, and 700 is the word on all five requests.
             const int r =
                 M23_file_write(c, "cfg/table", nineThousand.data(), 9000, 3, 4, 65535, &commit, 700, 1);
             out = words({commit});
             return r;
         },
         0,
         "42 ",
         {{8402, 700, opRequest(1, "")},
          {8403, 700, writeChunk(nineThousand, 0, 4096)},
          {8403, 700, writeChunk(nineThousand, 4096, 4096)},
          {8403, 700, writeChunk(nineThousand, 8192, 808)},
          {8402, 700, opRequest(4, "cfg/table", 3, 4)}}},
        {"an empty file sends the information and the commit, no chunk",
         nullptr,
         [](int c, std::string&) {
             // A null data pointer with length 0 gives the information request and the commit,
             // with no chunk request between them.
             return M23_file_write(c, "empty", nullptr, 0, 0, 0, 65535, nullptr, 1000, 1);
         },
         0,
         "",
         {{8402, 1000, opRequest(1, "")}, {8402, 1000, opRequest(4, "empty")}}},
        {"a read asks for min(length, available) in chunks of the smaller limit",
         [&threeHundred](SimEngine&, DeviceFiles& f) {
             // The read limit is 128, but the caller's 100 is smaller, so chunks are 100 bytes.
             f.setLimits({4096, 128, 65536, 0, 0});
             f.setFile("run/data", threeHundred);
         },
         [&threeHundred](int c, std::string& out) {
             // The 0xEE filling shows whether any byte past the 300 read was written.
             Bytes destination(500, 0xEE);
             uint32_t read = 0;
             // min(500 asked, 300 stored) = 300, read as 100 + 100 + 100 at offsets 0, 100 and
             // 200. The arguments 5 and 6 appear in the operation request.
             const int r = M23_file_read(c, "run/data", destination.data(), 500, 5, 6, 100, &read, 300, 1);
             out = words({read}) + (slice(destination, 0, 300) == threeHundred ? "same " : "differs ") +
                   (destination[300] == 0xEE && destination[499] == 0xEE ? "untouched" : "overwritten");
             return r;
         },
         0,
         "300 same untouched",
         {{8402, 300, opRequest(3, "run/data", 5, 6)},
          {8404, 300, readChunk(0, 100)},
          {8404, 300, readChunk(100, 100)},
          {8404, 300, readChunk(200, 100)}}},
        {"a time-out beyond the header word travels as 65535",
         nullptr,
         [](int c, std::string&) {
             // Reply buffer for the raw operation; its contents are not checked.
             unsigned char reply[28];
             // 300000 does not fit the 16-bit word, so it is sent as 65535.
             return M23_data_buff_op(c, 2, "x", 0, 0, reply, 300000, 1);
         },
         0,
         "",
         {{8402, 65535, opRequest(2, "x")}}},
    });
    // files now belongs to the last row, so the 9000-byte row's file must be absent here. This
    // confirms resetDevice really replaces the device.
    EXPECT_EQ(files->file("cfg/table"), Bytes()); // the last row's fresh device
}

TEST_F(FamilyCodec, M23WriteCommitsWhatTheDeviceTook)
{
    const Bytes data = pattern(9000, 4);
    // With the default limits, the whole 9000 bytes are committed under the name.
    ASSERT_EQ(M23_file_write(conn, "cfg/table", data.data(), 9000, 0, 0, 65535, nullptr, 1000, 1), 0);
    EXPECT_EQ(files->file("cfg/table"), data);
}

// Where the device takes only part of a chunk, the next one starts where it stopped.
TEST_F(FamilyCodec, M23WriteAdvancesByTheBytesTaken)
{
    const Bytes data = pattern(9000, 5);
    // Only the next chunk is cut short. Trace: the chunk at 0 offers 4096 and 1000 are taken; the
    // chunk at 1000 offers 4096 and all are taken, reaching 5096; the last offers 9000 - 5096 =
    // 3904.
    files->takeNextChunkInPart(1000);
    ASSERT_EQ(M23_file_write(conn, "cfg/table", data.data(), 9000, 0, 0, 65535, nullptr, 1000, 1), 0);
    const auto chunks = sim.log().entriesFor(8403);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].payload, writeChunk(data, 0, 4096));
    EXPECT_EQ(chunks[1].payload, writeChunk(data, 1000, 4096));
    EXPECT_EQ(chunks[2].payload, writeChunk(data, 5096, 3904));
    // Despite the partial take, the stored file is complete and in order.
    EXPECT_EQ(files->file("cfg/table"), data);
}

TEST_F(FamilyCodec, M23TransfersTheDeviceCannotServeFailWithoutCommitting)
{
    struct Case
    {
        const char* name;
        DeviceFiles::Limits limits;
        uint32_t length;
    };
    const Case cases[] = {
        {"a file larger than the device's buffer", {4096, 4096, 8999, 0, 0}, 9000},
        {"a device that takes no chunk", {0, 4096, 65536, 0, 0}, 10},
    };
    const Bytes data = pattern(9000, 6);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetDevice();
        files->setLimits(c.limits);
        EXPECT_EQ(M23_file_write(conn, "cfg/table", data.data(), c.length, 0, 0, 65535, nullptr, 1000, 1),
                  -1);
        // Both cases stop after the information request: no chunk and no commit.
        EXPECT_EQ(requests(), std::vector<Request>({{8402, 1000, opRequest(1, "")}}));
        EXPECT_FALSE(files->hasFile("cfg/table"));
    }
}

// A device limit beyond one frame is cut to what a frame carries: 65525 data bytes after the offset and
// length of a write chunk, 65522 in a read chunk's reply (the 65535-byte reply slot less the frame's 13).
TEST_F(FamilyCodec, M23ChunksStayWithinOneFrame)
{
    const Bytes data = pattern(70000, 7);
    files->setLimits({70000, 70000, 100000, 0, 0});
    // 0xFFFFFFFF is accepted in the same slot where the other rows pass 65535.
    ASSERT_EQ(M23_file_write(conn, "big", data.data(), 70000, 0, 0, 0xFFFFFFFFu, nullptr, 2000, 1), 0);
    const auto chunks = sim.log().entriesFor(8403);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].payload, writeChunk(data, 0, 65525));
    // 65525 + 4475 = 70000.
    EXPECT_EQ(chunks[1].payload, writeChunk(data, 65525, 4475));
    EXPECT_EQ(files->file("big"), data);

    // Clearing the log leaves only the read's requests in entriesFor(8404).
    sim.log().clear();
    Bytes back(70000, 0);
    uint32_t read = 0;
    ASSERT_EQ(M23_file_read(conn, "big", back.data(), 70000, 0, 0, 0xFFFFFFFFu, &read, 2000, 1), 0);
    EXPECT_EQ(read, 70000u);
    EXPECT_EQ(back, data);
    const auto reads = sim.log().entriesFor(8404);
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].payload, readChunk(0, 65522));
    // 65522 + 4478 = 70000.
    EXPECT_EQ(reads[1].payload, readChunk(65522, 4478));
}

// A chunk reply larger than asked for lands nowhere; the read fails and the caller's buffer keeps its bytes.
TEST_F(FamilyCodec, M23ReadRefusesMoreThanItAskedFor)
{
    files->setFile("run/data", pattern(100, 8));
    // The word announces 100 bytes, but 300 arrive in the payload.
    sim.setRule(8404, wordReply(100, pattern(300, 9)));
    Bytes destination(200, 0xEE);
    uint32_t read = 7;
    EXPECT_EQ(M23_file_read(conn, "run/data", destination.data(), 100, 0, 0, 65535, &read, 500, 1), -1);
    EXPECT_EQ(destination, Bytes(200, 0xEE));
    // read is set back from 7 to 0 on failure.
    EXPECT_EQ(read, 0u);

    // A word of 0xFFFF with no data also fails, for both values of the last argument.
    sim.setRule(8404, wordReply(0xFFFF, {}));
    EXPECT_EQ(M23_file_read(conn, "run/data", destination.data(), 100, 0, 0, 65535, &read, 500, 1), -1);
    EXPECT_EQ(M23_file_read(conn, "run/data", destination.data(), 100, 0, 0, 65535, &read, 500, 0), -1);
}

// A read advances by the count the device reports when it is smaller than the bytes that came.
TEST_F(FamilyCodec, M23ReadAdvancesByTheBytesDelivered)
{
    const Bytes data = pattern(100, 17);
    files->setLimits({4096, 100, 65536, 0, 0});
    files->setFile("run/data", data);
    // Per the logged offsets, the device reports 40 delivered for the first two chunks. Trace: ask
    // 100 at 0, advance to 40; ask the remaining 60 at 40, advance to 80; ask the last 20 at 80.
    files->reportDelivered(40);
    Bytes back(100, 0);
    uint32_t read = 0;
    ASSERT_EQ(M23_file_read(conn, "run/data", back.data(), 100, 0, 0, 65535, &read, 500, 1), 0);
    EXPECT_EQ(read, 100u);
    EXPECT_EQ(back, data);
    const auto chunks = sim.log().entriesFor(8404);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].payload, readChunk(0, 100));
    EXPECT_EQ(chunks[1].payload, readChunk(40, 60));
    EXPECT_EQ(chunks[2].payload, readChunk(80, 20));
}

TEST_F(FamilyCodec, M24RequestsAndReplies)
{
    const Bytes memory = pattern(18000, 10);
    const Bytes params = pattern(1032, 11);
    runTable({
        {"test request",
         nullptr,
         [](int c, std::string&) { return M24_test(c, 1, 2, 3, 4, 5, 1); },
         0,
         "",
         {{8401, 1000, le32(1) + zeros(4) + le32(2) + le32(3) + le32(4) + le32(5)}}},
        {"status read",
         [&params](SimEngine& s, DeviceFiles& f) {
             // The selection's reply word gives the size to read: 100 bytes.
             s.setRule(8402, wordReply(100));
             f.setFile("", params);
         },
         [&params](int c, std::string& out) {
             Bytes status(M24_STATUS_SIZE, 0xEE);
             const int r = M24_read_status(c, status.data(), 1);
             out =
                 slice(status, 0, 100) == slice(params, 0, 100) && status[100] == 0xEE ? "100 read" : "wrong";
             return r;
         },
         0,
         "100 read",
         {{8402, 3000, m24Request(1)}, {8404, 1000, readChunk(0, 100)}}},
        {"parameter write: capacity query, 8 bytes, commit",
         [](SimEngine& s, DeviceFiles&) { s.setRule(8402, wordReply(1032)); },
         [&params](int c, std::string&) { return M24_write_params(c, params.data(), 1); },
         0,
         "",
         {{8402, 3000, m24Request(0)}, {8403, 1000, writeChunk(params, 0, 8)}, {8402, 3000, m24Request(3)}}},
        {"MCA parameter write sends 6 bytes",
         [](SimEngine& s, DeviceFiles&) { s.setRule(8402, wordReply(1032)); },
         [&params](int c, std::string&) { return M24_write_mca_params(c, params.data(), 1); },
         0,
         "",
         {{8402, 3000, m24Request(0)}, {8403, 1000, writeChunk(params, 0, 6)}, {8402, 3000, m24Request(5)}}},
        {"an 18000-byte memory write goes out as 15360 and 2640 bytes",
         [](SimEngine& s, DeviceFiles&) { s.setRule(8402, wordReply(20000)); },
         [&memory](int c, std::string&) { return M24_write_mem(c, 0x100, 18000, memory.data(), 1); },
         0,
         "",
         {{8402, 3000, m24Request(0)},
          {8403, 1000, writeChunk(memory, 0, 15360)},
          {8403, 1000, writeChunk(memory, 15360, 2640)},
          {8402, 3000, m24Request(7, 0x100, 18000)}}},
        {"an 18000-byte memory read",
         [&memory](SimEngine& s, DeviceFiles& f) {
             s.setRule(8402, wordReply(18000));
             f.setFile("", memory);
         },
         [&memory](int c, std::string& out) {
             Bytes back(18000, 0);
             const int r = M24_read_mem(c, 0x200, 18000, back.data(), 1);
             out = back == memory ? "same" : "differs";
             return r;
         },
         0,
         "same",
         {{8402, 3000, m24Request(6, 0x200, 18000)},
          {8404, 1000, readChunk(0, 15360)},
          {8404, 1000, readChunk(15360, 2640)}}},
        {"a capacity of 4 refuses the parameter write before any chunk",
         [](SimEngine& s, DeviceFiles&) { s.setRule(8402, wordReply(4)); },
         [&params](int c, std::string&) { return M24_write_params(c, params.data(), 1); },
         -1,
         "",
         {{8402, 3000, m24Request(0)}}},
        {"a status size of 2000 is refused before any chunk",
         [](SimEngine& s, DeviceFiles&) { s.setRule(8402, wordReply(2000)); },
         [](int c, std::string&) {
             Bytes status(M24_STATUS_SIZE, 0);
             return M24_read_status(c, status.data(), 1);
         },
         -1,
         "",
         {{8402, 3000, m24Request(1)}}},
        {"a rejected selection passes the transaction's code on",
         [](SimEngine& s, DeviceFiles&) { s.setRule(8402, CommandRule::reject()); },
         [](int c, std::string&) {
             Bytes params(M24_PARAMS_SIZE, 0);
             return M24_read_params(c, params.data(), 1);
         },
         1,
         "",
         {{8402, 3000, m24Request(2)}}},
        {"an MCA parameter read of 1030 bytes",
         [&params](SimEngine& s, DeviceFiles& f) {
             s.setRule(8402, wordReply(1030));
             f.setFile("", params);
         },
         [](int c, std::string&) {
             Bytes mca(M24_MCA_PARAMS_SIZE, 0);
             return M24_read_mca_params(c, mca.data(), 1);
         },
         0,
         "",
         {{8402, 3000, m24Request(4)}, {8404, 1000, readChunk(0, 1030)}}},
    });
}

TEST_F(FamilyCodec, M26RequestsAndReplies)
{
    const Bytes status = pattern(88, 12);
    // M26 goes through the same data-buffer operations as M23 with fixed names, using word 200 for
    // these and 500 for the log requests below.
    const Bytes params = pattern(192, 13);
    const Bytes record = pattern(3000, 14);
    runTable({
        {"status read",
         [&status](SimEngine&, DeviceFiles& f) { f.setFile("run/status", status); },
         [&status](int c, std::string& out) {
             Bytes back(88, 0);
             const int r = M26_read_status(c, back.data(), 1);
             out = back == status ? "same" : "differs";
             return r;
         },
         0,
         "same",
         {{8402, 200, opRequest(3, "run/status")}, {8404, 200, readChunk(0, 88)}}},
        {"parameter write",
         nullptr,
         [&params](int c, std::string&) { return M26_write_params(c, params.data(), 1); },
         0,
         "",
         {{8402, 200, opRequest(1, "")},
          {8403, 200, writeChunk(params, 0, 192)},
          {8402, 200, opRequest(4, "etc/params")}}},
        {"MCA parameter read",
         [&params](SimEngine&, DeviceFiles& f) { f.setFile("etc/mca_params", slice(params, 0, 18)); },
         [](int c, std::string&) {
             Bytes back(18, 0);
             return M26_read_mca_params(c, back.data(), 1);
         },
         0,
         "",
         {{8402, 200, opRequest(3, "etc/mca_params")}, {8404, 200, readChunk(0, 18)}}},
        {"stabilisation state write",
         nullptr,
         [](int c, std::string&) { return M26_set_stab(c, 5, 1); },
         0,
         "",
         {{8402, 200, opRequest(1, "")},
          {8403, 200, le32(0) + le32(4) + le32(5)},
          {8402, 200, opRequest(4, "run/stab")}}},
        {"stabilisation state read",
         [](SimEngine&, DeviceFiles& f) { f.setFile("run/stab", le32(7)); },
         [](int c, std::string& out) {
             uint32_t state = 0;
             const int r = M26_get_stab(c, &state, 1);
             out = words({state});
             return r;
         },
         0,
         "7 ",
         {{8402, 200, opRequest(3, "run/stab")}, {8404, 200, readChunk(0, 4)}}},
        {"log clear writes 1",
         nullptr,
         [](int c, std::string&) { return M26_stab_log_clear(c, 1); },
         0,
         "",
         {{8402, 500, opRequest(1, "")},
          {8403, 500, le32(0) + le32(4) + le32(1)},
          {8402, 500, opRequest(4, "log/stab/clear")}}},
        {"log info: words 2, 0, 1 and 3",
         [](SimEngine&, DeviceFiles& f) {
             // The stored words in order are 9, 2, 3 and 4.
             f.setFile("log/stab/info", le32(9) + le32(2) + le32(3) + le32(4));
         },
         [](int c, std::string& out) {
             uint32_t status = 0, records = 0, base = 0, first = 0;
             const int r = M26_stab_log_info(c, &status, &records, &base, &first, 1);
             // status takes word 2 (3), records word 0 (9), base word 1 (2) and first word 3 (4),
             // giving "3 9 2 4 ".
             out = words({status, records, base, first});
             return r;
         },
         0,
         "3 9 2 4 ",
         {{8402, 500, opRequest(3, "log/stab/info")}, {8404, 500, readChunk(0, 16)}}},
        {"log record: at most 2136 bytes with both arguments",
         [&record](SimEngine&, DeviceFiles& f) { f.setLogRecord(9, record); },
         [&record](int c, std::string& out) {
             Bytes entry(M26_STAB_LOG_ENTRY_SIZE, 0);
             const int r = M26_stab_log_read(c, 3, 9, entry.data(), 1);
             out =
                 slice(entry, 0, 2136) == slice(record, 0, 2136) && entry[2136] == 0 ? "2136 read" : "wrong";
             return r;
         },
         0,
         "2136 read",
         {{8402, 200, opRequest(3, "log/stab/rec", 3, 9)}, {8404, 200, readChunk(0, 2136)}}},
    });
}

TEST_F(FamilyCodec, M32AndTextChannelRequests)
{
    const Bytes params = pattern(232, 15);
    const Bytes status = pattern(56, 16);
    runTable({
        {"parameter write",
         [](SimEngine& s, DeviceFiles&) { s.setRule(8202, CommandRule::custom({})); },
         [&params](int c, std::string&) { return M32_Set_Params(c, params.data(), 1); },
         0,
         "",
         {{8202, 3000, params}}},
        {"parameter read",
         [&params](SimEngine& s, DeviceFiles&) { s.setRule(8201, CommandRule::custom(params)); },
         [&params](int c, std::string& out) {
             Bytes back(232, 0);
             const int r = M32_Get_Params(c, back.data(), 1);
             out = back == params ? "same" : "differs";
             return r;
         },
         0,
         "same",
         {{8201, 1000, {}}}},
        {"status read",
         [&status](SimEngine& s, DeviceFiles&) { s.setRule(8203, CommandRule::custom(status)); },
         [&status](int c, std::string& out) {
             Bytes back(56, 0);
             const int r = M32_Get_Status(c, back.data(), 1);
             out = back == status ? "same" : "differs";
             return r;
         },
         0,
         "same",
         {{8203, 1000, {}}}},
        {"a status reply longer than the record is not taken",
         [](SimEngine& s, DeviceFiles&) { s.setRule(8203, CommandRule::custom(pattern(57, 1))); },
         [](int c, std::string& out) {
             Bytes back(56, 0xEE);
             const int r = M32_Get_Status(c, back.data(), 1);
             out = back == Bytes(56, 0xEE) ? "untouched" : "overwritten";
             return r;
         },
         0,
         "untouched",
         {{8203, 1000, {}}}},
    });

    struct Message
    {
        uint32_t length;
        Bytes expected;
    };
    const Message messages[] = {
        {5, le32(5) + textField("hello", 5)},
        {5000, le32(4092) + Bytes(4092, 'x')},
    };
    for (const Message& m : messages) {
        SCOPED_TRACE(m.length);
        resetDevice();
        MCH_message message{};
        message.length = m.length;
        // The text is filled with 'x' so the bytes of the cut message are known in advance.
        std::memset(message.text, 'x', sizeof message.text);
        if (m.length == 5)
            std::memcpy(message.text, "hello", 5);
        EXPECT_EQ(MCH_send_msg(conn, &message), 0);
        // Waits up to 10 seconds for one 48878 request to reach the log before comparing it.
        ASSERT_TRUE(sim.log().waitFor(48878, 1, std::chrono::seconds(10)));
        EXPECT_EQ(requests(), std::vector<Request>({{48878, 1000, m.expected}}));
    }
}

// The figures of the M26 energy calibration, and inputs that give no usable result.
TEST(M26EnergyCalib, Examples)
{
    struct Case
    {
        const char* name;
        float a, b, c, d, e;
        unsigned short hv;
        short offset, gain;
        int result;
        unsigned short expectedHv;
        short expectedOffset, expectedGain;
        int expectedChanged;
    };
    const Case cases[] = {
        {"gain within the window", 700, 100, 650, 50, 8, 1000, 0, 8192, 0, 1000, 3200, 8192, 0},
        {"gain outside the window moves into the high voltage", 660, 60, 550, 50, 8, 1000, 0, 8192, 0, 1023,
         0, 8192, 1},
        {"C equal to D", 700, 100, 50, 50, 8, 1000, 11, 8192, -1, 1000, 11, 8192, -7},
        {"E equal to 0 where the high voltage changes", 660, 60, 550, 50, 0, 1000, 11, 8192, -1, 1000, 11,
         8192, -7},
        {"a high voltage beyond its field", 1000, 0, 100, 0, 1, 60000, 11, 8192, -1, 60000, 11, 8192, -7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned short hv = c.hv;
        short offset = c.offset, gain = c.gain;
        // The -7 preset shows whether the function wrote changed at all; failed cases expect it
        // untouched.
        int changed = -7;
        EXPECT_EQ(M26_energy_calib(c.a, c.b, c.c, c.d, c.e, &hv, &offset, &gain, &changed), c.result);
        EXPECT_EQ(hv, c.expectedHv);
        EXPECT_EQ(offset, c.expectedOffset);
        EXPECT_EQ(gain, c.expectedGain);
        EXPECT_EQ(changed, c.expectedChanged);
    }
}
