#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtsp/MediaSession.h"
#include "platform/rtsp/Transport.h"

namespace transport {

class Authenticator;
class RtpDeInterleave;
struct RtspReply;

struct PlayParameters {
    /// A stretch of a recording; without a start the stream is live.
    std::optional<KORVELPI::WallTime> start;
    std::optional<KORVELPI::WallTime> end;
    float scale = 1;
    float speed = 1;
    bool rateControl = true;  ///< False asks for a recording as fast as the camera can send it.
    /// Ends what the session is playing and plays this at once, where a server would queue it (ONVIF replay).
    bool immediate = false;
};

/// An RTSP 1.0 client (RFC 2326) for one connection and one session. It never blocks.
///
/// The first command connects; commands wait until the transport is ready, and are repeated with the credentials of
/// the transport's URI when challenged. The owner calls FdSet before each wait and Perform after it. Every callback
/// runs inside Perform, and may send commands or let go of the client; none runs after that.
class TransportRTSPClient final : private ITransportListener {
public:
    /// Code 0: success, and the text is the "Public" header for OPTIONS and the body otherwise. Else an RTSP status
    /// with its code and reason as the text, or a negated errno when no connection could be made.
    using ResponseHandler = std::function<void(int code, const std::string& text)>;

    struct Callbacks {
        /// Faults of the tunnel: an HTTP status or a libcurl result.
        std::function<void(int code, const std::string& text)> onError;
        std::function<void(EConnectionStatus, EConnectionErrorCode)> onStatus;
    };

    /// Writes TEARDOWN for a session that is still set up, and closes the connection.
    struct Closer {
        void operator()(TransportRTSPClient* client) const noexcept;
    };
    using Handle = std::unique_ptr<TransportRTSPClient, Closer>;

    static Handle Create(std::unique_ptr<ITransport> transport, const Options& options, Callbacks callbacks);

    const ITransport& Transport() const { return *transport_; }
    /// Zero until a SETUP has succeeded.
    std::chrono::seconds SessionTimeout() const { return sessionTimeout_; }
    /// Whether the reply to OPTIONS listed GET_PARAMETER.
    bool GetParameterListed() const { return getParameterListed_; }

    /// Makes the client's one session from the text that DESCRIBE gave; it lives as long as the client. Null when
    /// the text has no usable track, or there is a session already.
    TransportMediaSession* CreateMediaSession(std::string_view sdp);

    /// Each is false, and its handler is never called, when it cannot be sent: the connection is over or, from SETUP
    /// on, there is no media session. OPTIONS names the session once there is one, and so serves as a keep-alive.
    bool SendOptionsCommand(ResponseHandler handler = {});
    bool SendDescribeCommand(ResponseHandler handler);
    /// For a subsession that has been initiated.
    bool SendSetupCommand(MediaSubsession& subsession, ResponseHandler handler, bool rateControl = true);
    bool SendPlayCommand(const PlayParameters& parameters, ResponseHandler handler);
    bool SendTeardownCommand(ResponseHandler handler = {});
    /// Without a parameter: keep-alives.
    bool SendGetParameterCommand(ResponseHandler handler = {});
    bool SendSetParameterCommand(ResponseHandler handler = {});

    void FdSet(KORVELPI::DescriptorSet& descriptors) const;
    void Perform(const KORVELPI::DescriptorSet& descriptors);

private:
    struct Request;

    TransportRTSPClient(std::unique_ptr<ITransport> transport, const Options& options, Callbacks callbacks);
    ~TransportRTSPClient();

    void OnBytes(KORVELPI::ByteSpan bytes) override;
    void OnStatus(EConnectionStatus status, EConnectionErrorCode error) override;
    void OnError(int code, const std::string& text) override;
    void OnConnectFailed(int code, const std::string& text) override;

    bool Submit(Request request);
    bool Transmit(Request& request);
    void OnReply(const RtspReply& reply);
    bool ShouldRepeat(Request& request, const RtspReply& reply);
    void NoteSuccess(const Request& request, const RtspReply& reply);
    void Close() noexcept;

    std::unique_ptr<ITransport> transport_;
    std::unique_ptr<RtpDeInterleave> incoming_;
    std::unique_ptr<Authenticator> authenticator_;
    std::unique_ptr<TransportMediaSession> session_;
    /// The session's own flag, kept here: every pass asks, and with hundreds of streams the session is out of the
    /// cache.
    bool sessionNeedsPasses_ = false;
    Callbacks callbacks_;
    std::string userAgent_;
    std::string url_;
    std::string baseUrl_;
    std::string sessionId_;
    std::chrono::seconds sessionTimeout_{};
    std::vector<Request> pending_;  ///< Oldest first.
    std::uint32_t lastSequence_ = 0;
    bool requireBackchannel_;
    bool getParameterListed_ = false;
    bool teardownSent_ = false;
    bool over_ = false;  ///< The connection has failed or ended.
    bool performing_ = false;
    bool closed_ = false;
};

}  // namespace transport
