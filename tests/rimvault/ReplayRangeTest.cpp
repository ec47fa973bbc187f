/// Where a piece's range ends, and where the next begins.
#include <gmock/gmock.h>

#include "rimvault/download/ReplayRange.h"

namespace test {
namespace {

using namespace std::chrono_literals;
using KORVELPI::WallTime;
using KORVELPI::detail::ReplayRange;
constexpr ipcam::EPieceStart Meeting = ipcam::EPieceStart::Meeting;

// A whole second, so that an end rounded up to whole seconds can be read straight off the offsets
// given to At.
const WallTime kStart(1'767'225'600s);

WallTime At(std::chrono::nanoseconds since) {
    return kStart + since;
}

TEST(ReplayRange, AnEndThatTheRangeHoldsTakesAPictureAtItsInstantAndIsAskedASecondPast) {
    const ReplayRange range(At(0s), At(10s), {});
    EXPECT_FALSE(range.IsPast(At(10s)));
    EXPECT_TRUE(range.IsPast(At(10s + 1ns)));
    EXPECT_EQ(range.AskedEnd(At(0s)), At(11s));
    EXPECT_EQ(range.AskedEnd(At(7s)), At(11s));
    EXPECT_EQ(range.NextPieceStart(At(10s), 250ms), std::nullopt);
    EXPECT_FALSE(range.IsBeforeStart(At(-1s)));
}

TEST(ReplayRange, AMeetingLiesAtTheFirstKeyPictureAtOrAfterTheEnd) {
    ReplayRange range(At(0s), At(10s), {.meetsNext = true});
    // Until that key picture has come, nothing is past the range, however far on, and each ask reaches further.
    EXPECT_FALSE(range.IsPast(At(60s)));
    // The ask reaches 30 s past the later of the range's end and the time asked from: 10 s + 30 s,
    // then 15 s + 30 s. From 15.3 s the sum is 45.3 s, which is rounded up to 46 s.
    EXPECT_EQ(range.AskedEnd(At(0s)), At(40s));
    EXPECT_EQ(range.AskedEnd(At(15s)), At(45s));
    // In whole seconds, which a camera that refuses fractions reads too.
    EXPECT_EQ(range.AskedEnd(At(15300ms)), At(46s));
    // At 9.9 s it lies before the end and settles nothing. The one at 10.2 s fixes the meeting,
    // and the later one at 10.7 s must not move it.
    range.NoteKeyPicture(At(9900ms));
    EXPECT_FALSE(range.IsPast(At(60s)));
    range.NoteKeyPicture(At(10200ms));
    range.NoteKeyPicture(At(10700ms));
    EXPECT_FALSE(range.IsPast(At(10200ms - 1ns)));
    EXPECT_TRUE(range.IsPast(At(10200ms)));
    EXPECT_EQ(range.NextPieceStart(At(10100ms), 250ms), (ipcam::SPieceStart{At(10200ms), Meeting}));

    // A key picture exactly at the end is the next piece's.
    ReplayRange onTheEnd(At(0s), At(10s), {.meetsNext = true});
    onTheEnd.NoteKeyPicture(At(10s));
    EXPECT_TRUE(onTheEnd.IsPast(At(10s)));
}

TEST(ReplayRange, WithoutAKeyPictureAfterItsEndTheNextPieceBeginsJustAfterTheLastPictureFiledWithItsInterval) {
    const ReplayRange range(At(0s), At(10s), {.meetsNext = true});
    const ipcam::EPieceStart after = ipcam::EPieceStart::AfterLastPicture;
    // The next start is one nanosecond after the last picture, so that this picture is not taken
    // twice. An interval of zero counts as none, and with no picture filed there is no start to
    // give.
    EXPECT_EQ(range.NextPieceStart(At(9750ms), 250ms), (ipcam::SPieceStart{At(9750ms + 1ns), after, 250ms}));
    EXPECT_EQ(range.NextPieceStart(At(9750ms), 0ms), (ipcam::SPieceStart{At(9750ms + 1ns), after}));
    EXPECT_EQ(range.NextPieceStart(std::nullopt, 250ms), std::nullopt);
}

TEST(ReplayRange, WhatComesBeforeWhereThePieceBeforeEndedIsThatPieces) {
    for (const ipcam::EPieceStart kind : {Meeting, ipcam::EPieceStart::AfterLastPicture}) {
        const ReplayRange range(At(5200ms), At(10s), {.startKind = kind});
        EXPECT_TRUE(range.IsBeforeStart(At(5200ms - 1ns)));
        EXPECT_FALSE(range.IsBeforeStart(At(5200ms)));
    }
}

TEST(ReplayRange, ALastPictureIsNearTheEndWithinItsIntervalsAndTheRoundingOfTimes) {
    // With 250 ms and a factor of 1.0, a picture 251 ms before the end is still near and one
    // 251.001 ms before it is not, so rounding is allowed 1 ms. With 1.5, 375 ms left passes and
    // 500 ms fails.
    const ReplayRange range(At(0s), At(2s), {});
    const std::tuple<std::chrono::microseconds, std::chrono::milliseconds, double, bool> cases[] = {
        {1750000us, 250ms, 1.0, true},  {1749000us, 250ms, 1.0, true},  {1748999us, 250ms, 1.0, false},
        {1500000us, 250ms, 1.0, false}, {1500000us, 250ms, 1.5, false}, {1625000us, 250ms, 1.5, true},
        {1966666us, 33ms, 1.0, true},   {2000000us, 0ms, 1.0, true},
    };
    for (const auto& [last, interval, intervals, near] : cases) {
        EXPECT_EQ(range.IsNearEnd(At(last), interval, intervals), near) << last.count() << " " << intervals;
    }
}

TEST(ReplayRange, ThePictureAfterTheLastIsPastTheEndOnlyWhereTheEndCouldNotHoldIt) {
    // Within its recordings a picture may fall on the end, which is the range's own; a second after their listed end
    // none can.
    const ReplayRange inside(At(0s), At(2s), {.recordingEnd = At(1min)});
    const ReplayRange afterListed(At(0s), At(2s), {.recordingEnd = At(1s)});
    const ReplayRange meeting(At(0s), At(2s), {.meetsNext = true});
    // The next picture is expected at the last one plus the interval. For inside, 2.0 s falls on
    // the end and 2.01 s is past it. For afterListed, 1.999999 s already counts as past, being the
    // end but for rounding, while 1.933333 s does not. The meeting range has noted no key picture,
    // so even 2.75 s is not past.
    const std::tuple<const ReplayRange*, std::chrono::microseconds, std::chrono::microseconds, bool> cases[] = {
        {&inside, 1750000us, 250000us, false},    {&inside, 1750000us, 260000us, true},
        {&inside, 1500000us, 250000us, false},    {&inside, 1966666us, 33333us, false},
        {&afterListed, 1966666us, 33333us, true}, {&afterListed, 1900000us, 33333us, false},
        {&meeting, 1750000us, 1000000us, false},
    };
    for (const auto& [range, last, interval, past] : cases) {
        EXPECT_EQ(range->IsNextPast(At(last), interval), past) << last.count() << " " << interval.count();
    }
}

}  // namespace
}  // namespace test
