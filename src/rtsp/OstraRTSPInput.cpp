/*
 * Runs one camera stream as a series of attempts and hands its frames to the host. In a pass of
 * the main loop FillFdSets drops the session, checks it for silence or starts a new one, and
 * Perform then lets the transport run, which is when frames, replies and errors arrive. Their
 * callbacks leave notes in resized_, reconnectRequested_ and lastProgress_, on which Perform or
 * the next FillFdSets acts. This class ends its sessions through Disconnect, which sets by
 * disconnectTime_ how soon the next attempt may begin.
 */
#include "rtsp/OstraRTSPInput.h"

#include <algorithm>
#include <array>
#include <cerrno>

#include "ipcam/http/HttpResponse.h"
#include "plugin/host/HostEvents.h"
#include "plugin/host/HostRecords.h"
#include "plugin/host/Log.h"
#include "plugin/host/Xml.h"
#include "rtsp/CodecNames.h"
#include "rtsp/media/PacketHandler.h"

using ipcam::STimestamp;
using ipPlugin::Log;
using KORVELPI::Clock;
namespace xml = KORVELPI::xml;

namespace {

// Bounds the setting up as well as the playing, since ConnectStream starts the count too.
constexpr std::chrono::seconds kSilenceLimit{10};
constexpr std::uint8_t kRecordFlag = 64;
constexpr std::uint8_t kMotionFlag = 128;
/// By media type, from 1.
constexpr std::array<std::uint32_t, 11> kHostCodecFlags = {1, 2, 4, 8, 16, 32, 64, 64, 128, 0, 0xFFFFFF};

// Hours count from 0, so 7 * 24 - 1 = 167 makes an entry that covers the whole week.
constexpr int kLastHourOfWeek = 167;
constexpr int kDefaultAudioRecordMode = 0;
constexpr int kDefaultVideoRecordMode = 2;
constexpr int kDigitalPresets = 16;
/// The end of the year 9999.
constexpr std::int64_t kLatestUnixSeconds = 253402300799;

std::unique_ptr<TiXmlElement> MakeSchedule(int recordMode) {
    auto schedule = std::make_unique<TiXmlElement>("Schedule");
    TiXmlElement& entry = xml::AddChild(*schedule, "Entry");
    entry.SetAttribute("FirstHour", 0);
    entry.SetAttribute("LastHour", kLastHourOfWeek);
    entry.SetAttribute("Record", recordMode);
    return schedule;
}

/// Takes over a value that the stream has told and that differs; true when it did.
bool Adopt(int& expected, int seen) {
    // Zero and negative values mean unknown and change nothing. With 1920 expected, a seen 1280 is
    // stored and gives true; the same 1280 again gives false.
    return seen > 0 && std::exchange(expected, seen) != seen;
}

// The height is adopted before the || is evaluated, so a change from 1920x1080 to 1280x720 stores
// both numbers and not just the width.
bool AdoptSize(OstraRTSPInput::SExpectedVideo& expected, const VideoMediaSessionPacketHandler& video) {
    const bool widthChanged = Adopt(expected.width, video.Width());
    return Adopt(expected.height, video.Height()) || widthChanged;
}

}  // namespace

OstraRTSPInput::OstraRTSPInput(ipcam::IErrorStatus* listener, std::uint32_t deviceIndex, std::uint32_t subAddress,
                               std::uint32_t streamKind, bool keepFrameOnResize)
    : OstraRtspCommandHandler(deviceIndex, subAddress, streamKind, listener), keepFrameOnResize_(keepFrameOnResize) {
    elements_.audioInputSchedule = MakeSchedule(kDefaultAudioRecordMode);
    elements_.audioOutputSchedule = MakeSchedule(kDefaultAudioRecordMode);
    elements_.videoSchedule = MakeSchedule(kDefaultVideoRecordMode);
    elements_.digitalPtz = std::make_unique<TiXmlElement>("DigPTZ");
    xml::AddChild(*elements_.digitalPtz, "Presets").SetAttribute("MaxPresets", kDigitalPresets);
}

