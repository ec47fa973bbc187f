/*
 * Lets a host that has loaded the library move its clock.
 */
#include "common/Clock.h"

extern "C" [[gnu::visibility("default")]] void AdvanceClock(std::int64_t nanoseconds) {
    KORVELPI::Clock::Advance(std::chrono::nanoseconds(nanoseconds));
}
