/*
 * Checks the small calculations behind a conversion with hand-made values, without ffmpeg or
 * files. They cover the rewriting of coded video units, the times given to imported packets, the
 * frame rate and timeline of an export, and the overlay text. Most tests are tables of inputs and
 * results; in the clock and overlay tests the order of the steps matters, because state carries
 * over.
 */
#include <gmock/gmock.h>

#include <ctime>

#include "psfile/convert/Bitstream.h"
#include "psfile/convert/input/Splitter.h"
#include "psfile/convert/input/StreamClock.h"
#include "psfile/convert/output/TextFormats.h"
#include "psfile/convert/output/Timeline.h"

namespace psconvert {
namespace {

using psfile::StreamType;
using testing::ElementsAre;

TEST(Bitstream, LengthsBecomeStartCodesAndOneThatOverrunsIsRefused) {
    const Bytes avcC = {1, 66, 0, 30, 0xFD, 0xE1, 0, 2, 0x67, 7, 1, 0, 1, 0x68};
    const auto configuration = VideoConfiguration::Parse(StreamType::H264, avcC);
    EXPECT_THAT(configuration.parameterSets, ElementsAre(0, 0, 0, 1, 0x67, 7, 0, 0, 0, 1, 0x68));
    // Without its last byte the second unit overruns the data, and the first, which is complete,
    // is dropped with it.
    EXPECT_TRUE(VideoConfiguration::Parse(StreamType::H264, std::span(avcC).first(13)).parameterSets.empty());

    Bytes out;
    EXPECT_TRUE(AppendWithStartCodes(out, Bytes{0, 1, 6, 0, 2, 0x65, 9}, configuration.lengthSize));
    EXPECT_THAT(out, ElementsAre(0, 0, 0, 1, 6, 0, 0, 0, 1, 0x65, 9));
    // In 32 bits, 4 + 0xFFFFFFFC wraps to 0, so a bounds check that adds position and length would
    // let this through.
    EXPECT_FALSE(AppendWithStartCodes(out, Bytes{0xFF, 0xFF, 0xFF, 0xFC, 0x65}, 4));
}

TEST(Bitstream, TheFirstSliceDecidesTheKindAndAFrameWithoutOneHasNone) {
    // The slice outweighs the last argument, which is false here for a key frame and true below
    // for a predicted one.
    EXPECT_EQ(KindOfPicture(StreamType::H264, Bytes{0, 0, 1, 6, 5, 0, 0, 1, 0x65, 0x88}, false),
              psfile::FrameKind::Sync);
    EXPECT_EQ(KindOfPicture(StreamType::H264, Bytes{0, 0, 1, 0x41, 0x9A}, true), psfile::FrameKind::Predicted);
    EXPECT_EQ(KindOfPicture(StreamType::H264, Bytes{0, 0, 1, 6, 5, 0, 0, 1, 0x67, 1}, true), std::nullopt);
    EXPECT_EQ(KindOfPicture(StreamType::H265, Bytes{0, 0, 1, 0x40, 1, 1}, true), std::nullopt);
}

TEST(StreamClock, MissingStampsAreMadeUpAndTheOffsetIsNeverNegative) {
    // One clock takes all rows in turn, counting from the first decode time, -80. Presentation 20
    // alone gives 20 + 80 = 100. A packet with no stamps comes 33 later, at 133, and one with only
    // a duration of 7 at 140. In the second row -50 lies before -40, so the offset stays at 0.
    const std::tuple<StreamClock::Stamps, std::int64_t, int> packets[] = {{{.decode = -80, .presentation = 0}, 0, 80},
                                                                          {{.decode = -40, .presentation = -50}, 40, 0},
                                                                          {{.presentation = 20}, 100, 0},
                                                                          {{}, 133, 0},
                                                                          {{.duration = 7}, 140, 0}};
    StreamClock clock;
    for (const auto& [stamps, elapsed, offset] : packets) {
        const StreamClock::Time time = clock.Next(stamps);
        EXPECT_EQ(std::pair(time.elapsed, int{time.presentationOffset}), std::pair(elapsed, offset));
    }
}

TEST(FrameRate, PausesDoNotCount) {
    // After gaps of 40, one of 91 is a pause and is left out, but one of 90 still counts: three
    // gaps in 170 ms. Without any gap above zero the rate is 30.
    const std::pair<std::vector<std::int64_t>, double> cases[] = {{{0, 40, 80, 171, 211}, 25},
                                                                  {{0, 40, 80, 170}, 3000.0 / 170},
                                                                  {{0, 33, 67, 100}, 30},
                                                                  {{0, 1000, 2000, 3501}, 1},
                                                                  {{5}, 30},
                                                                  {{5, 5, 5}, 30}};
    for (const auto& [times, rate] : cases) EXPECT_DOUBLE_EQ(EstimateFrameRate(times), rate) << times.back();
}

TEST(Timeline, OnlyAPauseOfAllStreamsIsShortenedWhateverTheirOrderInTheFile) {
    // The pause from 2000 to 9000 shrinks to 1000, so 9000 lands at 1900 + 1000 = 2900. The fourth
    // pair, out of order, splits the stretch from 100 to 1900, which therefore keeps its length.
    const Timeline timeline({{100, 100}, {1900, 2000}, {9000, 9020}, {1000, 1000}, {9040, 9040}});
    for (const auto& [time, place] : {std::pair(100, 0), {1900, 1800}, {9000, 2900}, {9040, 2940}}) {
        EXPECT_EQ(timeline.Place(time), place);
    }
}

TEST(TextOverlay, ShowsTheFramesOwnZoneOffset) {
    constexpr std::int64_t kWinter = 1'705'316'709;  // 2024-01-15 11:05:09 UTC
    constexpr std::int64_t kSummer = 1'721'041'509;  // 2024-07-15 11:05:09 UTC
    // TZ counts hours west of UTC as positive, so CET-1 shows as GMT+1:00 and NST3:30 as GMT-3:30.
    const std::tuple<const char*, std::int64_t, const char*> cases[] = {
        {"CET-1CEST,M3.5.0,M10.5.0/3", kWinter, "Door 12:05:09.042 (GMT+1:00) 01/15/24"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", kSummer, "Door 13:05:09.042 (GMT+2:00) 07/15/24"},
        {"NST3:30", kWinter, "Door 07:35:09.042 (GMT-3:30) 01/15/24"}};
    quicktime::TextOverlayStyle style;
    style.enabled = style.showTime = style.showTimeZone = style.showDate = true;
    for (const auto& [zone, time, text] : cases) {
        ::setenv("TZ", zone, 1);
        ::tzset();
        EXPECT_EQ(FormatOverlayText("Door", time, 42, style), text);
    }
    style.enabled = style.showTimeZone = style.showDate = false;
    // The last zone of the loop is still set: 11:05:09 less 3:30 is 07:35:09.
    EXPECT_EQ(FormatOverlayText("Door", kWinter, 42, style), "07:35:09.042");
    EXPECT_EQ(quicktime::InsertMilliseconds("01:05:09 pm", 7), "01:05:09.007 pm");
    EXPECT_EQ(quicktime::InsertMilliseconds("01:05:09AM", 7), "01:05:09.007AM");
}

TEST(TextOverlay, TheTimedTextDescriptionCarriesTheStyle) {
    quicktime::TextOverlayStyle style;
    style.alignment = 3;
    style.green = 0x80;
    style.fontName = "F";
    // Comparing the whole description also catches a change in the style's defaults.
    EXPECT_EQ(TimedTextDescription(style, {640, 480}),
              (Bytes{0, 0, 0x40, 0,  0xFF, 0xFF, 0,    0,    0, 0, 0, 0,  0,   0,   1,   0xE0, 2, 0x80, 0, 0, 0, 0,
                     0, 1, 0,    16, 0xFF, 0x80, 0xFF, 0xFF, 0, 0, 0, 14, 'f', 't', 'a', 'b',  0, 1,    0, 1, 1, 'F'}));
}

}  // namespace
}  // namespace psconvert
