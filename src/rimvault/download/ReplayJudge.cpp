#include "rimvault/download/ReplayJudge.h"

#include <algorithm>
#include <utility>

namespace KORVELPI::detail {
namespace {

using ipcam::EDownloadResult;
using std::chrono::floor;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr int kBadRequest = 400;
constexpr int kFirstServerError = 500;
constexpr int kSessionNotFound = 454;
constexpr int kInvalidRange = 457;

}  // namespace

SPlayRange ReplayJudge::Start(const ReplayRange& range, SteadyTime now) {
    range_ = range;
    waits_ = {now, now};
    fruitless_.count = 1;
    std::optional<WallTime> from = range_.Start();
    if (from) from = floor<milliseconds>(*from);
    ask_.range = {from, range_.AskedEnd(from.value_or(WallTime()))};
    return ask_.range;
}

void ReplayJudge::OnPacket(const std::optional<SOnvifReplayExtension>& replay, SteadyTime now) {
    waits_.lastPacketAt = now;
    if (!replay) return;
    // The end of a section says nothing of the range: the camera may go on with the next one, or stop and have more.
    if (replay->discontinuity) pace_.NoteResumed(replay->time);
    // Marked on the last packet of a section's last picture.
    if (replay->endOfSection) heldBack_.sectionEnd = replay->time;

    SBrought& brought = ask_.brought;
    if (brought.answeredAt && !std::exchange(brought.startSeen, true)) pace_.NoteStart(now - *brought.answeredAt);
    // A camera that begins far back sends it all again before anything new, maybe in real time: each picture later
    // than those before it in this ask counts as the camera's progress, a repeat or a rewind does not.
    const bool later = !brought.sentUntil || replay->time > *brought.sentUntil;
    if (!later) return;
    brought.sentUntil = replay->time;
    waits_.quietSince = now;
    // Asked after the last filed picture, the camera is still sending; asked from the key picture before it, it has
    // come back to it, and a new picture that begins is filed only once the next begins.
    const bool backAtLast = !filed_.IsBeforeLast(replay->time);
    if (ask_.IsAfterLastPicture() || (ask_.kind == EAsk::FromKey && backAtLast)) brought.caughtUpAt = now;
}

EFiling ReplayJudge::OnPicture(WallTime time, bool key, SteadyTime now) {
    arrived_.picture = true;
    if (key) range_.NoteKeyPicture(time);
    // The next piece's, torn or whole: the camera has gone past the range.
    if (range_.IsPast(time)) {
        NotePastRange();
        return EFiling::LeaveOut;
    }
    // Whether its end was cut off shows only in the next replay, which brings it again or stops at it again.
    const bool unended = heldBack_.flushing == time;
    if (unended && heldBack_.unended != time) {
        heldBack_.unended = time;
        return EFiling::LeaveOut;
    }
    // The file only moves forward, whatever the camera sends again, by its seek, a repeat or a rewind; what comes
    // before a meeting is the piece before's.
    if (!filed_.IsAfterLast(time) || range_.IsBeforeStart(time)) {
        ask_.brought.oldPicture = true;
        if (range_.IsBeforeStart(time)) filed_.NoteBeforeStart(time);
        return EFiling::LeaveOut;
    }
    // A file begins with a key picture, also after a meeting that came without one; after one that came with it, with
    // that picture, which the piece before saw begin and the camera may have sent torn.
    if (!filed_.Last() && (!key || (range_.BeginsAtMeeting() && time != range_.Start()))) return EFiling::LeaveOut;
    // Until the one left out comes whole, what follows it would leave a hole in the file.
    std::optional<WallTime>& leftOut = heldBack_.leftOut;
    if (leftOut && time > *leftOut) return EFiling::LeaveOut;
    if (leftOut == time) leftOut.reset();

    if (!unended) ask_.brought.newPicture = ask_.brought.answered = true;
    heldBack_.sinceFiled = false;
    waits_.quietSince = now;
    fruitless_.count = 0;
    if (const std::optional<WallTime> previous = filed_.Add(time, key)) pace_.NoteFiled(*previous, time);
    return unended ? EFiling::Hold : EFiling::File;
}

void ReplayJudge::OnAnswer(SteadyTime now) {
    SBrought& brought = ask_.brought;
    brought.answered = true;
    if (!brought.answeredAt) brought.answeredAt = now;
    // Asked from after the last filed picture, the camera has nothing to send again first.
    if (ask_.IsAfterLastPicture()) brought.caughtUpAt = now;
}

std::optional<Decision> ReplayJudge::OnRefusal(int code, SteadyTime now) {
    if (code == kSessionNotFound && ask_.kind != EAsk::Range && ask_.onOpenConnection) return AskOnNewConnection(now);
    const std::optional<WallTime>& start = ask_.range.from;
    if (start && *start != floor<seconds>(*start)) {
        if (pace_.ReadsWholeSecondsOnly() || (code != kInvalidRange && code != kBadRequest)) return std::nullopt;
        // Some cameras read only whole seconds.
        pace_.NoteWholeSecondsOnly();
        const std::optional<WallTime> whole = StartOf(ask_.kind);
        if (!whole) {
            // An answer all the same: what the camera could still be asked for lies in a second that it reads whole.
            ask_.brought.answered = true;
            return AskNext(EStop::Refused, now);
        }
        if (!CountAsk(now)) return Fail(SFail::EWhy::TooManyAsks);
        AskFrom(*whole);
        return SAsk{SAsk::EWhy::FractionsRefused, ask_.range, {}};
    }
    if (ask_.kind == EAsk::Range) {
        // The camera says that the range holds nothing.
        ask_.brought.answered = ask_.brought.answered || code == kInvalidRange;
        return std::nullopt;
    }
    // A take-up in whole seconds that the camera refuses has brought nothing; one that it cannot serve fails.
    if (code >= kFirstServerError) return std::nullopt;
    return AskNext(EStop::Refused, now);
}

void ReplayJudge::OnPause(SteadyTime now) {
    waits_.quietSince = now;
}

ETick ReplayJudge::OnTick(SteadyTime now, const std::optional<SHeldPicture>& held) {
    NoteArriving(held);
    // A camera that stops in mid-replay may keep the connection open, which is no more the end than a drop is.
    if (now - waits_.quietSince > kQuietTime) return ETick::Quiet;
    if (HasSettled(now)) return ETick::Settled;
    // Without waiting for a camera that stays silent there.
    if (HasReachedRangeEnd(held)) return ETick::RangeEnd;
    if (HasFallenSilentNearRangeEnd(now, held)) return ETick::Settled;
    return ETick::Wait;
}

/// What has begun to arrive may lie past the range, which no picture before its end can follow.
void ReplayJudge::NoteArriving(const std::optional<SHeldPicture>& held) {
    if (!held) return;
    if (held->key) range_.NoteKeyPicture(held->time);
    if (range_.IsPast(held->time)) NotePastRange();
}

/// The last picture is held back until the next begins. One whose end the camera did not show may have been cut
/// short: it is taken only once a replay has stopped at it twice, as at the end of a recording, and filed once a later
/// picture comes or the range is whole.
void ReplayJudge::BeforeFlush(const std::optional<SHeldPicture>& held) {
    if (!held || heldBack_.IsWhole(*held)) return;
    heldBack_.flushing = held->time;
    // Left out, or dropped as torn; either way it is to come again before anything after it, unless it is the next
    // piece's.
    if (filed_.IsAfterLast(held->time) && !range_.IsPast(held->time)) heldBack_.leftOut = held->time;
}

void ReplayJudge::AfterFlush() {
    const std::optional<WallTime> flushed = std::exchange(heldBack_.flushing, std::nullopt);
    // Taken as whole, with the camera stopped at it twice.
    if (heldBack_.leftOut && !filed_.IsAfterLast(*heldBack_.leftOut)) heldBack_.leftOut.reset();
    // Still left out, whether the session dropped it as torn or not: something new, which a take-up brings again.
    // Only the first time since the last picture filed: a card that cannot be read tears each.
    if (flushed && heldBack_.leftOut == flushed) {
        ask_.brought.heldBackNew = ask_.brought.heldBackNew || !heldBack_.sinceFiled;
        heldBack_.sinceFiled = true;
    }
}

/// A replay that brought something and stopped short is taken up. An ask that brought nothing leads to the next,
/// and after the last the piece is whole only at the end of its range or near the listed end.
Decision ReplayJudge::OnStop(EStop how, SteadyTime now) {
    // Also when the last picture came only now, once the camera stopped at it again.
    if (!heldBack_.leftOut && arrived_.pastRange) return EndWhole(how);
    // Only where the listing goes on after the last picture may a recording that begins off its cadence still come.
    const bool offCadenceOnly = IsOffCadenceOnly();
    if (offCadenceOnly && !IsListedAfter(filed_.Last())) return EndWhole(how);
    if (ask_.brought.newPicture || ask_.brought.heldBackNew) {
        fruitless_.answered = false;
        if (std::optional<Decision> ask = Ask(offCadenceOnly ? EAsk::JustAfter : EAsk::FromKey, now)) return *ask;
        // What is left, less than a second in whole seconds, is the next piece's or lies past the listed end.
        return EndWhole(how);
    }
    if (ask_.brought.answered) return AskNext(how, now);
    if (how == EStop::Lost && ask_.kind != EAsk::Range && ask_.onOpenConnection) return AskOnNewConnection(now);
    return EndShort(how);
}

Decision ReplayJudge::AtRangeEnd() {
    return EndWhole(EStop::Settled);
}

void ReplayJudge::OnAskSent(bool onOpenConnection) {
    ask_.onOpenConnection = onOpenConnection;
}

void ReplayJudge::OnNewConnection() {
    ask_.onOpenConnection = false;
}

void ReplayJudge::OnTornDown(SteadyTime now) {
    waits_.quietSince = now;
}

bool ReplayJudge::HasLetGo(SteadyTime now) const {
    return now - waits_.quietSince > kQuietTime;
}

std::optional<ipcam::SPieceStart> ReplayJudge::NextPieceStart() const {
    return range_.NextPieceStart(filed_.Last(), StretchInterval());
}

EDownloadResult ReplayJudge::Result(EDownloadResult sink) const {
    if (verdict_ == EVerdict::Failed) return EDownloadResult::RtspError;
    return arrived_.picture || verdict_ == EVerdict::Whole ? sink : EDownloadResult::NoFrames;
}

Decision ReplayJudge::EndShort(EStop how) {
    switch (how) {
    case EStop::Quiet:
    case EStop::Settled:
        verdict_ = arrived_.picture ? EVerdict::Failed : EVerdict::Short;
        return SEndShort{arrived_.picture};
    case EStop::Lost:
        return Fail(SFail::EWhy::ConnectionLost);
    case EStop::Refused:
        break;
    }
    return Fail(SFail::EWhy::Refused);
}

/// A range that begins at a meeting holds at least the meeting's key picture, which the piece before saw begin.
Decision ReplayJudge::EndWhole(EStop how) {
    if (range_.BeginsAtMeeting() && !filed_.Last()) return EndShort(how);
    verdict_ = EVerdict::Whole;
    return SEndWhole{};
}

Decision ReplayJudge::Fail(SFail::EWhy why) {
    verdict_ = EVerdict::Failed;
    return SFail{why};
}

/// Nothing when there is nothing of the range left to ask for that way.
std::optional<Decision> ReplayJudge::Ask(EAsk kind, SteadyTime now) {
    const std::optional<WallTime> from = StartOf(kind);
    if (!from) return std::nullopt;
    if (!CountAsk(now)) return Fail(SFail::EWhy::TooManyAsks);
    const WallTime stoppedAt = filed_.LastShown().value_or(AskableStart());
    ask_.kind = kind;
    AskFrom(*from);
    return SAsk{SAsk::EWhy::StoppedShort, ask_.range, stoppedAt};
}

/// The camera forgot the session, or closed its connection, before it answered an ask there: its session may have
/// timed out while the replay was quiet.
Decision ReplayJudge::AskOnNewConnection(SteadyTime now) {
    if (!CountAsk(now)) return Fail(SFail::EWhy::TooManyAsks);
    return SAsk{SAsk::EWhy::SessionGone, ask_.range, {}};
}

void ReplayJudge::AskFrom(WallTime from) {
    ask_.range = {from, range_.AskedEnd(filed_.Last() ? std::max(from, *filed_.Last()) : from)};
    // Asked after it, the camera cannot bring it again: it lies where the card cannot be read.
    if (heldBack_.leftOut && from > *heldBack_.leftOut) heldBack_.leftOut.reset();
}

/// Past a picture that was left out, it tells nothing of the range: what followed that one was not filed, and the
/// ask that brings it again has to come to the end once more.
void ReplayJudge::NotePastRange() {
    if (!heldBack_.leftOut) arrived_.pastRange = true;
}

}  // namespace KORVELPI::detail
