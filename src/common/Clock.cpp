#include "common/Clock.h"

#include <atomic>

namespace KORVELPI {
namespace {

using std::chrono::nanoseconds;

// While frozen the offsets are the times themselves.
std::atomic<bool> frozen{false};
std::atomic<nanoseconds::rep> steadyOffset{0};
std::atomic<nanoseconds::rep> wallOffset{0};

template <typename SystemClock>
typename SystemClock::time_point Read(const std::atomic<nanoseconds::rep>& offset) {
    const auto base = frozen ? typename SystemClock::time_point() : SystemClock::now();
    return base + nanoseconds(offset);
}

}  // namespace

SteadyTime Clock::Steady() {
    return Read<std::chrono::steady_clock>(steadyOffset);
}

WallTime Clock::Wall() {
    return Read<std::chrono::system_clock>(wallOffset);
}

void Clock::Advance(nanoseconds step) {
    steadyOffset += step.count();
    wallOffset += step.count();
}

void Clock::Freeze(WallTime wall) {
    steadyOffset = Steady().time_since_epoch().count();
    wallOffset = wall.time_since_epoch().count();
    frozen = true;
}

void Clock::Restore() {
    frozen = false;
    steadyOffset = 0;
    wallOffset = 0;
}

}  // namespace KORVELPI
