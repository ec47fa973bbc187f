#pragma once

#include <openssl/types.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "camera/net/Socket.h"

namespace sim {

/// One client of the web port. It ends TLS and relays the bytes to the HTTP server. A camera tunnels RTSP on that
/// same port, with requests that break HTTP's rules, so the relay can be diverted to the RTSP server.
class Connection {
public:
    Connection(Socket client, Socket server, bool secure);

    /// Relays until either side closes; takes a thread.
    void Run();
    void Close();
    bool IsClosed() const;
    bool IsSecure() const { return secure_; }

    /// Once the HTTP server has closed its side, the current request and all that follows go to `server`.
    void Divert(Socket server);
    /// Counts a request; true for the first.
    bool BeginRequest() { return requests_++ == 0; }

    /// Queues a piece for the handler that waits in `Take`.
    void Offer(std::string piece);
    /// Waits for a piece; nothing once the connection is closed.
    std::optional<std::string> Take();

private:
    void Relay(SSL* tls);
    bool TakeDiversion();
    void LetTunnelFinish();

    const bool secure_;
    Socket client_;
    Socket server_;
    int requests_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> pieces_;
    Socket diversion_;
    bool diverted_ = false;
    bool closed_ = false;
};

}  // namespace sim
