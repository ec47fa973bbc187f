/// Conversions between the host's percentages (1 to 100) or level names and a camera's own ranges.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/ReplyParsers.h"

namespace KORVELPI {

/// What a value outside its range scales to; the host and the cameras see it as "not given".
inline constexpr int kOutOfRange = -1;

/// The nearest value that an int can hold.
int Saturate(std::int64_t value);
/// value * numerator / denominator, truncated and saturated.
int ScaleByRatio(int value, int numerator, int denominator);

int LevelNameToValue(std::string_view name);
std::string ValueToLevelName(int percent);

/// A value of the camera's (minimum, maximum) as a percentage. The range 1 to 100 passes every value unchanged.
int ScaleToPercent(IntPair range, int value);
/// A percentage as a square object size whose side lies in the range.
IntPair ScaleFromPercent(int percent, IntPair range);
/// A step from 1 to 10 as a value from low to high.
int ScaleFromTenSteps(int step, int low, int high);
/// The first number of "width,height" as a percentage of the range; 5 when the text holds no numbers.
int RangeStringToPercent(std::string_view text, IntPair range);

}  // namespace KORVELPI
