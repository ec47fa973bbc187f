#include "rimvault/download/ReplaySession.h"

#include <algorithm>
#include <utility>

#include "common/Times.h"
#include "plugin/host/Log.h"
#include "rimvault/download/ReplayExtension.h"

namespace KORVELPI::detail {
namespace {

using ipcam::EDownloadResult;
using std::chrono::ceil;
using std::chrono::floor;
using std::chrono::milliseconds;
using std::chrono::seconds;

/// Waited twice: for more pictures, and after TEARDOWN for the camera to let go of the replay.
constexpr seconds kQuietTime{11};
/// How far before the listed end of its recordings the last picture of a replay may lie, once the camera has shown
/// that it has none after it: listings are in whole seconds, truncated or rounded, and some cameras close a file a
/// second or two after its last picture.
constexpr seconds kRecordingEndAllowance{3};
/// Enough for one jump that the camera did not mark to leave the usual interval alone.
constexpr std::size_t kIntervalsKept = 5;
/// Just after the last picture, in the unit of a replay range.
constexpr milliseconds kRangeStep{1};
/// In picture intervals before a range's end: after a whole last picture within the first, a silence counts as a
/// stop there, and a replay whose asks have brought nothing after its last picture is whole within the wider margin,
/// which allows for jitter.
constexpr double kReachMargin = 1.0;
constexpr double kEndMargin = 1.5;
/// How long a camera whose last picture lies within an interval of the end may take to send one more: at least so
/// much or two picture intervals, since a rate may rise near the end.
constexpr seconds kSeamTime{2};
constexpr int kSeamIntervals = 2;
/// How long a camera that takes a replay up may take to send the next picture: once it has come back to the last
/// filed one, at least so much or two picture intervals; once it has answered an ask after that picture, at least
/// so much or twice the longest that it took from an answer to its first packet.
constexpr seconds kSettleTime{2};
constexpr int kSettleIntervals = 2;
constexpr int kSettleStarts = 2;
/// Since the last picture filed, the range included. A camera that keeps stopping short without bringing anything new
/// is left to the engine's retry.
constexpr int kMostAsks = 100;
constexpr int kBadRequest = 400;
constexpr int kFirstServerError = 500;
constexpr int kSessionNotFound = 454;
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

WallTime TimeOfTag(std::uint64_t tag) {
    return WallTime(WallTime::duration(tag));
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
    quietSince_ = lastPacketAt_ = Clock::Steady();
    range_ = ReplayRange(Settings().playStart, Settings().playEnd, recordingEnd_, fromMeeting_, meetsNext_);
    std::optional<WallTime>& start = Settings().playStart;
    if (start) start = floor<milliseconds>(*start);
    Settings().playEnd = range_.AskedEnd(start.value_or(WallTime()));
    ask_ = EAsk::Range;
    asks_ = 1;
    Connect();
}

std::optional<WallTime> CRtsp::NextPieceStart() const {
    return range_.NextPieceStart(filedUntil_ == WallTime() ? std::nullopt : std::optional(filedUntil_));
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
        onOpenConnection_ = false;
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
    const SteadyTime now = Clock::Steady();
    lastPacketAt_ = now;
    const std::optional<SOnvifReplayExtension> replay = ParseOnvifReplayExtension(extension, profile);
    if (!replay) return;

    // The time travels with the picture, which is delivered later or, when it is damaged, not at all. The end of a
    // section says nothing of the range: the camera may go on with the next one, or stop and have more.
    const auto tag = static_cast<std::uint64_t>(replay->time.time_since_epoch().count());
    SetFrameTag(tag);
    if (replay->discontinuity) resumedAt_ = replay->time;
    // Marked on the last packet of a section's last picture, which is whole even from a camera without markers.
    if (replay->endOfSection) endedTag_ = tag;

    if (answeredAt_ && !std::exchange(startSeen_, true)) {
        slowestStart_ = std::max(slowestStart_, now - *answeredAt_);
    }
    // A camera that begins far back sends it all again before anything new, maybe in real time: each picture later
    // than those before it in this ask counts as the camera's progress, a repeat or a rewind does not.
    const bool later = !sentUntil_ || replay->time > *sentUntil_;
    if (later) {
        sentUntil_ = replay->time;
        quietSince_ = now;
    }
    // Asked after the last filed picture, the camera is still sending; asked from the key picture before it, it has
    // come back to it, and a new picture that begins is filed only once the next begins.
    if (AsksAfterLastPicture() && later) caughtUpAt_ = now;
    if (ask_ == EAsk::FromKey && later && replay->time >= filedUntil_) caughtUpAt_ = now;
}

void CRtsp::OnVideoFrame(const SVideoFrame& frame) {
    if (frame.tag == kNoTime) return;
    const WallTime time = TimeOfTag(frame.tag);
    frameSeen_ = true;
    if (frame.type == EFrameType::Intra) range_.NoteKeyPicture(time);
    // The next piece's, torn or whole: the camera has gone past the range.
    if (range_.IsPast(time)) {
        NotePastRange();
        return;
    }
    // Whether its end was cut off shows only in the next replay, which brings it again or stops at it again.
    const bool unended = unendedTag_ == frame.tag;
    if (unended && time != unendedAt_) {
        // Progress only the first time since the last picture filed: a card that cannot be read tears each.
        if (time > filedUntil_) {
            heldBackNew_ = heldBackNew_ || !heldBackSinceFiled_;
            heldBackSinceFiled_ = true;
        }
        unendedAt_ = time;
        return;
    }
    // The file only moves forward, whatever the camera sends again, by its seek, a repeat or a rewind; what comes
    // before a meeting is the piece before's.
    if (time <= filedUntil_ || range_.IsBeforeStart(time)) {
        broughtOld_ = true;
        if (range_.IsBeforeStart(time)) shownBeforeStart_ = std::max(shownBeforeStart_.value_or(time), time);
        return;
    }
    // A file begins with a key picture, also after a meeting that came without one.
    if (filedUntil_ == WallTime() && frame.type != EFrameType::Intra) return;
    // Until the one left out comes whole, what follows it would leave a hole in the file.
    if (leftOut_ && time > *leftOut_) return;
    if (leftOut_ && time == *leftOut_) leftOut_.reset();
    const auto kind = static_cast<psfile::FrameKind>(frame.type);
    FilePending();
    if (unended) {
        // The camera stopped at it again, as at the end of a recording, or where it cannot read on. Which of the
        // two shows once a later picture comes, or the range is whole; till then it counts as filed.
        pending_ = SPendingPicture{{frame.data.begin(), frame.data.end()}, time, kind};
    } else {
        sink_.Write(frame.data, time, kind);
        broughtNew_ = answered_ = true;
    }
    heldBackSinceFiled_ = false;
    quietSince_ = Clock::Steady();
    asks_ = 0;
    if (frame.type == EFrameType::Intra) lastKeyFiled_ = time;

    // The time to a picture after a jump is no picture interval.
    const WallTime previous = std::exchange(filedUntil_, time);
    if (previous == WallTime()) return;
    if (time == resumedAt_) {
        lastJump_ = time - previous;
        return;
    }
    intervals_.push_back(time - previous);
    if (intervals_.size() > kIntervalsKept) intervals_.pop_front();
}

void CRtsp::OnConnectionLost() {
    OnStopped(EStop::Lost);
}

void CRtsp::OnResponse() {
    if (State() != ERtspSessionState::Playing) return;
    answered_ = true;
    const SteadyTime now = Clock::Steady();
    if (!answeredAt_) answeredAt_ = now;
    // Asked from after the last filed picture, the camera has nothing to send again first.
    if (AsksAfterLastPicture()) caughtUpAt_ = now;
}

bool CRtsp::AsksAfterLastPicture() const {
    return ask_ == EAsk::JustAfter || ask_ == EAsk::NextSecond;
}

bool CRtsp::OnPlayRefused(int code) {
    if (code == kSessionNotFound && ask_ != EAsk::Range && onOpenConnection_) {
        AskOnNewConnection();
        return true;
    }
    const std::optional<WallTime>& start = Settings().playStart;
    if (start && *start != floor<seconds>(*start)) {
        if (fractionsRefused_ || (code != kInvalidRange && code != kBadRequest)) return false;
        // Some cameras read only whole seconds.
        fractionsRefused_ = true;
        const std::optional<WallTime> whole = StartOf(ask_);
        if (!whole) {
            // An answer all the same: what the camera could still be asked for lies in a second that it reads whole.
            answered_ = true;
            AskNext(EStop::Refused);
            return true;
        }
        if (!CountAsk()) return true;
        ipPlugin::Log(LogLevel::Information,
                      "RimVault - %s refused a range in fractions of a second (%d); asking from %s.",
                      Uri().host.c_str(), code, FormatPlayRangeTime(*whole).c_str());
        AskFrom(*whole);
        return PlayAgain();
    }
    if (ask_ == EAsk::Range) {
        // The camera says that the range holds nothing.
        answered_ = answered_ || code == kInvalidRange;
        return false;
    }
    // A take-up in whole seconds that the camera refuses has brought nothing; one that it cannot serve fails.
    if (code >= kFirstServerError) return false;
    AskNext(EStop::Refused);
    return true;
}

/// A replay that brought something and stopped short is taken up. An ask that brought nothing leads to the next,
/// and after the last the piece is whole only at the end of its range or near the listed end.
void CRtsp::OnStopped(EStop how) {
    if (phase_ != EPhase::Receiving || over_) return;
    NoteArrivingPicture();
    FileHeldPictures();
    // Also when the last picture came only now, once the camera stopped at it again.
    if (!leftOut_ && pastRangeEnd_) return EndWhole(how);
    // Only where the listing goes on after the last picture may a recording that begins off its cadence still come.
    const bool offCadenceOnly = IsOffCadenceOnly();
    if (offCadenceOnly && !IsListedAfter(filedUntil_)) return EndWhole(how);
    if (broughtNew_ || heldBackNew_) {
        answeredSinceFiled_ = false;
        if (Ask(offCadenceOnly ? EAsk::JustAfter : EAsk::FromKey)) return;
        // What is left, less than a second in whole seconds, is the next piece's or lies past the listed end.
        return EndWhole(how);
    }
    if (answered_) return AskNext(how);
    if (how == EStop::Lost && ask_ != EAsk::Range && onOpenConnection_) return AskOnNewConnection();
    EndShort(how);
}

/// The last picture is held back until the next begins. One whose end the camera did not show may have been cut
/// short: it is taken only once a replay has stopped at it twice, as at the end of a recording, and filed once a later
/// picture comes or the range is whole.
void CRtsp::FileHeldPictures() {
    const std::optional<SHeldPicture> held = HeldPicture();
    if (held && !IsWhole(*held)) {
        unendedTag_ = held->tag;
        // Left out, or dropped as torn; either way it is to come again before anything after it, unless it is the
        // next piece's.
        const WallTime time = TimeOfTag(held->tag);
        if (time > filedUntil_ && !range_.IsPast(time)) leftOut_ = time;
    }
    FlushVideo();
    unendedTag_.reset();
    // Taken as whole, with the camera stopped at it twice.
    if (leftOut_ && *leftOut_ <= filedUntil_) leftOut_.reset();
}

/// One that came before any replay time counts as none, as it does when it is delivered.
std::optional<CRtsp::SHeldPicture> CRtsp::HeldPicture() const {
    const VideoMediaSessionPacketHandler* video = VideoHandler();
    std::optional<SHeldPicture> held = video != nullptr ? video->HeldPicture() : std::nullopt;
    if (held && held->tag == kNoTime) held.reset();
    return held;
}

/// Marked as ended, or as the last of a section, which is whole even from a camera without markers.
bool CRtsp::IsWhole(const SHeldPicture& held) const {
    return held.ended || held.tag == endedTag_;
}

/// What has begun to arrive may lie past the range, which no picture before its end can follow.
void CRtsp::NoteArrivingPicture() {
    const std::optional<SHeldPicture> held = HeldPicture();
    if (!held) return;
    const WallTime time = TimeOfTag(held->tag);
    if (held->key) range_.NoteKeyPicture(time);
    if (range_.IsPast(time)) NotePastRange();
}

/// Past a picture that was left out, it tells nothing of the range: what followed that one was not filed, and the
/// ask that brings it again has to come to the end once more.
void CRtsp::NotePastRange() {
    if (!leftOut_) pastRangeEnd_ = true;
}

/// After an ask that brought nothing new.
void CRtsp::AskNext(EStop how) {
    answeredSinceFiled_ = answeredSinceFiled_ || answered_;
    switch (ask_) {
    case EAsk::Range:
        // One that opens the recording of the second asked for may send only the one that ends in it, before a
        // meeting.
        if (broughtOld_ && Ask(EAsk::NextSecond)) return;
        break;
    case EAsk::FromKey:
        // A camera that stops at the end of each recording opens the next one only when asked for a time after it.
        if (Ask(EAsk::JustAfter)) return;
        [[fallthrough]];
    case EAsk::JustAfter:
    case EAsk::NextSecond:
        // One that opens the recording of the second asked for replays that one again. Off the cadence, only such
        // a camera is asked on, where a recording may begin in the next second.
        if ((!IsOffCadenceOnly() || broughtOld_) && Ask(EAsk::NextSecond)) return;
        break;
    }
    Judge(how);
}

/// An ask that the camera never answered shows nothing about what it holds. What a camera that reads only whole
/// seconds cannot be asked for, less than a second before the range's end, no ask can bring.
void CRtsp::Judge(EStop how) {
    const std::optional<WallTime> after = StartOf(EAsk::JustAfter);
    const std::optional<WallTime> end = range_.End();
    const bool nothingAskable = fractionsRefused_ && LastPicture() && (!after || (end && *after >= *end));
    if (answeredSinceFiled_ &&
        (IsNearRangeEnd(filedUntil_, kEndMargin) || HasReachedRecordingEnd() || nothingAskable)) {
        return EndWhole(how);
    }
    EndShort(how);
}

void CRtsp::EndShort(EStop how) {
    const char* host = Uri().host.c_str();
    switch (how) {
    case EStop::Quiet:
    case EStop::Settled:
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

void CRtsp::FilePending() {
    if (!pending_) return;
    sink_.Write(pending_->bytes, pending_->time, pending_->kind);
    pending_.reset();
}

/// The session lets the camera go as after any replay that it has done with.
void CRtsp::EndWhole(EStop how) {
    FilePending();
    over_ = whole_ = true;
    if (how == EStop::Refused) Stop();
}

/// False when there is nothing of the range left to ask for that way. True when asked, or given up.
bool CRtsp::Ask(EAsk ask) {
    const std::optional<WallTime> from = StartOf(ask);
    if (!from) return false;
    if (!CountAsk()) return true;
    ipPlugin::Log(LogLevel::Information,
                  "RimVault - the replay from %s stopped at %s, short of its end; asking again from %s.",
                  Uri().host.c_str(), FormatPlayRangeTime(LastPicture().value_or(AskableStart())).c_str(),
                  FormatPlayRangeTime(*from).c_str());
    ask_ = ask;
    AskFrom(*from);
    // One that the camera has closed is connected anew in the next pass, once the session has let go of it.
    onOpenConnection_ = PlayAgain();
    reconnectDue_ = !onOpenConnection_;
    return true;
}

void CRtsp::AskFrom(WallTime from) {
    Settings().playStart = from;
    Settings().playEnd = range_.AskedEnd(std::max(from, filedUntil_));
    // Asked after it, the camera cannot bring it again: it lies where the card cannot be read.
    if (leftOut_ && from > *leftOut_) leftOut_.reset();
}

/// The camera forgot the session, or closed its connection, before it answered an ask there: its session may have
/// timed out while the replay was quiet.
void CRtsp::AskOnNewConnection() {
    if (!CountAsk()) return;
    ipPlugin::Log(LogLevel::Information,
                  "RimVault - the session of the replay from %s is gone; asking again from %s on a new connection.",
                  Uri().host.c_str(), FormatPlayRangeTime(Settings().playStart.value_or(WallTime())).c_str());
    reconnectDue_ = true;
}

/// Every ask starts the waits afresh. False, with the download failed, past the most asks of a range.
bool CRtsp::CountAsk() {
    if (++asks_ > kMostAsks) {
        ipPlugin::Log(LogLevel::Warning, "RimVault - the replay from %s stopped short %d times; giving up on it.",
                      Uri().host.c_str(), kMostAsks);
        Fail();
        return false;
    }
    answered_ = broughtNew_ = broughtOld_ = heldBackNew_ = false;
    sentUntil_.reset();
    lastPacketAt_ = Clock::Steady();
    caughtUpAt_.reset();
    answeredAt_.reset();
    startSeen_ = false;
    quietSince_ = Clock::Steady();
    return true;
}

/// Nothing when the range has nothing left there. No ask begins before the range's start as the camera reads it, to
/// the second for one that refuses fractions, but one from a key picture in the file.
std::optional<WallTime> CRtsp::StartOf(EAsk ask) const {
    WallTime from;
    switch (ask) {
    case EAsk::Range:
        if (!range_.Start()) return std::nullopt;
        from = *range_.Start();
        break;
    case EAsk::FromKey:
        // Wherever the camera begins for it, at that key picture, before it or after it up to the next, it sends
        // the picture after the last filed one. Never rounded up past the key picture.
        if (lastKeyFiled_ == WallTime()) return StartOf(EAsk::Range);
        from = lastKeyFiled_;
        break;
    case EAsk::JustAfter: {
        // Without a picture to go on from, the asks from the range's start stand for it.
        const std::optional<WallTime> last = LastPicture();
        if (!last) return std::nullopt;
        from = std::max<WallTime>(floor<milliseconds>(*last) + kRangeStep, AskableStart());
        if (fractionsRefused_) from = ceil<seconds>(from);
        return range_.IsPast(from) ? std::nullopt : std::optional(from);
    }
    case EAsk::NextSecond: {
        const WallTime next = floor<seconds>(LastPicture().value_or(AskableStart())) + seconds(1);
        // A camera that opens the recording of the second asked for sends the old one again for every second that
        // it reaches into: the recording that follows it in the stretch begins within a second or so of its end.
        const std::optional<WallTime>& asked = Settings().playStart;
        const bool onwards = asked && *asked >= next;
        from = onwards ? floor<seconds>(*asked) + seconds(1) : next;
        if (onwards && !broughtOld_) return std::nullopt;
        if (const std::optional<WallTime> listed = range_.RecordingEnd(); listed && from >= *listed) {
            return std::nullopt;
        }
        break;
    }
    }
    // Never later than asked: a camera that reads only whole seconds is asked from the second.
    from = fractionsRefused_ ? floor<seconds>(from) : floor<milliseconds>(from);
    if (ask != EAsk::FromKey) from = std::max(from, AskableStart());
    return range_.IsPast(from) ? std::nullopt : std::optional(from);
}

/// The range's start, as a PLAY can ask for it.
WallTime CRtsp::AskableStart() const {
    const WallTime start = range_.Start().value_or(WallTime());
    return fractionsRefused_ ? floor<seconds>(start) : floor<milliseconds>(start);
}

/// The latest picture of the range's recordings that the camera has shown: the last filed or, before a meeting,
/// the last of the piece before.
std::optional<WallTime> CRtsp::LastPicture() const {
    if (filedUntil_ != WallTime()) return filedUntil_;
    return shownBeforeStart_;
}

/// The camera, taking the replay up, has come back to the last filed picture and sent nothing new after it.
bool CRtsp::HasSettled(SteadyTime now) const {
    if (ask_ == EAsk::Range || !answered_ || broughtNew_ || !caughtUpAt_) return false;
    const auto intervals = SteadyTime::duration(kSettleIntervals * PictureSpacing());
    // One that sends pictures, asked after the last, may send them a picture interval at a time.
    const SteadyTime::duration unit =
        AsksAfterLastPicture() ? std::max<SteadyTime::duration>(kSettleStarts * slowestStart_,
                                                                sentUntil_ ? intervals : SteadyTime::duration())
                               : intervals;
    return now - *caughtUpAt_ > std::max<SteadyTime::duration>(kSettleTime, unit);
}

/// Nothing of the range can still come whole: a picture past it has begun to arrive, or the picture at its end has
/// come; but not while one that was left out has still to come whole.
bool CRtsp::HasReachedRangeEnd() const {
    if (leftOut_) return false;
    if (pastRangeEnd_) return true;
    // The first key picture at or after it, which comes only after the others, shows where a meeting lies.
    const std::optional<WallTime> end = range_.End();
    if (range_.MeetsNext() || !end) return false;
    if (filedUntil_ >= *end) return true;
    const std::optional<SHeldPicture> held = HeldPicture();
    return held && IsWhole(*held) && TimeOfTag(held->tag) == *end;
}

/// The camera has sent nothing for a while after a whole last picture within an interval of the end, which is as
/// good as a stop there: a rate that rises near the end brings its next picture before.
bool CRtsp::HasFallenSilentNearRangeEnd(SteadyTime now) const {
    // A take-up is silent only once it has come back to where the last one stopped.
    const bool takenUp = sentUntil_ && *sentUntil_ >= filedUntil_;
    if (leftOut_ || (ask_ != EAsk::Range && !takenUp)) return false;
    WallTime last = filedUntil_;
    if (const std::optional<SHeldPicture> held = HeldPicture()) {
        const WallTime time = TimeOfTag(held->tag);
        if (time > filedUntil_ && !IsWhole(*held)) return false;
        last = std::max(last, time);
    }
    const auto intervals = SteadyTime::duration(kSeamIntervals * PictureSpacing());
    // Short of a meeting, where it was asked to stop.
    const bool near = range_.MeetsNext() ? IsNearAskedEnd(last) : IsNearRangeEnd(last, kReachMargin);
    return near && now - lastPacketAt_ > std::max<SteadyTime::duration>(kSeamTime, intervals);
}

/// The picture after the last would lie past the end of the latest ask.
bool CRtsp::IsNearAskedEnd(WallTime last) const {
    const std::optional<WallTime>& asked = Settings().playEnd;
    return last != WallTime() && asked && Reaches(last, UsualInterval(), *asked);
}

/// Judged only once the camera has stopped at that picture.
bool CRtsp::IsNextPastRange(WallTime last) const {
    return last != WallTime() && range_.IsNextPast(last, UsualInterval());
}

/// The next picture on the last one's cadence would lie past the range, so only a recording that begins off that
/// cadence can still bring one of it.
bool CRtsp::IsOffCadenceOnly() const {
    return !leftOut_ && IsNextPastRange(filedUntil_);
}

/// The last picture of a range lies up to so many intervals before its end.
bool CRtsp::IsNearRangeEnd(WallTime last, double intervals) const {
    return last != WallTime() && range_.IsNearEnd(last, UsualInterval(), intervals);
}

bool CRtsp::HasReachedRecordingEnd() const {
    const std::optional<WallTime> listed = range_.RecordingEnd();
    if (!listed) return false;
    // A range that begins at a meeting had its stretch shown up to its start, by the piece before.
    std::optional<WallTime> last = LastPicture();
    if (const std::optional<WallTime> start = range_.Start(); start && range_.FromMeeting()) {
        last = std::max(last.value_or(*start), *start);
    }
    // A range that begins at the listed end may hold no picture.
    if (!last) return range_.Start() && *range_.Start() >= *listed;
    return *last + kRecordingEndAllowance >= *listed;
}

/// The listing has the range's recordings go on well after the picture.
bool CRtsp::IsListedAfter(WallTime last) const {
    const std::optional<WallTime> listed = range_.RecordingEnd();
    return last != WallTime() && listed && last + kRecordingEndAllowance < *listed;
}

/// How long the camera may take from one picture to the next: before an interval is known, as long as across the
/// latest jump, which a camera that records a picture every few seconds may take.
WallTime::duration CRtsp::PictureSpacing() const {
    const WallTime::duration usual = UsualInterval();
    if (usual != WallTime::duration::zero()) return usual;
    return std::min<WallTime::duration>(lastJump_, kQuietTime / kSettleIntervals);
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
    const bool sinkFailed = sink_.Result() != EDownloadResult::Completed;
    if (phase_ == EPhase::Receiving && !over_ && !sinkFailed) {
        NoteArrivingPicture();
        // A camera that stops in mid-replay may keep the connection open, which is no more the end than a drop is.
        if (now - quietSince_ > kQuietTime) {
            OnStopped(EStop::Quiet);
        } else if (HasSettled(now)) {
            OnStopped(EStop::Settled);
        } else if (HasReachedRangeEnd()) {
            // Without waiting for a camera that stays silent there.
            FlushVideo();
            EndWhole(EStop::Settled);
        } else if (HasFallenSilentNearRangeEnd(now)) {
            OnStopped(EStop::Settled);
        }
        if (!over_) return;
    } else if (phase_ == EPhase::TornDown && !sinkFailed && now - quietSince_ <= kQuietTime) {
        return;
    }
    TearDown();
    quietSince_ = now;
    phase_ = phase_ == EPhase::Receiving ? EPhase::TornDown : EPhase::ClosingSink;
}

void CRtsp::TearDown() {
    FileHeldPictures();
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
