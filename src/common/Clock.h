#pragma once

#include <chrono>
#include <cstdint>

namespace KORVELPI {

/// Monotonic time, for intervals and deadlines.
using SteadyTime = std::chrono::steady_clock::time_point;
/// UTC, for what the host and the cameras see.
using WallTime = std::chrono::system_clock::time_point;

/// The one source of time in the plug-in. Safe on any thread.
class Clock {
public:
    static SteadyTime Steady();
    static WallTime Wall();

    /// For tests: moves both times forward.
    static void Advance(std::chrono::nanoseconds step);
    /// For tests: stops both times, with the wall time at `wall`, so that only Advance moves them.
    static void Freeze(WallTime wall);
    /// For tests: back to the system's clocks.
    static void Restore();
};

inline std::int64_t UnixSeconds(WallTime time) {
    return std::chrono::floor<std::chrono::seconds>(time.time_since_epoch()).count();
}

}  // namespace KORVELPI
