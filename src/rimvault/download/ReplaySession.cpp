#include "rimvault/download/ReplaySession.h"

#include <algorithm>
#include <utility>

#include "common/Times.h"
#include "plugin/host/Log.h"
#include "rimvault/download/ReplayExtension.h"

namespace KORVELPI::detail {
namespace {

using ipcam::EDownloadResult;

/// Waited twice: for more pictures, and after TEARDOWN for the camera to let go of the replay.
constexpr std::chrono::seconds kQuietTime{11};
/// How far before the listed end of its recordings the last picture of a replay may lie, once the camera has shown
/// that it has none after it: listings are in whole seconds, truncated or rounded, and some cameras close a file a
/// second or two after its last picture.
constexpr std::chrono::seconds kRecordingEndAllowance{3};
/// Enough for one jump that the camera did not mark to leave the usual interval alone.
constexpr std::size_t kIntervalsKept = 5;
/// A take-up asks from just after the last picture, in the unit of a replay range.
constexpr std::chrono::milliseconds kRangeStep{1};
/// In picture intervals before a range's end: a replay that stops further short is asked again, and one whose ask
/// has brought nothing after that is whole within the wider margin, which allows for jitter.
constexpr double kTakeUpMargin = 1.1;
constexpr double kEndMargin = 1.5;
constexpr int kBadRequest = 400;
constexpr int kInvalidRange = 457;
constexpr int kUsualWidth = 1920;
constexpr int kUsualHeight = 1080;
/// The tag of a picture that came before any replay time.
constexpr std::uint64_t kNoTime = 0;

std::string_view RtpCodecName(psfile::StreamType type) {
    if (type == psfile::StreamType::H264) return "H264";
    if (type == psfile::StreamType::H265) return "H265";
    return type == psfile::StreamType::MotionJpeg ? "JPEG" : "";
}

}  // namespace

CRtsp::CRtsp(std::unique_ptr<ipcam::IMediaDataSink> sink, const std::vector<ipcam::SMediaStreamInfo>& streams,
             ipcam::IErrorStatus& listener)
    : OstraRtspCommandHandler(sink->GetDeviceNumber(), sink->GetStreamNumber(), sink->GetStreamKind(), &listener),
      stream_(streams.empty() ? std::nullopt : std::optional(streams.front())),
      sink_(std::move(sink), streams) {
    Uri().scheme = "rtsp";
    Uri().kind = transport::ETransportKind::Rtsp;
    Uri().SetPort(transport::kDefaultRtspPort);
    Settings().stream.headerExtensionsWanted = true;
    SetReceiverReportOverride();
}

CRtsp::~CRtsp() {
    TearDown();
}

void CRtsp::Start(const std::string& path) {
    Uri().path = path;
    phase_ = EPhase::Receiving;
    quietSince_ = Clock::Steady();
    rangeStart_ = Settings().playStart;
    takenUp_ = false;
    Connect();
}

void CRtsp::FdSet(DescriptorSet& descriptors) {
    // The camera sends as fast as it is read, so leaving the socket unread makes it wait for the disk.
    if (phase_ == EPhase::Receiving && sink_.IsBacklogged()) {
        quietSince_ = Clock::Steady();
        return;
    }
    if (std::exchange(reconnectDue_, false)) {
        // Connect closes a connection that is still open instead of making one.
        Stop();
        Connect();
    }
    CheckForEnd();
    // Here and not in Perform, which a pass without any descriptor leaves out.
    PostCompletionOnceClosed();
    OstraRtspCommandHandler::FdSet(descriptors);
}

bool CRtsp::Perform(const DescriptorSet& descriptors) {
    const bool changed = OstraRtspCommandHandler::Perform(descriptors);
    if (const std::optional<SRtspLastError> error = TakeLastError()) {
        const bool fatal = IsFatalCode(error->code);
        ipPlugin::Log(fatal ? LogLevel::Warning : LogLevel::Information, "RimVault - [%d] %s.", error->code,
                      error->text.c_str());
        if (fatal) OnStopped(EStop::Refused);
    }
    return changed;
}

bool CRtsp::AcceptSubsession(std::string_view codecName) {
    return !stream_ || codecName == RtpCodecName(stream_->type);
}

int CRtsp::GetExpectedWidth() const {
    return stream_ ? stream_->width : kUsualWidth;
}

int CRtsp::GetExpectedHeight() const {
    return stream_ ? stream_->height : kUsualHeight;
}

void CRtsp::OnRtpHeaderExtension(ByteSpan extension, std::uint16_t profile) {
    const std::optional<SOnvifReplayExtension> replay = ParseOnvifReplayExtension(extension, profile);
    if (!replay) return;

    // The time travels with the picture, which is delivered later or, when it is damaged, not at all. The end of a
    // section says nothing of the range: the camera may go on with the next one, or stop and have more.
    SetFrameTag(static_cast<std::uint64_t>(replay->time.time_since_epoch().count()));
    if (replay->discontinuity) resumedAt_ = replay->time;
}

void CRtsp::OnVideoFrame(const SVideoFrame& frame) {
    if (frame.tag == kNoTime) return;
    const WallTime time(WallTime::duration(frame.tag));
    frameSeen_ = answered_ = true;
    quietSince_ = Clock::Steady();
    // A camera that is asked again begins at a key picture, and the file has those up to the last already.
    if (time <= resumedAfter_) return;
    sink_.Write(frame.data, time, static_cast<psfile::FrameKind>(frame.type));
    broughtNew_ = true;

    // How far the replay has come is what was filed: a picture that only began to arrive is missing. The time to a
    // picture after a jump is no picture interval.
    if (time > filedUntil_) {
        const WallTime previous = std::exchange(filedUntil_, time);
        if (previous == WallTime() || time == resumedAt_) return;
        intervals_.push_back(time - previous);
        if (intervals_.size() > kIntervalsKept) intervals_.pop_front();
    }
}

void CRtsp::OnConnectionLost() {
    FlushVideo();
    OnStopped(EStop::Lost);
}

void CRtsp::OnResponse() {
    if (State() != ERtspSessionState::Playing) return;
    answered_ = true;
    if (!takenUp_) return;
    // On the same connection, what the camera sent before it began again has come before its answer, the picture
    // held until the next begins included.
    FlushVideo();
    resumedAfter_ = std::max(resumedAfter_, filedUntil_);
}

bool CRtsp::OnPlayRefused(int code) {
    const std::optional<WallTime>& start = Settings().playStart;
    if (!start || *start == std::chrono::floor<std::chrono::seconds>(*start)) {
        // The camera says that the range holds nothing.
        answered_ = answered_ || code == kInvalidRange;
        return false;
    }
    if (fractionsRefused_ || (code != kInvalidRange && code != kBadRequest)) return false;
    // Some cameras read only whole seconds. The next one may lie past pictures that the camera still has; a camera
    // that begins at the key picture before it sends them all the same.
    fractionsRefused_ = true;
    const std::optional<WallTime> next = AskableFrom(*start);
    if (!next) {
        EndWhole(EStop::Refused);
        return true;
    }
    ipPlugin::Log(LogLevel::Information, "RimVault - %s refused a range in fractions of a second (%d); asking from %s.",
                  Uri().host.c_str(), code, FormatPlayRangeTime(*next).c_str());
    Settings().playStart = next;
    return PlayAgain();
}

/// A replay that brought something and stopped short is taken up. Once an ask that the camera answered has brought
/// nothing, the piece is whole only at the end of its range or near the listed end.
void CRtsp::OnStopped(EStop how) {
    if (phase_ != EPhase::Receiving || over_) return;
    FlushVideo();
    if (broughtNew_) {
        if (IsNearRangeEnd(kTakeUpMargin)) return EndWhole(how);
        if (const std::optional<WallTime> from = TakeUpStart()) return TakeUp(*from);
        // What is left, less than a second in whole seconds, is the next piece's or lies past the listed end.
        return EndWhole(how);
    }
    if (answered_ && (IsNearRangeEnd(kEndMargin) || HasReachedRecordingEnd())) return EndWhole(how);

    const char* host = Uri().host.c_str();
    switch (how) {
    case EStop::Quiet:
        // The two waits of a quiet end still come: the camera may hold the replay until it is torn down.
        if (frameSeen_) {
            ipPlugin::Log(LogLevel::Warning, "RimVault - the replay from %s went quiet before its end.", host);
        }
        over_ = true;
        failed_ = frameSeen_;
        return;
    case EStop::Lost:
        ipPlugin::Log(LogLevel::Warning, "RimVault - the connection to %s was lost during a download.", host);
        return Fail();
    case EStop::Refused:
        return Fail();
    }
}

/// The session lets the camera go as after any replay that it has done with.
void CRtsp::EndWhole(EStop how) {
    over_ = whole_ = true;
    if (how == EStop::Refused) Stop();
}

/// Nothing when the range has nothing left after the last picture.
std::optional<WallTime> CRtsp::TakeUpStart() const {
    return AskableFrom(std::chrono::floor<std::chrono::milliseconds>(filedUntil_) + kRangeStep);
}

/// In whole seconds for a camera that reads only those; nothing when that leaves nothing of the range.
std::optional<WallTime> CRtsp::AskableFrom(WallTime from) const {
    if (fractionsRefused_) from = std::chrono::ceil<std::chrono::seconds>(from);
    const std::optional<WallTime>& end = Settings().playEnd;
    if (end && from >= *end) return std::nullopt;
    return from;
}

void CRtsp::TakeUp(WallTime from) {
    ipPlugin::Log(LogLevel::Information,
                  "RimVault - the replay from %s stopped at %s, short of its end; asking again from %s.",
                  Uri().host.c_str(), FormatPlayRangeTime(filedUntil_).c_str(), FormatPlayRangeTime(from).c_str());
    takenUp_ = true;
    broughtNew_ = answered_ = false;
    resumedAfter_ = filedUntil_;
    quietSince_ = Clock::Steady();
    Settings().playStart = from;
    // One that the camera has closed is connected anew in the next pass, once the session has let go of it.
    if (!PlayAgain()) reconnectDue_ = true;
}

/// The last picture of a range lies up to one interval before its end, and some jitter.
bool CRtsp::IsNearRangeEnd(double intervals) const {
    const std::optional<WallTime>& end = Settings().playEnd;
    if (!end || filedUntil_ == WallTime()) return false;
    const auto margin = std::chrono::duration_cast<WallTime::duration>(UsualInterval() * intervals);
    return filedUntil_ + margin >= *end;
}

bool CRtsp::HasReachedRecordingEnd() const {
    if (!recordingEnd_) return false;
    // A range that begins at the listed end may hold no picture.
    if (filedUntil_ == WallTime()) return rangeStart_ && *rangeStart_ >= *recordingEnd_;
    return filedUntil_ + kRecordingEndAllowance >= *recordingEnd_;
}

/// The median of the latest, which neither a jump nor a picture that came early moves far.
WallTime::duration CRtsp::UsualInterval() const {
    if (intervals_.empty()) return {};
    std::vector<WallTime::duration> sorted(intervals_.begin(), intervals_.end());
    const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
    std::ranges::nth_element(sorted, middle);
    return *middle;
}

void CRtsp::CheckForEnd() {
    if (phase_ != EPhase::Receiving && phase_ != EPhase::TornDown) return;
    const SteadyTime now = Clock::Steady();
    const bool quiet = now - quietSince_ > kQuietTime;
    if (!quiet && sink_.Result() == EDownloadResult::Completed) return;

    // The last whole picture is held until the next begins, and counts only once it is filed.
    FlushVideo();

    // A camera that stops in mid-replay may keep the connection open, which is no more the end than a drop is.
    if (quiet && phase_ == EPhase::Receiving && !over_ && sink_.Result() == EDownloadResult::Completed) {
        OnStopped(EStop::Quiet);
        if (!over_) return;
    }
    TearDown();
    quietSince_ = now;
    phase_ = phase_ == EPhase::Receiving ? EPhase::TornDown : EPhase::ClosingSink;
}

void CRtsp::TearDown() {
    FlushVideo();
    Stop();
    reconnectDue_ = false;
    sink_.Close();
}

void CRtsp::Fail() {
    if (phase_ != EPhase::Receiving) return;
    failed_ = over_ = true;
    phase_ = EPhase::ClosingSink;
    TearDown();
}

void CRtsp::PostCompletionOnceClosed() {
    if (phase_ != EPhase::ClosingSink || !sink_.IsClosed()) return;
    phase_ = EPhase::Done;
    completionTask_ = ipcam::GetDelayedExecutor().Post([this] {
        NotifyDone();
        return false;
    });
}

void CRtsp::NotifyDone() {
    EDownloadResult result = frameSeen_ || whole_ ? sink_.Result() : EDownloadResult::NoFrames;
    if (failed_) result = EDownloadResult::RtspError;
    // Moved out, since it may destroy this session.
    if (const auto completion = std::move(completion_)) completion(result);
}

}  // namespace KORVELPI::detail
