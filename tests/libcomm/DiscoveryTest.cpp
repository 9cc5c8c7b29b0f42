// UDP discovery on loopback: requests go to the test's own peer, answers come back to the callback.
#include <comm.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Collects the datagrams that one registered callback receives.
struct Answers {
    // The mutex guards received and the condition variable. The callback runs on the library's
    // receiver thread while the test thread waits.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> received;

    // Copies the datagram under the lock and wakes every waiter. The user pointer must be the
    // Answers passed at registration.
    static int callback(const unsigned char *bytes, int length, void *user)
    {
        auto *self = static_cast<Answers *>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->received.emplace_back(reinterpret_cast<const char *>(bytes), static_cast<size_t>(length));
        self->changed.notify_all();
        return 0;
    }
    // Waits up to 10 seconds and checks the predicate on each wake-up, so a datagram that came
    // before the call also counts. It returns false on timeout.
    bool waitFor(const std::string &datagram)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] {
            return std::find(received.begin(), received.end(), datagram) != received.end();
        });
    }
    std::vector<std::string> all()
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Returns a copy, so the caller reads it without holding the lock.
        return received;
    }
};

// A probe on a free loopback port that answers to whoever asked.
class Peer {
public:
    // The address is value-initialised, so the port is 0 and the kernel picks a free loopback
    // port. getsockname then reads that port back.
    Peer()
    {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address);
        socklen_t size = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &size);
        port_ = ntohs(address.sin_port);
    }
    ~Peer() { close(fd_); }
    int port() const { return port_; }
    // Waits up to 10 seconds and gives an empty string on timeout or error. It records the sender
    // so that answerSender can reply to it.
    std::string receive()
    {
        pollfd ready{fd_, POLLIN, 0};
        if (poll(&ready, 1, 10000) != 1)
            return {};
        char datagram[2048];
        socklen_t size = sizeof sender_;
        ssize_t n = recvfrom(fd_, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr *>(&sender_), &size);
        return n < 0 ? std::string() : std::string(datagram, static_cast<size_t>(n));
    }
    // Replies to the address of the last datagram received, so receive must come first.
    void answerSender(const std::string &datagram)
    {
        sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr *>(&sender_), sizeof sender_);
    }

private:
    int fd_ = -1;
    int port_ = 0;
    sockaddr_in sender_{};
};

class DiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string target = "127.0.0.1:" + std::to_string(peer.port());
        setenv("TQ70_DISCOVERY_TARGET", target.c_str(), 1);
        ASSERT_EQ(comm_init(), 0);
    }
    void TearDown() override
    {
        // Runs comm_shut even when a test has already shut the library, as the callback test does.
        comm_shut();
        unsetenv("TQ70_DISCOVERY_TARGET");
    }

    Peer peer;
};

// The discovery request of the message layer: id 8601, no payload, word 3000.
const std::string kRequest("QIRT\x99\x21\x01\x00\xb8\x0b\x00\x14\x00", 13);

TEST_F(DiscoveryTest, answerToTheRequestReachesTheCallback)
{
    Answers answers;
    ASSERT_EQ(comm_net_broadcast_register(&Answers::callback, &answers), 0);
    // The peer must receive the request bytes unchanged. Its reply then goes back to the sending
    // socket and reaches the callback.
    ASSERT_EQ(comm_net_broadcast_send(kRequest.data(), static_cast<int>(kRequest.size()), "255.255.255.255", 4455), 0);
    ASSERT_EQ(peer.receive(), kRequest);
    peer.answerSender("answer");
    EXPECT_TRUE(answers.waitFor("answer"));
}

TEST_F(DiscoveryTest, noCallbackAfterDeregistering)
{
    Answers first;
    ASSERT_EQ(comm_net_broadcast_register(&Answers::callback, &first), 0);
    ASSERT_EQ(comm_net_broadcast_send("ping", 4, "255.255.255.255", 4455), 0);
    ASSERT_EQ(peer.receive(), "ping");
    peer.answerSender("one");
    ASSERT_TRUE(first.waitFor("one"));

    ASSERT_EQ(comm_net_broadcast_deregister(), 0);
    peer.answerSender("unheard");
    // Datagrams from one peer on loopback keep their order: once the marker is in, "unheard" has been handled.
    Answers second;
    ASSERT_EQ(comm_net_broadcast_register(&Answers::callback, &second), 0);
    peer.answerSender("marker");
    ASSERT_TRUE(second.waitFor("marker"));
    // Only "one" may be in first's list: "unheard" came after deregistering and must not have
    // reached it.
    EXPECT_EQ(first.all(), std::vector<std::string>{"one"});
}

