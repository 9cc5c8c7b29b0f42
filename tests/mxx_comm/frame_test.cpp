// Request frames, connection-string builders and the discovery request datagram.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mxx_comm.h"
#include "mxx_usb.h"
#include "wire.h"

using wire::Bytes;

namespace {

// Prefills the buffer with 0xEE so any byte the builder leaves unwritten shows up in the
// comparison. The frame is the payload plus 13 bytes: a 12-byte header and one trailing check
// byte.
Bytes build(int id, const Bytes &payload, int word)
{
    Bytes out(payload.size() + MXX_FRAME_OVERHEAD, 0xEE);
    int n = MXX_make_command(out.data(), id, payload.data(), int(payload.size()), word);
    EXPECT_EQ(n, int(payload.size()) + 13);
    return out;
}

} // namespace

// Expected bytes: the four magic bytes, then id 8203 as 0x0B 0x20 (low byte first). Next comes
// length 1, since the length counts the payload plus its check byte, then word 1000 as 0xE8 0x03
// and status 0. Last come 0xDF, the XOR of the eleven bytes before it, and 0x00, the XOR of the
// empty payload.
TEST(Frame, RequestWithoutPayload)
{
    // 8203 with the time-out word 1000.
    EXPECT_EQ(build(8203, {}, 1000), (Bytes{0x51, 0x49, 0x52, 0x54, 0x0B, 0x20, 0x01, 0x00, 0xE8, 0x03, 0x00, 0xDF,
                                            0x00}));
}

// wire::encode is the reference encoder the layer's output must match byte for byte.
TEST(Frame, RequestWithPayload)
{
    Bytes payload = {0x10, 0x27, 0x00, 0x00, 0xFF};
    EXPECT_EQ(build(8102, payload, 1000), wire::encode(8102, 1000, 0, payload));
}

TEST(Frame, PayloadSizeBounds)
{
    // Static, so the maximum-size buffers sit outside the stack.
    static unsigned char out[MXX_MAX_FRAME_SIZE + 16];
    static unsigned char payload[MXX_MAX_PAYLOAD + 1];
    EXPECT_EQ(MXX_make_command(out, 1, payload, MXX_MAX_PAYLOAD, 0), MXX_MAX_FRAME_SIZE);
    // The length field is bytes 6 and 7, low byte first; at the largest payload it reads 65534,
    // one more than the payload.
    EXPECT_EQ(out[6] | (out[7] << 8), 65534);
    // Refused: one byte too many, a negative size, or a null payload with a nonzero size.
    EXPECT_EQ(MXX_make_command(out, 1, payload, MXX_MAX_PAYLOAD + 1, 0), -1);
    EXPECT_EQ(MXX_make_command(out, 1, payload, -1, 0), -1);
    EXPECT_EQ(MXX_make_command(out, 1, nullptr, 4, 0), -1);
}

TEST(Frame, OversizeRequestIsRefusedWithoutSending)
{
    static unsigned char payload[MXX_MAX_PAYLOAD + 1];
    int word = -5, status = -5;
    // The size checks come before any link lookup, so connection id 12345 is never used and the
    // word and status outputs stay at -5.
    EXPECT_EQ(MXX_send_cmd(12345, 8202, payload, MXX_MAX_PAYLOAD + 1, nullptr, 0, nullptr, &word, &status, 100, 1),
              -1);
    EXPECT_EQ(MXX_send_cmd(12345, 8202, payload, -1, nullptr, 0, nullptr, &word, &status, 100, 0), -1);
    EXPECT_EQ(MXX_send_cmd(12345, 8202, nullptr, 8, nullptr, 0, nullptr, &word, &status, 100, 0), -1);
    EXPECT_EQ(word, -5);
    EXPECT_EQ(status, -5);
}

TEST(Frame, WriteFailureGivesTheLibraryCode)
{
    // Id 987654 has no open link; the attempt ends with the library's write error whether the last
    // argument is 1 or 0.
    EXPECT_EQ(MXX_send_cmd(987654, 8203, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, 100, 1), COMM_ERR_WRITE);
    EXPECT_EQ(MXX_send_cmd(987654, 8203, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, 100, 0), COMM_ERR_WRITE);
}

TEST(Builders, UsbEntryPrefixChoosesTheProduct)
{
    char out[MXX_CONN_STRING_SIZE];
    // Filling the buffer with 'x' shows that a refused entry leaves the output unwritten.
    memset(out, 'x', sizeof out);
    // An entry starting with "COM1" is refused, and so is a null entry.
    EXPECT_EQ(MXX_make_usb_conn_string(out, "COM1/1234/0C44", "C7001234"), -1);
    EXPECT_EQ(out[0], 'x');
    EXPECT_EQ(MXX_make_usb_conn_string(out, nullptr, "C7001234"), -1);
}

TEST(Builders, NetConnectionString)
{
    char out[MXX_CONN_STRING_SIZE] = {};
    // The format is "NETW", the address, the port and 1000, joined by slashes.
    ASSERT_EQ(MXX_make_net_conn_string(out, "127.0.0.2", 4444), 0);
    EXPECT_STREQ(out, "NETW/127.0.0.2/4444/1000");
}

