// Receive parser throughput: a stream of mixed frames through the layer's event procedure, in the transport
// library's chunk size, on an identified link with hooks registered as a TQ70 protocol pair registers them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "mdd.h"
#include "mxx_attach.h"
#include "mxx_comm.h"

namespace {

using Bytes = std::vector<uint8_t>;

void append(Bytes &stream, int id, size_t payloadSize, uint8_t seed)
{
    Bytes payload(payloadSize);
    // Bytes run seed, seed+13, seed+26 and so on, wrapping modulo 256.
    for (size_t i = 0; i < payloadSize; ++i)
        payload[i] = uint8_t(seed + i * 13);
    // The frame buffer holds the payload plus MXX_FRAME_OVERHEAD, which MXX_make_command fills
    // with header and payload.
    Bytes frame(payloadSize + MXX_FRAME_OVERHEAD);
    MXX_make_command(frame.data(), id, payload.data(), int(payloadSize), 0);
    stream.insert(stream.end(), frame.begin(), frame.end());
}

// Spectrum frames, status and progress frames, short replies and header-only answers, repeated.
Bytes mixedStream(size_t targetSize)
{
    Bytes stream;
    append(stream, 9007, 8, 'C'); // identifies the link
    stream[12] = 'C';
    uint8_t seed = 0;
    // Whole groups are appended, so the stream can overshoot targetSize by up to one group.
    while (stream.size() < targetSize) {
        append(stream, 9460, 4 * 1024 + 64, seed++); // spectrum
        for (int i = 0; i < 8; ++i)
            append(stream, 9461, 120, seed++); // status
        for (int i = 0; i < 16; ++i)
            append(stream, 9203, 8, seed++); // short replies
        for (int i = 0; i < 8; ++i)
            append(stream, 0x3001, 0, seed++);
    }
    return stream;
}

Bytes smallStream(size_t targetSize)
{
    Bytes stream;
    append(stream, 9007, 8, 'C');
    stream[12] = 'C';
    uint8_t seed = 0;
    while (stream.size() < targetSize)
        append(stream, 9203, 8, seed++);
    return stream;
}

// A sum of frame lengths taken by the hooks. It is shared by both benchmarks and never reset.
int64_t framesSeen;
int countFrame(int, MXX_context *, const MXX_frame *frame, void *)
{
    framesSeen += frame->length;
    return 0;
}

void parse(benchmark::State &state, const Bytes &stream)
{
    // Each call gets a new id, starting at 800001, so no run attaches under an id that was used
    // before.
    static int connId = 800000;
    const int id = ++connId;
    int owner = 0;
    MXX_context *context = MXX_attach_context(id, nullptr, nullptr, nullptr, nullptr, MDD_test_probe, &owner);
    // The four asynchronous ids and the catch-all id all count into framesSeen.
    for (int frameId : {9460, 9461, 9462, 9463})
        MXX_hook_async_event(id, frameId, countFrame);
    MXX_hook_async_event(id, MXX_CATCH_ALL_ID, countFrame);
    for (auto _ : state) {
        // Fed in pieces of COMM_MAX_RX_CHUNK (4096) bytes, with a shorter final piece. Frames that
        // straddle a piece boundary have to be joined by the parser.
        for (size_t at = 0; at < stream.size(); at += COMM_MAX_RX_CHUNK) {
            size_t n = std::min<size_t>(COMM_MAX_RX_CHUNK, stream.size() - at);
            MXX_event_proc(id, COMM_EVENT_RECEIVED, stream.data() + at, int(n), context);
        }
    }
    // Keeps the hooks' sum observable, so their work is not optimised away.
    benchmark::DoNotOptimize(framesSeen);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
    // The closed event is sent after timing, ending the context as a closing link would.
    MXX_event_proc(id, COMM_EVENT_CLOSED, nullptr, 0, context);
}

void BM_ParseMixedFrames(benchmark::State &state)
{
    // Built once, on first use, and reused by every repetition. The 4 MiB target is 4 << 20.
    static const Bytes stream = mixedStream(4 << 20);
    parse(state, stream);
}
BENCHMARK(BM_ParseMixedFrames)->Unit(benchmark::kMillisecond);

void BM_ParseSmallFrames(benchmark::State &state)
{
    static const Bytes stream = smallStream(1 << 20);
    parse(state, stream);
}
BENCHMARK(BM_ParseSmallFrames)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
