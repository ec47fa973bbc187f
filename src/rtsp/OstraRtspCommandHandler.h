#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/DescriptorSet.h"
#include "platform/rtsp/StreamUri.h"
#include "rtsp/IErrorStatus.h"
#include "rtsp/RtspSettings.h"
#include "rtsp/media/MediaTypes.h"

class AudioMediaSessionPacketHandler;
class VideoMediaSessionPacketHandler;

enum class ERtspSessionState {
    Reset,
    Connected,
    ConnectionLost,
    OptionsSent,
    DescribeSent,
    SetupSent,
    Playing,
    TeardownSent,
    TornDown,
};

/// RTSP statuses, negative system error numbers and the warnings share the code.
struct SRtspLastError {
    static constexpr int kUnusableSession = -1;
    static constexpr int kUnsupportedTransport = 461;
    static constexpr int kBufferSizeChosen = 2002;
    static constexpr int kOversizeFrame = 2003;
    static constexpr int kEmptyFrame = 2004;

    int code = 0;
    std::string text;
};

/// One RTSP session with a camera: a live stream, a talk session or a download. Its owner fills in Uri() and
/// Settings(), calls Connect, and then in every pass of the main loop FdSet before the wait and Perform after it.
/// Every virtual operation may stop or reset the session; none may destroy it. Read thread only.
class OstraRtspCommandHandler {
public:
    using TeardownCallback = std::function<void(int code, const std::string& text)>;

    /// `listener` may be null; it is not called during construction or destruction.
    OstraRtspCommandHandler(std::uint32_t deviceIndex, std::uint32_t subAddress, std::uint32_t streamKind,
                            ipcam::IErrorStatus* listener);
    virtual ~OstraRtspCommandHandler();
    OstraRtspCommandHandler(const OstraRtspCommandHandler&) = delete;
    OstraRtspCommandHandler& operator=(const OstraRtspCommandHandler&) = delete;

    static constexpr bool IsWarningCode(int code) { return code >= 2001 && code <= 2004; }
    static constexpr bool IsFatalCode(int code) { return code != 0 && !IsWarningCode(code); }

    transport::ContentStreamFragmentUri& Uri() { return uri_; }
    const transport::ContentStreamFragmentUri& Uri() const { return uri_; }
    SRtspSettings& Settings() { return settings_; }
    const SRtspSettings& Settings() const { return settings_; }
    void SetReceiverReportOverride() { settings_.stream.noReceiverReports = true; }

    /// Begins OPTIONS, DESCRIBE, SETUP, PLAY. A session that is open is closed instead. A talk session (video,
    /// audio and metadata off) that is given no back-channel sends no PLAY and ends TornDown, as a Teardown does.
    void Connect();
    /// Closes at once; a TEARDOWN is sent but not waited for.
    void Stop();
    /// Stops, and forgets the address and Settings().stream.
    void Reset();
    /// Ends the session in order; `done` is called from a later FdSet, unless the session is stopped first.
    void Teardown(TeardownCallback done);
    /// Asks a session that is playing a recording for Settings()'s range anew, to be played at once. False when no
    /// connection is playing.
    bool PlayAgain();
    /// Audio for the camera's speaker; dropped when there is no back-channel.
    void PushAudio(KORVELPI::ByteSpan audio);

    virtual void FdSet(KORVELPI::DescriptorSet& descriptors);
    /// Replies and frames are handled in here. True when the stream's format has changed.
    virtual bool Perform(const KORVELPI::DescriptorSet& descriptors);

    ERtspSessionState State() const { return state_; }
    /// From Connect until Stop or Reset.
    bool IsStarted() const { return started_; }
    /// Whether a connection exists or is being made.
    bool HasClient() const { return connection_ != nullptr; }
    bool IsIdleFor(std::chrono::seconds time) const;
    /// Empty without a transport.
    std::string_view TransportName() const;
    /// Null unless an audio track is set up.
    const SAudioFormat* AudioFormat() const;

    std::uint32_t DeviceIndex() const { return deviceIndex_; }
    std::uint32_t SubAddress() const { return subAddress_; }
    std::uint32_t StreamKind() const { return streamKind_; }

protected:
    /// Asked for each track of the description, with its RTP codec name; false leaves it out.
    virtual bool AcceptSubsession(std::string_view /*codecName*/) { return true; }
    /// These size the video buffer; 0 or less when unknown.
    virtual int GetExpectedWidth() const = 0;
    virtual int GetExpectedHeight() const = 0;

