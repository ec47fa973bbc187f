/// The driver against a camera whose live video comes back anywhere in a second: the gap's files end where the
/// host's own recording may begin, at the next whole second.
#include <fmt/format.h>
#include <gmock/gmock.h>

#include "e2e/Backfill.h"

namespace test::backfill {
namespace {

/// Between the instant that a camera's live video is let go and the driver's hearing of its first picture.
constexpr chrono::milliseconds kLatestPicture{80};

/// A camera that records without a break, from an hour before its gap to an hour after it.
struct Returning {
    Rate rate;
    chrono::milliseconds into;  ///< Of the second in which its first live picture after the outage reaches the driver.
    chrono::seconds outage{1min};
    int pieces = 1;  ///< Of some five minutes each, that the gap takes.
    /// The driver is unloaded while the camera cannot read its card, in the middle of the gap, and loaded again.
    bool reloadedInMidPiece = false;
};

std::string NameOf(const Returning& row) {
    return fmt::format("{}Back{}msIntoASecond{}{}", NameOf(row.rate), row.into.count(),
                       row.outage > 5min ? "AfterSixMinutes" : "", row.reloadedInMidPiece ? "ReloadedInMidPiece" : "");
}

void PrintTo(const Returning& row, std::ostream* out) {
    *out << NameOf(row);
}

std::vector<Returning> EveryReturn() {
    std::vector<Returning> rows;
    for (const Rate& rate : {kThirty, kOne, kFifth}) {
        for (const chrono::milliseconds into : {20ms, 300ms, 900ms}) rows.push_back({rate, into});
    }
    // The second piece ends the gap.
    rows.push_back({kThirty, 900ms, 6min, 2});
    // The gap's end comes back from the saved state in whole seconds.
    rows.push_back({kThirty, 900ms, 1min, 1, true});
    return rows;
}

/// The times in milliseconds from a whole second.
std::vector<std::int64_t> Since(sys_seconds second, const std::vector<std::int64_t>& times) {
    std::vector<std::int64_t> since;
    for (const std::int64_t time : times) since.push_back(time - Milliseconds(second));
    return since;
}

class BackfillReturn : public Backfill, public testing::WithParamInterface<Returning> {};

INSTANTIATE_TEST_SUITE_P(Each, BackfillReturn, testing::ValuesIn(EveryReturn()),
                         [](const auto& test) { return NameOf(test.param); });

TEST_P(BackfillReturn, FilesWhatTheCameraHoldsUpToTheEndOfTheSecondInWhichItsLiveVideoCameBack) {
    const Returning& row = GetParam();
    Camera& camera = AddCamera();
    LoseCamerasFor(row.outage);
    const Storage::Time back = ReturnCamerasAt(row.into);
    const sys_seconds second = chrono::floor<chrono::seconds>(back);
    ASSERT_GE(back - second, row.into);
    ASSERT_LT(back - second, row.into + kLatestPicture);
    // The camera is searched some time after its return. An hour holds whole periods at every rate, so a picture
    // lies half-way between the second and the return, off the whole seconds.
    camera.Card().Add({0, second - 1h + row.into / 2, second + 1h, row.rate.format, row.rate.period});

    // The reload's own gap begins as the driver unloads; its pictures, from the key picture at or before its
    // second, lie after this.
    Storage::Time reloadGap = Storage::Time::max();
    if (row.reloadedInMidPiece) {
        camera.Card().Interrupt(0, second - 20s, Storage::Interruption::Stall);
        ASSERT_TRUE(RunUntilLogged("filling gap"));
        ASSERT_TRUE(WaitUntil([&] {
            return std::ranges::any_of(camera.Card().Replays(),
                                       [](const Storage::Replay& replay) { return replay.state == State::Held; });
        }));
        EXPECT_EQ(Logged(kCompleted), 0);
        EXPECT_EQ(LoggedByBackfill("failed"), 0);
        camera.Card().ClearInterruptions();
        reloadGap = recorder_.Now() - 1s;
        Reload();
    }
    ASSERT_TRUE(RunUntilLogged(kAllCompleted));

    // The reload's own gap is one more operation, of one piece.
    const int reloads = row.reloadedInMidPiece ? 1 : 0;
    EXPECT_EQ(Logged(kCompleted), 1 + reloads);
    EXPECT_EQ(Logged("filling gap"), row.pieces + reloads);
    EXPECT_EQ(LoggedByBackfill("failed"), 0);
    const Storage::Time from = Searched(camera).first;
    Footage written = OnDisk(1, kWholeDevice);
    EXPECT_EQ(std::ranges::adjacent_find(written, {}, [](const auto& picture) { return picture.first; }),
              written.end());
    std::erase_if(written, [&](const auto& picture) { return picture.first >= Milliseconds(reloadGap); });
    EXPECT_THAT(Since(second, Missing(Held(camera, 0, from, back), written)), IsEmpty())
        << "pictures in milliseconds after the second in which the camera came back, "
        << chrono::floor<chrono::milliseconds>(back - second).count() << " ms into it";
    const Footage held = Held(camera, 0, from, second + 1s);
    EXPECT_THAT(Since(second, Missing(held, written)), IsEmpty());
    EXPECT_THAT(Since(second, Missing(written, held)), IsEmpty());
}

}  // namespace
}  // namespace test::backfill