// The base destructor closes the connection too, but only here can a connected stream still tell
// the host of its end.
OstraRTSPInput::~OstraRTSPInput() {
    Disconnect(false);
}

// Type 0 wraps round to the largest index and so gets 0, as do types past the end of the table.
std::uint32_t OstraRTSPInput::HostCodecFlags(EMediaTypeId mediaType) {
    const std::size_t index = static_cast<std::size_t>(mediaType) - 1;
    return index < kHostCodecFlags.size() ? kHostCodecFlags[index] : 0;
}

void OstraRTSPInput::ConnectStream() {
    Log(LogLevel::Information, "%s connecting to RTSP stream.", name_.c_str());
    lastProgress_ = Clock::Steady();
    // If Connect makes no client, Disconnect is not called and the reconnect stays pending; this
    // time then makes FillFdSets wait for the retry interval instead of trying in every pass.
    disconnectTime_ = lastProgress_;
    Settings().ReadStreamOptions(Uri());
    Connect();
}

// When the stream was not connected, SetConnected has nothing to tell, and all that `report` does
// is clear the wait before the next attempt.
void OstraRTSPInput::Disconnect(bool report) {
    Stop();
    reconnectPending_ = true;
    reconnectRequested_ = false;
    if (connected_ || report) {
        SetConnected(false);
        disconnectTime_.reset();
    } else {
        disconnectTime_ = Clock::Steady();
    }
}

void OstraRTSPInput::FillFdSets(KORVELPI::DescriptorSet& descriptors, std::chrono::seconds retry) {
    // A callback asked for this during an earlier pass. The next call makes the new attempt, as no
    // wait is left by then.
    if (reconnectRequested_) return Disconnect(true);

    if (HasClient()) {
        CheckTimeouts();
    } else if (enabled_ && reconnectPending_ && !Uri().host.empty() &&
               (!disconnectTime_ || Clock::Steady() - *disconnectTime_ >= retry)) {
        ConnectStream();
    }
    // Also reached right after ConnectStream, so that the new connection is waited on in this same
    // pass.
    FdSet(descriptors);
}

void OstraRTSPInput::CheckTimeouts() {
    if (connected_ && !enabled_) {
        Disconnect(true);
    } else if (Clock::Steady() - lastProgress_ >= kSilenceLimit) {
        OnTimeout();
    }
}

void OstraRTSPInput::OnTimeout() {
    if (connected_) {
        Log(LogLevel::Warning, "%s: stream timeout.", name_.c_str());
    } else {
        Log(LogLevel::Information, "%s: media session timeout.", name_.c_str());
    }
    // Passed by value, so the request still counts although Disconnect clears the member.
    Disconnect(reconnectRequested_);
}

void OstraRTSPInput::OnConnectionLost() {
    OnTimeout();
}

void OstraRTSPInput::SetConnected(bool connected) {
    // Called for each delivered frame, so a repeat has to cost nothing.
    if (connected == connected_) return;
    connected_ = connected;
    // Remembered, since the tracks are gone by the time their end is reported.
    if (connected) audioOnly_ = AudioHandler() != nullptr && !HasVideoTrack();

    if (audioOnly_) {
        ipPlugin::SendAudioChannelConnected(DeviceIndex(), SubAddress(), connected, STimestamp::Now());
    } else {
        // A stream that was disabled ends with Ok, since its end was wanted.
        ReportState(!connected && enabled_ ? HostStatus::ConnectionLost : HostStatus::Ok);
    }
    Log(LogLevel::Information, "%s Context %u is %sconnected.", name_.c_str(), StreamKind(), connected ? "" : "NOT ");
}