TEST(Builders, PairingPinIsASettingWithItsDefault)
{
    // Room for four digits and a terminating zero; a buffer of 4 is refused.
    char pin[5] = {};
    ASSERT_EQ(MXX_get_bt_pin(pin, sizeof pin), 0);
    EXPECT_STREQ(pin, "7614");
    EXPECT_EQ(MXX_get_bt_pin(pin, 4), -1);
    // Refused: three or five characters, a non-digit, or an empty string. Each refusal leaves the
    // stored pin as it was.
    for (const char *bad : {"123", "12345", "12a4", ""})
        EXPECT_EQ(MXX_set_bt_pin(bad), -1) << bad;
    EXPECT_EQ(MXX_set_bt_pin(nullptr), -1);
    ASSERT_EQ(MXX_get_bt_pin(pin, sizeof pin), 0);
    EXPECT_STREQ(pin, "7614");
    ASSERT_EQ(MXX_set_bt_pin("0042"), 0);
    ASSERT_EQ(MXX_get_bt_pin(pin, sizeof pin), 0);
    EXPECT_STREQ(pin, "0042");
    // The pin goes back to its default because the setting outlives this test.
    ASSERT_EQ(MXX_set_bt_pin("7614"), 0);
}

namespace {
int waitCalls;
int lastWait[3];
// Counts its calls, keeps the last arguments and returns 9, so the pass-through of the result can
// be checked.
int recordWait(int a, int b, int c)
{
    ++waitCalls;
    lastWait[0] = a;
    lastWait[1] = b;
    lastWait[2] = c;
    return 9;
}
} // namespace

TEST(Library, InitStoresTheIdleWaitAndShutClearsIt)
{
    waitCalls = 0;
    // Before init no wait function is stored, and the call returns 0 without calling anything.
    EXPECT_EQ(MXX_idle_wait(1, 2, 3), 0);
    ASSERT_EQ(MXX_init(recordWait, nullptr, nullptr), 0);
    EXPECT_EQ(MXX_idle_wait(7, 0x12345, -1), 9);
    EXPECT_EQ(lastWait[0], 7);
    // Only the low 16 bits of the second argument arrive: 0x12345 becomes 0x2345.
    EXPECT_EQ(lastWait[1], 0x2345);
    EXPECT_EQ(lastWait[2], -1);
    EXPECT_EQ(MXX_shut(), 0);
    // After shut the stored function is gone: the call returns 0 again and the call count stays at
    // one.
    EXPECT_EQ(MXX_idle_wait(1, 2, 3), 0);
    EXPECT_EQ(waitCalls, 1);
}

TEST(Library, InitFailureGivesMinusOne)
{
    // The environment variable makes init fail, and no wait function is stored after the failure.
    setenv("TQ70_COMM_INIT_FAIL", "1", 1);
    EXPECT_EQ(MXX_init(recordWait, nullptr, nullptr), -1);
    unsetenv("TQ70_COMM_INIT_FAIL");
    EXPECT_EQ(MXX_idle_wait(1, 2, 3), 0);
}

TEST(Discovery, RequestDatagram)
{
    // The receiver binds to port 0 on loopback so the system picks a free port, which getsockname
    // reads back.
    int receiver = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(receiver, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    ASSERT_EQ(::bind(receiver, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    ASSERT_EQ(::getsockname(receiver, reinterpret_cast<sockaddr *>(&a), &size), 0);
    std::string target = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    // The discovery target variable redirects the broadcast to the receiver, so the datagram can
    // be read here.
    setenv("TQ70_DISCOVERY_TARGET", target.c_str(), 1);

    ASSERT_EQ(MXX_init(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(MXX_send_broadcast_net_message("255.255.255.255", 4455), 0);
    pollfd fd = {receiver, POLLIN, 0};
    // Waits up to 10 seconds for the datagram.
    ASSERT_EQ(::poll(&fd, 1, 10000), 1);
    unsigned char datagram[64];
    ssize_t n = ::recv(receiver, datagram, sizeof datagram, 0);
    // A bare request frame: id 0x2199, length 1, word 0x0BB8 (3000) and status 0. Then come the
    // header XOR 0x14 and the zero check byte of the empty payload.
    EXPECT_EQ(Bytes(datagram, datagram + (n > 0 ? n : 0)),
              (Bytes{0x51, 0x49, 0x52, 0x54, 0x99, 0x21, 0x01, 0x00, 0xB8, 0x0B, 0x00, 0x14, 0x00}));
    MXX_shut();
    unsetenv("TQ70_DISCOVERY_TARGET");
    ::close(receiver);
}

TEST(Builders, UsbEntriesOfTheFtdiProductAreMarked)
{
    struct Case
    {
        const char *entry;
        const char *marked;
    };
    // Entries "USBS/<serial>/0C44" become "USBF", and lower case or a missing leading zero still
    // match. Any other third field, an empty one, or no fields at all are left as they are.
    const Case cases[] = {
        {"USBS/C7001234/0C44", "USBF/C7001234/0C44"},
        {"USBS/C7001234/0c44", "USBF/C7001234/0c44"},
        {"USBS/C7001234/0C45", "USBS/C7001234/0C45"},
        {"USBS/C7001234/", "USBS/C7001234/"},
        {"USBS/C7001234/C44", "USBF/C7001234/C44"},
        {"USBS", "USBS"},
    };
    const int n = int(sizeof cases / sizeof cases[0]);
    // One slot more than there are cases, for an entry with no terminator.
    std::vector<char> buffer((n + 1) * MXX_CONN_STRING_SIZE, 0);
    for (int i = 0; i < n; ++i)
        strcpy(&buffer[size_t(i) * MXX_CONN_STRING_SIZE], cases[i].entry);
    memset(&buffer[size_t(n) * MXX_CONN_STRING_SIZE], 'A', MXX_CONN_STRING_SIZE); // no terminating zero
    // The count includes that last slot; the first four bytes of that slot are checked below to
    // still read 'A'.
    mxx_mark_usb_entries(buffer.data(), n + 1);
    for (int i = 0; i < n; ++i)
        EXPECT_STREQ(&buffer[size_t(i) * MXX_CONN_STRING_SIZE], cases[i].marked) << cases[i].entry;
    EXPECT_EQ(std::string(&buffer[size_t(n) * MXX_CONN_STRING_SIZE], 4), "AAAA");
}
