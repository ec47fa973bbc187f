// The rules by which a replay is judged, each in one place.
#include "rimvault/download/ReplayJudge.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace KORVELPI::detail {

using std::chrono::ceil;
using std::chrono::floor;
using std::chrono::milliseconds;
using std::chrono::seconds;

/// The range's end: nothing of the range can still come whole, since a picture past it has begun to arrive, or the
/// picture at its end has come; but not while one that was left out has still to come whole.
bool ReplayJudge::HasReachedRangeEnd(const std::optional<SHeldPicture>& held) const {
    if (heldBack_.leftOut) return false;
    if (arrived_.pastRange) return true;
    // The first key picture at or after it, which comes only after the others, shows where a meeting lies.
    const std::optional<WallTime> end = range_.End();
    if (range_.MeetsNext() || !end) return false;
    if (filed_.Last() >= end) return true;
    return held && heldBack_.IsWhole(*held) && held->time == *end;
}

/// The seam wait: the camera has sent nothing for 2 s or two picture intervals, since a rate may rise near the end,
/// after a whole last picture within an interval of the end, which is as good as a stop there. A take-up is silent
/// only once it has come back to where the last one stopped.
bool ReplayJudge::HasFallenSilentNearRangeEnd(SteadyTime now, const std::optional<SHeldPicture>& held) const {
    constexpr seconds kSeamTime{2};
    constexpr int kSeamIntervals = 2;
    constexpr double kReachMargin = 1.0;
    const std::optional<WallTime>& sent = ask_.brought.sentUntil;
    const bool takenUp = sent && !filed_.IsBeforeLast(*sent);
    if (heldBack_.leftOut || (ask_.kind != EAsk::Range && !takenUp)) return false;
    std::optional<WallTime> last = filed_.Last();
    if (held) {
        if (filed_.IsAfterLast(held->time) && !heldBack_.IsWhole(*held)) return false;
        last = std::max(last.value_or(held->time), held->time);
    }
    const auto intervals = SteadyTime::duration(kSeamIntervals * pace_.Spacing());
    const bool near = range_.MeetsNext() ? IsNearAskedEnd(last) : IsNearRangeEnd(last, kReachMargin);
    return near && now - waits_.lastPacketAt > std::max<SteadyTime::duration>(kSeamTime, intervals);
}

/// The catch-up: the camera, taking the replay up, has come back to the last filed picture and sent nothing new
/// after it for 2 s or two picture intervals; or, asked after that picture, it has answered and sent nothing for
/// 2 s or twice the longest that it took from an answer to its first packet, or two intervals once it sends.
bool ReplayJudge::HasSettled(SteadyTime now) const {
    constexpr seconds kSettleTime{2};
    constexpr int kSettleStarts = 2;
    const SBrought& brought = ask_.brought;
    if (ask_.kind == EAsk::Range || !brought.answered || brought.newPicture || !brought.caughtUpAt) return false;
    const auto intervals = SteadyTime::duration(kSettleIntervals * pace_.Spacing());
    const SteadyTime::duration unit =
        ask_.IsAfterLastPicture()
            ? std::max<SteadyTime::duration>(kSettleStarts * pace_.SlowestStart(),
                                             brought.sentUntil ? intervals : SteadyTime::duration())
            : intervals;
    return now - *brought.caughtUpAt > std::max<SteadyTime::duration>(kSettleTime, unit);
}

/// The take-up ladder, after an ask that brought nothing new: from the last key picture, then from just after the
/// last picture, then from the next second; a recording off the cadence is asked for from just after the last, and
/// from the next second only where that brought the old recording again.
Decision ReplayJudge::AskNext(EStop how, SteadyTime now) {
    fruitless_.answered = fruitless_.answered || ask_.brought.answered;
    switch (ask_.kind) {
    case EAsk::Range:
        // One that opens the recording of the second asked for may send only the one that ends in it, before a
        // meeting.
        if (ask_.brought.oldPicture) {
            if (std::optional<Decision> ask = Ask(EAsk::NextSecond, now)) return *ask;
        }
        break;
    case EAsk::FromKey:
        // A camera that stops at the end of each recording opens the next one only when asked for a time after it.
        if (std::optional<Decision> ask = Ask(EAsk::JustAfter, now)) return *ask;
        [[fallthrough]];
    case EAsk::JustAfter:
    case EAsk::NextSecond:
        // One that opens the recording of the second asked for replays that one again. Off the cadence, only such
        // a camera is asked on, where a recording may begin in the next second.
        if (!IsOffCadenceOnly() || ask_.brought.oldPicture) {
            if (std::optional<Decision> ask = Ask(EAsk::NextSecond, now)) return *ask;
        }
        break;
    }
    return Judge(how);
}

