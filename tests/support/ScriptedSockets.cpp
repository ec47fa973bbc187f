#include "support/ScriptedSockets.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/tcp.h>

#include <array>

namespace test {
namespace {

KORVELPI::UniqueFd BoundSocket(int type, const char* host) {
    KORVELPI::UniqueFd bound(socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    const sockaddr_in address{.sin_family = AF_INET, .sin_addr = {inet_addr(host)}};
    EXPECT_EQ(bind(bound.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    return bound;
}

}  // namespace

std::string& ScriptedConnection::Received() {
    std::array<char, 16384> block;
    while (socket_ && !ended_) {
        const ssize_t size = recv(socket_.Get(), block.data(), block.size(), 0);
        if (size < 0 && errno == EAGAIN) break;
        ended_ = size <= 0;
        if (!ended_) received_.append(block.data(), static_cast<std::size_t>(size));
    }
    return received_;
}

void ScriptedConnection::Write(std::string_view bytes) const {
    send(socket_.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

ScriptedListener::ScriptedListener() : socket_(BoundSocket(SOCK_STREAM, "127.0.0.1")) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    EXPECT_EQ(listen(socket_.Get(), SOMAXCONN), 0);
    EXPECT_EQ(getsockname(socket_.Get(), reinterpret_cast<sockaddr*>(&address), &size), 0);
    port_ = ntohs(address.sin_port);
}

std::optional<ScriptedConnection> ScriptedListener::Accept() const {
    const int fd = accept4(socket_.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return std::nullopt;
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return ScriptedConnection(fd);
}

void SendDatagram(std::uint16_t port, std::string_view bytes, const char* from) {
    const KORVELPI::UniqueFd sender = BoundSocket(SOCK_DGRAM, from);
    const sockaddr_in to{.sin_family = AF_INET, .sin_port = htons(port), .sin_addr = {htonl(INADDR_LOOPBACK)}};
    EXPECT_GT(sendto(sender.Get(), bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to),
              0);
}

}  // namespace test
