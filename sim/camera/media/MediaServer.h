#pragma once

#include <chrono>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "camera/Login.h"
#include "camera/media/Clip.h"
#include "camera/media/Formats.h"

namespace sim {

class Storage;

struct MediaOptions {
    Login login;  ///< RTSP knows Digest with MD5 only.
    std::string address = "127.0.0.1";
    uint16_t port = 0;  ///< 0 takes a free one.
    std::chrono::seconds sessionTimeout{60};
    Storage* storage = nullptr;  ///< When set, it is replayed at "[/<channel>]/recording/play.smp".
    /// Named first on every back-channel's line, ahead of the codec that the back-channel takes.
    std::optional<AudioCodec> backchannelListsFirst;
};

struct RtspRequest {
    std::string method;
    std::string url;
    std::map<std::string, std::string> headers;  ///< By lower-case name.
    int status = 0;                              ///< Of the reply.
    bool tunnelled = false;

    /// Empty when absent.
    std::string Header(const std::string& lowerCaseName) const;
};

/// A camera's RTSP server, on gst-rtsp-server: RTP over TCP and UDP, and through the tunnel of an `HttpServer` that
/// was told `TunnelTo(Port())`. It runs from its construction, on its own threads. Paths start with "/"; a pattern
/// matches the paths that contain it.
class MediaServer {
public:
    explicit MediaServer(const MediaOptions& options = {});
    ~MediaServer();

    uint16_t Port() const;
    std::string Url(std::string_view path) const;

    /// Serves `content` to the clients that come from now on. Each gets the clips of `GetClip` from their first
    /// frames, in real time. A clip that does not exist yet is made when it is first asked for.
    void Mount(const std::string& path, const StreamContent& content = {});
    /// Throws when nothing is mounted there.
    StreamContent Content(const std::string& path) const;

    /// Sends a document on the metadata tracks, which each open with one empty "tt:MetadataStream".
    void PushMetadata(std::string_view document, std::string_view pathPattern = {});
    /// The payloads of all the back-channel packets that clients have sent, in the order they reached the speaker.
    std::string BackchannelAudio() const;
    std::vector<HeardPacket> BackchannelPackets() const;

    void SetLogin(const Login& login);
    /// For sessions that start from now on.
    void SetSessionTimeout(std::chrono::seconds timeout);
    /// Answers the next `times` requests of a method ("SETUP") whose URL contains the pattern with `status`.
    void Fail(std::string method, std::string urlPattern, int status, int times = std::numeric_limits<int>::max());
    void ClearFaults();
    void DropConnections(std::string_view pathPattern = {});
    /// Cuts all connections and refuses new ones until `Start`. The port stays reserved.
    void Stop();
    void Start();
    /// Until `Stop`, the live streams that are playing send nothing and new connections get no answer.
    void Freeze();
    /// From now on, answers each PLAY of live video only once `ReleasePlays` is called, as a camera that is slow to
    /// start its stream: none of it is sent before, and the server answers no other request meanwhile. `Stop`
    /// releases them too.
    void HoldPlays();
    void ReleasePlays();
    /// How many PLAYs wait to be answered.
    size_t HeldPlays() const;

    /// How many sessions are playing.
    size_t Playing(std::string_view pathPattern = {}) const;
    /// The answered requests of one method or of all, oldest first, without those answered 401.
    std::vector<RtspRequest> Requests(std::string_view method = {}) const;
    size_t Count(std::string_view method = {}) const { return Requests(method).size(); }
    std::vector<RtspRequest> Challenged() const;
    void ClearLog();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace sim
