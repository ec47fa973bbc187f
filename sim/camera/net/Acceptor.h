#pragma once

#include <functional>
#include <thread>

#include "camera/net/Socket.h"

namespace sim {

/// Listens on a port for as long as it lives, and hands over each connection on a thread of its own.
class Acceptor {
public:
    Acceptor(const ReservedPort& port, std::function<void(Socket)> onConnection);
    ~Acceptor();

private:
    Socket listener_;
    std::thread thread_;
};

}  // namespace sim
