#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

/// For a stream that does not say.
inline constexpr int kDefaultFrameRate = 30;

/// Whole frames per second, and at least one, from a bitstream's clock. `ticksPerFrame` must not be 0.
inline int FrameRateFromTicks(std::uint32_t ticksPerSecond, std::uint64_t ticksPerFrame) {
    return static_cast<int>(
        std::clamp<std::uint64_t>(ticksPerSecond / ticksPerFrame, 1, std::numeric_limits<int>::max()));
}
