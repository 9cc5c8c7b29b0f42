// A TCP listener on a free loopback port and its one accepted connection.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>

class LoopbackPeer {
public:
    // listening false: the port is bound but refuses connections.
    explicit LoopbackPeer(bool listening = true)
    {
        // The address port is left 0 by the value-initialisation, so bind picks a free port, and
        // getsockname reads it back.
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address);
        socklen_t size = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &size);
        port_ = ntohs(address.sin_port);
        // A backlog of 4 lets links connect while they wait to be accepted, or without ever being
        // accepted. Without listen, connects to the bound port are refused.
        if (listening)
            listen(listener_, 4);
    }
    ~LoopbackPeer()
    {
        closeConnection();
        close(listener_);
    }
    LoopbackPeer(const LoopbackPeer &) = delete;
    LoopbackPeer &operator=(const LoopbackPeer &) = delete;

    int port() const { return port_; }
    std::string connString() const { return "NETW/127.0.0.1/" + std::to_string(port_) + "/1000"; }

    bool accept()
    {
        // Waits up to 10 s for a pending connection and returns false if none came.
        pollfd ready{listener_, POLLIN, 0};
        if (poll(&ready, 1, 10000) != 1)
            return false;
        connection_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        return connection_ >= 0;
    }
    bool send(const std::string &bytes)
    {
        // MSG_NOSIGNAL turns a send to a closed connection into an error return instead of a
        // SIGPIPE that ends the test process. A partial send counts as failure.
        return ::send(connection_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // Reads until `count` bytes came or 10 s passed.
    std::string receive(size_t count)
    {
        std::string bytes;
        char chunk[4096];
        // With count set to npos, the loop ends only when the other side closes (read returns 0)
        // or after 10 s of silence. The min keeps each read within count.
        while (bytes.size() < count) {
            pollfd ready{connection_, POLLIN, 0};
            if (poll(&ready, 1, 10000) != 1)
                break;
            ssize_t n = read(connection_, chunk, std::min(sizeof chunk, count - bytes.size()));
            if (n <= 0)
                break;
            bytes.append(chunk, static_cast<size_t>(n));
        }
        return bytes;
    }
    void closeConnection()
    {
        if (connection_ >= 0)
            close(connection_);
        // Resetting to -1 makes a second call, such as the destructor's, close nothing, instead of
        // closing a number another descriptor may now hold.
        connection_ = -1;
    }

private:
    int listener_ = -1;
    int connection_ = -1;
    int port_ = 0;
};
