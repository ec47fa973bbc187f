#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "camera/Journal.h"
#include "camera/Login.h"
#include "camera/http/Authenticator.h"
#include "camera/http/EventStream.h"
#include "camera/http/Fault.h"
#include "camera/http/HttpDaemon.h"
#include "camera/net/Acceptor.h"

namespace sim {

struct HttpOptions {
    Login login;
    std::string address = "127.0.0.1";
    uint16_t port = 0;  ///< 0 takes a free one.
    uint16_t tlsPort = 0;
};

/// A camera's web server: HTTP on one port, HTTPS with a self-signed certificate on another. It runs from its
/// construction, on its own threads. A pattern matches the requests whose target (path and query) contains it.
class HttpServer {
public:
    using Handler = std::function<HttpReply(const HttpRequest&)>;

    explicit HttpServer(const HttpOptions& options = {});
    ~HttpServer();

    uint16_t Port() const { return port_.Number(); }
    uint16_t TlsPort() const { return tlsPort_.Number(); }
    /// `target` starts with "/".
    std::string Url(std::string_view target = "/") const;
    std::string TlsUrl(std::string_view target = "/") const;

    /// The newest matching handler answers, on the connection's thread; without one the status is 404.
    void Handle(std::string pattern, Handler handler);
    void Handle(std::string pattern, HttpReply reply);
    /// RTSP tunnels that pass the login go to this port.
    void TunnelTo(uint16_t rtspPort);
    void SetLogin(Login login);

    /// The next `times` matching requests that pass the login go wrong.
    void Fail(std::string pattern, Fault fault, int times = Fault::kAlways);
    void ClearFaults();
    void DropConnections();
    /// Cuts all connections and refuses new ones until `Start`. The ports stay reserved.
    void Stop();
    void Start();

    /// The matching requests that passed the login, oldest first, each recorded once its handler has run.
    std::vector<HttpRequest> Requests(std::string_view pattern = {}) const;
    std::vector<std::string> Targets(std::string_view pattern = {}) const;
    size_t Count(std::string_view pattern = {}) const { return Requests(pattern).size(); }
    /// The requests that were answered with a challenge, among them the first of every Digest exchange.
    std::vector<HttpRequest> Challenged() const { return challenged_.Entries(); }
    /// Empties both logs, without losing a request that comes meanwhile.
    std::vector<HttpRequest> TakeRequests();
    void ClearLog() { TakeRequests(); }

private:
    struct Route {
        std::string pattern;
        Handler handler;
    };
    struct PlannedFault {
        std::string pattern;
        Fault fault;
        int times;
    };

    std::optional<HttpDaemon::Answer> Respond(const HttpRequest& request, const std::shared_ptr<Connection>& from);
    std::optional<HttpReply> CheckLogin(const HttpRequest& request);
    std::optional<Fault> TakeFault(const HttpRequest& request, const std::shared_ptr<Connection>& from, bool fresh);
    std::optional<HttpReply> Dispatch(const HttpRequest& request, Connection& from);

    const std::string address_;
    const ReservedPort port_;
    const ReservedPort tlsPort_;
    Journal<HttpRequest> requests_;
    Journal<HttpRequest> challenged_;

    std::mutex mutex_;
    Authenticator authenticator_;
    std::vector<Route> routes_;  ///< Newest first.
    std::vector<PlannedFault> faults_;
    std::vector<std::weak_ptr<Connection>> hanging_;
    uint16_t rtspPort_ = 0;

    std::optional<HttpDaemon> daemon_;
    std::optional<Acceptor> acceptor_;
    std::optional<Acceptor> tlsAcceptor_;
};

}  // namespace sim
