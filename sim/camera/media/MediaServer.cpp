/*
 * Puts a gst-rtsp-server instance behind an acceptor of its own, so that connections can be
 * refused, left unanswered or cut on demand. A socket goes from the acceptor to `State::Serve`,
 * and from there to the replay server when storage was given, or else to `ServeLive`, which hands
 * it to the RTSP server on the loop's thread. Closing clients, removing sessions and pausing media
 * also happen on that thread through `MainLoop::Run`, which blocks, so those calls must come from
 * another thread. Faults, held PLAYs and the request log are delegated to the `ClientWatch`,
 * pipelines to `Pipelines`.
 */
#include "camera/media/MediaServer.h"

#include <fmt/core.h>

#include <optional>

#include "camera/media/ClientWatch.h"
#include "camera/media/Gstreamer.h"
#include "camera/media/Pipelines.h"
#include "camera/net/Acceptor.h"
#include "camera/storage/ReplayServer.h"

namespace sim {
namespace {

constexpr char kRole[] = "viewer";
constexpr guint kExpiryCheckMs = 250;

// Whatever the scheme, a client that gets in carries a token with `kRole`, the role to which
// `Mount` grants access. `None` gives that token to requests without credentials. It also takes
// the Digest branch, as everything but `Basic` does; `BasicThenDigest` takes both and so offers
// both methods.
Ref<GstRTSPAuth> MakeAuth(const Login& login) {
    Ref<GstRTSPAuth> auth(gst_rtsp_auth_new());
    GstRTSPToken* token = gst_rtsp_token_new(GST_RTSP_TOKEN_MEDIA_FACTORY_ROLE, G_TYPE_STRING, kRole, nullptr);
    int methods = GST_RTSP_AUTH_NONE;
    if (login.scheme == LoginScheme::None) gst_rtsp_auth_set_default_token(auth.get(), token);
    if (login.scheme == LoginScheme::Basic || login.scheme == LoginScheme::BasicThenDigest) {
        const std::string basic = TakeText(gst_rtsp_auth_make_basic(login.user.c_str(), login.password.c_str()));
        gst_rtsp_auth_add_basic(auth.get(), basic.c_str(), token);
        methods |= GST_RTSP_AUTH_BASIC;
    }
    if (login.scheme != LoginScheme::Basic) {
        gst_rtsp_auth_add_digest(auth.get(), login.user.c_str(), login.password.c_str(), token);
        methods |= GST_RTSP_AUTH_DIGEST;
    }
    gst_rtsp_auth_set_supported_methods(auth.get(), static_cast<GstRTSPAuthMethod>(methods));
    // The auth object holds references of its own by now, so ours has to go.
    gst_rtsp_token_unref(token);
    return auth;
}

/// Takes a list that a filter function returned, with its references.
template <typename Object>
std::vector<Ref<Object>> TakeList(GList* list) {
    std::vector<Ref<Object>> objects;
    // Each `Ref` adopts the reference that the filter function added, so that `g_list_free` has
    // only the list's cells left to free.
    for (GList* item = list; item; item = item->next) objects.emplace_back(static_cast<Object*>(item->data));
    g_list_free(list);
    return objects;
}

// An empty pattern is found at position 0 of any text, which is how the default patterns come to
// match everything.
bool Contains(std::string_view text, std::string_view pattern) {
    return text.find(pattern) != text.npos;
}

}  // namespace

struct MediaServer::State {
    explicit State(const MediaOptions& options) : address(options.address), port(address, options.port) {
        // The callback binds `this`, so a `State` must stay at one address; `MediaServer` keeps it
        // behind a pointer.
        if (options.storage) replays.emplace(*options.storage, watch, std::bind_front(&State::ServeLive, this));
    }

    void Serve(Socket client) {
        if (!replays) return ServeLive(std::move(client));
        // `SetLogin` may replace the login from another thread while it is being read here. Live
        // clients need no lock, since their login sits in the server's auth object.
        const std::lock_guard lock(mutex);
        replays->Serve(std::move(client), login);
    }

