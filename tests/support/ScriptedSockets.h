/// Loopback sockets that a test works by hand, on its own thread. Nothing here waits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/UniqueFd.h"

namespace test {

class ScriptedConnection {
public:
    explicit ScriptedConnection(int fd = -1) : socket_(fd) {}

    /// All that has come and that the test has not erased.
    std::string& Received();
    /// Whether Received has met the end.
    bool Ended() const { return ended_; }
    void Write(std::string_view bytes) const;

private:
    KORVELPI::UniqueFd socket_;
    std::string received_;
    bool ended_ = false;
};

class ScriptedListener {
public:
    ScriptedListener();

    std::uint16_t Port() const { return port_; }
    std::optional<ScriptedConnection> Accept() const;

private:
    KORVELPI::UniqueFd socket_;
    std::uint16_t port_ = 0;
};

/// To a port of 127.0.0.1, from that or another loopback address.
void SendDatagram(std::uint16_t port, std::string_view bytes, const char* from = "127.0.0.1");

}  // namespace test
