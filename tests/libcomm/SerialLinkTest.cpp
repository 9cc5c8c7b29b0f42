// Serial-port links over a pseudo-terminal.
#include "LinkRecorder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

// The master side of a pseudo-terminal; the link opens the slave by path.
class PseudoTerminal {
public:
    PseudoTerminal()
    {
        // O_NOCTTY keeps the terminal from becoming the test's controlling terminal. If any step
        // fails, slavePath_ stays empty, which SetUp checks.
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0)
            slavePath_ = ptsname(master_);
    }
    ~PseudoTerminal()
    {
        if (master_ >= 0)
            close(master_);
    }
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    const std::string &slavePath() const { return slavePath_; }
    bool write(const std::string &bytes)
    {
        return ::write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    std::string read(size_t count)
    {
        std::string bytes;
        char chunk[256];
        while (bytes.size() < count) {
            pollfd ready{master_, POLLIN, 0};
            if (poll(&ready, 1, 10000) != 1)
                break;
            // This reads at most the bytes still wanted. The loop ends on 10 s of silence or a
            // failed read and returns whatever came.
            ssize_t n = ::read(master_, chunk, std::min(sizeof chunk, count - bytes.size()));
            if (n <= 0)
                break;
            bytes.append(chunk, static_cast<size_t>(n));
        }
        return bytes;
    }

private:
    int master_ = -1;
    std::string slavePath_;
};

class SerialLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(comm_init(), 0);
        ASSERT_FALSE(pty.slavePath().empty());
    }
    void TearDown() override { comm_shut(); }

    // Bytes both ways over a link opened by the connection string.
    void roundTrip(const std::string &connString)
    {
        LinkRecorder link;
        ASSERT_EQ(link.connect(connString), 0);
        ASSERT_TRUE(link.waitForEvent(COMM_EVENT_OPEN));

        // The length is explicit because the literal holds a zero byte. The bytes include carriage
        // return, line feed and the flow-control characters 0x11 and 0x13, so a terminal left in a
        // translating or flow-controlled mode would change or drop some of them.
        const std::string toHost("QIRT\x01\x02\x00\xff\r\n\x11\x13", 12); // raw: no byte is translated or eaten
        ASSERT_TRUE(pty.write(toHost));
        ASSERT_TRUE(link.waitForBytes(toHost));

        const std::string toDevice("\x13\x11\r\nQIRT\x00\x7f", 10);
        ASSERT_EQ(comm_write(link.connId, toDevice.data(), static_cast<int>(toDevice.size()), 0, 1000), 0);
        EXPECT_EQ(pty.read(toDevice.size()), toDevice);

        // The explicit close and the wait for CLOSED let the event sequence be checked in full
        // before the recorder goes away.
        ASSERT_EQ(comm_disconnect(link.connId), 0);
        ASSERT_TRUE(link.waitForClosed());
        const std::vector<int> events = link.events();
        EXPECT_EQ(events.front(), COMM_EVENT_OPEN);
        EXPECT_EQ(events.back(), COMM_EVENT_CLOSED);
        EXPECT_EQ(std::count(events.begin(), events.end(), COMM_EVENT_ERROR), 0);
        EXPECT_TRUE(link.orderly());
    }

    PseudoTerminal pty;
};

TEST_F(SerialLinkTest, bytesTravelBothWays)
{
    char connString[COMM_CONN_STRING_SIZE];
    ASSERT_EQ(comm_make_conn_string_serial_path(connString, pty.slavePath().c_str(), 115200, 8, 1, 0, 0), 0);
    roundTrip(connString);
}

TEST_F(SerialLinkTest, pathWithEscapedCharactersStillConnects)
{
    // mkdtemp replaces the six X characters and creates the folder. Its name contains a space and
    // a '%', so the symlink path holds characters the connection string must escape.
    char folderTemplate[] = "/tmp/tq70 100%-XXXXXX";
    ASSERT_NE(mkdtemp(folderTemplate), nullptr);
    const std::string folder = folderTemplate;
    const std::string linkPath = folder + "/pts-link";
    ASSERT_EQ(symlink(pty.slavePath().c_str(), linkPath.c_str()), 0);

    char connString[COMM_CONN_STRING_SIZE];
    ASSERT_EQ(comm_make_conn_string_serial_path(connString, linkPath.c_str(), 38400, 7, 2, 2, 0), 0);
    const std::string text = connString;
    // find('/', 5) skips the first five characters and finds the next '/'. It must be the one
    // before "38400/7E2", so none of the path's '/' appear unescaped.
    EXPECT_EQ(text.find('/', 5), text.rfind("/38400/7E2")) << "the path's '/' are escaped: " << text;
    char name[COMM_CONN_STRING_SIZE];
    // comm_get_devid_string must turn the escaped field back into the exact path that was given.
    ASSERT_EQ(comm_get_devid_string(connString, name), 0);
    EXPECT_EQ(name, linkPath);
    roundTrip(connString);

    unlink(linkPath.c_str());
    rmdir(folder.c_str());
}

TEST_F(SerialLinkTest, missingDeviceGivesErrorThenClosed)
{
    // The three cases are a path that does not exist, /dev/null (which exists but is not a
    // terminal) and a converter name. Each must give exactly ERROR then CLOSED, with no events
    // stripped.
    for (const char *connString : {"SERP/%2Fdev%2Fno-such-tty/115200/8N1", "SERP/%2Fdev%2Fnull/115200/8N1",
                                   "FTDI/NO-SUCH-CONVERTER/38400/8N1"}) {
        LinkRecorder link;
        ASSERT_EQ(link.connect(connString), 0) << connString;
        ASSERT_TRUE(link.waitForClosed()) << connString;
        EXPECT_EQ(link.events(), (std::vector<int>{COMM_EVENT_ERROR, COMM_EVENT_CLOSED})) << connString;
    }
}

TEST_F(SerialLinkTest, listedPortsAreDevicePaths)
{
    char ports[4][COMM_CONN_STRING_SIZE];
    int count = -1;
    // This passes 4 rows of COMM_CONN_STRING_SIZE bytes. count must come back within 0 to 4, and
    // each listed entry must be a path under /dev/.
    ASSERT_EQ(comm_list_serial_ports(ports[0], 4, &count), 0);
    ASSERT_GE(count, 0);
    ASSERT_LE(count, 4);
    for (int i = 0; i < count; i++)
        EXPECT_EQ(std::strncmp(ports[i], "/dev/", 5), 0) << ports[i];
    // A null buffer is accepted only with a capacity of 0, which yields a count of 0. The same
    // null buffer with a capacity of 4 is refused.
    EXPECT_EQ(comm_list_serial_ports(nullptr, 0, &count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_NE(comm_list_serial_ports(nullptr, 4, &count), 0);
}

} // namespace
