/*
 * Checks the frame codec and the script parser without any link. encodeFrame must produce exact
 * byte sequences and refuse oversized payloads. FrameReader must recover the same frames however
 * the input is split, skipping stray bytes and frames whose header or payload check fails.
 * applyScript must accept comments and blank lines, refuse bad lines and name the failing one.
 * parse feeds a stream in fixed-size pieces to a single reader, so frames split across feed calls
 * are covered.
 */
#include "SimFrameCodec.h"
#include "SimEngine.h"
#include "SimScript.h"

#include <gtest/gtest.h>

using namespace tq70sim;

namespace {

// Request 8203 with word 1000 and no payload; the discovery request (8601, word 3000).
const Bytes kStatusRequest = {0x51, 0x49, 0x52, 0x54, 0x0B, 0x20, 0x01, 0x00, 0xE8, 0x03, 0x00, 0xDF, 0x00};
const Bytes kDiscoveryRequest = {0x51, 0x49, 0x52, 0x54, 0x99, 0x21, 0x01,
                                 0x00, 0xB8, 0x0B, 0x00, 0x14, 0x00};

std::vector<SimFrame> parse(const Bytes& stream, size_t chunk)
{
    FrameReader reader;
    std::vector<SimFrame> frames;
    for (size_t at = 0; at < stream.size(); at += chunk)
        reader.feed(stream.data() + at, std::min(chunk, stream.size() - at), frames);
    return frames;
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

} // namespace

TEST(SimFrameCodec, EncodesRequestsAsTheLinkDefinesThem)
{
    EXPECT_EQ(encodeFrame(SimFrame{8203, 1000, 0, {}}), kStatusRequest);
    EXPECT_EQ(encodeFrame(SimFrame{8601, 3000, 0, {}}), kDiscoveryRequest);
    // 8016 with the event mask 0xffff: length 5, payload check 0xff ^ 0xff = 0.
    const Bytes filter = {0x51, 0x49, 0x52, 0x54, 0x50, 0x1F, 0x05, 0x00, 0xE8,
                          0x03, 0x00, 0xBF, 0xFF, 0xFF, 0x00, 0x00, 0x00};
    EXPECT_EQ(encodeFrame(SimFrame{8016, 1000, 0, {0xFF, 0xFF, 0x00, 0x00}}), filter);
    // A payload one byte over kMaxPayload must throw length_error instead of being encoded.
    EXPECT_THROW(encodeFrame(SimFrame{1, 0, 0, Bytes(kMaxPayload + 1)}), std::length_error);
}

TEST(SimFrameCodec, ReaderFindsFramesInAnyChunking)
{
    const Bytes withPayload = encodeFrame(SimFrame{9203, 7, 3, {1, 2, 3}});
    Bytes badHeader = kStatusRequest;
    // Flipping the low bit of byte 11 makes the header check fail, so the reader must drop that
    // frame and still find the next one.
    badHeader[11] ^= 0x01;
    Bytes badPayload = withPayload;
    // Byte 13 lies in the payload, so only the payload check fails.
    badPayload[13] ^= 0x40;
    const Bytes noise = {0x00, 'Q', 'Q', 'I', 0x17};
    struct Case
    {
        const char* name;
        Bytes stream;
        std::vector<uint16_t> ids;
    } cases[] = {
        {"one frame", kStatusRequest, {8203}},
        {"three frames", concat({kStatusRequest, withPayload, kDiscoveryRequest}), {8203, 9203, 8601}},
        {"noise between", concat({noise, kStatusRequest, noise, kDiscoveryRequest}), {8203, 8601}},
        {"bad header check", concat({badHeader, kDiscoveryRequest}), {8601}},
        {"bad payload check", concat({badPayload, kStatusRequest}), {8203}},
    };
    for (const Case& c : cases)
        for (size_t chunk : {size_t(1), size_t(5), c.stream.size()}) {
            const auto frames = parse(c.stream, chunk);
            std::vector<uint16_t> ids;
            for (const auto& f : frames)
                ids.push_back(f.id);
            EXPECT_EQ(ids, c.ids) << c.name << ", chunk " << chunk;
        }
    const auto frames = parse(withPayload, 1);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].word, 7);
    EXPECT_EQ(frames[0].status, 3);
    EXPECT_EQ(frames[0].payload, (Bytes{1, 2, 3}));
}

// What each directive does is checked against the running engine (SimEngineTest); here: what is refused.
TEST(SimScript, NamesTheBadLine)
{
    SimEngine engine;
    std::string error;
    // Comment lines, blank lines and trailing # comments are accepted.
    EXPECT_TRUE(applyScript("# probe\n\n8203 reply # the probe's own\n", engine, &error)) << error;
    EXPECT_FALSE(applyScript("8203 reply\n\n8001 bogus\n", engine, &error));
    EXPECT_EQ(error.rfind("line 3:", 0), 0u) << error;
    EXPECT_FALSE(applyScript("8203 payload abc\n", engine, &error));
    EXPECT_FALSE(applyScript("records x\n", engine, &error));
}
