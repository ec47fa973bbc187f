#pragma once

#include <chrono>
#include <functional>

#include "common/DescriptorSet.h"
#include "ipcam/http/RequestExecutor.h"

namespace test {

/// The main loop's pass on the test's own thread, with the request executor and the process's delayed executor.
/// Declare it before whatever it drives. Its end restores the clock.
class EventLoop {
public:
    EventLoop();
    ~EventLoop();

    void Pass();
    /// Passes until the condition holds; false when `limit` of real time ran out first.
    [[nodiscard]] bool RunUntil(const std::function<bool()>& done,
                                std::chrono::milliseconds limit = std::chrono::seconds(30));
    /// Passes for that much real time: only for showing that something does not happen.
    void RunFor(std::chrono::milliseconds time);
    /// Moves the clock, then makes one pass.
    void Advance(std::chrono::nanoseconds step);

    /// The part in each pass of what is under test.
    std::function<void(KORVELPI::DescriptorSet&)> fill;
    std::function<void(const KORVELPI::DescriptorSet&)> process;
    /// How often a completion asked for a status delta.
    int deltas = 0;

private:
    ipcam::CCurlHttpRequestExe requests_;
    KORVELPI::DescriptorSet descriptors_;
};

}  // namespace test
