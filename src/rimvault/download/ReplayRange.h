#pragma once

#include <optional>

#include "common/Clock.h"
#include "rimvault/PieceStart.h"

namespace KORVELPI::detail {

/// A picture `span` after the last would lie at or after the time, allowing for the rounding of picture times.
bool Reaches(WallTime last, WallTime::duration span, WallTime time);

/// The part of a recording that one piece files, as its download learns where it ends. An end that is the gap's or
/// its stretch's last instant holds a picture at that instant; an end where the piece meets the next lies before the
/// first key picture at or after it, with which the next piece begins. Values only: the session tells it of the key
/// pictures that come.
class ReplayRange {
public:
    ReplayRange() = default;
    /// `recordingEnd` is the listed end of the range's recordings; `shownInterval`, of one that begins after the last
    /// picture of the piece before, the usual interval between that piece's pictures.
    ReplayRange(std::optional<WallTime> start, std::optional<WallTime> end, std::optional<WallTime> recordingEnd,
                ipcam::EPieceStart startKind, bool meetsNext,
                std::optional<WallTime::duration> shownInterval = std::nullopt);

    std::optional<WallTime> Start() const { return start_; }
    std::optional<WallTime> End() const { return end_; }
    std::optional<WallTime> RecordingEnd() const { return recordingEnd_; }
    bool BeginsAtMeeting() const { return startKind_ == ipcam::EPieceStart::Meeting; }
    bool BeginsAfterLastPicture() const { return startKind_ == ipcam::EPieceStart::AfterLastPicture; }
    std::optional<WallTime::duration> ShownInterval() const { return shownInterval_; }
    bool MeetsNext() const { return meetsNext_; }

    /// What a PLAY asks for once the replay has reached so far: a little past the end, since a camera may take it as
    /// excluded, and past a meeting's end some seconds further than reached. Nothing without an end.
    std::optional<WallTime> AskedEnd(WallTime reached) const;
    /// Of a range that begins where the piece before ended, what comes before it is that piece's.
    bool IsBeforeStart(WallTime time) const {
        return startKind_ != ipcam::EPieceStart::Plain && start_ && time < *start_;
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
    std::optional<WallTime> recordingEnd_;
    ipcam::EPieceStart startKind_ = ipcam::EPieceStart::Plain;
    bool meetsNext_ = false;
    std::optional<WallTime::duration> shownInterval_;
    std::optional<WallTime> meeting_;
};

}  // namespace KORVELPI::detail
