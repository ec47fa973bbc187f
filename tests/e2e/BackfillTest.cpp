#include <fmt/chrono.h>
#include <gmock/gmock.h>

#include "e2e/Backfill.h"
#include "support/FileSizeLimit.h"

namespace test::backfill {
namespace {

TEST_F(Backfill, AnOutageIsFilledWithEveryPictureWhileLiveVideoRunsOn) {
    Camera& camera = AddCamera();
    const sys_seconds lost = LoseCamerasFor(11min);
    camera.Card().Add({0, lost - 1h, lost + 400s, Stored(1)});
    camera.Card().Add({0, lost + 400s, lost + 402s, Stored(kLargeScene)});
    camera.Card().Add({0, lost + 500s, lost + 1h, Stored(3)});
    const sys_seconds back = Now();
    camera.Start();
    ASSERT_TRUE(RunUntilLogged(kCreated));
    const sys_seconds reconnected = Now();
    ASSERT_TRUE(RunUntilLogged(kAllCompleted));

    EXPECT_EQ(camera.Http().Count(kTimeline), 1U);
    const auto [from, to] = Searched(camera);
    EXPECT_TRUE(from >= lost - 10s && from <= noticed_ - 10s);
    EXPECT_TRUE(to >= back && to <= reconnected);
    // The first piece, asked for thirty seconds past its five minutes, goes on to the key picture there, where the
    // next begins, and is let go there, whether or not the camera has sent all that it was asked for by then.
    // The two recordings that meet are one stretch, which ends a second after its listed end. Its last picture lies
    // a third of a second before that end, so the camera is asked again on the same connection: from the key
    // picture before it, which brings nothing new, and after it. Every other range is asked for a second past its
    // end, and the gap's last one, inside the listing, thirty seconds past the second in which the gap ends: it too is
    // let go once the picture after the gap's end has come.
    EXPECT_THAT(camera.Card().Replays(),
                ElementsAre(FieldsAre(0, from, from + 330s, _), FieldsAre(0, from + 300s, lost + 404s, State::Sent),
                            FieldsAre(0, lost + 401s, lost + 404s, State::Sent),
                            FieldsAre(0, lost + 401667ms, lost + 404s, State::Sent),
                            FieldsAre(0, lost + 500s, to + 31s, testing::AnyOf(State::Sent, State::Abandoned))));
    EXPECT_THAT(recorder_.Disk().Requests(), ElementsAre(FieldsAre(_, 1, true, 1)));
    EXPECT_THAT(camera.Refusals(), IsEmpty());
    EXPECT_TRUE(WaitUntil(HasSavedNoWork));

    // Each step of the clock has waited for a live picture, and they all came from one session.
    EXPECT_EQ(camera.Media().Count("PLAY"), 1U + 5U);
    EXPECT_EQ(camera.Media().Count("TEARDOWN"), 3U);

    EXPECT_EQ(Files().size(), 3U);
    ExpectOnDiskExactly(1, HeldForGap(camera, 0, from, to));
    EXPECT_GT(largestPicture_, 64U * 1024);
}

class BackfillCodec : public Backfill, public testing::WithParamInterface<Codec> {};

INSTANTIATE_TEST_SUITE_P(Other, BackfillCodec,
                         testing::Values(Codec{sim::VideoCodec::H265, 134, "hevc"},
                                         Codec{sim::VideoCodec::Jpeg, 128, "mjpeg"}),
                         testing::PrintToStringParamName());

TEST_P(BackfillCodec, IsFiledUnderItsOwnType) {
    codec_ = GetParam();
    Camera& camera = AddCamera();
    const sys_seconds lost = LoseCamerasFor(20s);
    camera.Card().Add({0, lost - 5s, lost + 10s, Stored(1, codec_.id)});
    camera.Start();
    ASSERT_TRUE(RunUntilLogged(kAllCompleted));
    ExpectOnDiskExactly(1, Held(camera, 0, Searched(camera).first, lost + 10s));
}

class BackfillCutOnChannel : public Backfill, public testing::WithParamInterface<int> {};

INSTANTIATE_TEST_SUITE_P(Each, BackfillCutOnChannel, testing::Values(0, 1), testing::PrintToStringParamName());

TEST_P(BackfillCutOnChannel, CoversBothChannelsAfterAReload) {
    Camera& camera = AddCamera(2);
    const sys_seconds lost = LoseCamerasFor(6min);
    for (const int channel : {0, 1}) {
        camera.Card().Add({channel, lost - 1h, lost + 310s, Stored(1 + channel)});
        camera.Card().Add({channel, lost + 315s, lost + 1h, Stored(1 + channel)});
    }
    // In the second piece, and after the end of a recording, which must not pass for the end of the piece.
    camera.Card().Interrupt(GetParam(), lost + 330s, Storage::Interruption::Stall);
    camera.Start();
    ASSERT_TRUE(RunUntilLogged(kWillRetry));
    EXPECT_EQ(Logged("failed with error 4 attempting to downloading"), 1);
    EXPECT_EQ(camera.Card().Replays().back().state, State::Abandoned);

    camera.Card().ClearInterruptions();
    Reload();
    ASSERT_TRUE(RunUntilLogged(kAllCompleted));
    EXPECT_EQ(LoggedByBackfill("failed"), 0);

    const auto [from, to] = Searched(camera);
    for (const int channel : {0, 1}) {
        SCOPED_TRACE(channel);
        const Footage written = OnDisk(1, channel);
        EXPECT_THAT(Missing(HeldForGap(camera, channel, from, to), written), IsEmpty());
        // The reload is a gap too. Nothing else may be there, and nothing twice.
        EXPECT_THAT(Missing(written, Held(camera, channel, from, Now())), IsEmpty());
        EXPECT_EQ(std::ranges::adjacent_find(written), written.end());
    }
    EXPECT_THAT(recorder_.Disk().Requests(), testing::Each(FieldsAre(_, 1, true, 1)));
}

TEST_F(Backfill, TheChannelsOfAnOldEncodersSecondBankHaveFilesOfTheirOwn) {
    cgiVersion_ = "2.5.2";
    Camera& camera = AddCamera(6, {.options = "#bank=2"});
    const sys_seconds lost = LoseCamerasFor(20s);
    for (const int input : {0, 1}) camera.Card().Add({4 + input, lost - 5s, lost + 10s, Stored(1 + input)});
    camera.Start();
    ASSERT_TRUE(RunUntilLogged(kAllCompleted));
    for (const int input : {0, 1}) {
        EXPECT_EQ(OnDisk(1, input), Held(camera, 4 + input, Searched(camera).first, lost + 10s)) << input;
    }
}

TEST_F(Backfill, AnOldCameraWithTwoInputsFillsItsFirstChannelOnceAndReportsTheSecondNotFilled) {
    cgiVersion_ = "2.5.2";
    Camera& camera = AddCamera(2);
    const sys_seconds lost = LoseCamerasFor(20s);
    for (const int channel : {0, 1}) camera.Card().Add({channel, lost - 5s, lost + 10s, Stored(1 + channel)});
    camera.Start();
    ASSERT_TRUE(RunUntilLogged(kAllCompleted));

    EXPECT_EQ(recorder_.CountLogs("left the gap unfilled on channel 1, which this camera cannot replay. This operation "
                                  "has failed.",
                                  75),
              1);
    EXPECT_EQ(Logged(kCompleted), 0);
    EXPECT_EQ(Logged(kWillRetry), 0);
    EXPECT_EQ(camera.Http().Count(kTimeline), 1U);
    const auto [from, to] = Searched(camera);
    EXPECT_THAT(camera.Card().Replays(), ElementsAre(FieldsAre(0, lost - 5s, lost + 12s, State::Sent),
                                                     FieldsAre(0, lost + 9s, lost + 12s, State::Sent),
                                                     FieldsAre(0, lost + 9667ms, lost + 12s, State::Sent)));
    EXPECT_EQ(Logged("RimVault - open PS file"), 1);
    EXPECT_EQ(Files().size(), 1U);
    ExpectOnDiskExactly(1, HeldForGap(camera, 0, from, to));
    EXPECT_THAT(recorder_.Disk().Requests(), ElementsAre(FieldsAre(_, 1, true, 1)));
}

TEST_F(Backfill, AnOldCameraWhoseFirstChannelIsRetriedStillReportsTheSecondNotFilled) {
    cgiVersion_ = "2.5.2";
    Camera& camera = AddCamera(2);
    const sys_seconds lost = LoseCamerasFor(6min);
    camera.Card().Add({0, lost - 1h, lost + 1h, Stored(1)});
    // Only in the first piece, which the retry does not need again.
    camera.Card().Add({1, lost - 5s, lost + 60s, Stored(2)});
    camera.Card().Interrupt(0, lost + 330s, Storage::Interruption::Stall);
    camera.Start();
    ASSERT_TRUE(RunUntilLogged(kWillRetry));
    camera.Card().ClearInterruptions();
    ASSERT_TRUE(RunUntilLogged(kAllCompleted));

    EXPECT_EQ(Logged(kWillRetry), 1);
    EXPECT_EQ(recorder_.CountLogs("left the gap unfilled on channel 1, which this camera cannot replay", 75), 1);
    EXPECT_EQ(Logged(kCompleted), 0);
    const auto [from, to] = Searched(camera);
    EXPECT_THAT(Missing(HeldForGap(camera, 0, from, to), OnDisk(1, kWholeDevice)), IsEmpty());
}

TEST_F(Backfill, AMinuteInsideARecordingOfDaysReservesWhatTheMinuteNeeds) {
    Camera& camera = AddCamera();
    const sys_seconds lost = LoseCamerasFor(50s);
    camera.Card().Add({0, lost - chrono::days(14), lost + chrono::days(1), Stored(1)});
    camera.Start();
    ASSERT_TRUE(RunUntilLogged(kAllCompleted));
    EXPECT_EQ(Logged(kCompleted), 1);
    EXPECT_EQ(Logged("requesting disk space reservation of 1 GB"), 1);
    EXPECT_THAT(recorder_.Disk().Requests(), ElementsAre(FieldsAre(_, 1, true, 1)));
    const auto [from, to] = Searched(camera);
    ExpectOnDiskExactly(1, HeldForGap(camera, 0, from, to));
}

std::vector<Habits> EveryWayToEndARecording() {
    std::vector<Habits> ways{{.atEnd = Habits::AtEnd::PlaysOn}};
    for (const auto listing : {Habits::Listing::Truncated, Habits::Listing::RoundedUp, Habits::Listing::Late}) {
        for (const auto atEnd : {Habits::AtEnd::Closes, Habits::AtEnd::FallsSilent}) {
            for (const bool marksEnd : {true, false}) ways.push_back({listing, atEnd, marksEnd});
        }
    }
    return ways;
}

std::string NameOf(const Habits& habits) {
    if (habits.atEnd == Habits::AtEnd::PlaysOn) return "PlaysOn";
    constexpr const char* kListings[] = {"Whole", "Truncated", "RoundedUp", "Late"};
    return fmt::format("{}{}{}{}", kListings[static_cast<int>(habits.listing)],
                       habits.atEnd == Habits::AtEnd::Closes ? "Closes" : "FallsSilent",
                       habits.marksEnd ? "WithMark" : "WithoutMark", habits.refusesFractions ? "InWholeSeconds" : "");
}

class BackfillOverABreak : public Backfill, public testing::WithParamInterface<Habits> {};

INSTANTIATE_TEST_SUITE_P(Each, BackfillOverABreak, testing::ValuesIn(EveryWayToEndARecording()),
                         [](const auto& test) { return NameOf(test.param); });

TEST_P(BackfillOverABreak, FetchesBothRecordingsHoweverTheCameraEndsTheFirst) {
    Camera& camera = AddCamera();
    camera.Card().SetHabits(GetParam());
    const sys_seconds lost = LoseCamerasFor(1min);
    // The camera restarted in the gap: its storage breaks, and the next recording begins three seconds later.
    camera.Card().Add({0, lost - 1h, lost + 3s, Stored(1)});
    camera.Card().Add({0, lost + 6s, lost + 1h, Stored(2)});
    camera.Start();
    ASSERT_TRUE(RunUntilLogged(kAllCompleted));

    ExpectFilledOnceWithoutAFailure(camera);
    EXPECT_EQ(Logged("went quiet"), 0);
    EXPECT_EQ(Logged("was lost during a download"), 0);
}

TEST_F(Backfill, ARecordingListedAsEndingFiveMinutesIntoTheGapIsWhole) {
    Camera& camera = AddCamera();
    camera.Card().SetHabits({Habits::Listing::Late, Habits::AtEnd::FallsSilent, false});
    const sys_seconds lost = LoseCamerasFor(6min);
    const sys_seconds start = SavedLossTime();
    // Its last picture lies a third of a second before 299 s into the gap, and it is listed as ending at 300 s.
    camera.Card().Add({0, start - 1h, start + 299s, Stored(1)});
    camera.Card().Add({0, start + 320s, lost + 1h, Stored(2)});
    camera.Start();
    ASSERT_TRUE(RunUntilLogged(kAllCompleted));

    EXPECT_EQ(Logged(kCompleted), 1);
    EXPECT_EQ(Logged("went quiet"), 0);
    const auto [from, to] = Searched(camera);
    EXPECT_EQ(from, start);
    ExpectOnDiskExactly(1, HeldForGap(camera, 0, from, to));
}

class BackfillOfFewPictures : public Backfill, public testing::WithParamInterface<chrono::milliseconds> {};

INSTANTIATE_TEST_SUITE_P(Each, BackfillOfFewPictures, testing::Values(2s, 5s),
                         [](const auto& test) { return fmt::format("Every{}s", test.param / 1s); });

TEST_P(BackfillOfFewPictures, CompletesEveryPieceWhateverTheTimeBetweenPictures) {
    Camera& camera = AddCamera();
    const sys_seconds lost = LoseCamerasFor(11min);
    // Its pictures fall on the ends of the pieces, which are counted from the gap's start, so that the last picture
    // of each piece lies a whole period before its end.
    const sys_seconds start = SavedLossTime();
    camera.Card().Add({0, start - 1h, lost + 1h, Sparse(), GetParam()});
    camera.Start();
    ASSERT_TRUE(RunUntilLogged(kAllCompleted));

    EXPECT_EQ(ExpectFilledOnceWithoutAFailure(camera).first, start);
    EXPECT_EQ(camera.Card().Replays().size(), 3U);
}

/// How a camera has stored a gap's footage.
enum class Layout {
    /// A new recording begins with the picture after the last of the one before, inside a second.
    MeetInsideASecond,
    /// A recording all the time, and 5 s events listed inside it every 15 s.
    EventsInsideARecording,
    /// A recording of 5 s every 15 s, and nothing between.
    EventsAlone,
    /// As EventsAlone, with the replay of one of them cut 2 s before its end.
    CutBeforeItsEnd,
    /// A recording listed without its end, and another 5 s after it stopped.
    ListedWithoutItsEnd,
};

struct Storing {
    Layout layout;
    Habits habits;
    chrono::milliseconds period{};  ///< Between pictures; none is thirty a second.
};

constexpr chrono::seconds kEventLength{5};
constexpr chrono::seconds kEventPeriod{15};

/// For a gap from `start` into the minute after `lost`.
void Fill(Storage& card, const Storing& storing, sys_seconds start, sys_seconds lost) {
    const chrono::milliseconds period = storing.period;
    const auto format = [&](int scene) { return period == 0ms ? Live(scene) : Sparse(scene); };
    const auto events = [&](const auto& add) {
        for (auto event = start + 1s; event < lost + 2min; event += kEventPeriod) add(event);
    };
    switch (storing.layout) {
    case Layout::MeetInsideASecond:
        card.Add({0, start - 1h, start + 3500ms, format(1), period});
        card.Add({0, start + 3500ms, lost + 1h, format(2), period});
        return;
    case Layout::EventsInsideARecording:
        card.Add({0, start - 1h, lost + 1h, format(1), period});
        return events([&](sys_seconds event) { card.Add(Storage::Event{0, event, event + kEventLength}); });
    case Layout::EventsAlone:
    case Layout::CutBeforeItsEnd:
        events([&](sys_seconds event) { card.Add({0, event, event + kEventLength, format(1), period}); });
        if (storing.layout == Layout::CutBeforeItsEnd) card.Interrupt(0, start + 19s, Storage::Interruption::Cut);
        return;
    case Layout::ListedWithoutItsEnd:
        card.Add({0, start - 1h, start + 20s, format(1), period, false});
        card.Add({0, start + 25s, lost + 1h, format(2), period});
        return;
    }
}

/// A piece for each stretch of recordings in the gap, and up to kAsksPerStop more each time that the camera stops
/// short of the range's end: at the end of a recording inside a piece, at the end of a piece that the listing puts
/// a second later, and where its replay was cut.
std::size_t MostReplays(const Storing& storing, sys_seconds start, sys_seconds end) {
    const std::size_t stopsAtEnds = storing.habits.atEnd != Habits::AtEnd::PlaysOn ? 1 : 0;
    const std::size_t events = static_cast<std::size_t>((end - start - 1s + kEventPeriod - 1s) / kEventPeriod);
    switch (storing.layout) {
    case Layout::MeetInsideASecond:
        // With a picture every 5 s, the listing shows the one before 3.5 s ending at 0 s.
        return storing.period == 5s ? 2 + kAsksPerStop : 1 + kAsksPerStop * stopsAtEnds;
    case Layout::EventsInsideARecording:
        return 1;
    case Layout::EventsAlone:
        return (1 + kAsksPerStop) * events;
    case Layout::CutBeforeItsEnd:
        return (1 + kAsksPerStop) * events + kAsksPerStop;
    case Layout::ListedWithoutItsEnd:
        return 1 + kAsksPerStop * stopsAtEnds;
    }
    return 0;
}

std::vector<Storing> EveryLayout() {
    using enum Habits::AtEnd;
    using enum Habits::Listing;
    constexpr Habits kPlaysOn{.atEnd = PlaysOn};
    constexpr Habits kSilentUnmarked{Truncated, FallsSilent, false};
    std::vector<Storing> layouts;
    for (const auto listing : {Truncated, RoundedUp}) {
        for (const auto atEnd : {Closes, FallsSilent}) {
            for (const bool marksEnd : {true, false}) {
                layouts.push_back({Layout::MeetInsideASecond, {listing, atEnd, marksEnd}});
            }
        }
    }
    layouts.push_back({Layout::MeetInsideASecond, kPlaysOn});
    for (const chrono::milliseconds period : {1000ms, 5000ms}) {
        layouts.push_back({Layout::MeetInsideASecond, kSilentUnmarked, period});
    }
    // Asked from the next whole second, it begins at the key picture before it, which is every picture.
    layouts.push_back({Layout::MeetInsideASecond, {Truncated, FallsSilent, false, true}, 1000ms});
    for (const chrono::milliseconds period : {0ms, 1000ms, 5000ms}) {
        layouts.push_back({Layout::EventsInsideARecording, kSilentUnmarked, period});
    }
    for (const Habits habits :
         {Habits{Truncated, Closes, true}, kSilentUnmarked, Habits{RoundedUp, FallsSilent, true}, kPlaysOn}) {
        layouts.push_back({Layout::EventsAlone, habits});
    }
    layouts.push_back({Layout::EventsAlone, kSilentUnmarked, 1000ms});
    layouts.push_back({Layout::CutBeforeItsEnd, kSilentUnmarked});
    layouts.push_back({Layout::CutBeforeItsEnd, {Truncated, Closes, true}});
    for (const auto atEnd : {Closes, FallsSilent}) {
        for (const bool marksEnd : {true, false})
            layouts.push_back({Layout::ListedWithoutItsEnd, {Whole, atEnd, marksEnd}});
    }
    return layouts;
}

std::string NameOf(const Storing& storing) {
    constexpr const char* kLayouts[] = {"MeetInsideASecond", "EventsInsideARecording", "EventsAlone", "CutBeforeItsEnd",
                                        "ListedWithoutItsEnd"};
    const std::string rate = storing.period == 0ms ? "" : fmt::format("Every{}ms", storing.period.count());
    return fmt::format("{}{}{}", kLayouts[static_cast<int>(storing.layout)], NameOf(storing.habits), rate);
}

class BackfillOfStoredFootage : public Backfill, public testing::WithParamInterface<Storing> {};

INSTANTIATE_TEST_SUITE_P(Each, BackfillOfStoredFootage, testing::ValuesIn(EveryLayout()),
                         [](const auto& test) { return NameOf(test.param); });

TEST_P(BackfillOfStoredFootage, FilesEveryPictureThatTheCameraHoldsForTheGapOnce) {
    Camera& camera = AddCamera();
    camera.Card().SetHabits(GetParam().habits);
    const sys_seconds lost = LoseCamerasFor(1min);
    const sys_seconds start = SavedLossTime();
    Fill(camera.Card(), GetParam(), start, lost);
    const Storage::Time returned = recorder_.Now();
    camera.Start();
    ASSERT_TRUE(RunUntilLogged(kAllCompleted));
    PrintFillTime(returned);

    const auto [from, to] = ExpectFilledOnceWithoutAFailure(camera);
    EXPECT_EQ(from, start);
    EXPECT_LE(camera.Card().Replays().size(), MostReplays(GetParam(), from, to) + kAskAtTheGapsEnd);
    EXPECT_EQ(Logged("refused a range in fractions of a second"), GetParam().habits.refusesFractions ? 1 : 0);
}

TEST_F(Backfill, AReplayThatFallsSilentInMidPieceIsAskedAgainOnItsConnectionWithoutARetry) {
    Camera& camera = AddCamera();
    const sys_seconds lost = LoseCamerasFor(1min);
    camera.Card().Add({0, lost - 1h, lost + 1h, Stored(1)});
    camera.Card().Interrupt(0, lost + 20s, Storage::Interruption::Hold);
    camera.Start();
    ASSERT_TRUE(RunUntilLogged(kAllCompleted));

    const auto [from, to] = ExpectFilledOnceWithoutAFailure(camera);
    // Let go once the picture after the gap's last second begins, whether or not the camera has sent all that it was
    // asked for by then.
    EXPECT_THAT(camera.Card().Replays(),
                ElementsAre(FieldsAre(0, from, to + 31s, State::Abandoned), FieldsAre(0, lost + 19s, to + 31s, _)));
    EXPECT_EQ(camera.Media().Count("SETUP"), 1U + 1U);
}

class BackfillOfTwoChannels : public Backfill, public testing::WithParamInterface<int> {};

INSTANTIATE_TEST_SUITE_P(Each, BackfillOfTwoChannels, testing::Values(0, 1), testing::PrintToStringParamName());

TEST_P(BackfillOfTwoChannels, FillsBothWhenOnesStorageBreaksAndItsReplayDrops) {
    Camera& camera = AddCamera(2);
    camera.Card().SetHabits({Habits::Listing::Truncated, Habits::AtEnd::Closes, false});
    const sys_seconds lost = LoseCamerasFor(1min);
    const int broken = GetParam();
    camera.Card().Add({1 - broken, lost - 1h, lost + 1h, Stored(1 + (1 - broken))});
    camera.Card().Add({broken, lost - 1h, lost + 3s, Stored(1 + broken)});
    camera.Card().Add({broken, lost + 6s, lost + 1h, Stored(1 + broken)});
    camera.Card().Interrupt(broken, lost + 30s, Storage::Interruption::Cut);
    camera.Start();
    ASSERT_TRUE(RunUntilLogged(kAllCompleted));

    EXPECT_EQ(Logged(kCompleted), 1);
    EXPECT_EQ(LoggedByBackfill("failed"), 0);
    const auto [from, to] = Searched(camera);
    for (const int channel : {0, 1}) {
        SCOPED_TRACE(channel);
        ExpectOnDiskExactly(1, HeldForGap(camera, channel, from, to), channel);
    }
}

enum class Failure { Search, Reservation };

class BackfillFailure : public Backfill, public testing::WithParamInterface<Failure> {};

INSTANTIATE_TEST_SUITE_P(Each, BackfillFailure, testing::Values(Failure::Search, Failure::Reservation),
                         [](const auto& test) { return test.param == Failure::Search ? "Search" : "Reservation"; });

TEST_P(BackfillFailure, IsRetriedOnceAndThenMakesWayForTheNextDevice) {
    Camera& failing = AddCamera();
    Camera& next = AddCamera();
    const sys_seconds lost = LoseCamerasFor(1min);
    failing.Card().Add({0, lost - 1h, lost + 1h, Stored(1)});
    next.Card().Add({0, lost - 1h, lost + 1min, Stored(2)});
    GetParam() == Failure::Search ? failing.Http().Fail(kTimeline, sim::Fault::Status(500))
                                  : recorder_.Disk().Refuse(2);
    failing.Start();
    ASSERT_TRUE(RunUntilLogged("is starting", 2));
    EXPECT_EQ(Logged(kWillRetry), 1);

    next.Start();
    ASSERT_TRUE(RunUntilLogged(kCompleted));
    ASSERT_TRUE(RunUntilLogged(kAllCompleted));
    EXPECT_EQ(recorder_.CountLogs(kGivenUp, 75), 1);
    EXPECT_EQ(failing.Http().Count(kTimeline), 2U);
    EXPECT_THAT(failing.Card().Replays(), IsEmpty());
    EXPECT_TRUE(WaitUntil(HasSavedNoWork));

    const auto requests = recorder_.Disk().Requests();
    ASSERT_EQ(requests.size(), GetParam() == Failure::Search ? 1U : 3U);
    for (const auto& request : requests) EXPECT_EQ(request.releases, request.granted ? 1 : 0);
    const auto [from, to] = Searched(next);
    ExpectOnDiskExactly(2, HeldForGap(next, 0, from, to));
}

TEST_F(Backfill, ADeviceReaddressedBeforeItsSearchMakesWayForTheNext) {
    Camera& moved = AddCamera();
    Camera& next = AddCamera();
    const sys_seconds lost = LoseCamerasFor(1min);
    next.Card().Add({0, lost - 1h, lost + 1min, Stored(2)});
    moved.Start();
    ASSERT_TRUE(RunUntilLogged("is starting"));

    // Nothing answers there, so the search comes due while the device has no queue for it.
    recorder_.Configure(R"(<Device Number="1" ipAddress="127.0.0.2"/>)");
    moved.Stop();
    moved.Media().ClearLog();
    next.Start();
    ASSERT_TRUE(RunUntilLogged(kCompleted));
    EXPECT_EQ(SavedState().Find("Operations/Operation[Device=1]").Number("Attempts"), 0);
}

TEST_F(Backfill, ARetryOnADiskThatIsStillFullKeepsWhatTheFirstAttemptWrote) {
    // Room for some pictures, then for the heads of the files alone: a data file's is 1978 bytes, and no frame is
    // shorter than 64.
    constexpr rlim_t kSomePictures = 20'000;
    constexpr rlim_t kHeadsAlone = 1978 + 32;
    Camera& camera = AddCamera();
    const sys_seconds lost = LoseCamerasFor(20s);
    camera.Card().Add({0, lost - 1h, lost + 1h, Stored(1)});
    std::optional<test::FileSizeLimit> full(std::in_place, kSomePictures);
    camera.Start();
    ASSERT_TRUE(RunUntilLogged(kWillRetry));
    EXPECT_EQ(Logged("failed with error 2 attempting to downloading"), 1);
    ASSERT_EQ(Files().size(), 1U);
    const std::filesystem::path file = Files()[0];
    const std::vector<test::RecordedFrame> written = test::ParseRecording(file).frames;
    EXPECT_THAT(written, testing::SizeIs(testing::Gt(3U)));

    full.emplace(kHeadsAlone);
    ASSERT_TRUE(RunUntilLogged(kGivenUp));
    EXPECT_EQ(Logged("failed with error 2 attempting to downloading"), 2);
    full.reset();
    EXPECT_EQ(test::ParseRecording(file).frames, written);
    EXPECT_THAT(test::FindFiles(recorder_.Disk().Folder()), ElementsAre(file.string(), file.string() + "i"));
}

/// The camera has stopped sending in the middle of a picture, which it cannot read, and the driver has written all
/// before it.
class BackfillInMidDownload : public Backfill {
protected:
    void SetUp() override {
        const sys_seconds lost = LoseCamerasFor(1min);
        camera_.Card().Add({0, lost - 1h, lost + 1h, Stored(1)});
        heldAt_ = lost + 20s;
        camera_.Card().Interrupt(0, heldAt_, Storage::Interruption::Stall);
        camera_.Start();
        ASSERT_TRUE(RunUntilLogged("filling gap"));
        from_ = Searched(camera_).first;
        const std::size_t sent = camera_.Card().Pictures(0, from_, heldAt_).size();
        ASSERT_TRUE(WaitUntil([&] { return FramesIn(test::ParseDataFile) == sent; }));
    }

