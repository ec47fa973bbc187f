/*
 * Wraps IPv4 TCP sockets in owning objects, for listening on a reserved port and for connecting. A
 * ReservedPort keeps one socket bound that never listens, and Listen binds a second one to the
 * same number. Failures to bind or listen throw, while a failed connect gives an empty Socket.
 */
#include "camera/net/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <unistd.h>

#include <stdexcept>
#include <system_error>

namespace sim {
namespace {

constexpr int kOn = 1;

sockaddr_in MakeAddress(const std::string& address, uint16_t port) {
    sockaddr_in result{.sin_family = AF_INET, .sin_port = htons(port)};
    if (inet_pton(AF_INET, address.c_str(), &result.sin_addr) != 1) {
        throw std::invalid_argument(address + " is not an IPv4 address");
    }
    return result;
}

Socket Bind(const std::string& address, uint16_t port) {
    const sockaddr_in local = MakeAddress(address, port);
    Socket result(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // Must precede bind. On Linux it lets several sockets bind the same port as long as none of
    // them listens, which is what lets Listen share the port with the holder.
    setsockopt(result.Get(), SOL_SOCKET, SO_REUSEADDR, &kOn, sizeof kOn);
    if (bind(result.Get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        throw std::system_error(errno, std::generic_category(), "binding " + address + ":" + std::to_string(port));
    }
    return result;
}

}  // namespace

Socket::~Socket() {
    if (fd_ >= 0) close(fd_);
}

ReservedPort::ReservedPort(std::string address, uint16_t port)
    : address_(std::move(address)), holder_(Bind(address_, port)) {
    sockaddr_in local{};
    socklen_t size = sizeof local;
    // Port 0 has the system choose, so the number is read back from the socket for Listen to bind
    // again.
    getsockname(holder_.Get(), reinterpret_cast<sockaddr*>(&local), &size);
    number_ = ntohs(local.sin_port);
}

Socket ReservedPort::Listen() const {
    Socket result = Bind(address_, number_);
    if (listen(result.Get(), SOMAXCONN) != 0) {
        throw std::system_error(errno, std::generic_category(), "listening on port " + std::to_string(number_));
    }
    return result;
}

Socket ConnectTo(const std::string& address, uint16_t port) {
    const sockaddr_in remote = MakeAddress(address, port);
    Socket result(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // Any failure to connect ends here, not just a refusal; only an address that is not IPv4
    // throws.
    if (connect(result.Get(), reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) return Socket();
    return result;
}

void MakeResponsive(const Socket& socket) {
    // Calls that would block now fail with EAGAIN, so callers have to poll.
    fcntl(socket.Get(), F_SETFL, O_NONBLOCK);
    setsockopt(socket.Get(), IPPROTO_TCP, TCP_NODELAY, &kOn, sizeof kOn);
}

}  // namespace sim
