#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace sim {

/// Owns a descriptor.
class Socket {
public:
    explicit Socket(int fd = -1) : fd_(fd) {}
    Socket(Socket&& other) noexcept : fd_(other.Release()) {}
    Socket& operator=(Socket other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~Socket();

    explicit operator bool() const { return fd_ >= 0; }
    int Get() const { return fd_; }
    int Release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

/// A TCP port that stays ours while nothing listens on it, so that a camera comes back where it was.
class ReservedPort {
public:
    /// Port 0 takes a free one. Throws when the port cannot be had.
    ReservedPort(std::string address, uint16_t port);

    uint16_t Number() const { return number_; }
    Socket Listen() const;

private:
    std::string address_;
    Socket holder_;
    uint16_t number_ = 0;
};

/// Empty when the connection is refused.
Socket ConnectTo(const std::string& address, uint16_t port);

/// Makes a connected socket non-blocking and has it send small pieces at once.
void MakeResponsive(const Socket& socket);

}  // namespace sim
