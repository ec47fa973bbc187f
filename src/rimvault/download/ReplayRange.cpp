#include "rimvault/download/ReplayRange.h"

#include <algorithm>

namespace KORVELPI::detail {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

/// Past an end that the range holds, and past one where it meets the next, which goes on to a key picture.
constexpr seconds kEndReach{1};
constexpr seconds kMeetingReach{30};
/// Picture times come rounded, to the microsecond or coarser, and so do the intervals between them.
constexpr milliseconds kTimeRounding{1};
/// Listings are in whole seconds: a recording that begins within a second of the listed end of another is listed.
constexpr seconds kListedEndResolution{1};

}  // namespace

bool Reaches(WallTime last, WallTime::duration span, WallTime time) {
    return last + span + kTimeRounding >= time;
}

ReplayRange::ReplayRange(std::optional<WallTime> start, std::optional<WallTime> end, const SPieceTerms& terms)
    : start_(start), end_(end), terms_(terms) {}

std::optional<WallTime> ReplayRange::AskedEnd(WallTime reached) const {
    if (!end_) return std::nullopt;
    // In whole seconds, which every camera reads, also past the last instant of a gap's second. Inside the listing,
    // as at a gap's end, the recording goes on: asked on as far as past a meeting, the camera soon shows the picture
    // after the end, whatever its rate, which ends the replay without a wait.
    if (!terms_.meetsNext) return std::chrono::ceil<seconds>(*end_ + (GoesOnPastEnd() ? kMeetingReach : kEndReach));
    // Until its key picture has come, a meeting may lie further on than any ask has reached: a still scene may
    // stretch the time between key pictures.
    return std::chrono::ceil<seconds>(std::max(*end_, reached) + kMeetingReach);
}

bool ReplayRange::IsPast(WallTime time) const {
    if (terms_.meetsNext) return meeting_ && time >= *meeting_;
    return end_ && time > *end_;
}

void ReplayRange::NoteKeyPicture(WallTime time) {
    if (terms_.meetsNext && !meeting_ && end_ && time >= *end_) meeting_ = time;
}

bool ReplayRange::IsNearEnd(WallTime last, WallTime::duration interval, double intervals) const {
    if (!end_) return false;
    const auto margin = std::chrono::duration_cast<WallTime::duration>(interval * intervals);
    return Reaches(last, margin, *end_);
}

bool ReplayRange::IsNextPast(WallTime last, WallTime::duration interval) const {
    if (!end_ || terms_.meetsNext) return false;
    const WallTime next = last + interval;
    if (terms_.recordingEnd && !GoesOnPastEnd()) return Reaches(last, interval, *end_);
    return next > *end_ + kTimeRounding;
}

bool ReplayRange::GoesOnPastEnd() const {
    return end_ && terms_.recordingEnd && *end_ < *terms_.recordingEnd + kListedEndResolution;
}

std::optional<ipcam::SPieceStart> ReplayRange::NextPieceStart(std::optional<WallTime> lastFiled,
                                                              WallTime::duration interval) const {
    using ipcam::EPieceStart;
    if (!terms_.meetsNext) return std::nullopt;
    if (meeting_) return ipcam::SPieceStart{*meeting_, EPieceStart::Meeting};
    // Without a key picture there, the next piece's file begins with its first.
    if (!lastFiled) return std::nullopt;
    const auto shown = interval == WallTime::duration::zero() ? std::nullopt : std::optional(interval);
    return ipcam::SPieceStart{*lastFiled + WallTime::duration(1), EPieceStart::AfterLastPicture, shown};
}

}  // namespace KORVELPI::detail
