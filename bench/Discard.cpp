/// The cheapest possible receiver of RTSP over TCP, the floor that the benchmark sets the others against: it plays
/// every stream with Digest and then only reads and discards. Usage: korvel-discard HOST PATH USER PORT...; the
/// password comes from $KORVEL_PASSWORD.
#include <arpa/inet.h>
#include <fmt/core.h>
#include <glib.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// One read can take 262144 bytes, so a socket with much queued data is emptied in few system
// calls.
constexpr size_t kReadSize = 256 * 1024;
// Bounds one round of the loop, not the number of streams: sockets beyond it are reported by the
// next wait.
constexpr int kMaxEvents = 256;

struct Login {
    std::string user;
    std::string password;
};

// Gives 32 lowercase hexadecimal digits, the form in which Digest nests one hash in another. GLib
// allocates the string, so it is copied and then freed with g_free.
std::string Md5(const std::string& text) {
    gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_MD5, text.c_str(), static_cast<gssize>(text.size()));
    std::string result(digest);
    g_free(digest);
    return result;
}

/// The value of a parameter of a header line such as `realm="x"`; empty when absent.
std::string Parameter(const std::string& text, const std::string& name) {
    // For `realm="x"` the match is at 0 and the value starts at 0 + 5 + 2 = 7, past the equals
    // sign and the quote. Without a closing quote the value runs to the end of the text.
    const size_t start = text.find(name + "=\"");
    if (start == std::string::npos) return {};
    const size_t from = start + name.size() + 2;
    return text.substr(from, text.find('"', from) - from);
}

/// The value of a header, up to the end of its line; empty when absent.
std::string Header(const std::string& reply, const std::string& name) {
    // The leading line break ties the name to the start of a line, so the status line cannot
    // match. The 3 added below skips that break and the colon.
    size_t start = reply.find("\r\n" + name + ":");
    if (start == std::string::npos) return {};
    start = reply.find_first_not_of(' ', start + name.size() + 3);
    return reply.substr(start, reply.find("\r\n", start) - start);
}

/// One RTSP conversation on a blocking socket, until PLAY. Replies and their bodies are small.
class Conversation {
public:
    // The descriptor is borrowed: nothing here closes it, because Play returns it for reading
    // after this object is gone.
    Conversation(int fd, Login login) : fd_(fd), login_(std::move(login)) {}

    // The first request goes out without credentials. A 401 supplies realm and nonce, and the same
    // request is sent once more with them; later requests reuse both. A fresh 401 replaces them in
    // the same way, and a second one in a row ends in the exception.
    std::string Ask(const std::string& method, const std::string& url, const std::string& headers = {}) {
        std::string reply = Send(method, url, headers);
        if (reply.starts_with("RTSP/1.0 401")) {
            const std::string challenge = Header(reply, "WWW-Authenticate");
            realm_ = Parameter(challenge, "realm");
            nonce_ = Parameter(challenge, "nonce");
            reply = Send(method, url, headers);
        }
        if (!reply.starts_with("RTSP/1.0 200")) throw std::runtime_error(method + " failed: " + reply.substr(0, 40));
        return reply;
    }

private:
    // Each header passed in must end with its own line break, since the next header or the closing
    // blank line is appended directly. The retry after a 401 gets a new CSeq too.
    std::string Send(const std::string& method, const std::string& url, const std::string& headers) {
        std::string request = fmt::format("{} {} RTSP/1.0\r\nCSeq: {}\r\n{}", method, url, ++sequence_, headers);
        if (!nonce_.empty()) {
            // This is Digest without qop: MD5(MD5(user:realm:password):nonce:MD5(method:url)). The
            // URL hashed must be the one in the request line and in the uri field, or the server
            // computes another response.
            const std::string response = Md5(fmt::format(
                "{}:{}:{}", Md5(login_.user + ":" + realm_ + ":" + login_.password), nonce_, Md5(method + ":" + url)));
            request += fmt::format(
                "Authorization: Digest username=\"{}\", realm=\"{}\", nonce=\"{}\", uri=\"{}\", response=\"{}\"\r\n",
                login_.user, realm_, nonce_, url, response);
        }
        request += "\r\n";
        // A partial send counts as failure. MSG_NOSIGNAL turns a closed connection into an error
        // return instead of a SIGPIPE that would kill the process.
        if (::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
            throw std::runtime_error("cannot send " + method);
        }
        return Receive();
    }

