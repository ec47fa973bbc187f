/*
 * Speaks HTTP through libmicrohttpd on one end of a socket pair, while a Connection holds the
 * other end and the client's socket and runs on a relay thread. Serve makes the pair, the
 * callbacks collect an HttpRequest over several calls, and Respond finds the Connection by the
 * descriptor that the daemon reports, asks the responder and queues the response. The client list,
 * guarded by the mutex, joins the two sides, so an entry must be in it before the daemon gets the
 * descriptor.
 */
#include "camera/http/HttpDaemon.h"

#include <microhttpd.h>
#include <sys/un.h>

#include <algorithm>
#include <stdexcept>

#include "camera/GlibPointers.h"
#include "camera/http/Connection.h"
#include "camera/http/EventStream.h"

namespace sim {
namespace {

constexpr size_t kBlockSize = 16 * 1024;
constexpr size_t kConnectionMemory = 128 * 1024;

/// A body that is given out piece by piece: `pending`, then what a stream's connection is offered.
struct Trickle {
    std::string pending;
    std::shared_ptr<Connection> stream;

    // Called until it reports an end. What does not fit stays in `pending`: with a capacity of
    // 16384, a piece of 40000 bytes goes out as 16384, 16384 and 7232.
    static ssize_t Read(void* self, uint64_t, char* buffer, size_t capacity) {
        auto& [pending, stream] = *static_cast<Trickle*>(self);
        if (pending.empty()) {
            auto piece = stream ? stream->Take() : std::nullopt;
            // No stream, or no piece from it, breaks the response off, whereas an empty piece is
            // its regular end.
            if (!piece) return MHD_CONTENT_READER_END_WITH_ERROR;
            if (piece->empty()) return MHD_CONTENT_READER_END_OF_STREAM;
            pending = std::move(*piece);
        }
        const size_t size = pending.copy(buffer, capacity);
        pending.erase(0, size);
        return static_cast<ssize_t>(size);
    }

    // The heap copy belongs to the response, which deletes it through the callback when its last
    // reference goes.
    static MHD_Response* Respond(uint64_t announcedSize, Trickle trickle) {
        return MHD_create_response_from_callback(announcedSize, kBlockSize, Read, new Trickle(std::move(trickle)),
                                                 [](void* self) { delete static_cast<Trickle*>(self); });
    }
};

MHD_Response* MakeResponse(HttpDaemon::Answer& answer, const std::shared_ptr<Connection>& connection) {
    std::string& body = answer.reply.body;
    // A body of 100 bytes is announced as 101 and only 50 are sent; Read then finds no stream and
    // breaks off. The extra byte keeps the announced size too large even for an empty body.
    if (answer.cutShort) return Trickle::Respond(body.size() + 1, {body.substr(0, body.size() / 2)});
    // Copied, because the answer is a local of Respond and is gone before the body has been sent.
    if (!answer.reply.stream) return MHD_create_response_from_buffer(body.size(), body.data(), MHD_RESPMEM_MUST_COPY);
    answer.reply.stream->Attach(connection);
    return Trickle::Respond(MHD_SIZE_UNKNOWN, {body, connection});
}

MHD_Result AddValue(void* context, MHD_ValueKind kind, const char* name, const char* value) {
    auto& request = *static_cast<HttpRequest*>(context);
    // A query argument without "=" comes with a null value, which a std::string cannot be built
    // from.
    if (!value) value = "";
    if (kind == MHD_HEADER_KIND) {
        // A repeated header keeps its last value, while repeated query parameters are all kept.
        request.headers[TakeText(g_ascii_strdown(name, -1))] = value;
    } else {
        request.query.emplace_back(name, value);
    }
    return MHD_YES;
}

}  // namespace

struct HttpDaemon::Callbacks {
    // Runs before the request is parsed. What it returns becomes `*context` in Handle, which can
    // therefore dereference it from the first call on.
    static void* Begin(void*, const char* target, MHD_Connection*) { return new HttpRequest{.target = target}; }

    static void Finish(void*, MHD_Connection*, void** request, MHD_RequestTerminationCode) {
        delete static_cast<HttpRequest*>(std::exchange(*request, nullptr));
    }