    void ExpectAFinishedFileAndATeardown() {
        EXPECT_TRUE(WaitUntil([this] { return FramesIn(test::ParseRecording) > 0; }));
        ExpectOnDiskExactly(1, Held(camera_, 0, from_, heldAt_));
        EXPECT_TRUE(WaitUntil([this] {
            return std::ranges::any_of(camera_.Media().Requests("TEARDOWN"), [](const auto& request) {
                return request.url.find(kReplayPath) != std::string::npos;
            });
        }));
    }

    Camera& camera_ = AddCamera();
    sys_seconds from_;
    sys_seconds heldAt_;

private:
    std::size_t FramesIn(decltype(test::ParseRecording) parse) {
        try {
            return parse(Files().at(0)).frames.size();
        } catch (const std::exception&) {
            return 0;  // The driver is still writing.
        }
    }
};

TEST_F(BackfillInMidDownload, DeletionFinishesTheFileAndReleasesTheSpace) {
    recorder_.Configure(R"(<Device Number="1" ipAddress=""/>)");
    ExpectAFinishedFileAndATeardown();
    EXPECT_THAT(recorder_.Disk().Requests(), ElementsAre(FieldsAre(_, 1, true, 1)));

    // Neither a timer nor a gap is left behind.
    recorder_.Clear();
    for (int wait = 0; wait < 3; ++wait) Advance(31s);
    EXPECT_EQ(Logged("RimVault"), 0);
    EXPECT_TRUE(WaitUntil(HasSavedNoWork));
}

TEST_F(BackfillInMidDownload, IsNoSuccessWhenAskingAgainBringsNothingNorUntilTheRetryHasFiledEveryPicture) {
    ASSERT_TRUE(RunUntilLogged(kWillRetry));
    camera_.Card().ClearInterruptions();
    ASSERT_TRUE(RunUntilLogged(kAllCompleted));
    const std::vector<std::string> logs = recorder_.Logs();
    const auto first = [&](std::string_view text) {
        const auto line =
            std::ranges::find_if(logs, [&](const std::string& log) { return log.find(text) != std::string::npos; });
        return line - logs.begin();
    };
    EXPECT_LT(first("asking again"), first("went quiet before its end"));
    EXPECT_LT(first("failed with error 4 attempting to downloading. " + std::string(kWillRetry)), first(kCompleted));
    EXPECT_EQ(Logged(kCompleted), 1);

    // Asked again from the key picture a second before the one it holds, from just after the last picture, which
    // lies a third of a second before it, and from the next second, which is that picture's. The retry is let go
    // once the picture after the gap's last second begins, whether or not the camera has sent all that it was asked
    // for by then.
    const auto [from, to] = Searched(camera_);
    const sys_seconds asked = to + 31s;
    EXPECT_THAT(
        camera_.Card().Replays(),
        ElementsAre(FieldsAre(0, from, asked, State::Abandoned), FieldsAre(0, heldAt_ - 1s, asked, State::Abandoned),
                    FieldsAre(0, heldAt_ - 333ms, asked, State::Abandoned),
                    FieldsAre(0, heldAt_, asked, State::Abandoned), FieldsAre(0, from, asked, _)));
    ExpectOnDiskExactly(1, HeldForGap(camera_, 0, from, to));
}

TEST_F(BackfillInMidDownload, UnloadFinishesTheFileAndTheNextRunTheGap) {
    recorder_.Stop();
    ExpectAFinishedFileAndATeardown();
    camera_.Card().ClearInterruptions();

    Reload();
    ASSERT_TRUE(RunUntilLogged(kAllCompleted));
    const auto [from, to] = Searched(camera_);
    EXPECT_THAT(Missing(HeldForGap(camera_, 0, from, to), OnDisk(1, kWholeDevice)), IsEmpty());
}

}  // namespace
}  // namespace test::backfill
