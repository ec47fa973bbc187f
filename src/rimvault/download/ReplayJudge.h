#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <variant>

#include "common/Clock.h"
#include "rimvault/download/IDownloadChannel.h"
#include "rimvault/download/ReplayExtension.h"
#include "rimvault/download/ReplayRange.h"

namespace KORVELPI::detail {

/// How a replay came to stop: its connection ended, it fell quiet, the camera refused, or the camera came back to the
/// last filed picture and sent nothing after it.
enum class EStop { Lost, Quiet, Refused, Settled };

/// The picture that is still arriving, which the session's handler holds until the next one begins.
struct SHeldPicture {
    WallTime time;
    bool key = false;
    bool ended = false;  ///< The camera has marked its last part; otherwise it may have been cut short.
};

/// What a PLAY asks for; without a start or an end, what the camera makes of it.
struct SPlayRange {
    std::optional<WallTime> from;
    std::optional<WallTime> to;

    bool operator==(const SPlayRange&) const = default;
};

/// What becomes of a picture that has come.
enum class EFiling {
    /// After the pending picture, if there is one.
    File,
    /// The same, but kept back as the pending picture, which counts as filed: the camera stopped at it again, as at
    /// the end of a recording or where it cannot read on, and which of the two shows once a later picture comes or
    /// the range is whole.
    Hold,
    LeaveOut,
};

/// What a tick of the session finds.
enum class ETick {
    Wait,
    /// A stop of that kind.
    Quiet,
    Settled,
    /// Nothing of the range can still come whole: once the held pictures are filed, AtRangeEnd.
    RangeEnd,
};

/// A PLAY to make.
struct SAsk {
    enum class EWhy {
        /// The replay stopped short of its end: on the same connection while it is open, else on a new one.
        StoppedShort,
        /// The camera refused a range in fractions of a second: on the same connection, in answer to the refusal.
        FractionsRefused,
        /// The camera forgot the session or closed its connection before it answered: on a new connection, with
        /// the same range.
        SessionGone,
    };

    EWhy why = EWhy::StoppedShort;
    SPlayRange range;
    /// Of a replay that stopped short, for the log: the last picture that the camera showed, or the range's start.
    WallTime stoppedAt;

    bool operator==(const SAsk&) const = default;
};

/// The range has brought all that it holds: the pending picture is filed, and the camera let go.
struct SEndWhole {
    bool operator==(const SEndWhole&) const = default;
};

/// Short of its end, after the waits of a quiet end, since the camera may hold the replay until it is torn down.
struct SEndShort {
    bool picturesCame = false;

    bool operator==(const SEndShort&) const = default;
};

/// At once.
struct SFail {
    enum class EWhy { ConnectionLost, Refused, TooManyAsks };

    EWhy why = EWhy::Refused;

    bool operator==(const SFail&) const = default;
};

/// What the session is to do after a stop, a refusal or the end of the range; the first, nothing yet.
using Decision = std::variant<std::monostate, SAsk, SEndWhole, SEndShort, SFail>;

/// The judgement of one replay: what the latest ask brought, what is held back or left out, when the range is whole,
/// what to ask next and from where, and how long each wait lasts.
///
/// A camera does not announce the end of a replay. Wherever it stops, at the end of the range or of one of its
/// recordings, or because its connection broke, it may close the connection, fall silent or mark its last picture;
/// and cameras differ in where a replay that they are asked for begins and how fast they send it. So a replay ends
/// before the camera stops only once nothing of its range can still come whole, and one that stops short is taken up
/// with further asks; the file takes only what lies after its last picture. Values only: its session tells it what
/// it sees, with the time, and does what it answers.
class ReplayJudge {
public:
    /// The bound of asks since the last picture filed, the range's own included: a camera that keeps stopping short
    /// without bringing anything new is left to the engine's retry.
    static constexpr int kMostAsks = 100;

    /// The range's own ask.
    SPlayRange Start(const ReplayRange& range, SteadyTime now);

