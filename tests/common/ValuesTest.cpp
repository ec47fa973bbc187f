/*
 * Checks conversions between raw values and the forms the program works with: timestamps,
 * percentages, bytes and directory modes. The time tests share one moment and express offsets and
 * fractions relative to it, and they cover reading, refusing, building from fields and writing.
 * The other tests concentrate on the ends of a range and on what is returned when a value doesn't
 * fit.
 */
#include <gmock/gmock.h>
#include <sys/stat.h>

#include "common/ByteReader.h"
#include "common/Files.h"
#include "common/Scaling.h"
#include "common/Times.h"
#include "support/TempDir.h"

namespace KORVELPI {
namespace {

using namespace std::chrono_literals;

constexpr WallTime kMoment{1709622489s};  // date -u -d 2024-03-05T07:08:09 +%s

TEST(Times, ReadsEveryFormOfATimestamp) {
    // An offset is subtracted to reach UTC, so +01:00 is an hour earlier and -0130 ninety minutes
    // later. The fraction .29 means 290 ms, not 29, and a million nines are cut to microseconds
    // instead of rounding up into the next second. Two-digit years cover both centuries: 24 is
    // 2024 and 70 is 1970.
    const std::pair<std::string, WallTime> cases[] = {
        {"2024-03-05T07:08:09Z", kMoment},
        {"20240305T070809Z", kMoment},
        {"240305_07:08:09Z", kMoment},
        {"2024-03-05 07:08:09+01:00", kMoment - 1h},
        {"2024-03-05T07:08:09-0130", kMoment + 90min},
        {"2024-03-05T07:08:09.29+02", kMoment + 290ms - 2h},
        {"2024-03-05T07:08:09." + std::string(1'000'000, '9') + "Z", kMoment + 999999us},
        {"70-01-01T00:00:01Z", WallTime(1s)},
        {"2024-02-29T00:00:00Z", WallTime(1709164800s)},
    };
    for (const auto& [text, time] : cases) EXPECT_EQ(ParseIso8601Time(text), time) << text.substr(0, 40);
}

TEST(Times, RefusesWhatIsNoTimeOrDoesNotFit) {
    // A time without a zone is refused rather than taken as UTC or local. So are blanks in front,
    // text behind, an offset or fraction broken off, and days the calendar lacks; the last two lie
    // just outside the accepted years.
    for (const char* text :
         {"", "2024-03-05T07:08:09", " 2024-03-05T07:08:09Z", "2024-03-05T07:08:09Zx", "2024-03-05T07:08:09.Z",
          "2024-03-05T07:08:09+01:", "2024-03-05T07:08:09+24", "2024-03-05T24:00:00Z", "2024-13-05T07:08:09Z",
          "2023-02-29T00:00:00Z", "1969-12-31T23:59:59Z", "2262-01-01T00:00:00Z"}) {
        EXPECT_EQ(ParseIso8601Time(text), std::nullopt) << text;
    }
    EXPECT_THROW(ParseIso8601OrThrow("noon"), std::invalid_argument);
}

TEST(Times, CalendarFieldsBecomeUnixSecondsWhenTheyNameADay) {
    EXPECT_EQ(MakeUtcTime(1970, 1, 1, 0, 0, 1), 1);
    // Fields are not carried over: 30 February doesn't turn into 1 March, nor second 60 into the
    // next minute.
    EXPECT_EQ(MakeUtcTime(2024, 2, 30, 0, 0, 0), std::nullopt);
    EXPECT_EQ(MakeUtcTime(2024, 3, 5, 7, 8, 60), std::nullopt);
    // std::tm counts months from 0 and years from 1900, so 2 and 124 mean March 2024. Adding 1900
    // to INT32_MAX would overflow an int, so that year must be caught first.
    std::tm fields{.tm_sec = 9, .tm_min = 8, .tm_hour = 7, .tm_mday = 5, .tm_mon = 2, .tm_year = 124};
    EXPECT_EQ(UtcTimeFromTm(fields), UnixSeconds(kMoment));
    fields.tm_year = INT32_MAX;
    EXPECT_EQ(UtcTimeFromTm(fields), std::nullopt);
}

TEST(Times, WritesWholeSecondsAndAPlayRangeItsMilliseconds) {
    EXPECT_EQ(FormatIso8601Utc(kMoment + 999ms), "2024-03-05T07:08:09Z");
    EXPECT_EQ(FormatPlayRangeTime(kMoment), "20240305T070809Z");
    // Fractions are cut, not rounded: 467 ms and 999 us print as .467, and 999 us alone print no
    // fraction.
    EXPECT_EQ(FormatPlayRangeTime(kMoment + 467ms + 999us), "20240305T070809.467Z");
    EXPECT_EQ(FormatPlayRangeTime(kMoment + 999us), "20240305T070809Z");
}

TEST(Scaling, RoundsHalfUpAndMarksWhatIsOutOfRange) {
    const struct {
        IntPair range;
        int value, percent;
    } cases[] = {{{1, 100}, 150, 150}, {{0, 10}, 0, 1}, {{0, 10}, 5, 51},        {{0, 10}, 10, 100},
                 {{0, 10}, 11, -1},    {{5, 5}, 5, -1}, {{0, 1}, INT32_MIN, -1}, {{INT32_MIN, INT32_MAX}, 0, 51}};
    for (const auto& c : cases) EXPECT_EQ(ScaleToPercent(c.range, c.value), c.percent) << c.value;

    EXPECT_EQ(ScaleFromPercent(0, {10, 20}), IntPair(10, 10));
    EXPECT_EQ(ScaleFromPercent(100, {10, 20}), IntPair(20, 20));
    EXPECT_EQ(ScaleFromPercent(150, {10, 20}), IntPair(-1, -1));
    EXPECT_EQ(ScaleFromTenSteps(10, 512, 8192), 8192);
    // Only the first number counts: 1 + (30 - 10) * 99 / 100 = 20.8, rounded to 21. Text without
    // numbers gives 5 rather than an error.
    EXPECT_EQ(RangeStringToPercent("30,40", {10, 110}), 21);
    EXPECT_EQ(RangeStringToPercent("a,b", {10, 110}), 5);
    for (const char* name : {"VeryLow", "Low", "Medium", "High", "VeryHigh"}) {
        EXPECT_EQ(ValueToLevelName(LevelNameToValue(name)), name);
    }
}

TEST(ByteReader, AReadPastTheEndFailsItForGood) {
    ByteReader reader(AsBytes("\x01\x02\x03\x04\x05"));
    EXPECT_EQ(reader.U16Be(), 0x0102);
    EXPECT_EQ(reader.U16Le(), 0x0403);
    EXPECT_TRUE(reader.Ok());
    EXPECT_EQ(reader.U16Be(), 0);
    // One byte is still unread and would satisfy this call, but the failed read before it makes
    // later ones return 0 as well. A caller can therefore read a whole record and check Ok() once.
    EXPECT_EQ(reader.U8(), 0);
    EXPECT_FALSE(reader.Ok());
}

TEST(Files, DirectoriesAreCreatedReadableWhateverTheUmask) {
    const test::TempDir directory;
    // This mask would reduce 0755 to 0700. It applies to the whole process, so the old one is put
    // back right after the call.
    const mode_t previous = ::umask(0077);
    EXPECT_TRUE(CreateDirectories("a/b/c/"));
    ::umask(previous);
    for (const char* path : {"a", "a/b/c"}) {
        EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms{0755}) << path;
    }
    test::WriteFile("file", "");
    // A path that exists counts as success even when it is a plain file; only creating something
    // below it fails.
    EXPECT_TRUE(CreateDirectories("file"));
    EXPECT_FALSE(CreateDirectories("file/below"));
}

}  // namespace
}  // namespace KORVELPI