    void ServeLive(Socket client) {
        // The RTSP server's thread pool has no threads, so it attaches a new client to the context
        // that is being dispatched. Only inside `Run` is that our loop. Capturing by reference is
        // fine because `Run` waits for the task.
        loop.Run([&] {
            GSocket* socket = g_socket_new_from_fd(client.Get(), nullptr);
            // On failure the descriptor still belongs to `client`.
            if (!socket) return;
            MakeResponsive(client);
            // From here the GSocket owns the descriptor and closes it; without the release it
            // would have two owners. `MakeResponsive` needs `client` to hold it still, so it comes
            // first.
            client.Release();
            const Ref<GSocketAddress> peer(g_socket_get_remote_address(socket, nullptr));
            // A peer that has already gone has no address any more. Dropping the only reference
            // closes the socket.
            if (!peer) return g_object_unref(socket);
            auto* from = G_INET_SOCKET_ADDRESS(peer.get());
            const std::string host = TakeText(g_inet_address_to_string(g_inet_socket_address_get_address(from)));
            // Takes over our reference to the socket, hence no unref afterwards. The null at the
            // end says that no bytes were read ahead from the connection.
            gst_rtsp_server_transfer_connection(server.get(), socket, host.c_str(),
                                                g_inet_socket_address_get_port(from), nullptr);
        });
    }

    std::vector<Ref<GstRTSPSession>> Sessions() const {
        return TakeList<GstRTSPSession>(gst_rtsp_session_pool_filter(sessions.get(), nullptr, nullptr));
    }

    // Goes through all sessions and picks the media whose RTSP state is PLAYING. The references
    // returned keep the media alive even if a session ends while the caller still looks at them.
    std::vector<Ref<GstRTSPSessionMedia>> PlayingMedia() const {
        std::vector<Ref<GstRTSPSessionMedia>> playing;
        for (const auto& session : Sessions()) {
            for (auto& media :
                 TakeList<GstRTSPSessionMedia>(gst_rtsp_session_filter(session.get(), nullptr, nullptr))) {
                if (gst_rtsp_session_media_get_rtsp_state(media.get()) == GST_RTSP_STATE_PLAYING) {
                    playing.push_back(std::move(media));
                }
            }
        }
        return playing;
    }

    /// gst-rtsp-server closes a client whose data it could not send from an idle callback that holds no reference
    /// to it. The close drops the references of the client's watch and of the server, and the client would be
    /// finalized inside its own lock, which aborts the process. So each client holds one more, which the loop lets
    /// go after it has finished the close, and after any such callback already queued.
    void HoldUntilClosed(GstRTSPClient* client) {
        g_object_ref(client);
        Signal<void(GstRTSPClient*)>::Connect(client, "closed", [this](GstRTSPClient* closed) {
            GSource* release = g_idle_source_new();
            // GLib dispatches smaller numbers first: an ordinary idle callback has priority 200,
            // this one 300.
            g_source_set_priority(release, G_PRIORITY_LOW);
            // The callback itself does nothing. The unref is the source's destroy function, so it
            // runs once the source is removed, also when that happens because the context goes
            // away.
            g_source_set_callback(
                release, [](gpointer) { return G_SOURCE_REMOVE; }, closed, g_object_unref);
            loop.Attach(release);
        });
    }

    // The pool does not drop expired sessions by itself; somebody has to call its cleanup. The
    // timer holds no reference to the pool, which is declared before `loop` and so outlives it.
    void ExpireSessionsRegularly() {
        GSource* timer = g_timeout_source_new(kExpiryCheckMs);
        const GSourceFunc expire = [](gpointer pool) -> gboolean {
            gst_rtsp_session_pool_cleanup(static_cast<GstRTSPSessionPool*>(pool));
            return G_SOURCE_CONTINUE;
        };
        g_source_set_callback(timer, expire, sessions.get(), nullptr);
        loop.Attach(timer);
    }

