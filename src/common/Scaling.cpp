/*
 * Maps numbers linearly between a percentage of 1 to 100, or a step of 1 to 10, and a range that
 * the caller gives. PercentOfRange and ValueAtPosition are the two directions; both round through
 * Proportion and test the result as a double before narrowing it. Level names go through fixed
 * tables instead.
 */
#include "common/Scaling.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace KORVELPI {
namespace {

constexpr int kPercentSteps = 99;

/// amount x numerator / denominator, rounded half up. Single precision decides which way the halves fall.
double Proportion(std::int64_t amount, std::int64_t numerator, std::int64_t denominator) {
    return std::trunc(static_cast<float>(amount) * static_cast<float>(numerator) / static_cast<float>(denominator) +
                      0.5);
}

int PercentOfRange(int value, IntPair range) {
    // Widened before subtracting, because the distance between two ints may not fit in an int.
    const std::int64_t width = std::int64_t{range.second} - range.first;
    if (width == 0) return kOutOfRange;
    // In the range 0 to 255 the value 128 gives 128 x 99 / 255 = 49.7, rounded to step 50, which
    // is 51 percent.
    const double step = Proportion(std::int64_t{value} - range.first, kPercentSteps, width);
    return step >= 0 && step <= kPercentSteps ? static_cast<int>(step) + 1 : kOutOfRange;
}

/// Position 1 is `low`, position `steps` + 1 is `high`.
int ValueAtPosition(int position, int steps, int low, int high) {
    // Step 4 of 10 from 0 to 255 gives 255 x 3 / 9 = 85. Rounding makes a round trip inexact: 128
    // reads as 51 percent, and 51 percent gives 129.
    const double value = low + Proportion(std::int64_t{high} - low, std::int64_t{position} - 1, steps);
    return value >= low && value <= high ? static_cast<int>(value) : kOutOfRange;
}

}  // namespace

int Saturate(std::int64_t value) {
    using Limits = std::numeric_limits<int>;
    return static_cast<int>(std::clamp<std::int64_t>(value, Limits::min(), Limits::max()));
}

int ScaleByRatio(int value, int numerator, int denominator) {
    // The product of two ints fits in 64 bits, so only the quotient needs saturating. The
    // denominator must not be zero.
    return Saturate(std::int64_t{value} * numerator / denominator);
}

int LevelNameToValue(std::string_view name) {
    if (name == "VeryLow") return 1;
    if (name == "Low") return 25;
    if (name == "Medium") return 50;
    if (name == "High") return 75;
    // "VeryHigh" and every unknown name end up here.
    return 100;
}

std::string ValueToLevelName(int percent) {
    // Each number that LevelNameToValue returns lies in the band of its own name, so a known name
    // survives the round trip.
    if (percent <= 10) return "VeryLow";
    if (percent <= 30) return "Low";
    if (percent <= 70) return "Medium";
    if (percent <= 90) return "High";
    return "VeryHigh";
}

int ScaleToPercent(IntPair range, int value) {
    return range == IntPair{1, 100} ? value : PercentOfRange(value, range);
}

IntPair ScaleFromPercent(int percent, IntPair range) {
    const int side = ValueAtPosition(percent, kPercentSteps, range.first, range.second);
    return {side, side};
}

int ScaleFromTenSteps(int step, int low, int high) {
    return ValueAtPosition(step, 9, low, high);
}

int RangeStringToPercent(std::string_view text, IntPair range) {
    constexpr int kUnreadablePercent = 5;
    const IntPair size = SplitIntPair(text, ",");
    if (size.first == -1 || size.second == -1) return kUnreadablePercent;
    return PercentOfRange(size.first, range);
}

}  // namespace KORVELPI
