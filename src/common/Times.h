/// Conversions between time points and ISO 8601 text, all in UTC and for the years 1970 to 2261.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "common/Clock.h"

namespace KORVELPI {

/// Unix seconds; nothing when a field is out of range. The month counts from 1.
std::optional<std::int64_t> MakeUtcTime(int year, int month, int day, int hour, int minute, int second);
std::optional<std::int64_t> UtcTimeFromTm(const std::tm& fields);

/// Extended or compact form, with a two- or four-digit year, an optional fraction and a mandatory zone.
std::optional<WallTime> ParseIso8601Time(std::string_view text);
/// Throws std::invalid_argument.
WallTime ParseIso8601OrThrow(std::string_view text);

std::string FormatIso8601(WallTime time, bool extended);
/// 2024-03-05T07:08:09Z
std::string FormatIso8601Utc(WallTime time);
/// 20240305T070809Z, or with the milliseconds when there are any: 20240305T070809.467Z (RFC 2326, 3.7).
std::string FormatPlayRangeTime(WallTime time);

}  // namespace KORVELPI
