#pragma once

#include <optional>

#include "common/Clock.h"
#include "rimvault/PieceStart.h"

namespace KORVELPI::detail {

/// A picture `span` after the last would lie at or after the time, allowing for the rounding of picture times.
bool Reaches(WallTime last, WallTime::duration span, WallTime time);

/// What the storage protocol knows of a piece beside its times: how the camera lists its recordings, and where the
/// piece meets those either side of it.
struct SPieceTerms {
    /// The listed end of the range's recordings, and the latest listed start among them.
    std::optional<WallTime> recordingEnd;
    std::optional<WallTime> latestRecordingStart;
    ipcam::EPieceStart startKind = ipcam::EPieceStart::Plain;
    /// Of one that begins after the last picture of the piece before, the usual interval between that one's pictures.
    std::optional<WallTime::duration> shownInterval;
    bool meetsNext = false;
};

/// The part of a recording that one piece files, as its download learns where it ends. An end that is the gap's or
/// its stretch's last instant holds a picture at that instant; an end where the piece meets the next lies before the
/// first key picture at or after it, with which the next piece begins. Values only: the session tells it of the key
/// pictures that come.
class ReplayRange {
public:
    ReplayRange() = default;
    ReplayRange(std::optional<WallTime> start, std::optional<WallTime> end, const SPieceTerms& terms);

    std::optional<WallTime> Start() const { return start_; }
    std::optional<WallTime> End() const { return end_; }
    std::optional<WallTime> RecordingEnd() const { return terms_.recordingEnd; }
    std::optional<WallTime> LatestRecordingStart() const { return terms_.latestRecordingStart; }
    bool BeginsAtMeeting() const { return terms_.startKind == ipcam::EPieceStart::Meeting; }
    bool BeginsAfterLastPicture() const { return terms_.startKind == ipcam::EPieceStart::AfterLastPicture; }
    std::optional<WallTime::duration> ShownInterval() const { return terms_.shownInterval; }
    bool MeetsNext() const { return terms_.meetsNext; }

    /// What a PLAY asks for once the replay has reached so far: a little past the end, since a camera may take it as
    /// excluded, and past a meeting's end some seconds further than reached. Nothing without an end.
    std::optional<WallTime> AskedEnd(WallTime reached) const;
    /// Of a range that begins where the piece before ended, what comes before it is that piece's.
    bool IsBeforeStart(WallTime time) const {
        return terms_.startKind != ipcam::EPieceStart::Plain && start_ && time < *start_;
    }
    bool IsPast(WallTime time) const;
    /// A key picture at that time has come or begun to arrive.
    void NoteKeyPicture(WallTime time);
    /// The last picture lies within so many picture intervals of the end.
    bool IsNearEnd(WallTime last, WallTime::duration interval, double intervals) const;
    /// The picture an interval after the last would lie past the range. One at the end is the range's own, unless the
    /// end lies so far after the listed end of its recordings that none can begin there.
    bool IsNextPast(WallTime last, WallTime::duration interval) const;
    /// Of a range that meets the next, with the last picture filed and the usual interval between the pictures: where
    /// the next piece begins, and how.
    std::optional<ipcam::SPieceStart> NextPieceStart(std::optional<WallTime> lastFiled,
                                                     WallTime::duration interval) const;

private:
    /// The end lies inside the listing of its recordings, which go on after it.
    bool GoesOnPastEnd() const;

    std::optional<WallTime> start_;
    std::optional<WallTime> end_;
    SPieceTerms terms_;
    std::optional<WallTime> meeting_;
};

}  // namespace KORVELPI::detail