// Stays silent when neither the connection state nor the status differs from what was noted, so
// that a camera which keeps failing in the same way does not flood the host. The first report goes
// out in any case, as lastConnectedSent_ starts empty.
void OstraRTSPInput::ReportState(int status) {
    if (lastConnectedSent_ != connected_) {
        lastConnectedSent_ = connected_;
    } else if (lastStatusSent_ != status) {
        lastStatusSent_ = status;
    } else {
        return;
    }
    ipPlugin::SendConnectionState({SHostStatusTarget::Scope::ContextChannel, DeviceIndex(), SubAddress(), StreamKind()},
                                  status, connected_);
}

bool OstraRTSPInput::Perform(const KORVELPI::DescriptorSet& descriptors) {
    if (!HasClient()) return false;
    OstraRtspCommandHandler::Perform(descriptors);
    // Handled after the transport has returned. This may disconnect, so the handlers asked for
    // below can be null.
    if (const std::optional<SRtspLastError> error = TakeLastError()) HandleError(*error);
    for (const std::string& line : TakeInfoLines()) Log(LogLevel::Information, "%s: %s", name_.c_str(), line.c_str());
    if (const auto refusal = TakeTalkRefusal()) Log(LogLevel::Warning, "%s: %s.", name_.c_str(), refusal->c_str());

    if (AdoptVideoFormat()) {
        Disconnect(true);
        return true;
    }
    // A new audio format is only told to the caller; unlike a new video format it does not cost
    // the session.
    AudioMediaSessionPacketHandler* audio = AudioHandler();
    return audio != nullptr && audio->TakeFormatChanged();
}

void OstraRTSPInput::HandleError(const SRtspLastError& error) {
    const bool fatal = IsFatalCode(error.code);
    Log(fatal ? LogLevel::Warning : LogLevel::Information, "%s: [%d] %s.", name_.c_str(), error.code,
        error.text.c_str());
    // A frame too large to deliver still shows that the camera is sending; without this, ten
    // seconds of them would count as silence.
    if (error.code == SRtspLastError::kOversizeFrame) lastProgress_ = Clock::Steady();
    if (!fatal) return;

    // Goes out before Disconnect, whose own report for an enabled stream says just ConnectionLost.
    ReportState(error.code);
    if (error.code == -ENOTCONN) return;  // Left to the timeouts.
    Disconnect(error.code == SRtspLastError::kUnsupportedTransport ? SwitchTransportKind() : reconnectRequested_);
}

/// True when the stream is not what was expected of it.
bool OstraRTSPInput::AdoptVideoFormat() {
    // Cleared first, even if the video handler is gone by now. OnVideoFrame has already adopted
    // the new size, so comparing sizes below would no longer show that change.
    bool changed = std::exchange(resized_, false);
    VideoMediaSessionPacketHandler* video = VideoHandler();
    if (video == nullptr || !video->TakeFormatChanged()) return changed;

    const int codec = CodecNames::FromName(video->CodecName());
    // A codec name without a number leaves the expectation alone. The |= keeps a change found
    // earlier while the later values are still adopted.
    if (codec != ipcam::kCodecUnknown) changed |= std::exchange(expected_.codec, codec) != codec;
    if (!keepFrameOnResize_) {
        changed |= AdoptSize(expected_, *video);
        changed |= Adopt(expected_.frameRate, video->FrameRate());
    }
    return changed;
}