    const std::string address;
    const ReservedPort port;
    ClientWatch watch;
    const std::shared_ptr<Pipelines> pipelines = std::make_shared<Pipelines>();
    // The ONVIF variant of the server makes clients that understand the `Require` header for
    // back-channels.
    const Ref<GstRTSPServer> server{gst_rtsp_onvif_server_new()};
    const Ref<GstRTSPMountPoints> mounts{gst_rtsp_server_get_mount_points(server.get())};
    const Ref<GstRTSPSessionPool> sessions{gst_rtsp_server_get_session_pool(server.get())};
    std::mutex mutex;
    std::map<std::string, StreamContent> contents;
    Login login;
    // Members are destroyed from the last to the first. The acceptor and the replays, whose
    // callbacks run tasks on the loop, go before it. The loop in turn goes before the server, the
    // session pool and the watch, because its destructor still dispatches what is due.
    MainLoop loop;
    std::optional<ReplayServer> replays;
    std::optional<Acceptor> acceptor;
};

// The name is compared as it stands with lower-case keys: "cseq" can be found, "CSeq" cannot.
std::string RtspRequest::Header(const std::string& lowerCaseName) const {
    const auto found = headers.find(lowerCaseName);
    return found == headers.end() ? "" : found->second;
}

MediaServer::MediaServer(const MediaOptions& options) {
    // Must come before `State`, whose members already create GStreamer objects.
    StartGstreamer();
    state_ = std::make_unique<State>(options);
    // With no threads of their own, clients are served by our loop, where they can be closed without a race.
    const Ref<GstRTSPThreadPool> threads(gst_rtsp_server_get_thread_pool(state_->server.get()));
    gst_rtsp_thread_pool_set_max_threads(threads.get(), 0);
    // Connected before `Start`, so that no client gets past the watch or goes without its extra
    // reference.
    Signal<void(GstRTSPServer*, GstRTSPClient*)>::Connect(state_->server.get(), "client-connected",
                                                          [this](auto*, auto* client) {
                                                              state_->watch.Watch(client);
                                                              state_->HoldUntilClosed(client);
                                                          });
    state_->ExpireSessionsRegularly();
    SetLogin(options.login);
    SetSessionTimeout(options.sessionTimeout);
    state_->watch.SetBackchannelListsFirst(options.backchannelListsFirst);
    // Last, so that the first client already meets the login, the timeout and the watch.
    Start();
}

MediaServer::~MediaServer() {
    // Has to run while `state_` is whole, since it needs the loop, the server and the pipelines.
    Stop();
}

uint16_t MediaServer::Port() const {
    return state_->port.Number();
}

std::string MediaServer::Url(std::string_view path) const {
    return fmt::format("rtsp://{}:{}{}", state_->address, Port(), path);
}

void MediaServer::Start() {
    // Does nothing while there is an acceptor, and the one from `Freeze` counts too: a frozen
    // server needs `Stop` before `Start` brings it back.
    if (!state_->acceptor) state_->acceptor.emplace(state_->port, std::bind_front(&State::Serve, state_.get()));
}

void MediaServer::Stop() {
    // First, so that no new client slips in behind the connections that are cut below.
    state_->acceptor.reset();
    // A held PLAY keeps the loop from the rest of the stop.
    ReleasePlays();
    DropConnections();
    state_->loop.Run([this] {
        // A session does not end with its connection, and with UDP its media could go on playing.
        // Removing it from the pool lets the media go.
        for (const auto& session : state_->Sessions()) {
            gst_rtsp_session_pool_remove(state_->sessions.get(), session.get());
        }
    });
    // Waits on the calling thread and not inside `Run`, which leaves the loop free meanwhile.
    state_->pipelines->AwaitEnd();
}

void MediaServer::Freeze() {
    // `emplace` destroys the old acceptor before it makes the new one, so the two never compete
    // for the port. The handler owns the list of sockets, which keeps them open but unread until
    // `Stop` destroys the acceptor.
    state_->acceptor.emplace(state_->port, [unanswered = std::make_shared<std::vector<Socket>>()](Socket client) {
        unanswered->push_back(std::move(client));
    });
    state_->loop.Run([this] {
        // This pauses the pipelines but leaves the RTSP state at PLAYING, so `Playing` still
        // counts these media.
        for (const auto& media : state_->PlayingMedia())
            gst_rtsp_session_media_set_state(media.get(), GST_STATE_PAUSED);
    });
}

void MediaServer::HoldPlays() {
    state_->watch.HoldPlays();
}

void MediaServer::ReleasePlays() {
    state_->watch.ReleasePlays();
}

size_t MediaServer::HeldPlays() const {
    return state_->watch.HeldPlays();
}

void MediaServer::DropConnections(std::string_view pathPattern) {
    if (state_->replays) state_->replays->DropConnections(pathPattern);
    state_->loop.Run([&] {
        GList* clients = gst_rtsp_server_client_filter(state_->server.get(), nullptr, nullptr);
        // The list is complete and holds references before the first close, so a client that
        // leaves the server during the loop does not disturb it. Clients are matched by their
        // latest URL.
        for (const auto& client : TakeList<GstRTSPClient>(clients)) {
            if (Contains(ClientWatch::LatestUrl(client.get()), pathPattern)) gst_rtsp_client_close(client.get());
        }
    });
}

void MediaServer::Mount(const std::string& path, const StreamContent& content) {
    auto factory = state_->pipelines->MakeFactory(path, content);
    // Tokens from `MakeAuth` carry this role. The server asks for both permissions, one to see the
    // factory and one to build media from it.
    gst_rtsp_media_factory_add_role(factory.get(), kRole, GST_RTSP_PERM_MEDIA_FACTORY_ACCESS, G_TYPE_BOOLEAN, TRUE,
                                    GST_RTSP_PERM_MEDIA_FACTORY_CONSTRUCT, G_TYPE_BOOLEAN, TRUE, nullptr);
    const std::lock_guard lock(state_->mutex);
    // `contents` mirrors the mount points, so it tells whether an earlier factory has to make way.
    if (state_->contents.contains(path)) gst_rtsp_mount_points_remove_factory(state_->mounts.get(), path.c_str());
    // The mount points take over the reference, hence `release`.
    gst_rtsp_mount_points_add_factory(state_->mounts.get(), path.c_str(), factory.release());
    state_->contents[path] = content;
}

StreamContent MediaServer::Content(const std::string& path) const {
    const std::lock_guard lock(state_->mutex);
    // `at` throws `std::out_of_range` for an unknown path. The copy is made under the lock.
    return state_->contents.at(path);
}

void MediaServer::PushMetadata(std::string_view document, std::string_view pathPattern) {
    state_->pipelines->PushMetadata(document, pathPattern);
}

std::string MediaServer::BackchannelAudio() const {
    std::string audio;
    // Joins payloads by arrival alone; sequence numbers and timestamps play no part, so a lost
    // packet leaves no gap.
    for (const HeardPacket& packet : BackchannelPackets()) audio += packet.payload;
    return audio;
}

std::vector<HeardPacket> MediaServer::BackchannelPackets() const {
    return state_->pipelines->BackchannelPackets();
}

void MediaServer::SetLogin(const Login& login) {
    // The login is kept twice: in the auth object for live clients, and in `login` for the replay
    // server, which `Serve` passes it to.
    gst_rtsp_server_set_auth(state_->server.get(), MakeAuth(login).get());
    const std::lock_guard lock(state_->mutex);
    state_->login = login;
}

void MediaServer::SetSessionTimeout(std::chrono::seconds timeout) {
    state_->watch.SetSessionTimeout(timeout);
}

void MediaServer::Fail(std::string method, std::string urlPattern, int status, int times) {
    state_->watch.Plan({std::move(method), std::move(urlPattern), status, times});
}

void MediaServer::ClearFaults() {
    state_->watch.ClearFaults();
}

size_t MediaServer::Playing(std::string_view pathPattern) const {
    size_t playing = 0;
    for (const auto& media : state_->PlayingMedia()) {
        // The bool adds 0 or 1 for each playing media.
        playing += Contains(Pipelines::PathOf(gst_rtsp_session_media_get_media(media.get())), pathPattern);
    }
    return playing;
}

// Filters a copy, so the log stays as it is. With DESCRIBE 401, DESCRIBE 200 and SETUP 200 in the
// log, "DESCRIBE" yields one entry, an empty method two, and `Challenged` one.
std::vector<RtspRequest> MediaServer::Requests(std::string_view method) const {
    auto requests = state_->watch.Log().Entries();
    std::erase_if(requests, [method](const RtspRequest& request) {
        return request.status == GST_RTSP_STS_UNAUTHORIZED || (!method.empty() && request.method != method);
    });
    return requests;
}

std::vector<RtspRequest> MediaServer::Challenged() const {
    auto requests = state_->watch.Log().Entries();
    std::erase_if(requests, [](const RtspRequest& request) { return request.status != GST_RTSP_STS_UNAUTHORIZED; });
    return requests;
}

void MediaServer::ClearLog() {
    state_->watch.Log().Clear();
}

}  // namespace sim