    // Called several times for one request: first with the headers alone, then for each piece of
    // the body, and at last with a size of 0. The empty method marks the first call.
    static MHD_Result Handle(void* self, MHD_Connection* handle, const char* path, const char* method,
                             const char* version, const char* upload, size_t* uploadSize, void** context) {
        auto& request = *static_cast<HttpRequest*>(*context);
        if (request.method.empty()) {
            request.method = method;
            request.path = path;
            request.version = version;
            MHD_get_connection_values(handle, MHD_HEADER_KIND, AddValue, &request);
            MHD_get_connection_values(handle, MHD_GET_ARGUMENT_KIND, AddValue, &request);
            // A tunnel request other than GET is answered at once, without waiting for a body.
            if (!IsTunnel(request) || request.method == "GET") return MHD_YES;
        } else if (*uploadSize != 0) {
            // Setting the size to 0 tells microhttpd that the whole piece was consumed.
            request.body.append(upload, std::exchange(*uploadSize, 0));
            return MHD_YES;
        }
        return Respond(*static_cast<HttpDaemon*>(self), handle, request);
    }

    static MHD_Result Respond(HttpDaemon& daemon, MHD_Connection* handle, HttpRequest& request) {
        const auto connection =
            daemon.Find(MHD_get_connection_info(handle, MHD_CONNECTION_INFO_CONNECTION_FD)->connect_fd);
        // MHD_NO makes microhttpd close the connection.
        if (!connection) return MHD_NO;
        request.secure = connection->IsSecure();
        auto answer = daemon.responder_(request, connection);
        if (!answer) return MHD_NO;

        MHD_Response* response = MakeResponse(*answer, connection);
        MHD_add_response_header(response, "Content-Type", answer->reply.contentType.c_str());
        for (const auto& [name, value] : answer->reply.headers) {
            MHD_add_response_header(response, name.c_str(), value.c_str());
        }
        const MHD_Result result = MHD_queue_response(handle, static_cast<unsigned>(answer->reply.status), response);
        // Drops only this function's reference; the queue holds its own until the response is
        // sent.
        MHD_destroy_response(response);
        return result;
    }
};

HttpDaemon::HttpDaemon(Responder responder)
    : responder_(std::move(responder)),
      daemon_(MHD_start_daemon(
          MHD_USE_THREAD_PER_CONNECTION | MHD_USE_POLL_INTERNAL_THREAD | MHD_USE_NO_LISTEN_SOCKET | MHD_USE_ITC, 0,
          nullptr, nullptr, Callbacks::Handle, this, MHD_OPTION_URI_LOG_CALLBACK, Callbacks::Begin, nullptr,
          MHD_OPTION_NOTIFY_COMPLETED, Callbacks::Finish, nullptr, MHD_OPTION_CONNECTION_MEMORY_LIMIT,
          kConnectionMemory, MHD_OPTION_END)) {
    if (!daemon_) throw std::runtime_error("cannot start the HTTP server");
}

// The connections are closed first, because stopping waits for the connection threads, and these
// may be blocked in the responder. The relay threads are joined after that, when the client list
// is destroyed.
HttpDaemon::~HttpDaemon() {
    DropConnections();
    MHD_stop_daemon(daemon_);
}

bool HttpDaemon::IsTunnel(const HttpRequest& request) {
    return request.headers.contains("x-sessioncookie");
}

void HttpDaemon::Serve(Socket client, bool secure) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
    const auto connection = std::make_shared<Connection>(std::move(client), Socket(pair[0]), secure);
    {
        const std::lock_guard lock(mutex_);
        // Removing an entry joins its relay thread, so only closed connections are taken out.
        clients_.remove_if([](const Client& old) { return old.connection->IsClosed(); });
        // An older entry may still carry the same descriptor number, which the system reuses once
        // the daemon has closed it. Find takes the first match, so the newest must be in front.
        clients_.push_front({pair[1], connection, std::jthread(&Connection::Run, connection)});
    }
    const sockaddr address{.sa_family = AF_UNIX};
    MHD_add_connection(daemon_, pair[1], &address, sizeof address);
}

void HttpDaemon::DropConnections() {
    const std::lock_guard lock(mutex_);
    for (const Client& client : clients_) client.connection->Close();
}

// The shared pointer keeps the connection alive for the caller even if Serve removes its entry
// meanwhile.
std::shared_ptr<Connection> HttpDaemon::Find(int daemonFd) {
    const std::lock_guard lock(mutex_);
    const auto found = std::ranges::find(clients_, daemonFd, &Client::daemonFd);
    return found == clients_.end() ? nullptr : found->connection;
}

}  // namespace sim
