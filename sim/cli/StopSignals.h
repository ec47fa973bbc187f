#pragma once

#include <chrono>
#include <csignal>

namespace sim::cli {

/// Turns SIGINT and SIGTERM into a result of Wait, so that a command ends in good order. It must be made before the
/// first thread, which inherits the mask.
class StopSignals {
public:
    StopSignals();

    /// True when a signal came within that time.
    bool Wait(std::chrono::milliseconds limit) const;

private:
    sigset_t signals_{};
};

}  // namespace sim::cli
