#pragma once

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "camera/http/HttpMessages.h"
#include "camera/net/Socket.h"

struct MHD_Daemon;

namespace sim {

class Connection;

/// Speaks HTTP, through libmicrohttpd, on the sockets that it is given. Destroying it cuts them all.
class HttpDaemon {
public:
    struct Answer {
        HttpReply reply;
        bool cutShort = false;
    };
    /// Runs on the connection's own thread and may block. No answer closes the connection.
    using Responder = std::function<std::optional<Answer>(const HttpRequest&, const std::shared_ptr<Connection>&)>;

    explicit HttpDaemon(Responder responder);
    ~HttpDaemon();

    void Serve(Socket client, bool secure);
    void DropConnections();

    /// Whether this is one of the two requests of an RTSP tunnel, whose bodies are not HTTP's to read.
    static bool IsTunnel(const HttpRequest& request);

private:
    struct Callbacks;
    struct Client {
        int daemonFd;
        std::shared_ptr<Connection> connection;
        std::jthread relay;
    };

    std::shared_ptr<Connection> Find(int daemonFd);

    Responder responder_;
    std::mutex mutex_;
    std::list<Client> clients_;  ///< Newest first, since descriptors are used again.
    MHD_Daemon* daemon_;
};

}  // namespace sim