    /// A packet with a header extension; the replay's, or another.
    void OnPacket(const std::optional<SOnvifReplayExtension>& replay, SteadyTime now);
    /// A picture with a replay time.
    EFiling OnPicture(WallTime time, bool key, SteadyTime now);
    /// The camera's answer to a PLAY.
    void OnAnswer(SteadyTime now);
    /// Nothing when the refusal stands, as an error of the session.
    std::optional<Decision> OnRefusal(int code, SteadyTime now);
    /// The session leaves the socket unread while the disk is behind, which makes the camera wait.
    void OnPause(SteadyTime now);
    /// While the replay is not judged. `held` is none when the picture held has no replay time.
    ETick OnTick(SteadyTime now, const std::optional<SHeldPicture>& held);

    // A stop is judged around the session's flush of the held pictures: NoteArriving, BeforeFlush, OnPicture for
    // each picture flushed, AfterFlush, OnStop. A teardown flushes between BeforeFlush and AfterFlush too.
    void NoteArriving(const std::optional<SHeldPicture>& held);
    void BeforeFlush(const std::optional<SHeldPicture>& held);
    void AfterFlush();
    Decision OnStop(EStop how, SteadyTime now);
    /// After a RangeEnd tick, once the held pictures are flushed.
    Decision AtRangeEnd();

    /// Where an ask of a replay that stopped short went out: on the connection that served the one before, or on a
    /// new one to come.
    void OnAskSent(bool onOpenConnection);
    void OnNewConnection();
    void OnTornDown(SteadyTime now);

    bool IsOver() const { return verdict_.has_value(); }
    /// Since the teardown, the camera has had its time to let go of the replay.
    bool HasLetGo(SteadyTime now) const;
    /// The latest ask's range.
    const SPlayRange& Asked() const { return ask_.range; }
    /// Of a range that meets the next, once the replay is over.
    std::optional<ipcam::SPieceStart> NextPieceStart() const;
    /// Given what became of the sink.
    ipcam::EDownloadResult Result(ipcam::EDownloadResult sink) const;

private:
    /// Waited twice: for more pictures, and after the teardown for the camera to let go of the replay.
    static constexpr std::chrono::seconds kQuietTime{11};
    /// How many picture intervals the catch-up waits.
    static constexpr int kSettleIntervals = 2;

    /// The range, and the three ways of taking up a replay that stopped short.
    enum class EAsk { Range, FromKey, JustAfter, NextSecond };
    enum class EVerdict { Whole, Short, Failed };

    /// What the file holds, the pending picture included; it only moves forward.
    class Filed {
    public:
        std::optional<WallTime> Last() const { return last_; }
        std::optional<WallTime> LastKey() const { return lastKey_; }
        /// The latest picture of the range's recordings that the camera has shown: the last filed or, before a
        /// meeting, the last of the piece before.
        std::optional<WallTime> LastShown() const { return last_ ? last_ : beforeStart_; }
        bool IsAfterLast(WallTime time) const { return !last_ || time > *last_; }
        bool IsBeforeLast(WallTime time) const { return last_ && time < *last_; }
        /// Returns the picture filed before it.
        std::optional<WallTime> Add(WallTime time, bool key);
        void NoteBeforeStart(WallTime time);

    private:
        std::optional<WallTime> last_;
        std::optional<WallTime> lastKey_;
        std::optional<WallTime> beforeStart_;
    };

    /// What has been held back or left out, and what shows a picture whole.
    struct SHeldBack {
        /// Left out at a stop, torn or not known to be whole, and not come whole since.
        std::optional<WallTime> leftOut;
        /// The picture whose end the camera did not show, left out at a stop; taken when a replay stops at it again.
        std::optional<WallTime> unended;
        /// The same, while the held pictures are flushed.
        std::optional<WallTime> flushing;
        /// A new picture has been left out since the last one filed.
        bool sinceFiled = false;
        /// The latest picture that the camera marked as the end of a section.
        std::optional<WallTime> sectionEnd;

        /// Marked as ended, or as the last of a section, which is whole even from a camera without markers.
        bool IsWhole(const SHeldPicture& held) const { return held.ended || held.time == sectionEnd; }
    };

    /// What one ask has brought; a new ask begins it afresh.
    struct SBrought {
        bool answered = false;     ///< The camera has answered its PLAY, or filed a picture for it.
        bool newPicture = false;   ///< It has filed a picture.
        bool oldPicture = false;   ///< ... or sent one that was filed before.
        bool heldBackNew = false;  ///< ... or sent a new one whose end it did not show.
        /// The latest picture that it has begun to send, new or filed before.
        std::optional<WallTime> sentUntil;
        std::optional<SteadyTime> answeredAt;
        bool startSeen = false;  ///< Its first packet after the answer has come.
        /// When the camera, taking the replay up, had come back to the last filed picture, or answered after it, or
        /// last sent a packet for an ask after it.
        std::optional<SteadyTime> caughtUpAt;
    };

