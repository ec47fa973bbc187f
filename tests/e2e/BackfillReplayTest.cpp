/// The driver against cameras that differ in where a replay begins, how long it goes on, what they refuse, and what
/// goes wrong in it.
#include <fmt/format.h>
#include <gmock/gmock.h>

#include "e2e/Backfill.h"

namespace test::backfill {
namespace {

using Interruption = Storage::Interruption;

/// How the camera keeps the gap's footage.
enum class Keeping {
    Continuously,       ///< In one recording, from long before the gap until long after it.
    InTwoThatMeet,      ///< The second recording begins with the picture after the first's last, inside a second.
    InTwoOnTheSecond,   ///< The first ends inside a second, and the second begins on the next one.
    WithEventsInside,   ///< As Continuously, with 5 s events listed inside it every 15 s.
    WithAnEventAcross,  ///< As InTwoThatMeet, with an event listed across the second where they meet.
};

/// Half-way through the gap, and between two key pictures at every rate.
constexpr chrono::milliseconds kHalfWay{30200};

struct Replaying {
    std::string camera;
    Habits habits;
    Keeping keeping = Keeping::Continuously;
    chrono::milliseconds period{};  ///< Between pictures; none is thirty a second.
    /// At kHalfWay.
    std::optional<Interruption> fault;
    int slices = 1;
};

constexpr std::array kKeepings = {"Continuously", "InTwoThatMeet", "InTwoOnTheSecond", "WithEventsInside",
                                  "WithAnEventAcross"};
constexpr std::array kFaults = {"Cut", "Held", "Stalled", "Repeating", "Rewinding"};

std::string NameOf(const Replaying& row) {
    const std::string rate = row.period == 0ms ? "" : fmt::format("Every{}ms", row.period.count());
    const std::string fault = row.fault ? kFaults[static_cast<int>(*row.fault)] : "";
    return row.camera + kKeepings[static_cast<int>(row.keeping)] + fault + rate;
}

/// A key picture at the gap's start, whatever the rate: at thirty a second one every half second, else one every
/// three pictures.
sim::VideoFormat Format(const Replaying& row, int scene) {
    sim::VideoFormat format = row.period == 0ms ? Live(scene) : Stored(scene);
    format.slices = row.slices;
    return format;
}

/// For a gap from `start` into the minute after `lost`.
void Keep(Storage& card, const Replaying& row, sys_seconds start, sys_seconds lost) {
    const chrono::milliseconds period = row.period;
    const auto meet = [&](chrono::milliseconds second) {
        card.Add({0, start - 1h, start + 3500ms, Format(row, 1), period});
        card.Add({0, start + second, lost + 1h, Format(row, 2), period});
    };
    switch (row.keeping) {
    case Keeping::Continuously:
    case Keeping::WithEventsInside:
        card.Add({0, start - 1h, lost + 1h, Format(row, 1), period});
        break;
    case Keeping::InTwoThatMeet:
    case Keeping::WithAnEventAcross:
        meet(3500ms);
        break;
    case Keeping::InTwoOnTheSecond:
        meet(4000ms);
        break;
    }
    if (row.keeping == Keeping::WithEventsInside) {
        for (auto event = start + 1s; event < lost + 2min; event += 15s) card.Add(Storage::Event{0, event, event + 5s});
    }
    if (row.keeping == Keeping::WithAnEventAcross) card.Add(Storage::Event{0, start + 2s, start + 6s});
    if (row.fault) card.Interrupt(0, start + kHalfWay, *row.fault);
}

/// The times that a replay stops short of its range's end: where it goes wrong, at the end of a recording inside
/// a piece when the camera stops there, and after each replay's share of pictures. Without markers, a camera's
/// last picture counts only once it has stopped at it twice.
std::size_t Stops(const Replaying& row, std::size_t pictures) {
    const Habits& habits = row.habits;
    std::size_t stops = row.fault && *row.fault != Interruption::Rewind ? 1 : 0;
    const bool stopsAtEnds = habits.atEnd != Habits::AtEnd::PlaysOn || habits.opensRecordingOfSecond;
    if (stopsAtEnds && (row.keeping == Keeping::InTwoThatMeet || row.keeping == Keeping::InTwoOnTheSecond ||
                        row.keeping == Keeping::WithAnEventAcross)) {
        ++stops;
    }
    // Each replay but the first begins again at the key picture before the last that was filed.
    const std::size_t keyInterval = static_cast<std::size_t>(Format(row, 1).keyInterval);
    if (habits.picturesPerReplay) stops += pictures / (*habits.picturesPerReplay - keyInterval + 1);
    if (!habits.setsMarker) ++stops;
    return stops;
}

/// One that opens the recording of the second asked for is asked from each second that the last recording reaches
/// into, up to a picture interval after its last picture.
std::size_t AsksPerStop(const Replaying& row) {
    const auto seconds = static_cast<std::size_t>(chrono::floor<chrono::seconds>(row.period).count());
    return kAsksPerStop + (row.habits.opensRecordingOfSecond && seconds > 1 ? seconds - 1 : 0);
}

/// Some twenty seconds of pictures.
std::size_t ReplayLimit(chrono::milliseconds period) {
    return period == 0ms ? 600 : static_cast<std::size_t>(20s / period);
}

std::vector<Replaying> EveryCamera() {
    using enum Habits::AtEnd;
    using enum Habits::Seek;
    using enum Interruption;
    const std::vector<std::pair<std::string, Habits>> seeks = {
        {"KeyBefore", {}},
        {"KeyAfter", {.seek = KeyAfter}},
        {"Exact", {.seek = Exact}},
        {"InWholeSeconds", {.refusesFractions = true}},
        {"WithoutMarkers", {.setsMarker = false}},
        {"InRealTime", {.sendsInRealTime = true}},
        {"FromIndexPoints", {.seek = IndexPoint}},
    };
    std::vector<Replaying> rows;
    for (const chrono::milliseconds period : {0ms, 1000ms, 5000ms}) {
        for (auto [name, habits] : seeks) {
            rows.push_back({name, habits, Keeping::Continuously, period, Cut});
            rows.push_back({name, habits, Keeping::WithEventsInside, period, Hold});
            // A camera that reads only whole seconds, and stops at the end of each recording, cannot be asked for
            // what the next recording holds of the second in which the last one ended.
            const bool wholeSeconds = habits.refusesFractions;
            habits.atEnd = FallsSilent;
            rows.push_back({name, habits, wholeSeconds ? Keeping::InTwoOnTheSecond : Keeping::InTwoThatMeet, period});
            habits.atEnd = wholeSeconds ? PlaysOn : Closes;
            rows.push_back({name, habits, Keeping::WithAnEventAcross, period});
        }
        const std::size_t limit = ReplayLimit(period);
        rows.push_back(
            {"KeyAfterLimited", {.seek = KeyAfter, .picturesPerReplay = limit}, Keeping::Continuously, period});
        rows.push_back({"Limited", {.atEnd = Closes, .picturesPerReplay = limit}, Keeping::InTwoThatMeet, period});
        for (const auto atEnd : {FallsSilent, Closes}) {
            rows.push_back({atEnd == Closes ? "ClosingRecordingOfSecond" : "RecordingOfSecond",
                            {.atEnd = atEnd, .opensRecordingOfSecond = true},
                            Keeping::InTwoOnTheSecond,
                            period});
        }
        // Taken up at a recording's end, it sends again the few seconds from the index point before it.
        rows.push_back({"InRealTimeFromIndexPoints",
                        {.atEnd = FallsSilent, .seek = IndexPoint, .sendsInRealTime = true},
                        Keeping::InTwoThatMeet,
                        period});
        rows.push_back({"InRealTimeFromIndexPoints",
                        {.atEnd = Closes, .seek = IndexPoint, .sendsInRealTime = true},
                        Keeping::WithAnEventAcross,
                        period});
        rows.push_back({"KeyBefore", {}, Keeping::Continuously, period, Repeat});
        rows.push_back({"KeyAfter", {.seek = KeyAfter}, Keeping::Continuously, period, Rewind});
    }
    // Sent from where it is asked, what comes before the answer is new.
    rows.push_back({"AnsweringLate", {.seek = Exact, .sendsBeforeAnswer = true}, Keeping::Continuously, {}, Hold});
    rows.push_back({"AnsweringLateWithoutMarkers",
                    {.seek = Exact, .setsMarker = false, .sendsBeforeAnswer = true},
                    Keeping::Continuously,
                    {},
                    Hold});
    // It sends what is left of the held replay, with the rest of the picture that it held in, before the new one.
    rows.push_back({"QueuingPlays", {.queuesPlays = true}, Keeping::Continuously, {}, Hold});
    rows.push_back({"QueuingPlaysWithoutMarkers",
                    {.setsMarker = false, .queuesPlays = true},
                    Keeping::Continuously,
                    1000ms,
                    Hold});
    rows.push_back({"QueuingPlays", {.atEnd = FallsSilent, .queuesPlays = true}, Keeping::InTwoThatMeet, 1000ms});
    rows.push_back({"ForgettingSessions", {.forgetsStoppedSessions = true}, Keeping::Continuously, {}, Hold});
    rows.push_back(
        {"ForgettingSessions", {.atEnd = FallsSilent, .forgetsStoppedSessions = true}, Keeping::InTwoThatMeet, 5000ms});
    return rows;
}

class BackfillFromACamera : public Backfill, public testing::WithParamInterface<Replaying> {
protected:
    /// With the row's footage and habits, after an outage. Returns the gap's start.
    sys_seconds StoreAndReturn() {
        camera_.Card().SetHabits(GetParam().habits);
        const sys_seconds lost = LoseCamerasFor(1min);
        const sys_seconds start = SavedLossTime();
        Keep(camera_.Card(), GetParam(), start, lost);
        camera_.Start();
        return start;
    }

