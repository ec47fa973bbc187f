/*
 * Reads timestamps with a scanner that takes pieces off the front of the text, and writes them
 * from the fields that gmtime_r fills in. A parse runs in order through date, time, fraction and
 * zone; MakeUtcTime checks the fields, then the fraction is added and the zone offset subtracted.
 * Failures travel as nullopt until ParseIso8601OrThrow turns them into an exception.
 */
#include "common/Times.h"

#include <fmt/core.h>

#include <stdexcept>

namespace KORVELPI {
namespace {

namespace chrono = std::chrono;

// What 64 bits of nanoseconds since 1970 can hold.
constexpr int kFirstYear = 1970;
// The nanosecond count runs out in April 2262, so 2261 is the last year that fits completely.
constexpr int kLastYear = 2261;

/// Takes the pieces of a timestamp off the front of a text.
class Scanner {
public:
    explicit Scanner(std::string_view text) : rest_(text) {}

    bool AtEnd() const { return rest_.empty(); }

    // Takes at most one character. An empty set matches nothing, which is how Digits works without
    // a separator.
    bool Accept(std::string_view anyOf) {
        if (rest_.empty() || anyOf.find(rest_.front()) == std::string_view::npos) return false;
        rest_.remove_prefix(1);
        return true;
    }

    /// Exactly `count` digits, after an optional separator.
    bool Digits(int& value, std::size_t count, std::string_view separator = {}) {
        // A missing separator is no error, so the same calls read "2024-03-05" and "20240305".
        // After a failure the separator may be gone and the value partly changed, so a caller has
        // to give up or ignore both.
        Accept(separator);
        if (rest_.size() < count) return false;
        value = 0;
        for (const char c : rest_.substr(0, count)) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
        }
        rest_.remove_prefix(count);
        return true;
    }

private:
    std::string_view rest_;
};

std::optional<chrono::microseconds> ReadFraction(Scanner& scanner) {
    chrono::microseconds fraction{0};
    if (!scanner.Accept(".")) return fraction;
    int digit = 0;
    // A point must be followed by at least one digit.
    if (!scanner.Digits(digit, 1)) return std::nullopt;
    chrono::microseconds weight = chrono::seconds(1);
    do {
        // ".467" adds 400000, 60000 and 7000 microseconds. From the seventh digit on the weight is
        // 0, so further digits are consumed but add nothing.
        weight /= 10;
        fraction += digit * weight;
    } while (scanner.Digits(digit, 1));
    return fraction;
}

/// The offset from UTC, which must end the text.
std::optional<chrono::minutes> ReadZone(Scanner& scanner) {
    int hours = 0;
    int minutes = 0;
    int sign = 1;
    if (!scanner.Accept("Z")) {
        if (scanner.Accept("-")) {
            sign = -1;
        } else if (!scanner.Accept("+")) {
            return std::nullopt;
        }
        // The minutes may be left out: "+02", "+0230" and "+02:30" are all accepted.
        if (!scanner.Digits(hours, 2) || (!scanner.AtEnd() && !scanner.Digits(minutes, 2, ":"))) return std::nullopt;
    }
    if (!scanner.AtEnd() || hours > 23 || minutes > 59) return std::nullopt;
    return sign * (chrono::hours(hours) + chrono::minutes(minutes));
}

std::optional<WallTime> ParseWithYearOf(std::size_t yearDigits, std::string_view text) {
    Scanner scanner(text);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // Each call continues where the previous one stopped, so the order is that of the text. Unlike
    // the other separators, the one between date and time is required.
    if (!scanner.Digits(year, yearDigits) || !scanner.Digits(month, 2, "-") || !scanner.Digits(day, 2, "-") ||
        !scanner.Accept("T_| ") || !scanner.Digits(hour, 2) || !scanner.Digits(minute, 2, ":") ||
        !scanner.Digits(second, 2, ":")) {
        return std::nullopt;
    }
    // Two digits cover 1970 to 2069: 69 becomes 2069 and 70 becomes 1970.
    if (year < 100) year += year < 70 ? 2000 : 1900;

    const auto seconds = MakeUtcTime(year, month, day, hour, minute, second);
    // The fraction has to be read before the zone, as both advance the same scanner.
    const auto fraction = ReadFraction(scanner);
    const auto zone = ReadZone(scanner);
    if (!seconds || !fraction || !zone) return std::nullopt;
    // The offset is subtracted to get UTC: 07:08:09+02:00 is 05:08:09Z.
    return WallTime(chrono::seconds(*seconds)) + *fraction - *zone;
}

}  // namespace