    struct SLatestAsk {
        EAsk kind = EAsk::Range;
        SPlayRange range;
        bool onOpenConnection = false;  ///< It went out on a connection that served an earlier one.
        SBrought brought;

        bool IsAfterLastPicture() const { return kind == EAsk::JustAfter || kind == EAsk::NextSecond; }
    };

    /// How the camera sends, and how it reads a range.
    class Pace {
    public:
        /// A filed picture and the one filed before it.
        void NoteFiled(WallTime previous, WallTime time);
        void NoteResumed(WallTime time) { resumedAt_ = time; }
        void NoteStart(SteadyTime::duration took);
        /// The median of the latest intervals, which neither a jump nor a picture that came early moves far.
        WallTime::duration UsualInterval() const;
        /// How long the camera may take from one picture to the next: before an interval is known, as long as
        /// across the latest jump, which a camera that records a picture every few seconds may take.
        WallTime::duration Spacing() const;
        SteadyTime::duration SlowestStart() const { return slowestStart_; }
        void NoteWholeSecondsOnly() { wholeSecondsOnly_ = true; }
        bool ReadsWholeSecondsOnly() const { return wholeSecondsOnly_; }

    private:
        std::deque<WallTime::duration> intervals_;  ///< Between the latest pictures filed, newest last.
        std::optional<WallTime> resumedAt_;         ///< The latest picture marked as following a jump.
        WallTime::duration lastJump_{};             ///< Between the pictures filed either side of it.
        SteadyTime::duration slowestStart_{};       ///< The longest from an answer to the first packet after it.
        bool wholeSecondsOnly_ = false;             ///< It refused a range in fractions of a second.
    };

    /// Since the latest ask.
    struct SWaits {
        /// The first packet of the latest picture later than those before it in the ask, the latest picture filed,
        /// a pause for the disk, or the teardown.
        SteadyTime quietSince;
        /// The latest packet with a header extension.
        SteadyTime lastPacketAt;
    };

    /// The asks that have brought nothing new.
    struct SFruitless {
        int count = 0;  ///< Since the last picture filed, the range's own included.
        /// Since the last stop after which something new had come, the camera has answered one.
        bool answered = false;
    };

    /// What has begun to arrive, whatever became of it.
    struct SArrived {
        bool picture = false;    ///< With a replay time.
        bool pastRange = false;  ///< A picture past the range.
    };

    Decision EndShort(EStop how);
    Decision EndWhole(EStop how);
    Decision Fail(SFail::EWhy why);
    std::optional<Decision> Ask(EAsk kind, SteadyTime now);
    Decision AskOnNewConnection(SteadyTime now);
    void AskFrom(WallTime from);
    void NotePastRange();

    // The rules.
    bool HasReachedRangeEnd(const std::optional<SHeldPicture>& held) const;
    bool HasFallenSilentNearRangeEnd(SteadyTime now, const std::optional<SHeldPicture>& held) const;
    bool HasSettled(SteadyTime now) const;
    Decision AskNext(EStop how, SteadyTime now);
    Decision Judge(EStop how);
    bool CountAsk(SteadyTime now);
    bool IsNearListedEnd(WallTime last) const;
    std::optional<WallTime> LastOfStretch() const;
    WallTime::duration StretchInterval() const;
    bool HasReachedRecordingEnd() const;
    bool IsListedAfter(std::optional<WallTime> last) const;
    bool IsNearAskedEnd(std::optional<WallTime> last) const;
    bool IsOffCadenceOnly() const;
    std::optional<WallTime> StartOf(EAsk kind) const;
    WallTime AskableStart() const;
    bool IsNearRangeEnd(std::optional<WallTime> last, double intervals) const;

    ReplayRange range_;
    Filed filed_;
    SHeldBack heldBack_;
    SLatestAsk ask_;
    Pace pace_;
    SWaits waits_;
    SFruitless fruitless_;
    SArrived arrived_;
    std::optional<EVerdict> verdict_;
};

}  // namespace KORVELPI::detail
