#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>

#include "camera/Login.h"
#include "camera/net/Socket.h"

namespace sim {

class ClientWatch;
class Storage;

/// Stands in front of the live RTSP server, on its port: keeps the connections whose first request is for
/// "[/<channel>]/recording/play.smp", each on a thread of its own, and passes the others on.
class ReplayServer {
public:
    ReplayServer(Storage& storage, ClientWatch& watch, std::function<void(Socket)> serveLive);
    ~ReplayServer();

    void Serve(Socket socket, const Login& login);
    /// Cuts off the clients whose first URL contains the pattern, and waits for their threads.
    void DropConnections(std::string_view pathPattern = {});

private:
    struct Client {
        Socket socket;
        std::string url;
        std::atomic<bool> done = false;
        std::jthread thread;
    };

    void Run(Client& client, const Login& login);

    Storage& storage_;
    ClientWatch& watch_;
    const std::function<void(Socket)> serveLive_;
    std::mutex mutex_;
    std::list<Client> clients_;
};

}  // namespace sim
