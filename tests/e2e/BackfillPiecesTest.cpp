/// The driver against footage that lies where its pieces and its asks end: at the gap's last instant, where two
/// pieces meet, behind a catch-up that takes longer than its wait for a silent camera, and over many recordings.
#include <fmt/format.h>
#include <gmock/gmock.h>

#include "e2e/Backfill.h"

namespace test::backfill {
namespace {

using Interruption = Storage::Interruption;

/// Twenty-five a second, a key picture every fifth.
constexpr sim::VideoFormat Pal(int scene) {
    return {.codec = sim::VideoCodec::H264, .frameRate = 25, .frames = 25, .keyInterval = 5, .scene = scene};
}

/// Into the gap, of the first picture of a recording that begins with a key picture inside it: every camera begins
/// the gap there, the pieces are counted from its second, and the pictures fall off whole seconds.
constexpr chrono::milliseconds kOffSecond{200};

sim::VideoFormat InScene(sim::VideoFormat format, int scene) {
    format.scene = scene;
    return format;
}

/// A camera whose picture falls at exactly the gap's end, which is the gap's last instant.
struct Ending {
    Rate rate;
    Habits habits;
    bool beginsRecording = false;  ///< That picture is the first of a recording.
};

std::string NameOf(const Ending& row) {
    constexpr std::array kAtEnd = {"", "Closing", "FallingSilent"};
    return NameOf(row.rate) + (row.beginsRecording ? "BeginningARecording" : "") +
           kAtEnd[static_cast<int>(row.habits.atEnd)];
}

void PrintTo(const Ending& row, std::ostream* out) {
    *out << NameOf(row);
}

class BackfillToTheGapsEnd : public Backfill, public testing::WithParamInterface<Ending> {};

INSTANTIATE_TEST_SUITE_P(Each, BackfillToTheGapsEnd,
                         testing::Values(Ending{kThirty}, Ending{{Pal(1)}}, Ending{kOne}, Ending{kFifth},
                                         Ending{kThirty, {}, true},
                                         Ending{kThirty, {.atEnd = Habits::AtEnd::Closes}, true},
                                         Ending{kOne, {.atEnd = Habits::AtEnd::FallsSilent}, true}),
                         [](const auto& test) { return NameOf(test.param); });

TEST_P(BackfillToTheGapsEnd, FilesThePictureAtItsLastInstantOnce) {
    const Ending& row = GetParam();
    Camera& camera = AddCamera();
    camera.Card().SetHabits(row.habits);
    LoseCamerasFor(1min);
    camera.Start();
    // The gap's end is known once the camera is back, and it is searched some time later.
    ASSERT_TRUE(RunUntilLogged(kCreated));
    const sys_seconds end = LoggedGapEnd();
    const sim::VideoFormat& format = row.rate.format;
    if (row.beginsRecording) {
        camera.Card().Add({0, end - 1h, end, format, row.rate.period});
        camera.Card().Add({0, end, end + 1h, InScene(format, 2), row.rate.period});
    } else {
        // Whole seconds before the end, so that a picture falls on it at every rate.
        camera.Card().Add({0, end - 1h, end + 1h, format, row.rate.period});
    }
    ASSERT_TRUE(RunUntilLogged(kAllCompleted));

    const auto [from, to] = ExpectFilledOnceWithoutAFailure(camera);
    EXPECT_EQ(to, end);
    EXPECT_TRUE(HeldForGap(camera, 0, from, to).contains(Milliseconds(end)));
    const bool stops = row.beginsRecording && row.habits.atEnd != Habits::AtEnd::PlaysOn;
    EXPECT_LE(camera.Card().Replays().size(),
              static_cast<std::size_t>(Logged("filling gap")) + kAsksPerStop * stops + kAskAtTheGapsEnd);
}

/// A camera that sends a replay in real time and begins it at an index point, stopped 15 s into an index block:
/// taken up, it sends 15 s of pictures that were filed already before it brings a new one.
struct CaughtUp {
    Rate rate;
    Interruption stop;  ///< Cut closes the connection; Hold falls silent.
};

std::string NameOf(const CaughtUp& row) {
    return NameOf(row.rate) + (row.stop == Interruption::Cut ? "Closing" : "FallingSilent");
}

void PrintTo(const CaughtUp& row, std::ostream* out) {
    *out << NameOf(row);
}

class BackfillOfACatchUp : public Backfill, public testing::WithParamInterface<CaughtUp> {};

INSTANTIATE_TEST_SUITE_P(Each, BackfillOfACatchUp,
                         testing::Values(CaughtUp{kThirty, Interruption::Cut}, CaughtUp{kThirty, Interruption::Hold},
                                         CaughtUp{kOne, Interruption::Cut}, CaughtUp{kOne, Interruption::Hold},
                                         CaughtUp{kFifth, Interruption::Cut}, CaughtUp{kFifth, Interruption::Hold}),
                         [](const auto& test) { return NameOf(test.param); });

TEST_P(BackfillOfACatchUp, WaitsForItHoweverLongItTakesToComeBackToTheLastFiledPicture) {
    Camera& camera = AddCamera();
    camera.Card().SetHabits({.seek = Habits::Seek::IndexPoint, .sendsInRealTime = true});
    const sys_seconds lost = LoseCamerasFor(1min);
    const sys_seconds start = SavedLossTime();
    // An hour before the gap, so that index blocks begin at its start and every 20 s after it.
    camera.Card().Add({0, start - 1h, lost + 1h, GetParam().rate.format, GetParam().rate.period});
    camera.Card().Interrupt(0, start + Storage::kIndexBlock + 15s, GetParam().stop);
    camera.Start();
    ASSERT_TRUE(RunUntilLogged(kAllCompleted));

    EXPECT_EQ(ExpectFilledOnceWithoutAFailure(camera).first, start);
    EXPECT_LE(camera.Card().Replays().size(), static_cast<std::size_t>(Logged("filling gap")) + kAsksPerStop);
}

/// A camera whose gap is two pieces, which meet 300 s into it between two key pictures.
struct Meeting {
    std::string camera;
    Habits habits;
    Rate rate;
};

/// A key picture every seventh, which the 300th after one is not.
constexpr sim::VideoFormat EverySeventhKey(int scene) {
    return {.codec = sim::VideoCodec::H264, .frameRate = 3, .frames = 21, .keyInterval = 7, .scene = scene};
}

std::vector<Meeting> EveryMeeting() {
    using enum Habits::Seek;
    const std::vector<std::pair<std::string, Habits>> seeks = {
        {"KeyBefore", {}},
        {"KeyAfter", {.seek = KeyAfter}},
        {"Exact", {.seek = Exact}},
        {"InWholeSeconds", {.refusesFractions = true}},
    };
    std::vector<Meeting> rows;
    for (const auto& [name, habits] : seeks) {
        // Key pictures 0.2 s and 0.7 s after each second: the meeting lies between those at 299.7 s and 300.2 s.
        rows.push_back({name, habits, kThirty});
        // Between the key pictures at 294.2 s and 301.2 s.
        rows.push_back({name, habits, {EverySeventhKey(1), 1000ms}});
        // Between those at 280.2 s and 315.2 s.
        rows.push_back({name, habits, {EverySeventhKey(1), 5000ms}});
    }
    return rows;
}

std::string NameOf(const Meeting& row) {
    return row.camera + NameOf(row.rate);
}

void PrintTo(const Meeting& row, std::ostream* out) {
    *out << NameOf(row);
}

class BackfillOverTwoPieces : public Backfill, public testing::WithParamInterface<Meeting> {};

INSTANTIATE_TEST_SUITE_P(Each, BackfillOverTwoPieces, testing::ValuesIn(EveryMeeting()),
                         [](const auto& test) { return NameOf(test.param); });

TEST_P(BackfillOverTwoPieces, FilesThePicturesWhereTheyMeetOnceAndBeginsEachFileWithAKeyPicture) {
    const Meeting& row = GetParam();
    Camera& camera = AddCamera();
    camera.Card().SetHabits(row.habits);
    const sys_seconds lost = LoseCamerasFor(6min);
    const sys_seconds start = SavedLossTime();
    camera.Card().Add({0, start + kOffSecond, lost + 1h, row.rate.format, row.rate.period});
    camera.Start();
    ASSERT_TRUE(RunUntilLogged(kAllCompleted));

    const auto [from, to] = ExpectFilledOnceWithoutAFailure(camera);
    EXPECT_EQ(from, start);
    EXPECT_EQ(Logged("filling gap"), 2);
    EXPECT_LE(camera.Card().Replays().size(), 2U + kAskAtTheGapsEnd);
}

/// A camera that begins a recording of a few seconds at every change of motion, and stops at the end of each.
struct Busy {
    Rate rate;
    Habits habits;
    chrono::milliseconds length{7500};  ///< Of a recording: 40 of them fill a piece.
};

/// Of the two pieces that the short recordings take up.
constexpr chrono::seconds kBusyTime{360};

std::string NameOf(const Busy& row) {
    return fmt::format("{}Of{}msRecordings{}{}", NameOf(row.rate), row.length.count(),
                       row.habits.atEnd == Habits::AtEnd::Closes ? "Closing" : "FallingSilent",
                       row.habits.opensRecordingOfSecond ? "OpeningTheRecordingOfTheSecond" : "");
}

std::vector<Busy> EveryBusyScene() {
    using enum Habits::AtEnd;
    std::vector<Busy> rows;
    for (const auto atEnd : {Closes, FallsSilent}) {
        // Taken up at each end from the key picture before, which brings it again, and from just after.
        rows.push_back({kThirty, {.atEnd = atEnd}});
        rows.push_back({kOne, {.atEnd = atEnd}});
        // Asked from just after, it opens the same recording again; from the next second, the next one.
        rows.push_back({kOne, {.atEnd = atEnd, .opensRecordingOfSecond = true}});
    }
    // Sixty in a piece.
    rows.push_back({kOne, {.atEnd = Closes}, 5000ms});
    return rows;
}

void PrintTo(const Busy& row, std::ostream* out) {
    *out << NameOf(row);
}

class BackfillOfShortRecordings : public Backfill, public testing::WithParamInterface<Busy> {};

INSTANTIATE_TEST_SUITE_P(Each, BackfillOfShortRecordings, testing::ValuesIn(EveryBusyScene()),
                         [](const auto& test) { return NameOf(test.param); });

TEST_P(BackfillOfShortRecordings, IsNeverGivenUpWhileEachAskBringsNewPictures) {
    const Busy& row = GetParam();
    Camera& camera = AddCamera();
    camera.Card().SetHabits(row.habits);
    const sys_seconds lost = LoseCamerasFor(6min);
    const sys_seconds start = SavedLossTime();
    // Each begins with the picture after the last of the one before, inside a second.
    const Storage::Time first = start + kOffSecond;
    const auto recordings = static_cast<std::size_t>(kBusyTime / row.length);
    for (std::size_t recording = 0; recording < recordings; ++recording) {
        const Storage::Time begin = first + row.length * recording;
        camera.Card().Add({.start = begin,
                           .end = begin + row.length,
                           .video = row.rate.format,
                           .period = row.rate.period,
                           .separate = true});
    }
    camera.Card().Add({.start = first + kBusyTime,
                       .end = lost + 1h,
                       .video = row.rate.format,
                       .period = row.rate.period,
                       .separate = true});
    camera.Start();
    ASSERT_TRUE(RunUntilLogged(kAllCompleted));

    const auto [from, to] = ExpectFilledOnceWithoutAFailure(camera);
    ASSERT_GT(to, first + kBusyTime);
    EXPECT_EQ(Logged("filling gap"), 2);
    // One that opens the recording of the second asked for is asked once more where a recording reaches into the
    // second after its last picture.
    const std::size_t asksPerStop = kAsksPerStop + (row.habits.opensRecordingOfSecond ? 1 : 0);
    EXPECT_LE(camera.Card().Replays().size(), 2 + asksPerStop * recordings);
}

}  // namespace
}  // namespace test::backfill