// The process's open descriptors: number and what each refers to.
std::map<int, std::string> openDescriptors()
{
    std::map<int, std::string> open;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const auto target = std::filesystem::read_symlink(entry.path(), error);
        // A descriptor closed between the listing and read_symlink gives an error and is left out.
        if (!error && target.string().rfind("/proc/", 0) != 0) // not the listing's own descriptor
            open[std::stoi(entry.path().filename().string())] = target.string();
    }
    return open;
}

// Those of now that were not open before.
std::map<int, std::string> openedSince(const std::map<int, std::string> &before)
{
    std::map<int, std::string> opened;
    // A number counts as new if it was absent before or now refers to a different target, so a
    // reused descriptor number is also caught.
    for (const auto &[fd, target] : openDescriptors())
        if (before.count(fd) == 0 || before.at(fd) != target)
            opened[fd] = target;
    return opened;
}

// The library shut down from inside the discovery callback: the receiver closes its socket and wake-up
// descriptor as it leaves.
TEST_F(DiscoveryTest, shutFromTheCallbackClosesTheDescriptors)
{
    // Taken after SetUp's comm_init and before discovery runs, so only the descriptors opened by
    // registering and sending show up later.
    const auto before = openDescriptors();
    struct Stopper {
        std::atomic<int> calls{0};
        static int callback(const unsigned char *, int, void *user)
        {
            static_cast<Stopper *>(user)->calls++;
            // Shuts the library down from the receiver thread itself while the callback is
            // running.
            comm_shut();
            return 0;
        }
    } stopper;
    ASSERT_EQ(comm_net_broadcast_register(&Stopper::callback, &stopper), 0);
    ASSERT_EQ(comm_net_broadcast_send("ping", 4, "255.255.255.255", 4455), 0);
    ASSERT_EQ(peer.receive(), "ping");
    const auto discovery = openedSince(before);
    // Exactly two: any other descriptor opened by the library here would make the count wrong.
    ASSERT_EQ(discovery.size(), 2u) << "the socket and the wake-up descriptor";
    peer.answerSender("stop");
    // The receiver thread is detached; its descriptors going away is the event to wait for.
    const auto stillOpen = [&] {
        const auto now = openDescriptors();
        return std::any_of(discovery.begin(), discovery.end(), [&](const auto &d) {
            return now.count(d.first) && now.at(d.first) == d.second;
        });
    };
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls every millisecond for up to 10 seconds, since no join is possible on the detached
    // thread.
    while (stillOpen() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(stillOpen());
    // Exactly one call: after the shut down, the callback is not run again.
    EXPECT_EQ(stopper.calls, 1);

    // Discovery starts again with a socket of its own.
    ASSERT_EQ(comm_init(), 0);
    Answers answers;
    ASSERT_EQ(comm_net_broadcast_register(&Answers::callback, &answers), 0);
    ASSERT_EQ(comm_net_broadcast_send("again", 5, "255.255.255.255", 4455), 0);
    ASSERT_EQ(peer.receive(), "again");
    peer.answerSender("answer");
    EXPECT_TRUE(answers.waitFor("answer"));
}

TEST_F(DiscoveryTest, badArgumentsAreRefused)
{
    EXPECT_NE(comm_net_broadcast_register(nullptr, nullptr), 0);
    EXPECT_NE(comm_net_broadcast_send(nullptr, 4, "127.0.0.1", 4455), 0);
    EXPECT_NE(comm_net_broadcast_send("x", -1, "127.0.0.1", 4455), 0);
    // A length of 70000 is refused because it is more than one UDP datagram can carry.
    EXPECT_NE(comm_net_broadcast_send("x", 70000, "127.0.0.1", 4455), 0);
    setenv("TQ70_DISCOVERY_TARGET", "no-port-here", 1);
    // With the target variable set but lacking a port, the send fails even though the address
    // passed is good, so the variable is read when sending.
    EXPECT_NE(comm_net_broadcast_send("x", 1, "127.0.0.1", 4455), 0);
    unsetenv("TQ70_DISCOVERY_TARGET");
    EXPECT_NE(comm_net_broadcast_send("x", 1, nullptr, 4455), 0);
    // Port 0 is refused, as are a null address, a null payload and a negative length.
    EXPECT_NE(comm_net_broadcast_send("x", 1, "127.0.0.1", 0), 0);
}

} // namespace
