/// The judgement of a replay, fed what a session sees of a camera, with the time as a value.
#include <gmock/gmock.h>

#include <deque>
#include <functional>
#include <numeric>
#include <set>
#include <span>

#include "rimvault/download/ReplayJudge.h"

namespace test {
namespace {

using namespace std::chrono_literals;
using ipcam::EDownloadResult;
using KORVELPI::SteadyTime;
using KORVELPI::WallTime;
using KORVELPI::detail::Decision;
using KORVELPI::detail::EFiling;
using KORVELPI::detail::EStop;
using KORVELPI::detail::ETick;
using KORVELPI::detail::ReplayJudge;
using KORVELPI::detail::ReplayRange;
using KORVELPI::detail::SAsk;
using KORVELPI::detail::SEndWhole;
using KORVELPI::detail::SFail;
using KORVELPI::detail::SHeldPicture;
using KORVELPI::detail::SPlayRange;
using std::chrono::milliseconds;
using testing::ElementsAre;

const WallTime kStart(1'767'225'600s);
constexpr int kInvalidRange = 457;

WallTime At(std::chrono::nanoseconds since) {
    return kStart + since;
}

/// Since kStart, so that a failure shows it in figures.
std::int64_t Milliseconds(WallTime time) {
    return std::chrono::floor<milliseconds>(time - kStart).count();
}

/// The piece's range, in time since kStart: two seconds, unless told otherwise.
struct SPiece {
    std::chrono::nanoseconds start{};
    std::chrono::nanoseconds end = 2s;
    std::optional<std::chrono::nanoseconds> recordingEnd;
    std::optional<std::chrono::nanoseconds> latestRecordingStart;
    ipcam::EPieceStart startKind = ipcam::EPieceStart::Plain;
    bool meetsNext = false;
    std::optional<std::chrono::nanoseconds> shownInterval;
};

constexpr ipcam::EPieceStart kMeeting = ipcam::EPieceStart::Meeting;
constexpr ipcam::EPieceStart kAfterLastPicture = ipcam::EPieceStart::AfterLastPicture;

/// How the camera sends its four pictures a second.
struct SCamera {
    std::uint32_t keyEvery = 0;         ///< In pictures; 0 makes only the first a key picture.
    bool marks = true;                  ///< It sets the RTP marker on a picture's last packet.
    std::chrono::nanoseconds offset{};  ///< Of every picture's time, after its quarter second.
};

/// Plays the parts of the session, its handler and the camera around the judge, as values. A picture comes in two
/// packets, its time on the first; the handler holds it until the next begins, and gives it up at a stop, but not one
/// that the camera tore while it shows the ends of pictures. The session does what the judge says; the camera
/// answers each PLAY in the session's next pass, on a new connection once the session has made one.
class Replay {
public:
    explicit Replay(const SPiece& piece = {}, const SCamera& sends = {}) : camera(sends), start_(At(piece.start)) {
        const std::optional<WallTime> recordingEnd =
            piece.recordingEnd ? std::optional(At(*piece.recordingEnd)) : std::nullopt;
        const ReplayRange range(
            At(piece.start), At(piece.end),
            {.recordingEnd = recordingEnd,
             .latestRecordingStart =
                 piece.latestRecordingStart ? std::optional(At(*piece.latestRecordingStart)) : std::nullopt,
             .startKind = piece.startKind,
             .shownInterval = piece.shownInterval,
             .meetsNext = piece.meetsNext});
        Request(judge_.Start(range, now_));
        Pass();
    }
    ~Replay() { ExpectEveryPlayWithinItsRange(); }
    Replay(const Replay&) = delete;
    Replay& operator=(const Replay&) = delete;

    /// The time of a picture, by its number.
    WallTime TimeOf(std::uint32_t number) const { return kStart + number * 250ms + camera.offset; }
    bool IsKey(std::uint32_t number) const {
        return number == 0 || (camera.keyEvery != 0 && number % camera.keyEvery == 0);
    }

    // The camera.
    SCamera camera;
    /// Of a PLAY: 0 answers it.
    std::function<int(const SPlayRange&)> status = [](const SPlayRange&) { return 0; };

    void SendFirstHalf(std::uint32_t number, bool endOfSection = false) {
        if (!open_) return;
        if (IsKey(number)) keysSent_.insert(TimeOf(number));
        judge_.OnPacket(KORVELPI::SOnvifReplayExtension{.endOfSection = endOfSection, .time = TimeOf(number)}, now_);
        // The picture before ends as this one begins, whole or not.
        if (arriving_) Deliver(*std::exchange(arriving_, std::nullopt));
        arriving_ = SArriving{TimeOf(number), IsKey(number), false};
    }
    /// With the marker of a camera that sets one, and another profile's header extension.
    void SendSecondHalf() {
        if (!open_ || !arriving_) return;
        judge_.OnPacket(std::nullopt, now_);
        arriving_->whole = true;
        markersSeen_ = markersSeen_ || camera.marks;
    }
    /// Each read in a pass of its own; the last may lack its second packet, or end a section.
    void SendPictures(std::span<const std::uint32_t> numbers, bool lastWhole = true, bool lastEndsSection = false) {
        for (const std::uint32_t number : numbers) {
            const bool last = number == numbers.back();
            SendFirstHalf(number, last && lastEndsSection);
            if (!last || lastWhole) SendSecondHalf();
            Pass();
        }
    }
    /// The first `count`.
    void SendPictures(std::uint32_t count, bool lastWhole = true, bool lastEndsSection = false) {
        std::vector<std::uint32_t> numbers(count);
        std::iota(numbers.begin(), numbers.end(), 0U);
        SendPictures(numbers, lastWhole, lastEndsSection);
    }
    void SendPictures(std::initializer_list<std::uint32_t> numbers, bool lastWhole = true) {
        SendPictures(std::span<const std::uint32_t>(numbers.begin(), numbers.size()), lastWhole);
    }
    /// How a camera sends pictures, each whole: each packet read in a pass of its own, or each picture when its time
    /// has come on the clock.
    enum class EPace { ByPacket, RealTime };
    void SendPictures(std::span<const std::uint32_t> numbers, EPace pace) {
        for (std::size_t at = 0; at < numbers.size(); ++at) {
            SendFirstHalf(numbers[at]);
            if (pace == EPace::ByPacket) Pass();
            SendSecondHalf();
            Pass();
            if (pace == EPace::RealTime && at + 1 < numbers.size()) Wait((numbers[at + 1] - numbers[at]) * 250ms);
        }
    }
    void Hangup() {
        if (!open_) return;
        open_ = false;
        requests_.clear();
        Stop(EStop::Lost);
        arriving_.reset();
        Pass();
    }

    /// How the camera ends a replay that it stops sending.
    enum class EEnd { Hangup, Quiet };
    static const char* Describe(EEnd end) { return end == EEnd::Hangup ? "hangup after " : "quiet after "; }
    /// Until the judge asks again, or the replay is over. True when it asked.
    bool EndReplay(EEnd end) {
        const std::size_t plays = plays_.size();
        if (end == EEnd::Hangup) {
            Hangup();
        } else {
            for (int wait = 0; wait < 3 && plays_.size() == plays && !tornDown_; ++wait) Wait(12s);
        }
        return plays_.size() > plays;
    }

    // The session's passes.
    void Wait(std::chrono::nanoseconds time) {
        now_ += time;
        Pass();
    }
    /// Moves the clock through the quiet waits that are left, as long as the session's caller waits; none while
    /// the replay goes on.
    std::optional<EDownloadResult> Result() {
        for (int wait = 0; wait < 3 && !tornDown_; ++wait) Wait(12s);
        if (!tornDown_) return std::nullopt;
        return judge_.Result(EDownloadResult::Completed);
    }

    // What came of it.
    bool IsTornDown() const { return tornDown_; }
    /// In milliseconds since kStart.
    std::vector<std::int64_t> Filed() const {
        std::vector<std::int64_t> filed;
        for (const WallTime time : filed_) filed.push_back(Milliseconds(time));
        return filed;
    }
    /// What each PLAY asked for, in order.
    const std::vector<SPlayRange>& Plays() const { return plays_; }
    std::int64_t LatestAskedFrom() const { return Milliseconds(plays_.back().from.value()); }
    /// The asks after a replay stopped short, as the judge made them.
    const std::vector<SAsk>& TakeUps() const { return takeUps_; }
    /// The times in the lines that the session logs of its asks.
    const std::vector<WallTime>& LoggedTimes() const { return logged_; }
    /// Of a replay that failed.
    std::optional<SFail::EWhy> Failure() const { return failure_; }
    std::optional<std::int64_t> NextPieceStart() const {
        const std::optional<ipcam::SPieceStart> next = judge_.NextPieceStart();
        if (!next) return std::nullopt;
        return (next->time - kStart).count();
    }
    std::optional<ipcam::SPieceStart> NextPiece() const { return judge_.NextPieceStart(); }

private:
    struct SArriving {
        WallTime time;
        bool key = false;
        bool whole = false;
    };

    std::optional<SHeldPicture> Held() const {
        if (!arriving_) return std::nullopt;
        return SHeldPicture{arriving_->time, arriving_->key, markersSeen_ && arriving_->whole};
    }
    void Deliver(const SArriving& picture) {
        // Nothing before the first key picture of a connection.
        started_ = started_ || picture.key;
        if (!started_) return;
        switch (judge_.OnPicture(picture.time, picture.key, now_)) {
        case EFiling::File:
            FilePending();
            filed_.push_back(picture.time);
            break;
        case EFiling::Hold:
            FilePending();
            pending_ = picture.time;
            break;
        case EFiling::LeaveOut:
            break;
        }
    }
    void FilePending() {
        if (pending_) filed_.push_back(*std::exchange(pending_, std::nullopt));
    }
    /// A camera that shows the ends of pictures has a torn one dropped.
    void FlushVideo() {
        if (arriving_ && (arriving_->whole || !markersSeen_)) Deliver(*arriving_);
        arriving_.reset();
    }
    void FileHeldPictures() {
        judge_.BeforeFlush(Held());
        FlushVideo();
        judge_.AfterFlush();
    }

    void Pass() {
        if (tornDown_) return;
        if (std::exchange(reconnectDue_, false)) {
            open_ = true;
            started_ = false;
            arriving_.reset();
            judge_.OnNewConnection();
            Request(judge_.Asked());
        }
        CheckForEnd();
        Serve();
    }
    void CheckForEnd() {
        if (tornDown_) return;
        if (!judge_.IsOver()) {
            switch (judge_.OnTick(now_, Held())) {
            case ETick::Wait:
                break;
            case ETick::Quiet:
                Stop(EStop::Quiet);
                break;
            case ETick::Settled:
                Stop(EStop::Settled);
                break;
            case ETick::RangeEnd:
                FlushVideo();
                Carry(judge_.AtRangeEnd(), EStop::Settled);
                break;
            }
            if (!judge_.IsOver()) return;
        }
        TearDown();
    }
    void TearDown() {
        FileHeldPictures();
        open_ = false;
        reconnectDue_ = false;
        requests_.clear();
        tornDown_ = true;
        judge_.OnTornDown(now_);
    }
    void Stop(EStop how) {
        if (tornDown_ || judge_.IsOver()) return;
        judge_.NoteArriving(Held());
        FileHeldPictures();
        Carry(judge_.OnStop(how, now_), how);
    }
    void Carry(const Decision& decision, EStop how) {
        if (const auto* ask = std::get_if<SAsk>(&decision)) {
            logged_.push_back(ask->range.from.value_or(WallTime()));
            if (ask->why == SAsk::EWhy::SessionGone) {
                reconnectDue_ = true;
                return;
            }
            logged_.push_back(ask->stoppedAt);
            takeUps_.push_back(*ask);
            const bool onOpenConnection = open_;
            if (onOpenConnection) Request(ask->range);
            judge_.OnAskSent(onOpenConnection);
            reconnectDue_ = !onOpenConnection;
        } else if (std::holds_alternative<SEndWhole>(decision)) {
            FilePending();
            if (how == EStop::Refused) open_ = false;
        } else if (const auto* failure = std::get_if<SFail>(&decision)) {
            failure_ = failure->why;
            TearDown();
        }
    }

    void Request(const SPlayRange& range) {
        plays_.push_back(range);
        requests_.push_back(range);
    }
    void Serve() {
        while (open_ && !requests_.empty()) {
            const SPlayRange range = requests_.front();
            requests_.pop_front();
            if (const int code = status(range)) {
                wholeSeconds_ = wholeSeconds_ || code == kInvalidRange;
                Refuse(code);
            } else {
                judge_.OnAnswer(now_);
            }
        }
    }
    void Refuse(int code) {
        if (const std::optional<Decision> decision = judge_.OnRefusal(code, now_)) {
            const auto* ask = std::get_if<SAsk>(&*decision);
            if (ask == nullptr || ask->why != SAsk::EWhy::FractionsRefused) return Carry(*decision, EStop::Refused);
            logged_.push_back(ask->range.from.value_or(WallTime()));
            Request(ask->range);
            return;
        }
        // The refusal stands, as the session's error.
        Stop(EStop::Refused);
    }

    /// No PLAY asks for what lies before the range, in the range's millisecond, except from a key picture that the
    /// camera sent, to take the replay up there; to a camera that refuses fractions, in the second of either.
    void ExpectEveryPlayWithinItsRange() const {
        using std::chrono::floor;
        const auto askable = [this](WallTime time) {
            return wholeSeconds_ ? floor<std::chrono::seconds>(time) : floor<milliseconds>(time);
        };
        for (const SPlayRange& play : plays_) {
            const WallTime from = play.from.value();
            const bool atKey = std::ranges::any_of(
                keysSent_, [&](WallTime key) { return from == floor<milliseconds>(key) || from == askable(key); });
            EXPECT_TRUE(from >= askable(start_) || atKey)
                << "asked from " << Milliseconds(from) << " ms, the range beginning at " << Milliseconds(start_);
        }
    }

    const WallTime start_;
    std::set<WallTime> keysSent_;
    ReplayJudge judge_;
    SteadyTime now_{1h};
    bool open_ = true;
    bool reconnectDue_ = false;
    bool tornDown_ = false;
    bool started_ = false;
    bool markersSeen_ = false;
    bool wholeSeconds_ = false;  ///< The camera has refused a range in fractions of a second.
    std::optional<SArriving> arriving_;
    std::optional<WallTime> pending_;
    std::vector<WallTime> filed_;
    std::vector<SPlayRange> plays_;
    std::vector<SAsk> takeUps_;
    std::optional<SFail::EWhy> failure_;
    std::deque<SPlayRange> requests_;
    std::vector<WallTime> logged_;
};

using EEnd = Replay::EEnd;
using EPace = Replay::EPace;

std::vector<std::uint32_t> Numbers(std::uint32_t first, std::uint32_t last) {
    std::vector<std::uint32_t> numbers(last + 1 - first);
    std::iota(numbers.begin(), numbers.end(), first);
    return numbers;
}

TEST(ReplayJudge, AReplayWhoseTakeUpsBringNothingIsWholeOnlyWithinAnIntervalAndAHalfOfItsEnd) {
    enum Last : bool { Half = false, Whole = true };
    // Four pictures a second of two: the seventh leaves half a second, the eighth is the last before the end, where
    // the next may still fall. A picture that stops after its first packet is not filed, and so does not reach the
    // end that it would have. The end of a section says nothing of the range's end, and a jump that the camera did
    // not mark makes no interval.
    const std::vector<std::uint32_t> seven{0, 1, 2, 3, 4, 5, 6}, eight{0, 1, 2, 3, 4, 5, 6, 7}, three{0, 1, 2},
        jump{0, 1, 2, 3, 6};
    // A range that ends 1.8 s in is 1.2 intervals after the seventh: it may still hold a picture, and when asking
    // again brings none, it is whole.
    enum Asks : bool { Once = false, Again = true };
    enum Section : bool { GoesOn = false, Ends = true };
    const std::tuple<std::vector<std::uint32_t>, Section, Last, milliseconds, Asks, EDownloadResult> cases[] = {
        {seven, GoesOn, Whole, 2000ms, Again, EDownloadResult::RtspError},
        {seven, GoesOn, Whole, 1800ms, Again, EDownloadResult::Completed},
        {eight, GoesOn, Whole, 2000ms, Again, EDownloadResult::Completed},
        {eight, GoesOn, Whole, 1800ms, Once, EDownloadResult::Completed},
        {eight, GoesOn, Half, 2000ms, Again, EDownloadResult::RtspError},
        {three, Ends, Whole, 2000ms, Again, EDownloadResult::RtspError},
        {jump, GoesOn, Whole, 2000ms, Again, EDownloadResult::RtspError}};
    for (const EEnd end : {EEnd::Hangup, EEnd::Quiet}) {
        for (const auto& [pictures, section, last, rangeEnd, asks, expected] : cases) {
            SCOPED_TRACE(testing::Message()
                         << Replay::Describe(end) << pictures.size() << " up to " << pictures.back()
                         << (last == Half ? " with half of the last" : "") << " of " << rangeEnd.count() << " ms");
            Replay replay({.end = rangeEnd});
            replay.SendPictures(pictures, last == Whole, section == Ends);
            EXPECT_EQ(replay.EndReplay(end), asks == Again);
            EXPECT_EQ(replay.Result(), expected);
            EXPECT_EQ(replay.Filed().size(), last == Half ? pictures.size() - 1 : pictures.size());
        }
    }
}

TEST(ReplayJudge, TheCatchUpOfATakeUpFromTheKeyPictureLastsTwoSecondsOrTwoIntervalsAfterTheLastPictureComesAgain) {
    // Four pictures a second, or one every two seconds; the last key picture is the third.
    const std::tuple<std::vector<std::uint32_t>, std::uint32_t, std::chrono::seconds> cases[] = {
        {{0, 1, 2, 3}, 2, 2s}, {{0, 8, 16, 24}, 16, 4s}};
    for (const auto& [pictures, key, wait] : cases) {
        SCOPED_TRACE(wait.count());
        Replay replay({.end = 20s}, {.keyEvery = key});
        replay.SendPictures(pictures);
        ASSERT_TRUE(replay.EndReplay(EEnd::Quiet));
        replay.SendPictures({pictures[2], pictures[3]});
        replay.Wait(wait);
        EXPECT_EQ(replay.Plays().size(), 2U);
        replay.Wait(1ms);
        // Then from just after the last picture.
        ASSERT_EQ(replay.Plays().size(), 3U);
        EXPECT_EQ(replay.LatestAskedFrom(), pictures[3] * 250 + 1);
        replay.Hangup();
        EXPECT_EQ(replay.Result(), EDownloadResult::RtspError);
        EXPECT_EQ(replay.Filed().size(), 4U);
    }
}

TEST(ReplayJudge, TheCatchUpOfAnAskAfterTheLastPictureLastsTwiceAsLongAsTheCameraTookToBeginBefore) {
    // It began to send the range three seconds after its answer.
    Replay replay({.end = 5s}, {.keyEvery = 2});
    replay.Wait(3s);
    replay.SendPictures(4);
    ASSERT_TRUE(replay.EndReplay(EEnd::Quiet));
    replay.SendPictures({2, 3});
    replay.Wait(2s);
    replay.Wait(1ms);
    ASSERT_EQ(replay.Plays().size(), 3U);
    EXPECT_EQ(replay.LatestAskedFrom(), 751);
    replay.Wait(6s);
    EXPECT_EQ(replay.Plays().size(), 3U);
    // It does begin, at the next recording.
    replay.SendPictures({8, 9, 10, 11});
    replay.Wait(1s);
    EXPECT_EQ(replay.Plays().size(), 3U);
    replay.Hangup();
    EXPECT_EQ(replay.Result(), EDownloadResult::RtspError);
    EXPECT_THAT(replay.Filed(), ElementsAre(0, 250, 500, 750, 2000, 2250, 2500, 2750));
}

TEST(ReplayJudge, APictureAtTheRangesEndIsItsOwnAndThoseAfterItAreTheNextPieces) {
    // The range's end is its last instant, which a camera that stops where it is asked still sends.
    Replay replay;
    EXPECT_EQ(replay.Plays().at(0), (SPlayRange{At(0s), At(3s)}));
    replay.SendPictures(12);
    replay.Hangup();
    EXPECT_EQ(replay.Result(), EDownloadResult::Completed);
    EXPECT_THAT(replay.Filed(), ElementsAre(0, 250, 500, 750, 1000, 1250, 1500, 1750, 2000));
}

TEST(ReplayJudge, TheTakeUpLadderFetchesAPictureAtTheRangesEndThatBeginsTheNextRecording) {
    // The camera stops at the end of each recording, the one before the range's end among them, and sends the next
    // recording only when it is asked for a time after the last: its first picture lies at the range's end.
    for (const EEnd end : {EEnd::Hangup, EEnd::Quiet}) {
        SCOPED_TRACE(Replay::Describe(end));
        Replay replay({.recordingEnd = 1min}, {.keyEvery = 4});
        // Inside the listing, asked as far past the end as a meeting.
        EXPECT_EQ(replay.Plays().at(0), (SPlayRange{At(0s), At(32s)}));
        replay.SendPictures(8);
        ASSERT_TRUE(replay.EndReplay(end));
        EXPECT_EQ(replay.Plays().back(), (SPlayRange{At(1s), At(32s)}));
        replay.SendPictures(Numbers(4, 7));
        ASSERT_TRUE(replay.EndReplay(end));
        EXPECT_EQ(replay.Plays().back(), (SPlayRange{At(1751ms), At(32s)}));
        replay.SendPictures(Numbers(8, 11));
        replay.Hangup();
        EXPECT_EQ(replay.Result(), EDownloadResult::Completed);
        EXPECT_THAT(replay.Filed(), ElementsAre(0, 250, 500, 750, 1000, 1250, 1500, 1750, 2000));
        EXPECT_EQ(replay.Plays().size(), 3U);
    }
}

TEST(ReplayJudge, ARangeEndsBeforeTheCameraStopsOnlyOnceNoPictureBeforeItsEndCanStillCome) {
    // The last picture before the end lies a tenth of an interval before it, or the rate rises near the end; either
    // way the camera still sends it, and what follows, when the one before has come.
    const std::vector<std::uint32_t> risingRate{0, 4, 8, 12, 13, 14, 15, 16, 17};
    const std::vector<std::int64_t> eight{0, 250, 500, 750, 1000, 1250, 1500, 1750};
    const struct {
        const char* camera;
        bool marks;
        EPace pace;
        std::vector<std::uint32_t> pictures;
        milliseconds end;
        std::vector<std::int64_t> filed;
    } cases[] = {
        {"with markers", true, EPace::ByPacket, Numbers(0, 9), 1760ms, eight},
        {"without markers", false, EPace::ByPacket, Numbers(0, 9), 1760ms, eight},
        {"in real time", true, EPace::RealTime, Numbers(0, 11), 1760ms, eight},
        {"rising rate", true, EPace::RealTime, risingRate, 4000ms, {0, 1000, 2000, 3000, 3250, 3500, 3750, 4000}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.camera);
        Replay replay({.end = test.end}, {.marks = test.marks});
        replay.SendPictures(test.pictures, test.pace);
        replay.Hangup();
        EXPECT_EQ(replay.Result(), EDownloadResult::Completed);
        EXPECT_THAT(replay.Filed(), testing::ElementsAreArray(test.filed));
        EXPECT_EQ(replay.Plays().size(), 1U);
    }
}

TEST(ReplayJudge, AWholeLastPictureWithinAnIntervalOfTheEndEndsTheRangeOnceTheCameraHasBeenSilentForTheSeamWait) {
    // Four pictures a second, or one every two seconds: the wait is two seconds or two intervals.
    const std::tuple<std::vector<std::uint32_t>, milliseconds, std::chrono::seconds> cases[] = {
        {Numbers(0, 7), 1760ms, 2s}, {{0, 8, 16, 24}, 6500ms, 4s}};
    for (const auto& [pictures, end, wait] : cases) {
        SCOPED_TRACE(wait.count());
        Replay replay({.end = end});
        replay.SendPictures(pictures);
        replay.Wait(wait);
        EXPECT_FALSE(replay.IsTornDown());
        replay.Wait(1ms);
        EXPECT_TRUE(replay.IsTornDown());
        EXPECT_EQ(replay.Result(), EDownloadResult::Completed);
        EXPECT_EQ(replay.Plays().size(), 1U);
        EXPECT_EQ(replay.Filed().size(), pictures.size());
    }
}

TEST(ReplayJudge, APictureAfterTheRangeThatACameraWithoutMarkersStopsAtEndsTheRangeAtOnce) {
    // The last before the range's end is the seventh, and the next comes after it.
    Replay replay({}, {.marks = false});
    replay.SendPictures({0, 1, 2, 3, 4, 5, 6, 9});
    replay.Hangup();
    EXPECT_EQ(replay.Result(), EDownloadResult::Completed);
    EXPECT_EQ(replay.Plays().size(), 1U);
    EXPECT_THAT(replay.Filed(), ElementsAre(0, 250, 500, 750, 1000, 1250, 1500));
}

TEST(ReplayJudge, APictureThatEndsASectionIsWholeFromACameraWithoutMarkers) {
    // Nothing comes of asking again, and the recording ends a second in: the fourth picture is filed only because
    // the camera marked it as the last of its section.
    Replay replay({.recordingEnd = 1s}, {.marks = false});
    replay.SendPictures(4, true, true);
    for (int stop = 0; stop < 2; ++stop) ASSERT_TRUE(replay.EndReplay(EEnd::Hangup));
    replay.Hangup();
    EXPECT_EQ(replay.Result(), EDownloadResult::Completed);
    EXPECT_THAT(replay.Filed(), ElementsAre(0, 250, 500, 750));
}

TEST(ReplayJudge, ATakeUpThatTheCameraCannotServeFailsThePiece) {
    // Had it refused the ask as one for nothing, the range would be whole: its recording ends a second in.
    Replay replay({.end = 5s, .recordingEnd = 1s});
    replay.SendPictures(4);
    // Only the ask from the key picture, in whole seconds, is refused.
    replay.status = [](const SPlayRange& play) { return play.from == At(0s) ? 503 : 0; };
    EXPECT_TRUE(replay.EndReplay(EEnd::Quiet));
    EXPECT_EQ(replay.Result(), EDownloadResult::RtspError);
    EXPECT_EQ(replay.Plays().size(), 2U);
}

TEST(ReplayJudge, TheBoundOfAsksGivesUpOnACameraOnlyAfterAHundredInARowThatBringNothingNew) {
    // It stops after each picture, as at the end of each of many short recordings. Asked again, it sends the next one,
    // or, once it has no more to give, only the last one again: 105 pictures up to the range's end, or 20 and then a
    // hundred asks for nothing.
    const std::tuple<std::uint32_t, std::chrono::seconds, std::size_t, EDownloadResult> cases[] = {
        {105, 26s, 105, EDownloadResult::Completed}, {20, 2min, 120, EDownloadResult::RtspError}};
    for (const auto& [pictures, end, plays, expected] : cases) {
        SCOPED_TRACE(pictures);
        Replay replay({.end = end}, {.keyEvery = 1});
        for (std::uint32_t ask = 1; ask <= 200; ++ask) {
            ASSERT_GE(replay.Plays().size(), ask);
            replay.SendPictures({std::min(ask, pictures) - 1});
            replay.Hangup();
            if (replay.TakeUps().size() < ask) break;
        }
        EXPECT_EQ(replay.Result(), expected);
        EXPECT_EQ(replay.Plays().size(), plays);
        EXPECT_EQ(replay.Failure(),
                  expected == EDownloadResult::Completed ? std::nullopt : std::optional(SFail::EWhy::TooManyAsks));
        EXPECT_EQ(replay.Filed().size(), pictures);
    }
}

TEST(ReplayJudge, RepeatsAndRewindsAreFiledOnceAndInOrderAndPutOffNoTakeUp) {
    {
        // It goes back three pictures and plays on, to the end of the range.
        Replay replay;
        replay.SendPictures({0, 1, 2, 3, 4, 5, 2, 3, 4, 5, 6, 7, 8});
        replay.Hangup();
        EXPECT_EQ(replay.Result(), EDownloadResult::Completed);
        EXPECT_THAT(replay.Filed(), ElementsAre(0, 250, 500, 750, 1000, 1250, 1500, 1750, 2000));
        EXPECT_EQ(replay.Plays().size(), 1U);
    }

    // It sends its fourth picture again and again, or goes back to the third and on to the fourth again and again.
    // Neither is progress: not in the range's replay, which is taken up once quiet, nor in the take-up from the key
    // picture, once it has come back to the last filed one.
    const std::vector<std::uint32_t> repeats{3}, rewinds{2, 3};
    for (const auto& again : {repeats, rewinds}) {
        SCOPED_TRACE(again.size() == 1 ? "repeats" : "rewinds");
        Replay replay;
        replay.SendPictures(4);
        for (std::size_t copy = 0; copy < 11; ++copy) {
            replay.SendPictures({again[copy % again.size()]});
            replay.Wait(1s);
        }
        replay.Wait(1ms);
        ASSERT_EQ(replay.Plays().size(), 2U);
        replay.SendPictures(4);
        for (std::size_t copy = 0; copy < 2; ++copy) {
            replay.Wait(1s);
            replay.SendPictures({again[copy % again.size()]});
        }
        EXPECT_EQ(replay.Plays().size(), 2U);
        replay.Wait(1ms);
        ASSERT_EQ(replay.Plays().size(), 3U);
        EXPECT_EQ(replay.LatestAskedFrom(), 751);
        replay.SendPictures(Numbers(4, 7));
        replay.Hangup();
        EXPECT_EQ(replay.Result(), EDownloadResult::Completed);
        EXPECT_THAT(replay.Filed(), ElementsAre(0, 250, 500, 750, 1000, 1250, 1500, 1750));
    }
}

TEST(ReplayJudge, ATakeUpThatSendsTheFiledPicturesAgainInRealTimeIsWaitedFor) {
    // One picture a second and a key picture every 20 s, at which an index block begins. The camera sends each replay
    // in real time, from the start of the block of the time asked: cut 15 s into a block, by closing or by falling
    // silent, its take-up sends those 15 s again before anything new.
    constexpr std::uint32_t kEvery = 4;
    constexpr std::uint32_t kBlock = 80;
    constexpr std::uint32_t kCut = 15 * kEvery;
    std::vector<std::int64_t> everySecond;
    for (std::int64_t second = 0; second <= 25; ++second) everySecond.push_back(1000 * second);
    for (const EEnd end : {EEnd::Hangup, EEnd::Quiet}) {
        SCOPED_TRACE(Replay::Describe(end));
        Replay replay({.end = 25s}, {.keyEvery = kBlock});
        std::size_t plays = 1;
        std::optional<std::uint32_t> next = 0;  // None while it sends nothing.
        for (int second = 0; second < 200 && !replay.IsTornDown(); ++second) {
            if (replay.Plays().size() > plays) {
                plays = replay.Plays().size();
                next = static_cast<std::uint32_t>(replay.LatestAskedFrom() / 20'000) * kBlock;
            }
            if (next) {
                replay.SendPictures({*next});
                *next += kEvery;
            }
            if (plays == 1 && next == kCut) {
                next.reset();
                if (end == EEnd::Hangup) replay.Hangup();
            }
            replay.Wait(1s);
        }
        EXPECT_EQ(replay.Result(), EDownloadResult::Completed);
        EXPECT_THAT(replay.Filed(), testing::ElementsAreArray(everySecond));
        EXPECT_EQ(replay.Plays().size(), 2U);
    }
}

TEST(ReplayJudge, AReplayThatReachesItsRangesEndEndsWithoutWaitingForTheCameraToFallQuiet) {
    // Its last picture, at the range's end, has come whole.
    Replay replay;
    replay.SendPictures(9);
    EXPECT_TRUE(replay.IsTornDown());
    EXPECT_EQ(replay.Result(), EDownloadResult::Completed);
    EXPECT_EQ(replay.Filed().size(), 9U);
}

TEST(ReplayJudge, ACameraThatReadsOnlyWholeSecondsLeavesTheRangesLastSecondToTheNextPiece) {
    Replay replay;
    replay.status = [](const SPlayRange& play) { return play.from == At(1251ms) ? kInvalidRange : 0; };
    replay.SendPictures(6);
    ASSERT_TRUE(replay.EndReplay(EEnd::Quiet));
    EXPECT_EQ(replay.Plays().back(), (SPlayRange{At(0s), At(3s)}));
    EXPECT_EQ(replay.Result(), EDownloadResult::Completed);
    // The range, from the key picture, the refused ask from just after the last picture, and the ask from the next
    // whole second, the range's end, where a picture may still lie.
    ASSERT_EQ(replay.Plays().size(), 4U);
    EXPECT_EQ(replay.Plays().back(), (SPlayRange{At(2s), At(3s)}));
    EXPECT_EQ(replay.Filed().size(), 6U);
}

TEST(ReplayJudge, AReplayWhoseTakeUpsBringNothingIsWholeWithinThreeSecondsOfItsRecordingsListedEnd) {
    // The last of four pictures a second lies at 750 ms. Without any, only a range that begins at the recording's
    // end is whole, and at once.
    const std::tuple<EEnd, std::uint32_t, milliseconds, EDownloadResult> cases[] = {
        {EEnd::Hangup, 4, 3750ms, EDownloadResult::Completed}, {EEnd::Quiet, 4, 3750ms, EDownloadResult::Completed},
        {EEnd::Hangup, 4, 3751ms, EDownloadResult::RtspError}, {EEnd::Quiet, 4, 3751ms, EDownloadResult::RtspError},
        {EEnd::Hangup, 0, 0ms, EDownloadResult::Completed},    {EEnd::Quiet, 0, 0ms, EDownloadResult::Completed},
        {EEnd::Hangup, 0, 1ms, EDownloadResult::RtspError},    {EEnd::Quiet, 0, 1ms, EDownloadResult::NoFrames}};
    for (const auto& [end, pictures, recordingEnd, expected] : cases) {
        SCOPED_TRACE(testing::Message() << Replay::Describe(end) << pictures << ", the recording ending at "
                                        << recordingEnd.count() << " ms");
        Replay replay({.end = 5s, .recordingEnd = recordingEnd});
        replay.SendPictures(pictures);
        EXPECT_EQ(replay.EndReplay(end), pictures > 0);
        if (pictures > 0) replay.EndReplay(end);
        EXPECT_EQ(replay.Result(), expected);
        // The range, then from the key picture, from just after the last, and from the next second.
        EXPECT_EQ(replay.Plays().size(), pictures > 0 ? 4U : 1U);
        EXPECT_EQ(replay.Filed().size(), pictures);
    }
}

TEST(ReplayJudge, AStopShortOfTheEndIsTakenUpWhileTheListingGoesOnAfterTheLastPictureWhateverItsCadence) {
    // Four pictures a second, 0.1 s after each quarter: the last at 1.85 s, whose next on that cadence would lie past
    // the end at 2 s. The next recording begins off the cadence, at the end or within the interval before it, and the
    // camera opens it only when asked for a time after the last picture; one that opens the recording of the second
    // asked for first sends the old one again, and opens the next when asked from the next second.
    const struct {
        std::uint32_t first;
        milliseconds offset;
        std::int64_t at;
        bool opensRecordingOfSecond;
    } recordings[] = {{8, 0ms, 2000, false}, {7, 150ms, 1900, false}, {8, 0ms, 2000, true}};
    // The listing goes on well after the last picture, or has a recording begin in its second that it lists up to
    // the time searched for, or that lasts less than a listing's rounding.
    const std::pair<std::chrono::seconds, std::optional<std::chrono::seconds>> listings[] = {{1min, {}}, {3s, 1s}};
    for (const auto& [listedEnd, latestStart] : listings) {
        for (const auto& recording : recordings) {
            for (const EEnd end : {EEnd::Hangup, EEnd::Quiet}) {
                SCOPED_TRACE(testing::Message()
                             << Replay::Describe(end) << "1850 ms, the next at " << recording.at << " ms"
                             << (recording.opensRecordingOfSecond ? " of the next second" : "") << ", listed to "
                             << listedEnd.count() << " s");
                Replay replay({.recordingEnd = listedEnd, .latestRecordingStart = latestStart},
                              {.keyEvery = 4, .offset = 100ms});
                replay.SendPictures(8);
                ASSERT_TRUE(replay.EndReplay(end));
                EXPECT_EQ(replay.Plays().back(), (SPlayRange{At(1851ms), At(32s)}));
                if (recording.opensRecordingOfSecond) {
                    replay.SendPictures(Numbers(4, 7));
                    ASSERT_TRUE(replay.EndReplay(end));
                    EXPECT_EQ(replay.Plays().back(), (SPlayRange{At(2s), At(32s)}));
                }
                // Each recording begins with a key picture.
                replay.camera = {.keyEvery = 1, .offset = recording.offset};
                replay.SendPictures(Numbers(recording.first, recording.first + 1));
                replay.Hangup();
                EXPECT_EQ(replay.Result(), EDownloadResult::Completed);
                EXPECT_THAT(replay.Filed(), ElementsAre(100, 350, 600, 850, 1100, 1350, 1600, 1850, recording.at));
                EXPECT_EQ(replay.Plays().size(), recording.opensRecordingOfSecond ? 3U : 2U);
            }
        }
    }

    // Where the listing ends within its rounding of that picture, and none of its recordings begins after it, no
    // recording can come.
    for (const EEnd end : {EEnd::Hangup, EEnd::Quiet}) {
        SCOPED_TRACE(Replay::Describe(end));
        Replay replay({.recordingEnd = 3s, .latestRecordingStart = 0s}, {.keyEvery = 4, .offset = 100ms});
        replay.SendPictures(8);
        EXPECT_FALSE(replay.EndReplay(end));
        EXPECT_EQ(replay.Result(), EDownloadResult::Completed);
        EXPECT_EQ(replay.Plays().size(), 1U);
    }
}

TEST(ReplayJudge, APieceAfterTheLastPictureOfItsStretchThatBringsNothingNewIsWholeAndAsksNothingBeforeItsStart) {
    // The piece before met this one without a key picture after its end: it filed up to its last picture, and this
    // one begins just after that, or at its second after a restart. Asked anywhere in its range, the camera sends what
    // the piece before filed, or nothing, and stops at the end of its recording, which it lists in whole seconds.
    const struct {
        const char* camera;
        std::chrono::nanoseconds start;
        std::uint32_t keyEvery;
        std::vector<std::uint32_t> pictures;  ///< Sent for every ask.
        std::chrono::seconds listedEnd;
    } cases[] = {
        {"from the key picture before", 1750ms + 1ns, 4, Numbers(4, 7), 2s},
        {"from the picture after", 1750ms + 1ns, 4, {}, 2s},
        // A picture every two seconds: the last, at 6 s, is no key picture, and its second is the range's start.
        {"after a restart", 6s, 0, {0, 8, 16, 24}, 8s},
    };
    for (const auto& test : cases) {
        for (const EEnd end : {EEnd::Hangup, EEnd::Quiet}) {
            SCOPED_TRACE(testing::Message() << Replay::Describe(end) << test.camera);
            Replay replay({.start = test.start,
                           .end = test.listedEnd + 1s,
                           .recordingEnd = test.listedEnd,
                           .startKind = kAfterLastPicture},
                          {.keyEvery = test.keyEvery});
            EXPECT_EQ(replay.Plays().at(0),
                      (SPlayRange{std::chrono::floor<milliseconds>(At(test.start)), At(test.listedEnd + 2s)}));
            replay.SendPictures(test.pictures);
            for (int ask = 0; ask < 5 && replay.EndReplay(end); ++ask) replay.SendPictures(test.pictures);
            EXPECT_EQ(replay.Result(), EDownloadResult::Completed);
            EXPECT_THAT(replay.Filed(), testing::IsEmpty());
            EXPECT_LE(replay.Plays().size(), 3U);
            EXPECT_THAT(replay.LoggedTimes(), testing::Each(testing::Ge(kStart)));
        }
    }
}

TEST(ReplayJudge, APieceAfterTheLastPictureOfItsStretchIsJudgedByTheIntervalOfThePicturesBefore) {
    // That picture lies at 10 s, and the camera has nothing after it; it sends the pictures before again, or nothing.
    // As the pieces of its stretch, the piece is whole within an interval and a half of its end, a second after the
    // listed end, or within the 3 s that a listing may be off by; an interval unknown, as in a state saved without
    // it, leaves only the latter.
    const struct {
        std::optional<std::chrono::nanoseconds> interval;
        std::chrono::seconds listedEnd;
        bool whole;
    } cases[] = {
        {5s, 15s, true},   {5s, 17s, false},   {1s, 13s, true},           {1s, 14s, false},
        {33ms, 13s, true}, {33ms, 14s, false}, {std::nullopt, 13s, true}, {std::nullopt, 15s, false},
    };
    for (const auto& test : cases) {
        for (const bool resends : {false, true}) {
            for (const EEnd end : {EEnd::Hangup, EEnd::Quiet}) {
                SCOPED_TRACE(testing::Message() << Replay::Describe(end) << (resends ? "resent " : "nothing ")
                                                << test.interval.value_or(0ns).count() << " ns, listed to "
                                                << test.listedEnd.count() << " s");
                Replay replay({.start = 10s + 1ns,
                               .end = test.listedEnd + 1s,
                               .recordingEnd = test.listedEnd,
                               .startKind = kAfterLastPicture,
                               .shownInterval = test.interval},
                              {.keyEvery = 20});
                const std::vector<std::uint32_t> pictures = resends ? Numbers(20, 40) : std::vector<std::uint32_t>{};
                replay.SendPictures(pictures);
                for (int ask = 0; ask < 8 && replay.EndReplay(end); ++ask) replay.SendPictures(pictures);
                const EDownloadResult failed =
                    end == EEnd::Quiet && !resends ? EDownloadResult::NoFrames : EDownloadResult::RtspError;
                EXPECT_EQ(replay.Result(), test.whole ? EDownloadResult::Completed : failed);
                EXPECT_THAT(replay.Filed(), testing::IsEmpty());
            }
        }
    }
}

TEST(ReplayJudge, APieceThatBeginsAtAMeetingIsWholeOnlyOnceItHasFiledTheMeetingsKeyPicture) {
    // The key picture at 9 s met the piece before, and the stretch's last picture lies at 10 s; its listing ends at
    // 11 s. The camera sends nothing, the pictures before the meeting again, or the meeting's two pictures.
    const struct {
        const char* camera;
        std::vector<std::uint32_t> pictures;  ///< Sent for every ask.
        std::vector<std::int64_t> filed;
    } cases[] = {
        {"nothing", {}, {}},
        {"the pictures before", Numbers(32, 35), {}},
        {"the meeting's pictures", {36, 40}, {9000, 10000}},
    };
    for (const auto& test : cases) {
        for (const EEnd end : {EEnd::Hangup, EEnd::Quiet}) {
            for (const ipcam::EPieceStart kind : {kMeeting, kAfterLastPicture}) {
                SCOPED_TRACE(testing::Message() << Replay::Describe(end) << test.camera
                                                << (kind == kMeeting ? " at a meeting" : " after the last"));
                Replay replay({.start = 9s, .end = 12s, .recordingEnd = 11s, .startKind = kind}, {.keyEvery = 4});
                replay.SendPictures(test.pictures);
                for (int ask = 0; ask < 8 && replay.EndReplay(end); ++ask) replay.SendPictures(test.pictures);
                const bool whole = !test.filed.empty() || kind == kAfterLastPicture;
                const EDownloadResult failed = end == EEnd::Quiet && test.pictures.empty() ? EDownloadResult::NoFrames
                                                                                           : EDownloadResult::RtspError;
                EXPECT_EQ(replay.Result(), whole ? EDownloadResult::Completed : failed);
                EXPECT_THAT(replay.Filed(), testing::ElementsAreArray(test.filed));
            }
        }
    }
}

TEST(ReplayJudge, APieceThatBeginsAtAMeetingFilesNothingBeforeTheMeetingsKeyPicture) {
    // Key pictures every half second; the meeting at 9 s, the stretch listed to 11 s. The camera first sends the
    // pictures before the meeting, and the meeting's key picture torn or not at all; asked again, it begins at the key
    // picture at or before the time asked, or sends the next recording's first picture, past the range.
    const struct {
        const char* camera;
        bool torn;
        std::function<std::vector<std::uint32_t>(std::int64_t asked)> then;
        std::optional<std::int64_t> first;  ///< Filed; none when the piece is not whole.
    } cases[] = {
        {"torn, then from the time asked", true,
         [](std::int64_t asked) { return Numbers(static_cast<std::uint32_t>(asked / 500 * 2), 43); }, 9000},
        {"without it, then from the time asked", false,
         [](std::int64_t asked) { return Numbers(static_cast<std::uint32_t>(asked / 500 * 2), 43); }, std::nullopt},
        {"without it, then past the range", false, [](std::int64_t) { return std::vector<std::uint32_t>{52}; },
         std::nullopt},
    };
    for (const auto& test : cases) {
        for (const EEnd end : {EEnd::Hangup, EEnd::Quiet}) {
            SCOPED_TRACE(testing::Message() << Replay::Describe(end) << test.camera);
            Replay replay({.start = 9s, .end = 12s, .recordingEnd = 11s, .startKind = kMeeting}, {.keyEvery = 2});
            replay.SendPictures({34, 35});
            if (test.torn) replay.SendPictures({36}, false);
            for (int ask = 0; ask < 8 && replay.EndReplay(end); ++ask)
                replay.SendPictures(test.then(replay.LatestAskedFrom()));
            const std::optional<EDownloadResult> result = replay.Result();
            if (test.first) {
                EXPECT_EQ(result, EDownloadResult::Completed);
                EXPECT_THAT(replay.Filed(), testing::Contains(*test.first));
            } else {
                EXPECT_NE(result, EDownloadResult::Completed);
            }
            if (!replay.Filed().empty()) {
                EXPECT_EQ(replay.Filed().front(), 9000);
            }
        }
    }
}

TEST(ReplayJudge, WithNothingFiledATakeUpAsksNothingBeforeTheRangeAndLogsTheTimesThatItHas) {
    // The range's first picture comes torn: the camera stops after its first packet, and then has nothing more.
    Replay replay({.start = 1s}, {.keyEvery = 4});
    replay.SendPictures({4}, false);
    for (int ask = 0; ask < 4 && replay.EndReplay(EEnd::Hangup); ++ask) {
    }
    EXPECT_EQ(replay.Result(), EDownloadResult::RtspError);
    EXPECT_THAT(replay.Filed(), testing::IsEmpty());
    ASSERT_FALSE(replay.TakeUps().empty());
    EXPECT_EQ(replay.TakeUps().front().stoppedAt, At(1s));
    EXPECT_EQ(replay.TakeUps().front().range.from, At(1s));
    EXPECT_THAT(replay.LoggedTimes(), testing::Each(testing::Ge(kStart)));
}

TEST(ReplayJudge, ARangeThatMeetsTheNextGoesOnToTheFirstKeyPictureAtOrAfterItsEnd) {
    // That key picture lies after the end, with the fraction of its time, or exactly at it. The range ends as soon as
    // it begins to come, and it begins the next piece.
    const std::tuple<std::uint32_t, std::chrono::microseconds, std::vector<std::int64_t>, std::int64_t> cases[] = {
        {5, 400us, {0, 250, 500, 750, 1000, 1250, 1500, 1750, 2000, 2250}, 2'500'400'000},
        {4, 0us, {0, 250, 500, 750, 1000, 1250, 1500, 1750}, 2'000'000'000},
    };
    for (const auto& [key, offset, filed, next] : cases) {
        SCOPED_TRACE(key);
        Replay replay({.meetsNext = true}, {.keyEvery = key, .offset = offset});
        EXPECT_EQ(replay.Plays().at(0), (SPlayRange{At(0s), At(32s)}));
        replay.SendPictures(key * 2 + 1, false);
        EXPECT_TRUE(replay.IsTornDown());
        EXPECT_EQ(replay.Result(), EDownloadResult::Completed);
        EXPECT_THAT(replay.Filed(), testing::ElementsAreArray(filed));
        EXPECT_EQ(replay.NextPiece(), (ipcam::SPieceStart{At(std::chrono::nanoseconds(next)), kMeeting}));
    }
}

TEST(ReplayJudge, ARangeThatMeetsTheNextWithoutAKeyPictureAfterItsEndSaysThatTheNextBeginsJustAfterItsLast) {
    // The camera has nothing after the last picture, and the key picture before the end is the first.
    Replay replay({.meetsNext = true});
    replay.SendPictures(12);
    for (int ask = 0; ask < 5 && replay.EndReplay(EEnd::Hangup); ++ask) {
    }
    EXPECT_EQ(replay.Result(), EDownloadResult::Completed);
    EXPECT_EQ(replay.Filed().size(), 12U);
    // With the interval of the pictures filed, by which that piece is judged.
    EXPECT_EQ(replay.NextPiece(), (ipcam::SPieceStart{At(2750ms + 1ns), kAfterLastPicture, 250ms}));
}

TEST(ReplayJudge, ATakeUpNearTheEndIsGivenTimeToComeBackBeforeItsSilenceCounts) {
    // Stopped an interval before the end, where a picture may still fall, the camera takes three seconds to begin
    // again, from the key picture before.
    Replay replay({}, {.keyEvery = 4});
    replay.SendPictures(8);
    ASSERT_TRUE(replay.EndReplay(EEnd::Hangup));
    replay.Wait(3s);
    replay.SendPictures(Numbers(4, 8));
    EXPECT_EQ(replay.Result(), EDownloadResult::Completed);
    EXPECT_THAT(replay.Filed(), ElementsAre(0, 250, 500, 750, 1000, 1250, 1500, 1750, 2000));
    EXPECT_EQ(replay.Plays().size(), 2U);
}

TEST(ReplayJudge, AMeetingIsFoundWhereItLiesByACameraThatReadsOnlyWholeSeconds) {
    // Key pictures every half second, and the range's end at 2.1 s: the meeting is the key picture at 2.5 s. Cut at
    // 2.25 s, the camera is asked again in whole seconds; it begins at the key picture at or before the time asked,
    // which from 3 s would be the one after the meeting. It refuses an end in fractions as well.
    Replay replay({.end = 2100ms, .meetsNext = true}, {.keyEvery = 2});
    replay.status = [](const SPlayRange& play) {
        const bool fractions = play.to && *play.to != std::chrono::floor<std::chrono::seconds>(*play.to);
        return play.from == At(2251ms) || fractions ? kInvalidRange : 0;
    };
    replay.SendPictures(10);
    ASSERT_TRUE(replay.EndReplay(EEnd::Hangup));
    const bool fromThree = replay.LatestAskedFrom() == 3000;
    ASSERT_TRUE(fromThree || replay.LatestAskedFrom() == 2000) << replay.LatestAskedFrom();
    replay.SendPictures(fromThree ? Numbers(12, 13) : Numbers(8, 11));
    EXPECT_TRUE(replay.IsTornDown());
    EXPECT_EQ(replay.Result(), EDownloadResult::Completed);
    EXPECT_THAT(replay.Filed(), ElementsAre(0, 250, 500, 750, 1000, 1250, 1500, 1750, 2000, 2250));
    EXPECT_EQ(replay.NextPieceStart(), 2'500'000'000);
}

}  // namespace
}  // namespace test