std::optional<std::int64_t> MakeUtcTime(int year, int month, int day, int hour, int minute, int second) {
    const auto within = [](int value, int low, int high) { return value >= low && value <= high; };
    // A leap second, written as 60, is refused.
    if (!within(year, kFirstYear, kLastYear) || !within(month, 1, 12) || !within(day, 1, 31) || !within(hour, 0, 23) ||
        !within(minute, 0, 59) || !within(second, 0, 59)) {
        return std::nullopt;
    }
    const chrono::year_month_day date = chrono::year(year) / month / day;
    // The day was only checked against 31; this rejects dates such as 30 February.
    if (!date.ok()) return std::nullopt;
    return UnixSeconds(chrono::sys_days(date) + chrono::hours(hour) + chrono::minutes(minute) +
                       chrono::seconds(second));
}

std::optional<std::int64_t> UtcTimeFromTm(const std::tm& fields) {
    // Checked before the fields are shifted, which could overflow.
    if (fields.tm_year < kFirstYear - 1900 || fields.tm_year > kLastYear - 1900 || fields.tm_mon < 0 ||
        fields.tm_mon > 11) {
        return std::nullopt;
    }
    return MakeUtcTime(fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min,
                       fields.tm_sec);
}

std::optional<WallTime> ParseIso8601Time(std::string_view text) {
    // For "240305T070809Z" this attempt reads the year 2403 and the month 05, then fails on "T0"
    // as the day. The two-digit attempt starts again from the front and finds 2024-03-05.
    if (const auto time = ParseWithYearOf(4, text)) return time;
    return ParseWithYearOf(2, text);
}

WallTime ParseIso8601OrThrow(std::string_view text) {
    const auto time = ParseIso8601Time(text);
    if (!time) throw std::invalid_argument("timestamp not ISO 8601 format");
    return *time;
}

std::string FormatIso8601(WallTime time, bool extended) {
    const std::time_t seconds = chrono::system_clock::to_time_t(time);
    std::tm utc{};
    // The _r form fills the caller's structure, where gmtime would share a static one between
    // threads.
    gmtime_r(&seconds, &utc);
    const char* dash = extended ? "-" : "";
    const char* colon = extended ? ":" : "";
    return fmt::format("{:04}{}{:02}{}{:02}T{:02}{}{:02}{}{:02}Z", utc.tm_year + 1900, dash, utc.tm_mon + 1, dash,
                       utc.tm_mday, utc.tm_hour, colon, utc.tm_min, colon, utc.tm_sec);
}

std::string FormatIso8601Utc(WallTime time) {
    return FormatIso8601(time, true);
}

std::string FormatPlayRangeTime(WallTime time) {
    std::string text = FormatIso8601(time, false);
    const WallTime second = chrono::floor<chrono::seconds>(time);
    const auto milliseconds = chrono::floor<chrono::milliseconds>(time - second).count();
    // Goes in before the closing "Z", padded to three digits, so 7 ms becomes ".007". Anything
    // below a whole millisecond is dropped.
    if (milliseconds != 0) text.insert(text.size() - 1, fmt::format(".{:03}", milliseconds));
    return text;
}

}  // namespace KORVELPI
