/*
 * Relays bytes between a client and a server socket on the thread that calls Run, with TLS on the
 * client's side only. Relay reads from one side only when nothing waits to be written to the
 * other, so a slow reader holds back its sender. Other threads step in through Close, Divert,
 * Offer and Take, which share one mutex and condition variable. Close shuts the client's socket
 * down, and this is what wakes a relay that sleeps in poll.
 */
#include "camera/http/Connection.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>

#include <csignal>
#include <memory>

#include "camera/net/Tls.h"

namespace sim {
namespace {

constexpr size_t kPieceSize = 64 * 1024;
constexpr std::chrono::milliseconds kTunnelLinger{200};
constexpr size_t kMaxRememberedRequest = 1024 * 1024;

/// One side of the relay, with the bytes that wait to be written to it.
struct Side {
    int fd;
    SSL* tls = nullptr;
    std::string outgoing;
    bool open = true;

    std::string Read() {
        char buffer[kPieceSize];
        if (!open) return {};
        // An empty result means either that nothing has arrived yet or that the peer is done;
        // `open` tells the two apart.
        return {buffer, Moved(tls ? SSL_read(tls, buffer, sizeof buffer) : recv(fd, buffer, sizeof buffer, 0))};
    }

    /// False when the peer takes no more.
    bool Flush() {
        if (outgoing.empty()) return true;
        const ssize_t result = tls ? SSL_write(tls, outgoing.data(), static_cast<int>(outgoing.size()))
                                   : send(fd, outgoing.data(), outgoing.size(), MSG_NOSIGNAL);
        // A partial write keeps the rest for the next turn. OpenSSL wants an unfinished SSL_write
        // repeated with the same bytes, which holds because Relay adds nothing to the client's
        // `outgoing` until it is empty.
        if (result > 0) outgoing.erase(0, static_cast<size_t>(result));
        return result > 0 || WouldBlock(result);
    }

    pollfd Interest(bool reading) const {
        const auto events = static_cast<short>((reading ? POLLIN : 0) | (outgoing.empty() ? 0 : POLLOUT));
        // poll skips an entry whose descriptor is negative.
        return {.fd = open ? fd : -1, .events = events};
    }

    size_t Moved(ssize_t result) {
        if (result > 0) return static_cast<size_t>(result);
        // A result of 0 from recv is the end of the stream, not a wait, so it closes the side.
        open = WouldBlock(result);
        return 0;
    }

    bool WouldBlock(ssize_t result) const {
        if (!tls) return result < 0 && (errno == EAGAIN || errno == EINTR);
        const int error = SSL_get_error(tls, static_cast<int>(result));
        // SSL_get_error also looks at the thread's error queue, so an entry left behind would
        // distort the verdict on a later call.
        ERR_clear_error();
        return error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE;
    }
};

// OpenSSL writes without MSG_NOSIGNAL, and ignoring the signal would hide the same fault in the code under test.
void BlockBrokenPipeOnThisThread() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGPIPE);
    // While the signal is blocked, a write to a closed socket fails with EPIPE and does not end
    // the process.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

}  // namespace

Connection::Connection(Socket client, Socket server, bool secure)
    : secure_(secure), client_(std::move(client)), server_(std::move(server)) {}

void Connection::Run() {
    BlockBrokenPipeOnThisThread();
    const std::unique_ptr<SSL, decltype(&SSL_free)> tls(secure_ ? SSL_new(ServerTlsContext()) : nullptr, SSL_free);
    // SSL_accept is called once and not retried, so the handshake comes before the sockets are set
    // up for the relay, which expects reads that return at once.
    if (!tls || (SSL_set_fd(tls.get(), client_.Get()) == 1 && SSL_accept(tls.get()) == 1)) {
        MakeResponsive(client_);
        MakeResponsive(server_);
        Relay(tls.get());
        if (tls) SSL_shutdown(tls.get());
    }
    shutdown(client_.Get(), SHUT_RDWR);
    LetTunnelFinish();
    Close();
    // Close may run on another thread and use the client's descriptor. Under the lock it sees
    // either the open socket or an empty one, never a number that the system has since given to
    // another file.
    const std::lock_guard lock(mutex_);
    client_ = Socket();
    server_ = Socket();
}

void Connection::Relay(SSL* tls) {
    Side client{client_.Get(), tls};
    Side server{server_.Get()};
    std::string request;  // What the client has sent since it was last answered.
    while (!IsClosed()) {
        const std::string asked = server.outgoing.empty() ? client.Read() : "";
        if (request.size() < kMaxRememberedRequest) request += asked;
        server.outgoing += asked;
        // A server that takes no more may still have an answer to be read, or a diversion may
        // follow, so only the waiting bytes are dropped. `request` still has its own copy.
        if (!server.Flush()) server.outgoing.clear();

        const std::string answered = client.outgoing.empty() ? server.Read() : "";
        // From here on the remembered bytes count as answered and must not be sent again to a
        // diversion.
        if (!answered.empty()) request.clear();
        client.outgoing += answered;
        if (!client.Flush() || !client.open) return;

        if (!server.open) {
            if (!TakeDiversion()) return;
            // The server closed without answering the last request, so the new one gets that
            // request from its first byte. The fresh Side is open again and has no TLS.
            server = {.fd = server_.Get(), .outgoing = request};
        } else if (asked.empty() && answered.empty()) {
            // Reached only when a turn read nothing, because OpenSSL may hold decrypted bytes of
            // which poll knows nothing. There is no timeout.
            pollfd sides[] = {client.Interest(server.outgoing.empty()), server.Interest(client.outgoing.empty())};
            // A side that has hung up is always ready, also while its last bytes have nowhere to go.
            if (sides[1].events == 0) sides[1].fd = -1;
            poll(sides, std::size(sides), -1);
        }
    }
}

bool Connection::TakeDiversion() {
    const std::lock_guard lock(mutex_);
    if (!diversion_) return false;
    server_ = std::move(diversion_);
    MakeResponsive(server_);
    diverted_ = true;
    return true;
}

// The end of a tunnel's GET must not overtake the TEARDOWN on its POST.
void Connection::LetTunnelFinish() {
    std::unique_lock lock(mutex_);
    // An ordinary connection passes at once. A diverted one waits until Close is called, but at
    // most for kTunnelLinger.
    changed_.wait_for(lock, kTunnelLinger, [this] { return closed_ || !diverted_; });
}

void Connection::Close() {
    const std::lock_guard lock(mutex_);
    closed_ = true;
    if (client_) shutdown(client_.Get(), SHUT_RDWR);
    changed_.notify_all();
}

bool Connection::IsClosed() const {
    const std::lock_guard lock(mutex_);
    return closed_;
}

// Has to be called before the HTTP server closes its side: Relay looks for the diversion at that
// moment, and ends if there is none.
void Connection::Divert(Socket server) {
    const std::lock_guard lock(mutex_);
    diversion_ = std::move(server);
}

void Connection::Offer(std::string piece) {
    const std::lock_guard lock(mutex_);
    pieces_.push_back(std::move(piece));
    changed_.notify_all();
}

std::optional<std::string> Connection::Take() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return closed_ || !pieces_.empty(); });
    // Closing wins over queued pieces, which are then not delivered. An empty piece is still a
    // piece, and differs from nullopt.
    if (closed_) return std::nullopt;
    std::string piece = std::move(pieces_.front());
    pieces_.pop_front();
    return piece;
}

}  // namespace sim
