/*
 * Blocks both signals, so that they stay pending until sigtimedwait picks one up.
 */
#include "cli/StopSignals.h"

namespace sim::cli {

StopSignals::StopSignals() {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
}

bool StopSignals::Wait(std::chrono::milliseconds limit) const {
    // 1500 ms becomes 1 s and 500000000 ns, since tv_nsec must stay below one second.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(limit);
    const timespec wait{.tv_sec = seconds.count(), .tv_nsec = std::chrono::nanoseconds(limit - seconds).count()};
    return sigtimedwait(&signals_, nullptr, &wait) > 0;
}

}  // namespace sim::cli