void OstraRTSPInput::OnVideoFrame(const SVideoFrame& frame) {
    const SExpectedVideo before = expected_;
    const VideoMediaSessionPacketHandler* video = VideoHandler();
    // With the default 1920x1080, a first frame of 1280x720 is dropped here and Perform
    // reconnects. The next session expects 1280x720, so its frames pass.
    if (!keepFrameOnResize_ && video != nullptr && AdoptSize(expected_, *video)) {
        Log(LogLevel::Information, "%s expect resolution of %dx%d but received %dx%d", name_.c_str(), before.width,
            before.height, expected_.width, expected_.height);
        resized_ = true;
    }
    if (resized_) return;

    // The stream counts as connected from its first delivered frame, not from the reply to PLAY.
    SetConnected(true);
    const auto flags = static_cast<std::uint8_t>((HasPendingRecordActions() || recordFlag_ ? kRecordFlag : 0) |
                                                 (motionFlag_ ? kMotionFlag : 0));
    ipPlugin::SendVideoFrame(frame.data, HostAddress::Make(DeviceIndex(), SubAddress(), StreamKind()),
                             STimestamp::From(frame.time), HostCodecFlags(frame.mediaType),
                             static_cast<std::uint8_t>(frame.type), flags, {});
    lastProgress_ = Clock::Steady();
}

void OstraRTSPInput::OnAudioFrame(KORVELPI::ByteSpan frame, KORVELPI::WallTime time) {
    if (resized_) return;
    SetConnected(true);
    ipPlugin::SendAudioFrame(frame, HostAddress::Make(DeviceIndex(), SubAddress() + kAudioInputSubAddress),
                             STimestamp::From(time), HostCodecFlags(EMediaTypeId::Audio));
    // Where there is a video track, audio does not count as progress, so that stalled video times
    // out even while sound goes on.
    if (!HasVideoTrack()) lastProgress_ = Clock::Steady();
}

void OstraRTSPInput::OnResponse() {
    lastProgress_ = Clock::Steady();
}

void OstraRTSPInput::OnError(int code, const std::string& text) {
    // Must be asked before the base call at the end, which notes the 404. The first 404 thus
    // brings a prompt retry over plain RTSP, unless the kind is pinned; later ones wait for the
    // retry interval.
    if (code == ipcam::http::kNotFound && !WasNotFound()) reconnectRequested_ = true;
    if (code == ipcam::http::kMovedPermanently && Uri().kind == transport::ETransportKind::HttpTunnel &&
        RedirectPort() != 0) {
        Uri().kind = transport::ETransportKind::HttpsTunnel;
        // Keeps an earlier or later 404 from turning the redirected tunnel into plain RTSP.
        Uri().kindPinned = true;
        // As an option, so that one which the user gave for the plain tunnel does not come back.
        Uri().SetOption("tunnel_port", std::to_string(RedirectPort()));
        reconnectRequested_ = true;
    }
    OstraRtspCommandHandler::OnError(code, text);
}

void OstraRTSPInput::ApplyRecordAction(const TiXmlElement& command) {
    if (StreamKind() == 0 && !xml::IntAttribute(command, "Context")) return;
    const std::optional<std::int64_t> seconds = xml::Int64Attribute(command, "Time");
    const std::optional<int> milliseconds = xml::IntAttribute(command, "Milliseconds");
    const std::optional<int> action = xml::IntAttribute(command, "Action");
    const std::optional<int> record = xml::IntAttribute(command, "Record");
    if (!seconds || !milliseconds || !action || !record) return;

    // Clamped before the multiplication, which a huge Time would overflow. Time 1700000000 with
    // Milliseconds 250 gives 1700000000250.
    const std::int64_t end = std::clamp<std::int64_t>(*seconds, 0, kLatestUnixSeconds) * 1000 + *milliseconds;
    // A nonzero Record leaves the action open until a later command with the same action number.
    // Zero gives it an end, which may lie ahead, and it stays pending until then.
    recordActions_[*action] = *record != 0 ? std::nullopt : std::optional(end);
}

bool OstraRTSPInput::HasPendingRecordActions() {
    if (recordActions_.empty()) return false;
    const std::int64_t now = std::chrono::floor<std::chrono::milliseconds>(Clock::Wall().time_since_epoch()).count();
    // Drops actions whose end has come, the exact millisecond included; those without an end stay.
    std::erase_if(recordActions_, [now](const auto& action) { return action.second && *action.second <= now; });
    return !recordActions_.empty();
}