    Camera& camera_ = AddCamera();
};

INSTANTIATE_TEST_SUITE_P(Each, BackfillFromACamera, testing::ValuesIn(EveryCamera()),
                         [](const auto& test) { return NameOf(test.param); });

TEST_P(BackfillFromACamera, FilesEveryPictureThatItHoldsForTheGapOnceWhereverItsReplaysBeginAndStop) {
    const sys_seconds start = StoreAndReturn();
    ASSERT_TRUE(RunUntilLogged(kAllCompleted));

    const auto [from, to] = ExpectFilledOnceWithoutAFailure(camera_);
    EXPECT_EQ(from, start);
    const std::size_t pictures = camera_.Card().Recorded(0, from, to).size();
    EXPECT_LE(camera_.Card().Replays().size(), static_cast<std::size_t>(Logged("filling gap")) +
                                                   AsksPerStop(GetParam()) * Stops(GetParam(), pictures) +
                                                   kAskAtTheGapsEnd);
}

/// The camera cannot read its card at a picture half-way through the gap.
class BackfillFromAStalledCamera : public BackfillFromACamera {};

INSTANTIATE_TEST_SUITE_P(
    Each, BackfillFromAStalledCamera,
    testing::Values(
        Replaying{"KeyBefore", {}, Keeping::Continuously, {}, Interruption::Stall},
        Replaying{"KeyAfter", {.seek = Habits::Seek::KeyAfter}, Keeping::Continuously, 1000ms, Interruption::Stall},
        Replaying{"InWholeSeconds", {.refusesFractions = true}, Keeping::Continuously, {}, Interruption::Stall},
        Replaying{"WithoutMarkers", {.setsMarker = false}, Keeping::Continuously, {}, Interruption::Stall},
        Replaying{"ExactWithoutMarkers",
                  {.seek = Habits::Seek::Exact, .setsMarker = false},
                  Keeping::Continuously,
                  1000ms,
                  Interruption::Stall}),
    [](const auto& test) { return NameOf(test.param); });

TEST_P(BackfillFromAStalledCamera, FailsTwiceAndKeepsEveryPictureBeforeTheStallOnceAndWhole) {
    const sys_seconds start = StoreAndReturn();
    ASSERT_TRUE(RunUntilLogged(kGivenUp));

    EXPECT_EQ(Logged(kWillRetry), 1);
    EXPECT_EQ(Logged(kCompleted), 0);
    // Each attempt asks for its range, and asks again at the stall and once more after each picture that the stall
    // tears in a replay from there on.
    EXPECT_LE(camera_.Card().Replays().size(), 2 * (1 + 2 * kAsksPerStop));
    // Without markers, the end of the last picture before the stall never shows, and no ask brings the next.
    Footage before = Held(camera_, 0, start, start + kHalfWay);
    if (!GetParam().habits.setsMarker) before.erase(std::prev(before.end()));
    ExpectOnDiskExactly(1, before);
}

}  // namespace
}  // namespace test::backfill