/// An ask that the camera never answered shows nothing about what it holds. What a camera that reads only whole
/// seconds cannot be asked for, less than a second before the range's end, no ask can bring.
Decision ReplayJudge::Judge(EStop how) {
    // Within the wider margin, which allows for jitter.
    constexpr double kEndMargin = 1.5;
    const std::optional<WallTime> after = StartOf(EAsk::JustAfter);
    const std::optional<WallTime> end = range_.End();
    const bool nothingAskable =
        pace_.ReadsWholeSecondsOnly() && filed_.LastShown() && (!after || (end && *after >= *end));
    if (fruitless_.answered &&
        (IsNearRangeEnd(LastOfStretch(), kEndMargin) || HasReachedRecordingEnd() || nothingAskable)) {
        return EndWhole(how);
    }
    return EndShort(how);
}

/// Every ask starts the waits afresh. False past the bound of asks.
bool ReplayJudge::CountAsk(SteadyTime now) {
    if (++fruitless_.count > kMostAsks) return false;
    ask_.brought = {};
    waits_ = {now, now};
    return true;
}

/// The recording-end allowance: the last picture of a replay may lie up to 3 s before the listed end of its
/// recordings, once the camera has shown that it has none after it: listings are in whole seconds, truncated or
/// rounded, and some cameras close a file a second or two after its last picture.
bool ReplayJudge::IsNearListedEnd(WallTime last) const {
    constexpr seconds kRecordingEndAllowance{3};
    const std::optional<WallTime> listed = range_.RecordingEnd();
    return listed && last + kRecordingEndAllowance >= *listed;
}

/// The piece after its stretch's last picture is judged as the pieces of its stretch are: from that picture, which
/// lies just before its start, and by the interval that they showed, until it files pictures of its own.
std::optional<WallTime> ReplayJudge::LastOfStretch() const {
    if (filed_.Last() || !range_.BeginsAfterLastPicture()) return filed_.Last();
    return range_.Start();
}

WallTime::duration ReplayJudge::StretchInterval() const {
    const WallTime::duration usual = pace_.UsualInterval();
    if (usual != WallTime::duration::zero() || !range_.BeginsAfterLastPicture()) return usual;
    return range_.ShownInterval().value_or(usual);
}

bool ReplayJudge::HasReachedRecordingEnd() const {
    const std::optional<WallTime> listed = range_.RecordingEnd();
    if (!listed) return false;
    const std::optional<WallTime> last = std::max(filed_.LastShown(), LastOfStretch());
    // A range that begins at the listed end may hold no picture.
    if (!last) return range_.Start() && *range_.Start() >= *listed;
    return IsNearListedEnd(*last);
}

/// The listing has the range's recordings go on well after the picture, or has one of them begin in its second or
/// later: listed up to the time searched for, or shorter than a listing's rounding, that one ends near the picture.
bool ReplayJudge::IsListedAfter(std::optional<WallTime> last) const {
    if (!last) return false;
    const std::optional<WallTime> begun = range_.LatestRecordingStart();
    if (begun && *begun >= floor<seconds>(*last)) return true;
    return range_.RecordingEnd() && !IsNearListedEnd(*last);
}

/// Meetings: a range that meets the next goes on to the first key picture at or after its end, which its range
/// finds; short of that, a replay stops where it was asked to, once the picture after the last would lie past it.
bool ReplayJudge::IsNearAskedEnd(std::optional<WallTime> last) const {
    return last && ask_.range.to && Reaches(*last, pace_.UsualInterval(), *ask_.range.to);
}

/// The off-cadence ask: the next picture on the last one's cadence would lie past the range, so only a recording
/// that begins off that cadence can still bring one of it, and is asked for from just after the last picture.
bool ReplayJudge::IsOffCadenceOnly() const {
    return !heldBack_.leftOut && filed_.Last() && range_.IsNextPast(*filed_.Last(), pace_.UsualInterval());
}

