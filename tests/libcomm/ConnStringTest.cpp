// Connection strings, device names, and what the library offers on a machine without USB or Bluetooth.
#include "LinkRecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

// A row builds a connection string into a caller's buffer and gives the string and device name
// expected from it. An empty expected string means the builder must refuse and leave the buffer
// empty.
struct Row {
    const char *what;
    std::function<int(char *)> build;
    std::string expected; // empty: the builder refuses
    std::string name;     // comm_get_devid_string of the built string
};

// 5 characters for "NETW/", 112 for the host and 10 for "/4444/1000" give 127. The next host, one
// character longer, makes 128 and must be refused.
const std::string kLongestHost(112, 'h'); // "NETW/" + host + "/4444/1000" is 127 characters
const std::string kTooLongHost(113, 'h');

// The serial rows show the path percent-encoded, '/' as %2F and '%' as %25. The last field joins
// data bits, a parity letter and stop bits, so 7 data bits, parity 1 and 2 stop bits give "7O2". A
// USB listing entry "USBF/…" is rebuilt as "USBS/…" with the same serial and product.
const Row kRows[] = {
    {"network", [](char *out) { return comm_make_conn_string_net(out, "192.168.1.20", 4444, 1000); },
     "NETW/192.168.1.20/4444/1000", "192.168.1.20:4444"},
    {"network, longest host",
     [](char *out) { return comm_make_conn_string_net(out, kLongestHost.c_str(), 4444, 1000); },
     "NETW/" + kLongestHost + "/4444/1000", kLongestHost + ":4444"},
    {"network, host one too long",
     [](char *out) { return comm_make_conn_string_net(out, kTooLongHost.c_str(), 4444, 1000); }, "", ""},
    {"network, port 0", [](char *out) { return comm_make_conn_string_net(out, "probe", 0, 1000); }, "", ""},
    {"network, highest port", [](char *out) { return comm_make_conn_string_net(out, "h", 65535, 1000); },
     "NETW/h/65535/1000", "h:65535"},
    {"network, no host", [](char *out) { return comm_make_conn_string_net(out, "", 4444, 1000); }, "", ""},
    {"serial port 1", [](char *out) { return comm_make_conn_string_serial(out, 1, 115200, 8, 1, 0, 0); },
     "SERP/%2Fdev%2FttyS0/115200/8N1", "/dev/ttyS0"},
    {"serial port 0", [](char *out) { return comm_make_conn_string_serial(out, 0, 115200, 8, 1, 0, 0); }, "", ""},
    {"serial path",
     [](char *out) { return comm_make_conn_string_serial_path(out, "/tmp/x/pts-link", 115200, 8, 1, 0, 0); },
     "SERP/%2Ftmp%2Fx%2Fpts-link/115200/8N1", "/tmp/x/pts-link"},
    {"serial path with '%', odd parity, 2 stop bits",
     [](char *out) { return comm_make_conn_string_serial_path(out, "/tmp/100%/p", 9600, 7, 2, 1, 0); },
     "SERP/%2Ftmp%2F100%25%2Fp/9600/7O2", "/tmp/100%/p"},
    {"serial name", [](char *out) { return comm_make_conn_string_serial_path(out, "COM1", 115200, 8, 1, 0, 0); },
     "SERP/COM1/115200/8N1", "COM1"},
    {"serial, unknown baud",
     [](char *out) { return comm_make_conn_string_serial_path(out, "/dev/ttyS0", 12345, 8, 1, 0, 0); }, "", ""},
    {"serial, 9 data bits",
     [](char *out) { return comm_make_conn_string_serial_path(out, "/dev/ttyS0", 115200, 9, 1, 0, 0); }, "", ""},
    {"serial, no path", [](char *out) { return comm_make_conn_string_serial_path(out, nullptr, 115200, 8, 1, 0, 0); },
     "", ""},
    {"FTDI", [](char *out) { return comm_make_conn_string_ftdi_serial(out, "4A001234", 38400, 8, 1, 0, 0); },
     "FTDI/4A001234/38400/8N1", "4A001234"},
    {"USB from a listing entry",
     [](char *out) { return comm_make_conn_string_usb(out, "USBF/C0001234/0C44", "", 0x1781, 0x0C44); },
     "USBS/C0001234/0C44", "C0001234"},
    {"USB with a serial",
     [](char *out) { return comm_make_conn_string_usb(out, nullptr, "B0000042", 0x1781, 0x0C45); },
     "USBS/B0000042/0C45", "B0000042"},
    {"USB, no serial anywhere", [](char *out) { return comm_make_conn_string_usb(out, "", nullptr, 0x1781, 0x0C44); },
     "", ""},
    {"Bluetooth",
     [](char *out) { return comm_make_conn_string_bt(out, "00:1A:7D:DA:71:13", "TQ70", 0xFFE050, 1, "7614", 60000); },
     "BTRF/00:1A:7D:DA:71:13/1", "00:1A:7D:DA:71:13"},
    {"Bluetooth, bad address",
     [](char *out) { return comm_make_conn_string_bt(out, "00:1A:7D", "TQ70", 0xFFE050, 1, "7614", 60000); }, "", ""},
};

TEST(ConnStringTest, builderStringAndDeviceName)
{
    for (const Row &row : kRows) {
        SCOPED_TRACE(row.what);
        char out[COMM_CONN_STRING_SIZE];
        // With the buffer full of 'z', it can equal an empty expected string only if the builder
        // writes a terminator at its start.
        std::memset(out, 'z', sizeof out);
        const int result = row.build(out);
        EXPECT_EQ(out, row.expected);
        if (row.expected.empty()) {
            // A refusal returns nonzero and has no device name to check, so the row ends here.
            EXPECT_NE(result, 0);
            continue;
        }
        ASSERT_EQ(result, 0);
        EXPECT_LE(std::strlen(out), 127u);
        char devid[COMM_CONN_STRING_SIZE];
        EXPECT_EQ(comm_get_devid_string(out, devid), 0);
        EXPECT_EQ(devid, row.name);
    }
}