    std::string Receive() {
        std::string reply;
        std::array<char, 4096> buffer{};
        size_t end = std::string::npos;
        // The head is kept with its last line break (end + 2), which Header needs to find the end
        // of the final line. With the blank line at 100 and a Content-Length of 50, the reply is
        // complete at 154 bytes.
        while ((end = reply.find("\r\n\r\n")) == std::string::npos ||
               reply.size() < end + 4 + ContentLength(reply.substr(0, end + 2))) {
            const ssize_t got = ::recv(fd_, buffer.data(), buffer.size(), 0);
            if (got <= 0) throw std::runtime_error("the camera hung up");
            reply.append(buffer.data(), static_cast<size_t>(got));
        }
        return reply;
    }

    // A reply without the header has no body. A value that is not a number makes std::stoul throw,
    // which ends the program through main.
    static size_t ContentLength(const std::string& head) {
        const std::string length = Header(head, "Content-Length");
        return length.empty() ? 0 : std::stoul(length);
    }

    int fd_;
    Login login_;
    int sequence_ = 0;
    std::string realm_;
    std::string nonce_;
};

int Play(const std::string& host, int port, const std::string& path, const Login& login) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(static_cast<uint16_t>(port)), .sin_addr = {}};
    ::inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        throw std::runtime_error(fmt::format("cannot connect to port {}", port));
    }
    const std::string url = fmt::format("rtsp://{}:{}{}", host, port, path);
    Conversation conversation(fd, login);
    const std::string description = conversation.Ask("DESCRIBE", url, "Accept: application/sdp\r\n");
    // The track name is appended straight to the base, so the fallback has to end with a slash.
    std::string base = Header(description, "Content-Base");
    if (base.empty()) base = url + "/";
    // Takes the first track whose control is of the form stream=N. The prefix "a=control:" has 10
    // characters, so "a=control:stream=0" yields "stream=0". Without such a line the base itself
    // is set up.
    const size_t control = description.find("a=control:stream=");
    const std::string track =
        control == std::string::npos
            ? base
            : base + description.substr(control + 10, description.find('\r', control) - control - 10);
    // Interleaving puts RTP and RTCP on this same connection, so reading the one descriptor later
    // drains the whole stream.
    const std::string setup = conversation.Ask("SETUP", track, "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n");
    std::string session = Header(setup, "Session");
    // The header may carry parameters, as in "1234;timeout=60"; the requests that follow must
    // repeat just the "1234".
    session = session.substr(0, session.find(';'));
    conversation.Ask("PLAY", base, fmt::format("Session: {}\r\nRange: npt=0-\r\n", session));
    return fd;
}

// Does not return once the streams play: it ends by an exception, which main prints and turns into
// exit code 1.
void Run(int argc, char** argv) {
    if (argc < 5) throw std::invalid_argument("usage: korvel-discard HOST PATH USER PORT...");
    const char* password = std::getenv("KORVEL_PASSWORD");
    const Login login{argv[3], password ? password : ""};
    const int poller = ::epoll_create1(EPOLL_CLOEXEC);
    for (int index = 4; index < argc; ++index) {
        epoll_event event{.events = EPOLLIN, .data = {}};
        // The event carries the descriptor, which is how the loop below knows what to read.
        // Streams are started one after another, so the data of earlier ones waits in their
        // sockets meanwhile.
        event.data.fd = Play(argv[1], std::stoi(argv[index]), argv[2], login);
        ::epoll_ctl(poller, EPOLL_CTL_ADD, event.data.fd, &event);
    }
    fmt::print("playing {}\n", argc - 4);
    // Output to a pipe is buffered, and the loop below has no end, so without the flush a waiting
    // script would not see the line.
    std::fflush(stdout);

    std::vector<char> buffer(kReadSize);
    std::array<epoll_event, kMaxEvents> events{};
    for (;;) {
        // When the wait is interrupted it returns -1, the inner loop does nothing and the wait
        // starts again.
        const int ready = ::epoll_wait(poller, events.data(), kMaxEvents, -1);
        for (int index = 0; index < ready; ++index) {
            // One read per event is enough: epoll is level-triggered here and reports a socket
            // again while data is left. A single lost stream ends the whole run.
            if (::read(events[index].data.fd, buffer.data(), buffer.size()) <= 0) {
                throw std::runtime_error("a camera hung up");
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    try {
        Run(argc, argv);
    } catch (const std::exception& error) {
        fmt::print(stderr, "korvel-discard: {}\n", error.what());
        return 1;
    }
}