/// Where each ask begins; nothing when the range has nothing left there. No ask begins before the range's start as
/// the camera reads it, to the second for one that refuses fractions, but one from a key picture in the file.
std::optional<WallTime> ReplayJudge::StartOf(EAsk kind) const {
    // Just after the last picture, in the unit of a replay range.
    constexpr milliseconds kRangeStep{1};
    WallTime from;
    switch (kind) {
    case EAsk::Range:
        if (!range_.Start()) return std::nullopt;
        from = *range_.Start();
        break;
    case EAsk::FromKey:
        // Wherever the camera begins for it, at that key picture, before it or after it up to the next, it sends
        // the picture after the last filed one. Never rounded up past the key picture.
        if (!filed_.LastKey()) return StartOf(EAsk::Range);
        from = *filed_.LastKey();
        break;
    case EAsk::JustAfter: {
        // Without a picture to go on from, the asks from the range's start stand for it.
        const std::optional<WallTime> last = filed_.LastShown();
        if (!last) return std::nullopt;
        from = std::max<WallTime>(floor<milliseconds>(*last) + kRangeStep, AskableStart());
        if (pace_.ReadsWholeSecondsOnly()) from = ceil<seconds>(from);
        return range_.IsPast(from) ? std::nullopt : std::optional(from);
    }
    case EAsk::NextSecond: {
        const WallTime next = floor<seconds>(filed_.LastShown().value_or(AskableStart())) + seconds(1);
        // A camera that opens the recording of the second asked for sends the old one again for every second that
        // it reaches into: the recording that follows it in the stretch begins within a second or so of its end.
        const std::optional<WallTime>& asked = ask_.range.from;
        const bool onwards = asked && *asked >= next;
        from = onwards ? floor<seconds>(*asked) + seconds(1) : next;
        if (onwards && !ask_.brought.oldPicture) return std::nullopt;
        if (const std::optional<WallTime> listed = range_.RecordingEnd(); listed && from >= *listed) {
            return std::nullopt;
        }
        break;
    }
    }
    // Never later than asked: a camera that reads only whole seconds is asked from the second.
    from = pace_.ReadsWholeSecondsOnly() ? floor<seconds>(from) : floor<milliseconds>(from);
    if (kind != EAsk::FromKey) from = std::max(from, AskableStart());
    return range_.IsPast(from) ? std::nullopt : std::optional(from);
}

/// The range's start, as a PLAY can ask for it.
WallTime ReplayJudge::AskableStart() const {
    const WallTime start = range_.Start().value_or(WallTime());
    return pace_.ReadsWholeSecondsOnly() ? floor<seconds>(start) : floor<milliseconds>(start);
}

/// The last picture lies within so many picture intervals of the range's end.
bool ReplayJudge::IsNearRangeEnd(std::optional<WallTime> last, double intervals) const {
    return last && range_.IsNearEnd(*last, StretchInterval(), intervals);
}

std::optional<WallTime> ReplayJudge::Filed::Add(WallTime time, bool key) {
    if (key) lastKey_ = time;
    return std::exchange(last_, time);
}

void ReplayJudge::Filed::NoteBeforeStart(WallTime time) {
    beforeStart_ = std::max(beforeStart_.value_or(time), time);
}

/// The time to a picture after a jump is no picture interval.
void ReplayJudge::Pace::NoteFiled(WallTime previous, WallTime time) {
    // Enough for one jump that the camera did not mark to leave the usual interval alone.
    constexpr std::size_t kIntervalsKept = 5;
    if (time == resumedAt_) {
        lastJump_ = time - previous;
        return;
    }
    intervals_.push_back(time - previous);
    if (intervals_.size() > kIntervalsKept) intervals_.pop_front();
}

void ReplayJudge::Pace::NoteStart(SteadyTime::duration took) {
    slowestStart_ = std::max(slowestStart_, took);
}

WallTime::duration ReplayJudge::Pace::UsualInterval() const {
    if (intervals_.empty()) return {};
    std::vector<WallTime::duration> sorted(intervals_.begin(), intervals_.end());
    const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
    std::ranges::nth_element(sorted, middle);
    return *middle;
}

WallTime::duration ReplayJudge::Pace::Spacing() const {
    const WallTime::duration usual = UsualInterval();
    if (usual != WallTime::duration::zero()) return usual;
    // Short enough for the catch-up to end within the quiet time.
    return std::min<WallTime::duration>(lastJump_, kQuietTime / kSettleIntervals);
}

}  // namespace KORVELPI::detail
