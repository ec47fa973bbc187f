/*
 * Checks the steps that turn a text listing of recordings into pieces of a gap in time.
 * ParseTimelineTime reads a single time, ParseTimelineResponse gathers lines into intervals by
 * channel, Stretches joins intervals that touch, NextPiece picks the piece to take next from a
 * start and the gap's end, and EstimateRecordingBytes sizes a recording. The tests are tables of
 * inputs and expected values, and they share no state. The intervals that the later tests build by
 * hand have the same type as those the parser returns.
 */
#include "rimvault/ordex2/Timeline.h"

#include "Partners.h"

namespace test {
namespace {

using namespace KORVELPI::ordex2;

TEST(TimelineText, TimesAreIso8601AndUtcUnlessTheyNameAZone) {
    const KORVELPI::WallTime now = At("23:00:00");
    // Written as seconds since the epoch, so the expected value depends neither on the parser nor
    // on At. It is 10:05:00 UTC, which is why the row with +01:00 has to say 11:05:00 to name the
    // same moment.
    const KORVELPI::WallTime time(1'797'674'700s);
    const std::pair<std::string, KORVELPI::WallTime> cases[] = {
        {"2026-12-19 10:05:00", time},
        {"2026-12-19T10:05:00Z", time},
        {"2026-12-19T11:05:00+01:00", time},
        {"2026-12-19 10:05:00.5", time + 500ms},
        {"", now},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(ParseTimelineTime(text, now), expected) << text;
    // Empty text means now, but text that is present and unreadable must throw. A date without a
    // time is refused, and month 13 is not carried over into the next year.
    for (const char* text : {"soon", "2026-12-19", "2026-13-19 10:05:00"}) {
        EXPECT_THROW(ParseTimelineTime(text, now), std::invalid_argument) << text;
    }
}

TEST(TimelineText, LinesAreGatheredByChannelAndNumber) {
    const std::string start = ".StartTime=2026-12-19 10:05:00\r\n";
    const std::string end = ".EndTime=2026-12-19 10:20:00\r\n";
    const auto recording = [](std::uint32_t number, const std::string& type = "") {
        // At has to yield times on 2026-12-19, because these intervals are compared with ones
        // parsed from lines that carry that date.
        return detail::SRecordingInterval{number, At("10:05:00"), At("10:20:00"), type};
    };
    const std::string first = "C.0.R.1" + start + "C.0.R.1" + end;
    // A recording needs its time lines to count: a Type line alone gives nothing. The type is
    // whatever follows the first equals sign, so "a.b=c" stays whole, while "Normal" is stored as
    // an empty type. A channel that is no number, or is 2^32, becomes 0, and a recording number of
    // "y" or 2^31 becomes 1, so those two odd lines join into one recording. Recording 9 stays
    // ahead of 2 although its end line comes last.
    const std::pair<std::string, Timeline> cases[] = {
        {"", {}},
        {"Total=0\r\nC.0.R.1.Type\r\n", {}},
        {first + "C.0.R.1.Type=a.b=c\r\n", {{0, {recording(1, "a.b=c")}}}},
        {first + "C.0.R.1.Type=Normal", {{0, {recording(1)}}}},
        {"C.x.R.y" + start + "C.4294967296.R.2147483648" + end, {{0, {recording(1)}}}},
        {"C.5.R.9" + start + first + "C.5.R.2" + start + "C.5.R.2" + end + "C.5.R.9" + end,
         {{5, {recording(9), recording(2)}}, {0, {recording(1)}}}},
        // One that has not ended yet runs until now; one that ends where it starts holds nothing.
        {"C.1.R.1" + start + first + "C.0.R.2" + start + "C.0.R.2.EndTime=2026-12-19 10:05:00\r\n",
         {{1, {{1, At("10:05:00"), At("23:00:00"), ""}}}, {0, {recording(1)}}}},
    };
    for (const auto& [body, expected] : cases) EXPECT_EQ(ParseTimelineResponse(body, At("23:00:00")), expected) << body;
}

TEST(TimelinePieces, LieInWholeSecondsOfTheGapAndOfOneRecordingAndMeetAtKeyPictures) {
    // The fraction in 10:40:00.5 matters: pieces of this recording are expected to begin at
    // 10:40:00, and a gap that ends at exactly 10:40:00.5 still gets a piece of one second.
    const detail::SRecordingInterval newestFirst[] = {{1, At("10:40:00.5"), At("11:00:00"), ""},
                                                      {2, At("09:50:00"), At("10:12:00"), ""}};
    constexpr ipcam::EPieceStart Listing = ipcam::EPieceStart::Plain;
    constexpr ipcam::EPieceStart Meeting = ipcam::EPieceStart::Meeting;
    constexpr ipcam::EPieceStart After = ipcam::EPieceStart::AfterLastPicture;
    // Meets is expected where a piece stops short of both the end of its recording and the end of
    // the gap, so another piece follows on from it. Ends is expected where one of those two ends
    // was reached.
    enum Next : bool { Ends = false, Meets = true };
    // An expected piece holds its start, its end, then the end and the start of its recording in
    // whole seconds. A plain start is rounded down and the piece runs five minutes: 10:00:00.7
    // gives 10:00:00 to 10:05:00. The recording's last second counts in full, so a recording to
    // 10:12:00 ends its piece at 10:12:01. Where the gap ends first, the piece stops a nanosecond
    // before the next whole second. A start in the empty time between recordings moves on to the
    // next recording and becomes a plain start.
    const std::tuple<std::string, ipcam::EPieceStart, std::string, std::optional<SPiece>> cases[] = {
        {"10:00:00.7", Listing, "10:30:00",
         SPiece{{At("10:00:00")}, At("10:05:00"), At("10:12:00"), At("09:50:00"), Meets}},
        {"10:10:00", Listing, "10:30:00", SPiece{{At("10:10:00")}, At("10:12:01"), At("10:12:00"), At("09:50:00")}},
        {"10:12:00", Listing, "10:30:00", SPiece{{At("10:12:00")}, At("10:12:01"), At("10:12:00"), At("09:50:00")}},
        // The gap's last piece takes the whole second in which the gap ends.
        {"10:12:01", Listing, "10:42:00.9",
         SPiece{{At("10:40:00")}, At("10:42:01") - 1ns, At("11:00:00"), At("10:40:00")}},
        {"10:56:00", Listing, "11:30:00", SPiece{{At("10:56:00")}, At("11:00:01"), At("11:00:00"), At("10:40:00")}},
        // Five minutes and what is left of the gap would leave a piece too short to tell where pictures are due.
        {"09:50:00", Listing, "09:55:09",
         SPiece{{At("09:50:00")}, At("09:52:34"), At("10:12:00"), At("09:50:00"), Meets}},
        {"09:50:00", Listing, "09:55:10",
         SPiece{{At("09:50:00")}, At("09:55:00"), At("10:12:00"), At("09:50:00"), Meets}},
        {"10:12:01", Listing, "10:30:00", std::nullopt},
        {"10:12:01", Listing, "10:40:00.5",
         SPiece{{At("10:40:00")}, At("10:40:01") - 1ns, At("11:00:00"), At("10:40:00")}},
        {"10:05:00.2", Listing, "10:05:00.8",
         SPiece{{At("10:05:00")}, At("10:05:01") - 1ns, At("10:12:00"), At("09:50:00")}},
        {"10:06:00", Listing, "10:05:00", std::nullopt},
        // A meeting keeps its fraction, also at the gap's very end; one outside its stretch is none.
        {"10:05:00.2", Meeting, "10:30:00",
         SPiece{{At("10:05:00.2"), Meeting}, At("10:10:00"), At("10:12:00"), At("09:50:00"), Meets}},
        {"10:10:00.2", Meeting, "10:30:00",
         SPiece{{At("10:10:00.2"), Meeting}, At("10:12:01"), At("10:12:00"), At("09:50:00"), Ends}},
        {"10:11:00", Meeting, "10:11:00",
         SPiece{{At("10:11:00"), Meeting}, At("10:11:01") - 1ns, At("10:12:00"), At("09:50:00"), Ends}},
        {"10:11:00.1", Meeting, "10:11:00",
         SPiece{{At("10:11:00.1"), Meeting}, At("10:11:01") - 1ns, At("10:12:00"), At("09:50:00"), Ends}},
        {"10:11:01", Meeting, "10:11:00", std::nullopt},
        {"10:12:01.5", Meeting, "10:50:00",
         SPiece{{At("10:40:00")}, At("10:45:00"), At("11:00:00"), At("10:40:00"), Meets}},
        // One after the last picture of the piece before keeps that one's interval, which an ordinary piece has not.
        {"10:11:55.2", After, "10:30:00",
         SPiece{{At("10:11:55.2"), After, 5s}, At("10:12:01"), At("10:12:00"), At("09:50:00"), Ends}},
        {"10:12:01.5", After, "10:50:00",
         SPiece{{At("10:40:00")}, At("10:45:00"), At("11:00:00"), At("10:40:00"), Meets}},
    };
    for (const auto& [from, kind, to, piece] : cases) {
        // Only AfterLastPicture carries an interval. The row from 10:11:55.2 expects the 5s to be
        // handed on, and the row from 10:12:01.5 expects it dropped, because that piece moves to
        // another recording.
        const ipcam::SPieceStart start{At(from), kind, kind == After ? std::optional(5s) : std::nullopt};
        EXPECT_EQ(NextPiece(newestFirst, start, At(to)), piece) << from;
    }
}

TEST(TimelinePieces, RecordingsThatOverlapNestOrMeetWithinASecondAreOneStretch) {
    const auto recording = [](const char* start, const char* end) {
        return detail::SRecordingInterval{1, At(start), At(end), ""};
    };
    const auto stretch = [](const char* start, const char* end, const char* latestStart) {
        return SStretch{At(start), At(end), At(latestStart)};
    };
    // The third value of a stretch is the latest start among its recordings, not the start of the
    // last one to end: an event at 10:10:00 inside a recording from 09:00:00 gives 10:10:00.
    // Fractions are cut off, so 10:00:03.5 counts as 10:00:03. After an end at 10:00:03, a start
    // at 10:00:04 still joins, while one at 10:00:06 opens a new stretch.
    const std::tuple<const char*, std::vector<detail::SRecordingInterval>, std::vector<SStretch>> cases[] = {
        {"one recording", {recording("09:50:00", "10:12:00")}, {stretch("09:50:00", "10:12:00", "09:50:00")}},
        {"an event inside, listed after it",
         {recording("09:00:00", "11:00:00"), recording("10:10:00", "10:10:05")},
         {stretch("09:00:00", "11:00:00", "10:10:00")}},
        {"two that overlap, the later listed first",
         {recording("10:04:00", "10:08:00"), recording("10:00:00", "10:05:00")},
         {stretch("10:00:00", "10:08:00", "10:04:00")}},
        {"the next begins in the second of the last picture",
         {recording("09:50:00", "10:00:03"), recording("10:00:03.5", "10:20:00")},
         {stretch("09:50:00", "10:20:00", "10:00:03")}},
        {"a second between",
         {recording("09:50:00", "10:00:03"), recording("10:00:04", "10:20:00")},
         {stretch("09:50:00", "10:20:00", "10:00:04")}},
        {"a break of a few seconds",
         {recording("09:50:00", "10:00:03"), recording("10:00:06", "10:20:00")},
         {stretch("09:50:00", "10:00:03", "09:50:00"), stretch("10:00:06", "10:20:00", "10:00:06")}},
        {"a running one, given until now, holds what follows",
         {recording("09:50:00", "10:30:00.4"), recording("10:00:25", "10:20:00")},
         {stretch("09:50:00", "10:30:00", "10:00:25")}},
    };
    for (const auto& [name, intervals, stretches] : cases) EXPECT_EQ(Stretches(intervals), stretches) << name;
}

TEST(TimelinePieces, TheEstimateIsAByteForFiveHundredPixels) {
    // 1920 * 1080 * 30 * 60 is 3,732,480,000 pixels, and a five-hundredth of that is 7,464,960.
    // The second result does not fit in 32 bits, so it fails if any step of the sum is that
    // narrow.
    EXPECT_EQ(EstimateRecordingBytes(1920, 1080, 30, 60s), 7'464'960U);
    EXPECT_EQ(EstimateRecordingBytes(3840, 2160, 30, 240h), 429'981'696'000U);
}

}  // namespace
}  // namespace test
