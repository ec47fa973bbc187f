#include "rimvault/download/ReplaySession.h"

#include <algorithm>
#include <utility>

#include "plugin/host/Log.h"
#include "rimvault/download/ReplayExtension.h"

namespace KORVELPI::detail {
namespace {

using ipcam::EDownloadResult;

/// Waited twice: for more pictures, and after TEARDOWN for the camera to let go of the replay.
constexpr std::chrono::seconds kQuietTime{11};
/// How far before the listed end of its recording a replay may stop: listings are in whole seconds, truncated or
/// rounded, and some cameras close a file a second or two after its last picture.
constexpr std::chrono::seconds kRecordingEndAllowance{3};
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
    Connect();
}

void CRtsp::FdSet(DescriptorSet& descriptors) {
    // The camera sends as fast as it is read, so leaving the socket unread makes it wait for the disk.
    if (phase_ == EPhase::Receiving && sink_.IsBacklogged()) {
        quietSince_ = Clock::Steady();
        return;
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
        if (fatal) Fail();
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

    // The time travels with the picture, which is delivered later or, when it is damaged, not at all.
    SetFrameTag(static_cast<std::uint64_t>(replay->time.time_since_epoch().count()));
    if (replay->endOfSection) sectionEnd_ = replay->time;
    if (replay->discontinuity) resumedAt_ = replay->time;
}

void CRtsp::OnVideoFrame(const SVideoFrame& frame) {
    if (frame.tag == kNoTime) return;
    const WallTime time(WallTime::duration(frame.tag));
    frameSeen_ = true;
    quietSince_ = Clock::Steady();
    sink_.Write(frame.data, time, static_cast<psfile::FrameKind>(frame.type));

    // How far the replay has come is what was filed: a picture that only began to arrive is missing. The time to a
    // picture after a jump is no picture interval.
    if (time > filedUntil_) {
        const WallTime previous = std::exchange(filedUntil_, time);
        if (previous != WallTime() && time != resumedAt_) pictureInterval_ = time - previous;
        endOfSection_ = false;
    }
    endOfSection_ |= time == sectionEnd_;
}

void CRtsp::OnConnectionLost() {
    FlushVideo();
    if (HasReachedEnd()) return;
    ipPlugin::Log(LogLevel::Warning, "RimVault - the connection to %s was lost during a download.", Uri().host.c_str());
    Fail();
}

bool CRtsp::HasReachedEnd() const {
    // A range that begins at its recording's listed end may hold no picture.
    if (!frameSeen_) return recordingEnd_ && Settings().playStart >= recordingEnd_;
    if (endOfSection_ || (recordingEnd_ && filedUntil_ + kRecordingEndAllowance >= *recordingEnd_)) return true;
    // The last picture of a range lies up to one interval, and some jitter, before its end.
    const std::optional<WallTime>& end = Settings().playEnd;
    return end && filedUntil_ + pictureInterval_ * 3 / 2 >= *end;
}

void CRtsp::CheckForEnd() {
    if (phase_ != EPhase::Receiving && phase_ != EPhase::TornDown) return;
    const SteadyTime now = Clock::Steady();
    const bool quiet = now - quietSince_ > kQuietTime;
    if (!quiet && sink_.Result() == EDownloadResult::Completed) return;

    // The last whole picture is held until the next begins, and counts only once it is filed.
    FlushVideo();

    // A camera that stops in mid-replay may keep the connection open, which is no more the end than a drop is.
    if (quiet && phase_ == EPhase::Receiving && frameSeen_ && sink_.Result() == EDownloadResult::Completed &&
        !HasReachedEnd()) {
        ipPlugin::Log(LogLevel::Warning, "RimVault - the replay from %s went quiet before its end.",
                      Uri().host.c_str());
        failed_ = true;
    }
    TearDown();
    quietSince_ = now;
    phase_ = phase_ == EPhase::Receiving ? EPhase::TornDown : EPhase::ClosingSink;
}

void CRtsp::TearDown() {
    FlushVideo();
    Stop();
    sink_.Close();
}

void CRtsp::Fail() {
    if (phase_ != EPhase::Receiving) return;
    failed_ = true;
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
    EDownloadResult result = frameSeen_ || HasReachedEnd() ? sink_.Result() : EDownloadResult::NoFrames;
    if (failed_) result = EDownloadResult::RtspError;
    // Moved out, since it may destroy this session.
    if (const auto completion = std::move(completion_)) completion(result);
}

}  // namespace KORVELPI::detail