    virtual void OnVideoFrame(const SVideoFrame& frame) = 0;
    virtual void OnAudioFrame(KORVELPI::ByteSpan frame, KORVELPI::WallTime time) = 0;
    virtual void OnUserData(KORVELPI::ByteSpan /*data*/, KORVELPI::WallTime /*time*/) {}
    virtual void OnMetadata(KORVELPI::ByteSpan /*data*/, KORVELPI::WallTime /*time*/) {}
    /// With headerExtensionsWanted: before the payload of each video packet that has an extension. `extension`
    /// begins with the 4-byte header (profile and length), which the body follows.
    virtual void OnRtpHeaderExtension(KORVELPI::ByteSpan /*extension*/, std::uint16_t /*profile*/) {}

    /// After each successful reply to OPTIONS, DESCRIBE, SETUP and PLAY.
    virtual void OnResponse() {}
    /// A refused PLAY; true when the session has answered it, by asking again, and it is no error.
    virtual bool OnPlayRefused(int /*code*/) { return false; }
    /// The transport's errors; passed on to the listener, or recorded when there is none.
    virtual void OnError(int code, const std::string& text);
    /// The connection or the tunnel is ready for requests.
    virtual void OnConnected() {}
    /// The connection broke or was closed, or the tunnel failed, outside a Teardown. The session still holds its
    /// last picture during this call, and is stopped after it. A socket that cannot connect shows as an error.
    virtual void OnConnectionLost() {}

    /// The pictures that begin from now on carry this in SVideoFrame::tag.
    void SetFrameTag(std::uint64_t tag);
    /// An H.264 or H.265 picture is known to be whole only when the next begins; this delivers what is held back.
    void FlushVideo();

    /// To be called after each Perform. A fatal error is not displaced by a later warning.
    std::optional<SRtspLastError> TakeLastError();
    /// What was found and set up since the last call, for the log.
    std::vector<std::string> TakeInfoLines();
    /// Why the back-channel asked for was not set up: once, until one has been set up again.
    std::optional<std::string> TakeTalkRefusal();
    void ReportError(int code, std::string_view where, std::string_view detail);
    /// The answer to kUnsupportedTransport: the next Connect tries the other plain transport. A tunnel stays.
    /// True when that is worth doing at once.
    bool SwitchTransportKind();

    /// Whether the transport has reported a 404 since the last Reset; sessions then fall back to plain RTSP.
    bool WasNotFound() const { return notFound_; }
    /// The HTTPS port that the tunnel was redirected to; 0 when it was not.
    std::uint16_t RedirectPort() const;
    bool HasVideoTrack() const;
    /// Null without such a track, or when its codec is not supported.
    VideoMediaSessionPacketHandler* VideoHandler() const;
    AudioMediaSessionPacketHandler* AudioHandler() const;

private:
    class Connection;
    class FrameReaders;

    bool CheckConnectTimeout();
    void CreateClient();
    void Close();
    void OnStreamTorndown();

    const std::uint32_t deviceIndex_;
    const std::uint32_t subAddress_;
    const std::uint32_t streamKind_;
    ipcam::IErrorStatus* const listener_;

    transport::ContentStreamFragmentUri uri_;
    SRtspSettings settings_;
    /// Shared with the calls that are running on it, since any of their callbacks may close the session.
    std::shared_ptr<Connection> connection_;
    ERtspSessionState state_ = ERtspSessionState::Reset;
    bool started_ = false;
    bool notFound_ = false;
    bool fallbackArmed_ = true;
    /// Since the last Reset or successful PLAY.
    std::optional<KORVELPI::SteadyTime> firstAttempt_;
    KORVELPI::SteadyTime lastActivity_;
    std::optional<SRtspLastError> lastError_;
    std::vector<std::string> infoLines_;
    std::optional<std::string> talkRefusal_;
    /// Outlasts Reset, since each call of a talk session begins with one.
    bool talkRefused_ = false;
    TeardownCallback onTornDown_;
};
