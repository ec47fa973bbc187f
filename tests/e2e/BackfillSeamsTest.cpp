/// The driver where its rules meet: a piece that finds no key picture to meet the next at, a new recording that
/// begins off the old one's cadence near the gap's end, and a retry of the last channel after its pieces met. A gap
/// takes what the camera holds up to the end of the second in which the camera came back.
#include <fmt/format.h>
#include <gmock/gmock.h>

#include "e2e/Backfill.h"

namespace test::backfill {
namespace {

using Interruption = Storage::Interruption;

/// A key picture every `keyInterval` pictures, in a clip that repeats whole intervals.
constexpr sim::VideoFormat KeyEvery(int keyInterval, int scene) {
    return {.codec = sim::VideoCodec::H264,
            .frameRate = 3,
            .frames = keyInterval,
            .keyInterval = keyInterval,
            .scene = scene};
}

std::string NameOf(Habits::AtEnd atEnd) {
    return atEnd == Habits::AtEnd::Closes ? "Closing" : "FallingSilent";
}

/// A camera that records a picture every 5 s and stops at the end of each recording. Its recording has its last
/// picture at 310.2 s into the gap, and no key picture after 300 s that the first piece could meet the next at; the
/// next recording begins at 352 s and runs past the gap.
struct LastRecording {
    int keyInterval;             ///< In pictures.
    chrono::milliseconds first;  ///< From the gap's start to the recording's first picture, a key picture.
    Habits::AtEnd atEnd;
    Habits::Seek seek = Habits::Seek::KeyBefore;
};

constexpr chrono::milliseconds kSparsePeriod{5000};

std::string NameOf(const LastRecording& row) {
    constexpr std::array kSeeks = {"", "SeekingTheKeyAfter", "SeekingExactly", "SeekingAnIndexPoint"};
    return fmt::format("KeyEvery{}s{}{}", row.keyInterval * kSparsePeriod / 1s, NameOf(row.atEnd),
                       kSeeks[static_cast<int>(row.seek)]);
}

void PrintTo(const LastRecording& row, std::ostream* out) {
    *out << NameOf(row);
}

std::vector<LastRecording> EveryLastRecording() {
    std::vector<LastRecording> rows;
    for (const auto atEnd : {Habits::AtEnd::Closes, Habits::AtEnd::FallsSilent}) {
        // Key pictures 35 s apart from 0.2 s: the last at 280.2 s, 30 s before the last picture. A camera that
        // begins at the picture asked for, or at the key picture after it, sends nothing before the next piece's
        // start.
        for (const auto seek : {Habits::Seek::KeyBefore, Habits::Seek::KeyAfter, Habits::Seek::Exact}) {
            rows.push_back({7, 200ms, atEnd, seek});
        }
        // 75 s apart from 44.8 s before the gap: the last at 255.2 s, 55 s before the last picture.
        rows.push_back({15, -44800ms, atEnd});
    }
    return rows;
}

class BackfillSeamsWithoutAMeeting : public Backfill, public testing::WithParamInterface<LastRecording> {};

INSTANTIATE_TEST_SUITE_P(Each, BackfillSeamsWithoutAMeeting, testing::ValuesIn(EveryLastRecording()),
                         [](const auto& test) { return NameOf(test.param); });

TEST_P(BackfillSeamsWithoutAMeeting, GoesOnAfterTheLastPictureToTheNextRecordingInOneAttempt) {
    const LastRecording& row = GetParam();
    Camera& camera = AddCamera();
    camera.Card().SetHabits({.atEnd = row.atEnd, .seek = row.seek});
    const sys_seconds lost = LoseCamerasFor(6min);
    const sys_seconds start = SavedLossTime();
    camera.Card().Add({0, start + row.first, start + 312200ms, KeyEvery(row.keyInterval, 1), kSparsePeriod});
    camera.Card().Add({0, start + 352s, lost + 1h, KeyEvery(row.keyInterval, 2), kSparsePeriod});
    camera.Start();
    ASSERT_TRUE(RunUntilLogged(kAllCompleted));

    EXPECT_EQ(Logged(kWillRetry), 0);
    EXPECT_EQ(ExpectFilledOnceWithoutAFailure(camera).first, start);
}

/// The times of the pictures that the files hold more than once.
std::vector<std::int64_t> Twice(const Footage& written) {
    std::vector<std::int64_t> times;
    for (auto picture = written.begin(); picture != written.end(); picture = written.upper_bound(picture->first)) {
        if (written.count(picture->first) > 1) times.push_back(picture->first);
    }
    return times;
}

/// Thirty pictures a second, a key picture every `seconds`.
constexpr sim::VideoFormat ThirtyKeyEvery(int seconds, int scene) {
    return {.codec = sim::VideoCodec::H264,
            .frameRate = 30,
            .frames = 30 * seconds,
            .keyInterval = 30 * seconds,
            .scene = scene};
}

/// How a stretch ends near a piece's end, at a camera that stops at the end of each recording: its recording runs
/// from `first` to `end` into the gap, and the next begins at `next`.
struct StretchEnd {
    const char* name;
    sim::VideoFormat video;
    chrono::milliseconds period;  ///< None takes the video's frame rate.
    chrono::milliseconds first;
    chrono::milliseconds end;
    chrono::milliseconds next;
    Habits::Listing listing = Habits::Listing::Whole;
    chrono::milliseconds meeting{};  ///< Where the first piece meets the next, if it does.
};

struct Seam {
    StretchEnd stretch;
    Habits::AtEnd atEnd;
};

std::string NameOf(const Seam& row) {
    return row.stretch.name + NameOf(row.atEnd);
}

void PrintTo(const Seam& row, std::ostream* out) {
    *out << NameOf(row);
}

std::vector<Seam> EachEnding(std::initializer_list<StretchEnd> stretches) {
    std::vector<Seam> rows;
    for (const StretchEnd& stretch : stretches) {
        for (const auto atEnd : {Habits::AtEnd::Closes, Habits::AtEnd::FallsSilent}) rows.push_back({stretch, atEnd});
    }
    return rows;
}

class BackfillSeamsOfAStretchsEnd : public Backfill, public testing::WithParamInterface<Seam> {
protected:
    /// A camera, away for 500 s, that has recorded the stretch's end and the next recording in that time. Returns
    /// it, still away, and the gap's start.
    std::pair<Camera&, sys_seconds> RecordStretch() {
        const StretchEnd& stretch = GetParam().stretch;
        Camera& camera = AddCamera();
        camera.Card().SetHabits({.listing = stretch.listing, .atEnd = GetParam().atEnd});
        const sys_seconds lost = LoseCamerasFor(500s);
        const sys_seconds start = SavedLossTime();
        sim::VideoFormat next = stretch.video;
        next.scene = 2;
        camera.Card().Add({0, start + stretch.first, start + stretch.end, stretch.video, stretch.period});
        camera.Card().Add({0, start + stretch.next, lost + 1h, next, stretch.period});
        return {camera, start};
    }
};

/// Key pictures 75 s apart, the last of them before the piece's end at 300 s, so that the piece finds none to meet
/// the next at and files up to the recording's last picture. At a picture every 5 s that one lies 340.2 s into the
/// gap, and the timeline lists the recording to the end of its interval, 345 s: further from it than a listing's
/// rounding, but within an interval and a half. The next recording begins 80 s after that end, beyond all that the
/// pieces before it ask for.
class BackfillSeamsAfterTheLastPicture : public BackfillSeamsOfAStretchsEnd {};

INSTANTIATE_TEST_SUITE_P(Each, BackfillSeamsAfterTheLastPicture,
                         testing::ValuesIn(EachEnding({
                             {"OneEvery5s", KeyEvery(15, 1), kSparsePeriod, -29800ms, 345200ms, 425s},
                             {"OneASecond", KeyEvery(75, 1), 1000ms, -29800ms, 345200ms, 425s},
                             {"ThirtyASecond", ThirtyKeyEvery(75, 1), 0ms, -29800ms, 345200ms, 425s},
                         })),
                         [](const auto& test) { return NameOf(test.param); });

TEST_P(BackfillSeamsAfterTheLastPicture, JudgesThePieceAfterItByTheIntervalOfThePicturesBeforeIt) {
    const auto [camera, start] = RecordStretch();
    camera.Start();
    ASSERT_TRUE(RunUntilLogged(kAllCompleted));

    EXPECT_EQ(Logged(kWillRetry), 0);
    EXPECT_EQ(ExpectFilledOnceWithoutAFailure(camera).first, start);
}

/// The same, with the driver unloaded while the piece after the last picture waits for a camera that falls silent
/// the first time it is asked for that piece: the piece is judged the same way from the state saved.
using BackfillSeamsAfterTheLastPictureAcrossARestart = Backfill;

TEST_F(BackfillSeamsAfterTheLastPictureAcrossARestart, JudgesThePieceAfterItByTheIntervalThatWasSaved) {
    Camera& camera = AddCamera();
    camera.Card().SetHabits({.atEnd = Habits::AtEnd::FallsSilent});
    const sys_seconds lost = LoseCamerasFor(500s);
    const sys_seconds start = SavedLossTime();
    camera.Card().Add({0, start - 29800ms, start + 345200ms, KeyEvery(15, 1), kSparsePeriod});
    camera.Card().Add({0, start + 425s, lost + 1h, KeyEvery(15, 2), kSparsePeriod});
    camera.Card().SendNothingFrom(0, start + 340s);
    camera.Start();
    ASSERT_TRUE(RunUntilLogged("filling gap", 2));
    ASSERT_TRUE(WaitUntil([this] { return ReplaysAtRest(); }));
    EXPECT_EQ(Logged(kCompleted), 0);
    Reload();
    ASSERT_TRUE(RunUntilLogged(kAllCompleted));

    // A reload is a gap too.
    EXPECT_EQ(LoggedByBackfill("failed"), 0);
    const auto [from, end] = Searched(camera);
    EXPECT_EQ(from, start);
    const Footage written = OnDisk(1, kWholeDevice);
    EXPECT_THAT(Missing(HeldForGap(camera, 0, from, end), written), IsEmpty());
    EXPECT_THAT(Twice(written), IsEmpty());
}

/// The first piece meets the next at a key picture near the end of the stretch, within a listing's rounding of its
/// listed end: at a picture a second or thirty, with key pictures every 15 s, at 309.2 s, the last picture a second
/// later and the listing ending at 311 s or 310 s; at a picture every 5 s, with key pictures every 75 s, at 345.2 s,
/// which is the last picture, listed to its second. Asked from the meeting the first time, the camera answers and
/// ends the replay before its first picture.
class BackfillSeamsAtAMeetingNearTheStretchsEnd : public BackfillSeamsOfAStretchsEnd {};

INSTANTIATE_TEST_SUITE_P(
    Each, BackfillSeamsAtAMeetingNearTheStretchsEnd,
    testing::ValuesIn(EachEnding({
        {"OneASecond", KeyEvery(15, 1), 1000ms, -5800ms, 311200ms, 324200ms, Habits::Listing::Whole, 309200ms},
        {"ThirtyASecond", ThirtyKeyEvery(15, 1), 0ms, -5800ms, 310300ms, 324200ms, Habits::Listing::Whole, 309200ms},
        {"OneEvery5s", KeyEvery(15, 1), kSparsePeriod, -29800ms, 346s, 425s, Habits::Listing::Truncated, 345200ms},
    })),
    [](const auto& test) { return NameOf(test.param); });

TEST_P(BackfillSeamsAtAMeetingNearTheStretchsEnd, FilesTheMeetingsKeyPictureBeforeThePieceIsWhole) {
    const auto [camera, start] = RecordStretch();
    camera.Card().SendNothingFrom(0, start + GetParam().stretch.meeting);
    camera.Start();
    ASSERT_TRUE(RunUntilLogged(kAllCompleted));

    EXPECT_EQ(Logged(kCompleted), 1);
    EXPECT_EQ(Logged(kGivenUp), 0);
    const auto [from, end] = Searched(camera);
    EXPECT_EQ(from, start);
    ExpectOnDiskExactly(1, HeldForGap(camera, 0, from, end));
}

/// Thirty pictures a second with key pictures at 0.2 s and 0.7 s past each second, so that the first piece meets the
/// next at 300.2 s. The camera's replay is cut at that key picture the first time a replay comes to it, which is the
/// first piece's or, planned only once that piece has ended, the second's; and it reads only whole seconds, or not.
struct CutAtTheMeeting {
    bool wholeSeconds;
    bool firstPieceToo;
};

std::string NameOf(const CutAtTheMeeting& row) {
    return fmt::format("{}{}", row.wholeSeconds ? "InWholeSeconds" : "InFractions",
                       row.firstPieceToo ? "AndInTheFirstPiece" : "");
}

void PrintTo(const CutAtTheMeeting& row, std::ostream* out) {
    *out << NameOf(row);
}

class BackfillSeamsAtAMeetingCutAtItsKeyPicture : public Backfill,
                                                  public testing::WithParamInterface<CutAtTheMeeting> {};

INSTANTIATE_TEST_SUITE_P(Each, BackfillSeamsAtAMeetingCutAtItsKeyPicture,
                         testing::Values(CutAtTheMeeting{false, false}, CutAtTheMeeting{true, false},
                                         CutAtTheMeeting{true, true}),
                         [](const auto& test) { return NameOf(test.param); });

TEST_P(BackfillSeamsAtAMeetingCutAtItsKeyPicture, FilesThatPictureInTheSecondPiece) {
    Camera& camera = AddCamera();
    camera.Card().SetHabits({.refusesFractions = GetParam().wholeSeconds});
    const sys_seconds lost = LoseCamerasFor(6min);
    const sys_seconds start = SavedLossTime();
    camera.Card().Add({0, start + 200ms, lost + 1h, Live(1)});
    if (GetParam().firstPieceToo) camera.Card().Interrupt(0, start + 300200ms, Interruption::Cut);
    camera.Start();
    ASSERT_TRUE(RunUntilLogged("filling gap", 2));
    camera.Card().Interrupt(0, start + 300200ms, Interruption::Cut);
    ASSERT_TRUE(RunUntilLogged(kAllCompleted));

    EXPECT_EQ(Logged(kGivenUp), 0);
    const auto [from, end] = Searched(camera);
    const Footage written = OnDisk(1, kWholeDevice);
    EXPECT_THAT(Missing(HeldForGap(camera, 0, from, end), written), IsEmpty());
    EXPECT_THAT(Twice(written), IsEmpty());
}

/// A camera that stops at the end of each recording. Its recording ends and the next begins, off its cadence, in the
/// gap's last second: the picture that would have come next on that cadence lies past the second, and the next
/// recording's first does not.
struct OffCadence {
    std::string name;
    Habits habits;
    chrono::milliseconds last;  ///< From the gap's end to the old recording's last picture.
    chrono::milliseconds next;  ///< ... to the next recording's first.
    chrono::milliseconds period{1000};
    chrono::milliseconds nextLasts = 1h;
};

std::string NameOf(const OffCadence& row) {
    return row.name + NameOf(row.habits.atEnd);
}

void PrintTo(const OffCadence& row, std::ostream* out) {
    *out << NameOf(row);
}

std::vector<OffCadence> EveryOffCadence() {
    std::vector<OffCadence> rows;
    for (const auto atEnd : {Habits::AtEnd::Closes, Habits::AtEnd::FallsSilent}) {
        // A picture a second, 0.2 s past each: the next on the cadence would lie 0.2 s past the gap's last second.
        rows.push_back({"HalfASecondAfterTheLast", {.atEnd = atEnd}, 200ms, 700ms});
        rows.push_back({"JustAfterTheLast", {.atEnd = atEnd}, 200ms, 300ms});
    }
    // A picture every 2 s, the last half a second before the gap's last second, from a camera that opens the
    // recording of the second asked for: asked from just after that picture, it sends the old recording again.
    rows.push_back({"InTheNextSecondOfOneOpeningTheRecordingOfTheSecond",
                    {.atEnd = Habits::AtEnd::Closes, .opensRecordingOfSecond = true},
                    -500ms,
                    300ms,
                    2000ms});
    for (const auto atEnd : {Habits::AtEnd::Closes, Habits::AtEnd::FallsSilent}) {
        // The timeline lists the next recording up to the search's end, or it lasts less than the 3 s that a listing
        // may be off by: either way the stretch's listed end lies within them of the old recording's last picture.
        rows.push_back({"ListedUpToTheSearchsEnd", {.atEnd = atEnd, .listsUpToTheSearchsEnd = true}, 200ms, 700ms});
        rows.push_back({"ShorterThanAListingsRounding", {.atEnd = atEnd}, 200ms, 700ms, 1000ms, 2500ms});
        // So listed, at thirty pictures a second, and at one every five seconds.
        rows.push_back({"ThirtyASecondListedUpToTheSearchsEnd",
                        {.atEnd = atEnd, .listsUpToTheSearchsEnd = true},
                        970ms,
                        990ms,
                        33ms});
        rows.push_back({"OneEvery5sListedUpToTheSearchsEnd",
                        {.atEnd = atEnd, .listsUpToTheSearchsEnd = true},
                        200ms,
                        700ms,
                        kSparsePeriod});
    }
    return rows;
}

class BackfillSeamsNearTheGapsEnd : public Backfill, public testing::WithParamInterface<OffCadence> {};

INSTANTIATE_TEST_SUITE_P(Each, BackfillSeamsNearTheGapsEnd, testing::ValuesIn(EveryOffCadence()),
                         [](const auto& test) { return NameOf(test.param); });

TEST_P(BackfillSeamsNearTheGapsEnd, AsksForTheNextRecordingWhenTheOldCadenceWouldEndTheGap) {
    const OffCadence& row = GetParam();
    Camera& camera = AddCamera();
    camera.Card().SetHabits(row.habits);
    LoseCamerasFor(1min);
    camera.Start();
    // The gap's end is known once the camera is back, and it is searched some time later.
    ASSERT_TRUE(RunUntilLogged(kCreated));
    const sys_seconds end = LoggedGapEnd();
    // The old recording ends where the next begins, or at the end of its last picture's second.
    const Storage::Time last = end + row.last;
    const Storage::Time next = end + row.next;
    camera.Card().Add({0, last - row.period * 1800,
                       std::min<Storage::Time>(next, chrono::ceil<chrono::seconds>(last + 1ms)), Stored(1),
                       row.period});
    camera.Card().Add({0, next, next + row.nextLasts, Stored(2), row.period});
    ASSERT_TRUE(RunUntilLogged(kAllCompleted));

    EXPECT_EQ(ExpectFilledOnceWithoutAFailure(camera).second, end);
}

/// How the retry comes about.
enum class Retry { InTheSameRun, AfterAReload };

/// Two channels, whose pieces meet 301.2 s into the gap at a picture a second, 300.2 s in at thirty, or 315.2 s in
/// at one every five seconds.
struct Retried {
    Retry retry;
    Rate rate;
    /// The retry's search lists the last channel first.
    bool reordered = false;
};

std::string NameOf(const Retried& row) {
    return fmt::format("{}{}{}", row.retry == Retry::InTheSameRun ? "InTheSameRun" : "AfterAReload", NameOf(row.rate),
                       row.reordered ? "ListedTheOtherWayRound" : "");
}

void PrintTo(const Retried& row, std::ostream* out) {
    *out << NameOf(row);
}

std::vector<Retried> EveryRetry() {
    std::vector<Retried> rows;
    for (const Retry retry : {Retry::InTheSameRun, Retry::AfterAReload}) {
        rows.push_back({retry, kOne});
        rows.push_back({retry, kOne, true});
        rows.push_back({retry, kThirty, true});
        rows.push_back({retry, kFifth, true});
    }
    return rows;
}

class BackfillSeamsOfTheLastChannelRetried : public Backfill, public testing::WithParamInterface<Retried> {};

INSTANTIATE_TEST_SUITE_P(Each, BackfillSeamsOfTheLastChannelRetried, testing::ValuesIn(EveryRetry()),
                         [](const auto& test) { return NameOf(test.param); });

TEST_P(BackfillSeamsOfTheLastChannelRetried, BeginsItAtItsMeetingAndFilesNoPictureOfItTwice) {
    const Retried& row = GetParam();
    // Its CGI version names the channel in the replay path.
    Camera& camera = AddCamera(2);
    const sys_seconds lost = LoseCamerasFor(6min);
    const sys_seconds start = SavedLossTime();
    // From 0.2 s into the gap, a key picture every seventh picture, or every half second at thirty a second.
    for (const int channel : {0, 1}) {
        const sim::VideoFormat video = row.rate.period == 0ms ? Live(1 + channel) : KeyEvery(7, 1 + channel);
        camera.Card().Add({channel, start + 200ms, lost + 1h, video, row.rate.period});
    }
    // In the last channel's second piece: the gap's start has moved to its meeting, as the first channel's did not.
    camera.Card().Interrupt(1, start + 330s, Interruption::Stall);
    camera.Start();
    ASSERT_TRUE(RunUntilLogged(kWillRetry));
    camera.Card().ClearInterruptions();
    camera.Card().SetHabits({.listsLastChannelFirst = row.reordered});
    if (row.retry == Retry::AfterAReload) Reload();
    ASSERT_TRUE(RunUntilLogged(kAllCompleted));
    EXPECT_EQ(Logged(kGivenUp), 0);

    const auto [from, end] = Searched(camera);
    EXPECT_EQ(from, start);
    // The first channel is fetched again from the moved start, and may hold pictures twice.
    EXPECT_THAT(Missing(HeldForGap(camera, 0, from, end), OnDisk(1, 0)), IsEmpty());
    const Footage last = OnDisk(1, 1);
    EXPECT_THAT(Missing(HeldForGap(camera, 1, from, end), last), IsEmpty());
    // A reload is a gap too. Nothing else may be there.
    EXPECT_THAT(Missing(last, Held(camera, 1, from, Now())), IsEmpty());
    EXPECT_THAT(Twice(last), IsEmpty());
}

}  // namespace
}  // namespace test::backfill
