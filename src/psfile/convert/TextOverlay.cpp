/*
 * Builds the overlay text of a frame. FormatOverlayText converts the UTC second to local time
 * once, then joins name, time, zone and date in that order, with one space between the parts that
 * are not empty.
 */
#include "psfile/convert/TextOverlay.h"

#include <fmt/core.h>

#include <array>
#include <cstdlib>
#include <ctime>

#include "common/Text.h"

namespace quicktime {
namespace {

using Field = std::array<char, 128>;

std::string LocalTime(const std::tm& local) {
    Field text;
    // strftime returns 0 when the text does not fit, which makes an empty string and leaves the
    // uninitialised array unread.
    return {text.data(), std::strftime(text.data(), text.size(), "%X", &local)};
}

std::string LocalDate(const std::tm& local) {
    Field text;
// How many digits the year has is the locale's choice.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-y2k"
    return {text.data(), std::strftime(text.data(), text.size(), "%x", &local)};
#pragma GCC diagnostic pop
}

std::string Zone(const std::tm& local) {
    const long minutes = std::labs(local.tm_gmtoff) / 60;
    // The sign comes from the offset itself, since the hours may be 0: -1800 seconds give 30
    // minutes and "(GMT-0:30)".
    return fmt::format("(GMT{}{}:{:02})", local.tm_gmtoff < 0 ? '-' : '+', minutes / 60, minutes % 60);
}

}  // namespace

std::string InsertMilliseconds(std::string time, std::uint32_t millisecond) {
    if (time.empty()) return time;
    const std::string upper = KORVELPI::ToUpper(time);
    std::size_t at = time.size();
    // Compared in upper case so that "pm" counts too; without a suffix the milliseconds go at the
    // end.
    if (upper.ends_with("AM") || upper.ends_with("PM")) {
        at -= 2;
        if (at > 0 && time[at - 1] == ' ') --at;
    }
    return time.insert(at, fmt::format(".{:03}", millisecond));
}

std::string FormatOverlayText(std::string_view streamName, std::int64_t utcSeconds, std::uint32_t millisecond,
                              const ITextOverlayInfo& style) {
    std::string text;
    const auto add = [&text](std::string_view part) {
        if (!text.empty() && !part.empty()) text += ' ';
        text += part;
    };
    if (style.IsEnabled()) add(streamName);

    const std::time_t seconds = utcSeconds;
    std::tm local{};
    // If the conversion fails, the text is the name alone, or empty.
    if (!::localtime_r(&seconds, &local)) return text;
    if (style.ShowTime()) add(InsertMilliseconds(LocalTime(local), millisecond));
    if (style.ShowTimeZone()) add(Zone(local));
    if (style.ShowDate()) add(LocalDate(local));
    return text;
}

}  // namespace quicktime
