/*
 * Answers requests from pattern-matched routes and makes chosen ones go wrong. Each port's
 * acceptor hands its sockets to the HttpDaemon, which calls Respond on the connection's thread;
 * that checks the login, takes a planned fault, and then dispatches to the RTSP tunnel or a
 * handler. The mutex guards the login, routes, faults, hanging connections and tunnel port, and is
 * not held while a handler runs or a request hangs.
 */
#include "camera/http/HttpServer.h"

#include <fmt/core.h>

#include <algorithm>

#include "camera/http/Connection.h"

namespace sim {
namespace {

bool Matches(const HttpRequest& request, std::string_view pattern) {
    return request.target.find(pattern) != std::string::npos;
}

void Replace(std::string& text, std::string_view part, std::string_view replacement) {
    // An empty part is found at every position, so the loop would never end.
    if (part.empty()) return;
    // The search goes on behind the inserted text, so a replacement may contain the part: "a" to
    // "aa" turns "aba" into "aabaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + replacement.size())) {
        text.replace(at, part.size(), replacement);
    }
}

}  // namespace

HttpServer::HttpServer(const HttpOptions& options)
    : address_(options.address),
      port_(address_, options.port),
      tlsPort_(address_, options.tlsPort),
      authenticator_(options.login) {
    Start();
}

HttpServer::~HttpServer() {
    Stop();
}

std::string HttpServer::Url(std::string_view target) const {
    return fmt::format("http://{}:{}{}", address_, Port(), target);
}

std::string HttpServer::TlsUrl(std::string_view target) const {
    return fmt::format("https://{}:{}{}", address_, TlsPort(), target);
}

void HttpServer::Start() {
    // A second Start does nothing. The daemon comes before the acceptors, whose callbacks
    // dereference it.
    if (daemon_) return;
    daemon_.emplace(std::bind_front(&HttpServer::Respond, this));
    acceptor_.emplace(port_, [this](Socket client) { daemon_->Serve(std::move(client), false); });
    tlsAcceptor_.emplace(tlsPort_, [this](Socket client) { daemon_->Serve(std::move(client), true); });
}

void HttpServer::Stop() {
    // The acceptors go first, for the same reason that Start creates them last.
    acceptor_.reset();
    tlsAcceptor_.reset();
    daemon_.reset();
}

void HttpServer::DropConnections() {
    if (daemon_) daemon_->DropConnections();
}

void HttpServer::Handle(std::string pattern, Handler handler) {
    const std::lock_guard lock(mutex_);
    // Dispatch takes the first match, so inserting in front lets a new handler override older
    // ones.
    routes_.insert(routes_.begin(), {std::move(pattern), std::move(handler)});
}

void HttpServer::Handle(std::string pattern, HttpReply reply) {
    // Each request gets its own copy of the reply, but a stream pointer in it still names the one
    // stream.
    Handle(std::move(pattern), [fixed = std::move(reply)](const HttpRequest&) { return fixed; });
}

void HttpServer::TunnelTo(uint16_t rtspPort) {
    const std::lock_guard lock(mutex_);
    rtspPort_ = rtspPort;
}

void HttpServer::SetLogin(Login login) {
    const std::lock_guard lock(mutex_);
    authenticator_ = Authenticator(std::move(login));
}

void HttpServer::Fail(std::string pattern, Fault fault, int times) {
    const std::lock_guard lock(mutex_);
    faults_.push_back({std::move(pattern), std::move(fault), times});
}

void HttpServer::ClearFaults() {
    const std::lock_guard lock(mutex_);
    faults_.clear();
    // The offer ends the Take on which Respond waits, and the request then goes on to its handler.
    // Connections that are already gone are skipped.
    for (const auto& waiting : std::exchange(hanging_, {})) {
        if (const auto connection = waiting.lock()) connection->Offer({});
    }
}

std::vector<HttpRequest> HttpServer::Requests(std::string_view pattern) const {
    auto requests = requests_.Entries();
    std::erase_if(requests, [pattern](const HttpRequest& request) { return !Matches(request, pattern); });
    return requests;
}

std::vector<std::string> HttpServer::Targets(std::string_view pattern) const {
    std::vector<std::string> targets;
    for (HttpRequest& request : Requests(pattern)) targets.push_back(std::move(request.target));
    return targets;
}

std::vector<HttpRequest> HttpServer::TakeRequests() {
    challenged_.Clear();
    return requests_.Take();
}

std::optional<HttpDaemon::Answer> HttpServer::Respond(const HttpRequest& request,
                                                      const std::shared_ptr<Connection>& from) {
    const bool fresh = from->BeginRequest();
    if (auto challenge = CheckLogin(request)) {
        // A challenged request returns before TakeFault, so the opening request of a Digest
        // exchange does not use up a planned fault.
        challenged_.Add(request);
        return HttpDaemon::Answer{std::move(*challenge)};
    }
    const auto fault = TakeFault(request, from, fresh);
    if (fault) {
        // Logged before the fault acts, so a hanging request can already be seen in the log.
        // Without a fault, logging waits until the handler has run.
        requests_.Add(request);
        if (fault->kind == Fault::Kind::Answer) return HttpDaemon::Answer{fault->reply};
        if (fault->kind == Fault::Kind::Close) return std::nullopt;
        // A piece from Take lets the request continue to Dispatch; none closes the connection.
        if (fault->kind == Fault::Kind::Hang && !from->Take()) return std::nullopt;
    }
    auto reply = Dispatch(request, *from);
    if (!fault) requests_.Add(request);
    if (!reply) return std::nullopt;
    if (fault && fault->kind == Fault::Kind::Rewrite) Replace(reply->body, fault->part, fault->reply.body);
    return HttpDaemon::Answer{std::move(*reply), fault && fault->kind == Fault::Kind::CutShort};
}

std::optional<HttpReply> HttpServer::CheckLogin(const HttpRequest& request) {
    const std::lock_guard lock(mutex_);
    if (authenticator_.Accepts(request)) return std::nullopt;
    return authenticator_.Challenge();
}

std::optional<Fault> HttpServer::TakeFault(const HttpRequest& request, const std::shared_ptr<Connection>& from,
                                           bool fresh) {
    const std::lock_guard lock(mutex_);
    for (auto& [pattern, fault, times] : faults_) {
        if (times <= 0 || !Matches(request, pattern)) continue;
        // A Close fault counts down only on a fresh request. With `times` at 1, a request that is
        // not fresh is closed too and leaves the count at 1.
        if (fresh || fault.kind != Fault::Kind::Close) --times;
        // Listed under the lock that ClearFaults takes, so that it finds every connection whose
        // Hang fault was handed out before.
        if (fault.kind == Fault::Kind::Hang) hanging_.push_back(from);
        return fault;
    }
    return std::nullopt;
}

std::optional<HttpReply> HttpServer::Dispatch(const HttpRequest& request, Connection& from) {
    std::unique_lock lock(mutex_);
    if (rtspPort_ != 0 && HttpDaemon::IsTunnel(request)) {
        // The missing reply ends the daemon's part in this connection; Respond still logs the
        // request.
        from.Divert(ConnectTo(address_, rtspPort_));
        return std::nullopt;
    }
    const auto route = std::ranges::find_if(routes_, [&](const Route& r) { return Matches(request, r.pattern); });
    if (route == routes_.end()) return HttpReply::NotFound();
    // Copied before unlocking, since a call to Handle, even from the handler itself, may move the
    // routes while it runs.
    const Handler handler = route->handler;
    lock.unlock();
    return handler(request);
}

}  // namespace sim