// The PIN passed to the Bluetooth builder must not appear in the result. The built string holds
// only the address and the channel, as the "BTRF/…/1" row shows.
TEST(ConnStringTest, pinNeverGoesIntoTheString)
{
    char out[COMM_CONN_STRING_SIZE];
    ASSERT_EQ(comm_make_conn_string_bt(out, "00:1A:7D:DA:71:13", "TQ70", 0xFFE050, 1, "982451", 60000), 0);
    EXPECT_EQ(std::strstr(out, "982451"), nullptr) << out;
}

TEST(ConnStringTest, malformedStringsHaveNoNameAndDoNotConnect)
{
    // 5 + 118 + 10 gives 133 characters, past the 127 that the builders allow.
    const std::string tooLong = "NETW/" + std::string(118, 'h') + "/4444/1000"; // 133 characters
    // Each entry breaks one rule of the accepted forms: a field count, an empty or non-numeric
    // field, a port out of range, a percent escape, a parity or stop field, a channel, a product
    // code, the prefix, a control character or the length.
    const char *const malformed[] = {"",
                                     "NETW",
                                     "NETW/127.0.0.1/4444",
                                     "NETW/127.0.0.1/4444/1000/extra",
                                     "NETW//4444/1000",
                                     "NETW/127.0.0.1/65536/1000",
                                     "NETW/127.0.0.1/-1/1000",
                                     "NETW/127.0.0.1/44x/1000",
                                     "SERP/%2/115200/8N1",
                                     "SERP/%41/115200/8N1",
                                     "SERP/%2Fdev%2FttyS0/115200/8X1",
                                     "SERP/%2Fdev%2FttyS0/115200/8N",
                                     "BTRF/00:1A:7D:DA:71:13/0",
                                     "USBS/C0001234/12345",
                                     "XXXX/a/b",
                                     "NETW/127.0.0.1/4444/\x01",
                                     tooLong.c_str()};
    // Connecting goes through the library, so it is started here and shut down at the end of the
    // test.
    ASSERT_EQ(comm_init(), 0);
    for (const char *text : malformed) {
        SCOPED_TRACE(text);
        char devid[COMM_CONN_STRING_SIZE];
        // The 'z' fill shows that a refused string clears the name rather than leaving the buffer
        // as it was.
        std::memset(devid, 'z', sizeof devid);
        EXPECT_NE(comm_get_devid_string(text, devid), 0);
        EXPECT_STREQ(devid, "");
        LinkRecorder link;
        EXPECT_NE(link.connect(text), 0);
        // A refused connect leaves the recorder without a connection id.
        EXPECT_EQ(link.connId, -1);
    }
    char devid[COMM_CONN_STRING_SIZE];
    EXPECT_NE(comm_get_devid_string(nullptr, devid), 0);
    EXPECT_NE(comm_make_conn_string_net(nullptr, "host", 4444, 1000), 0);
    comm_shut();
}

TEST(MachineWithoutDevicesTest, usbListIsEmptyAndBluetoothUnavailable)
{
    ASSERT_EQ(comm_init(), 0);
    EXPECT_EQ(comm_usb_register([](void *) { return 0; }, nullptr), 0);
    char entries[255][COMM_CONN_STRING_SIZE];
    int count = -1;
    // There is room for 255 entries, yet the listing succeeds with a count of 0. The same call
    // with a null buffer is refused.
    EXPECT_EQ(comm_list_devices_usb(0, entries[0], 255, &count, "", "", 0x1781, 0x1781, 0x0C44, 0x0C4D), 0);
    EXPECT_EQ(count, 0);
    EXPECT_NE(comm_list_devices_usb(0, nullptr, 255, &count, "", "", 0x1781, 0x1781, 0x0C44, 0x0C4D), 0);
    EXPECT_EQ(comm_usb_deregister(), 0);

    EXPECT_EQ(comm_bt_is_available(), 0);
    // Discovery fails while Bluetooth is unavailable, yet cancelling it and waiting for it still
    // return 0.
    EXPECT_NE(comm_bt_discover([](const comm_bt_inquiry_result_t *, int, int, void *) { return 0; }, 0xFFE050,
                               nullptr),
              0);
    EXPECT_EQ(comm_bt_discover_cancel(), 0);
    EXPECT_EQ(comm_bt_discover_wait(10, 0), 0);

    for (const char *connString : {"USBS/C0001234/0C44", "BTRF/00:1A:7D:DA:71:13/1"}) {
        LinkRecorder link;
        // Connecting still returns 0 on this machine. The failure comes afterwards as an ERROR
        // event followed by CLOSED.
        ASSERT_EQ(link.connect(connString), 0) << connString;
        ASSERT_TRUE(link.waitForClosed()) << connString;
        EXPECT_EQ(link.events(), (std::vector<int>{COMM_EVENT_ERROR, COMM_EVENT_CLOSED})) << connString;
    }
    EXPECT_EQ(comm_shut(), 0);
}

TEST(MachineWithoutDevicesTest, startFailsOnRequest)
{
    // This variable makes comm_init fail. The start after unsetting it succeeds, so a failed start
    // does not stop a later one.
    setenv("TQ70_COMM_INIT_FAIL", "1", 1);
    EXPECT_NE(comm_init(), 0);
    unsetenv("TQ70_COMM_INIT_FAIL");
    EXPECT_EQ(comm_init(), 0);
    EXPECT_EQ(comm_shut(), 0);
}

} // namespace
