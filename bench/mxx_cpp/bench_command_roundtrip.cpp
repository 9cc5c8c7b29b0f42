// One command round trip (8203, 372-byte reply) through the message layer against the simulated probe on
// loopback, next to a raw socket ping-pong of the same bytes with the same peer.
#include "mdd.h"
#include "mxx_comm.h"

#include "SimEngine.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr int StatusCommand = 8203;
constexpr int StatusReplySize = 372;
// Used both as the message-layer wait and as the header argument of the raw request frame.
constexpr int TimeoutMs = 1000;

tq70sim::SimEngine* g_probe = nullptr;
int g_layerLink = -1;
// Written by onConnected from the layer's callback and polled by openLayerLink, hence atomic.
std::atomic<int> g_family{0};

void onConnected(int, MXX_context*, int familyId, void*)
{
    g_family = familyId;
}

// Opens an identified link to the probe through the message layer; -1 on failure.
int openLayerLink()
{
    char connString[MXX_CONN_STRING_SIZE] = {};
    MXX_make_net_conn_string(connString, "127.0.0.1", g_probe->port());
    int connId = -1;
    if (MXX_connect(connString, &connId, onConnected, nullptr, nullptr, MDD_probe, MDD_test_probe, nullptr) != 0)
        return -1;
    // Polls for at most 1000 × 5 ms = 5 s.
    for (int i = 0; i < 1000 && g_family == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Family 12 is required. Any other family, or none before the deadline, gives -1.
    return g_family == 12 ? connId : -1;
}

void BM_CommandRoundTrip(benchmark::State& state)
{
    // Opened once in main before any benchmark runs. A value of -1 makes this benchmark skip.
    const int connId = g_layerLink;
    if (connId < 0) {
        state.SkipWithError("probe not identified");
        return;
    }
    std::vector<unsigned char> reply(StatusReplySize);
    for (auto _ : state) {
        int length = 0;
        const int result = MXX_send_cmd(connId, StatusCommand, nullptr, 0, reply.data(), StatusReplySize, &length,
                                        nullptr, nullptr, TimeoutMs, 1);
        // The reply must be exactly 372 bytes long.
        if (result != 0 || length != StatusReplySize) {
            state.SkipWithError("command failed");
            break;
        }
    }
}
BENCHMARK(BM_CommandRoundTrip)->UseRealTime();

bool readAll(int fd, unsigned char* into, size_t n)
{
    while (n > 0) {
        const ssize_t got = ::recv(fd, into, n, 0);
        if (got <= 0)
            return false;
        into += got;
        n -= size_t(got);
    }
    return true;
}

void BM_RawSocketPingPong(benchmark::State& state)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(g_probe->port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        state.SkipWithError("connect failed");
        ::close(fd);
        return;
    }
    unsigned char request[MXX_FRAME_OVERHEAD];
    // A header-only request frame for the same command.
    MXX_make_command(request, StatusCommand, nullptr, 0, TimeoutMs);
    // Waits for exactly a frame header plus 372 bytes. The contents are not checked.
    std::vector<unsigned char> reply(MXX_FRAME_OVERHEAD + StatusReplySize);
    for (auto _ : state) {
        // MSG_NOSIGNAL makes a write to a closed peer fail instead of raising SIGPIPE.
        if (::send(fd, request, sizeof request, MSG_NOSIGNAL) != ssize_t(sizeof request)
            || !readAll(fd, reply.data(), reply.size())) {
            state.SkipWithError("ping-pong failed");
            break;
        }
    }
    ::close(fd);
}
BENCHMARK(BM_RawSocketPingPong)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (MXX_init(nullptr, nullptr, nullptr) != 0) {
        std::fprintf(stderr, "transport library failed to start\n");
        return 1;
    }
    tq70sim::SimEngine probe;
    std::string error;
    if (!probe.start(&error)) {
        std::fprintf(stderr, "simulated probe: %s\n", error.c_str());
        return 1;
    }
    g_probe = &probe;
    // One link serves every run of BM_CommandRoundTrip.
    g_layerLink = openLayerLink();
    benchmark::RunSpecifiedBenchmarks();
    if (g_layerLink >= 0)
        MXX_disconnect(g_layerLink);
    benchmark::Shutdown();
    // The probe stops after the layer link is disconnected, and MXX_shut comes last.
    probe.stop();
    MXX_shut();
    return 0;
}
