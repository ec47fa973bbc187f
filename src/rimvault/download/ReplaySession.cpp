/*
 * Downloads one replay over RTSP, writing its pictures to the sink, and leaves it to the judge
 * when to go on, ask again or end. Replay times arrive in RTP header extensions, travel as frame
 * tags and come back with the pictures, which the judge has filed, held or left out. Stops,
 * refusals and ticks yield decisions that Carry turns into new asks, reconnects or an end. Each
 * FdSet pass reconnects if due, then checks for the end and posts the completion. The phase goes
 * from Receiving through TornDown and ClosingSink to Done; a failure skips TornDown.
 */
#include "rimvault/download/ReplaySession.h"

#include <utility>

#include "common/Times.h"
#include "plugin/host/Log.h"
#include "rimvault/download/ReplayExtension.h"

namespace KORVELPI::detail {
namespace {

using ipcam::EDownloadResult;

constexpr int kUsualWidth = 1920;
constexpr int kUsualHeight = 1080;
/// The tag of a picture that came before any replay time.
constexpr std::uint64_t kNoTime = 0;

std::string_view RtpCodecName(psfile::StreamType type) {
    if (type == psfile::StreamType::H264) return "H264";
    if (type == psfile::StreamType::H265) return "H265";
    return type == psfile::StreamType::MotionJpeg ? "JPEG" : "";
}

// The tag counts ticks of WallTime's own duration, as OnRtpHeaderExtension stores them; both must
// keep the same unit.
WallTime TimeOfTag(std::uint64_t tag) {
    return WallTime(WallTime::duration(tag));
}

}  // namespace

// The base is initialised first and reads its numbers from the sink, which is moved into the
// member only after that.
CRtsp::CRtsp(std::unique_ptr<ipcam::IMediaDataSink> sink, const std::vector<ipcam::SMediaStreamInfo>& streams,
             ipcam::IErrorStatus& listener)
    : OstraRtspCommandHandler(sink->GetDeviceNumber(), sink->GetStreamNumber(), sink->GetStreamKind(), &listener),
      stream_(streams.empty() ? std::nullopt : std::optional(streams.front())),
      sink_(std::move(sink), streams) {
    Uri().scheme = "rtsp";
    Uri().kind = transport::ETransportKind::Rtsp;
    Uri().SetPort(transport::kDefaultRtspPort);
    // Without the extensions no picture would get a replay time, and OnVideoFrame drops those that
    // have none.
    Settings().stream.headerExtensionsWanted = true;
    SetReceiverReportOverride();
}

CRtsp::~CRtsp() {
    TearDown();
}

// On entry the settings hold the range of the piece, afterwards the one asked of the camera, so
// the range must be built before they are overwritten.
void CRtsp::Start(const std::string& path) {
    Uri().path = path;
    phase_ = EPhase::Receiving;
    const ReplayRange range(Settings().playStart, Settings().playEnd, terms_);
    const SPlayRange asked = judge_.Start(range, Clock::Steady());
    Settings().playStart = asked.from;
    Settings().playEnd = asked.to;
    Connect();
}

void CRtsp::FdSet(DescriptorSet& descriptors) {
    // The camera sends as fast as it is read, so leaving the socket unread makes it wait for the disk.
    if (phase_ == EPhase::Receiving && sink_.IsBacklogged()) {
        // The whole pass is given up, with no tick and no reconnect, so that the silence of an
        // unread socket is not judged as the camera's.
        judge_.OnPause(Clock::Steady());
        return;
    }
    if (std::exchange(reconnectDue_, false)) {
        // Connect closes a connection that is still open instead of making one.
        Stop();
        Connect();
        judge_.OnNewConnection();
    }
    // Checked before the completion, so that a session that gets to ClosingSink in this pass can
    // complete in it if its sink is closed already.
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

// Without a listed stream any codec will do. A listed type that has no name here gives an empty
// one, which matches no named codec.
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
    const SteadyTime now = Clock::Steady();
    const std::optional<SOnvifReplayExtension> replay = ParseOnvifReplayExtension(extension, profile);
    // The time travels with the picture, which is delivered later or, when it is damaged, not at all.
    if (replay) SetFrameTag(static_cast<std::uint64_t>(replay->time.time_since_epoch().count()));
    // A packet without a replay time reaches the judge too, and leaves the frame tag as it was.
    judge_.OnPacket(replay, now);
}

// A held picture is written when a later one is filed or held, or when the replay ends whole;
// after a short or failed end it stays unwritten. One that is left out returns before FilePending
// and so does not release it. Filing the pending one first keeps the sink in order of arrival.
void CRtsp::OnVideoFrame(const SVideoFrame& frame) {
    if (frame.tag == kNoTime) return;
    const WallTime time = TimeOfTag(frame.tag);
    const EFiling filing = judge_.OnPicture(time, frame.type == EFrameType::Intra, Clock::Steady());
    if (filing == EFiling::LeaveOut) return;
    const auto kind = static_cast<psfile::FrameKind>(frame.type);
    FilePending();
    if (filing == EFiling::Hold) {
        pending_ = SPendingPicture{{frame.data.begin(), frame.data.end()}, time, kind};
    } else {
        sink_.Write(frame.data, time, kind);
    }
}

void CRtsp::OnConnectionLost() {
    OnStopped(EStop::Lost);
}

void CRtsp::OnResponse() {
    if (State() == ERtspSessionState::Playing) judge_.OnAnswer(Clock::Steady());
}

// False means that the judge has no decision on this refusal. A refusal of fractions is met by
// asking at once on the same connection; any other decision takes the way of a stop.
bool CRtsp::OnPlayRefused(int code) {
    const std::optional<Decision> decision = judge_.OnRefusal(code, Clock::Steady());
    if (!decision) return false;
    const auto* ask = std::get_if<SAsk>(&*decision);
    if (ask == nullptr || ask->why != SAsk::EWhy::FractionsRefused) {
        Carry(*decision, EStop::Refused);
        return true;
    }
    ipPlugin::Log(LogLevel::Information, "RimVault - %s refused a range in fractions of a second (%d); asking from %s.",
                  Uri().host.c_str(), code, FormatPlayRangeTime(ask->range.from.value_or(WallTime())).c_str());
    return AskFor(ask->range);
}

// The flush delivers the held pictures through OnVideoFrame, so the judge knows the last filed one
// before it chooses where to ask from. Once the judge is over, or the phase has moved on, further
// stops change nothing.
void CRtsp::OnStopped(EStop how) {
    if (phase_ != EPhase::Receiving || judge_.IsOver()) return;
    judge_.NoteArriving(HeldPicture());
    FileHeldPictures();
    Carry(judge_.OnStop(how, Clock::Steady()), how);
}

/// An ask of a stop or of a refusal that did not question the range in fractions of a second.
void CRtsp::Carry(const Decision& decision, EStop how) {
    const char* host = Uri().host.c_str();
    if (const auto* ask = std::get_if<SAsk>(&decision)) {
        if (ask->why == SAsk::EWhy::SessionGone) {
            ipPlugin::Log(LogLevel::Information,
                          "RimVault - the session of the replay from %s is gone; asking again from %s on a new "
                          "connection.",
                          host, FormatPlayRangeTime(ask->range.from.value_or(WallTime())).c_str());
            reconnectDue_ = true;
            return;
        }
        ipPlugin::Log(LogLevel::Information,
                      "RimVault - the replay from %s stopped at %s, short of its end; asking again from %s.", host,
                      FormatPlayRangeTime(ask->stoppedAt).c_str(),
                      FormatPlayRangeTime(ask->range.from.value_or(WallTime())).c_str());
        // One that the camera has closed is connected anew in the next pass, once the session has let go of it.
        const bool onOpenConnection = AskFor(ask->range);
        judge_.OnAskSent(onOpenConnection);
        // AskFor has stored the range in the settings even when it returns false, so the
        // connection made in the next pass starts from it.
        reconnectDue_ = !onOpenConnection;
    } else if (std::holds_alternative<SEndWhole>(decision)) {
        FilePending();
        // The session lets the camera go as after any replay that it has done with.
        if (how == EStop::Refused) Stop();
    } else if (const auto* end = std::get_if<SEndShort>(&decision)) {
        if (end->picturesCame) {
            ipPlugin::Log(LogLevel::Warning, "RimVault - the replay from %s went quiet before its end.", host);
        }
    } else if (const auto* failure = std::get_if<SFail>(&decision)) {
        if (failure->why == SFail::EWhy::ConnectionLost) {
            ipPlugin::Log(LogLevel::Warning, "RimVault - the connection to %s was lost during a download.", host);
        } else if (failure->why == SFail::EWhy::TooManyAsks) {
            ipPlugin::Log(LogLevel::Warning, "RimVault - the replay from %s stopped short %d times; giving up on it.",
                          host, ReplayJudge::kMostAsks);
        }
        // Every failure ends the download; the reason only selects the message.
        Fail();
    }
}

/// False when no connection is playing.
bool CRtsp::AskFor(const SPlayRange& range) {
    Settings().playStart = range.from;
    Settings().playEnd = range.to;
    return PlayAgain();
}

// The held picture is read before the flush, which hands it on. The judge is told on both sides,
// so that it can tell pictures delivered by a flush from others.
void CRtsp::FileHeldPictures() {
    judge_.BeforeFlush(HeldPicture());
    FlushVideo();
    judge_.AfterFlush();
}

/// One that came before any replay time counts as none, as it does when it is delivered.
std::optional<SHeldPicture> CRtsp::HeldPicture() const {
    const VideoMediaSessionPacketHandler* video = VideoHandler();
    const auto held = video != nullptr ? video->HeldPicture() : std::nullopt;
    if (!held || held->tag == kNoTime) return std::nullopt;
    return SHeldPicture{TimeOfTag(held->tag), held->key, held->ended};
}

void CRtsp::FilePending() {
    if (!pending_) return;
    sink_.Write(pending_->bytes, pending_->time, pending_->kind);
    pending_.reset();
}

// An end takes two rounds: the first tears down and moves to TornDown, a later one waits until the
// judge finds that the camera has let go, then moves to ClosingSink. A failed sink cuts that wait
// short.
void CRtsp::CheckForEnd() {
    if (phase_ != EPhase::Receiving && phase_ != EPhase::TornDown) return;
    const SteadyTime now = Clock::Steady();
    const bool sinkFailed = sink_.Result() != EDownloadResult::Completed;
    if (phase_ == EPhase::Receiving && !judge_.IsOver() && !sinkFailed) {
        switch (judge_.OnTick(now, HeldPicture())) {
        case ETick::Wait:
            break;
        case ETick::Quiet:
            OnStopped(EStop::Quiet);
            break;
        case ETick::Settled:
            OnStopped(EStop::Settled);
            break;
        case ETick::RangeEnd:
            FlushVideo();
            Carry(judge_.AtRangeEnd(), EStop::Settled);
            break;
        }
        // A stop answered with a new ask leaves the judge undecided, and the replay goes on.
        if (!judge_.IsOver()) return;
    } else if (phase_ == EPhase::TornDown && !sinkFailed && !judge_.HasLetGo(now)) {
        return;
    }
    TearDown();
    judge_.OnTornDown(now);
    // If Carry has failed the session during this call, the phase is ClosingSink already and stays
    // so.
    phase_ = phase_ == EPhase::Receiving ? EPhase::TornDown : EPhase::ClosingSink;
}

// Runs more than once in a session's life. Held pictures must be flushed before the sink closes,
// and a due reconnect is dropped, or the next pass would connect again.
void CRtsp::TearDown() {
    FileHeldPictures();
    Stop();
    reconnectDue_ = false;
    sink_.Close();
}

void CRtsp::Fail() {
    if (phase_ != EPhase::Receiving) return;
    // Set before the teardown, so that a stop reported during it is ignored by OnStopped.
    phase_ = EPhase::ClosingSink;
    TearDown();
}

// Setting Done first lets only one completion be posted. It is posted, not called, since it may
// destroy the session while FdSet still has work to do.
void CRtsp::PostCompletionOnceClosed() {
    if (phase_ != EPhase::ClosingSink || !sink_.IsClosed()) return;
    phase_ = EPhase::Done;
    completionTask_ = ipcam::GetDelayedExecutor().Post([this] {
        NotifyDone();
        return false;
    });
}

void CRtsp::NotifyDone() {
    // Read before the completion runs, after which nothing of the session may be touched.
    const EDownloadResult result = judge_.Result(sink_.Result());
    // Moved out, since it may destroy this session.
    if (const auto completion = std::move(completion_)) completion(result);
}

}  // namespace KORVELPI::detail
