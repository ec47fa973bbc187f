/*
 * Runs one pass of the main loop at a time on the calling thread: requests first, then a short
 * wait on the descriptors, then the work that is due. RunUntil, RunFor and Advance are all built
 * on Pass.
 */
#include "support/EventLoop.h"

namespace test {

using namespace std::chrono_literals;

EventLoop::EventLoop() : requests_(ipcam::GetDelayedExecutor()) {}

EventLoop::~EventLoop() {
    KORVELPI::Clock::Restore();
}

void EventLoop::Pass() {
    ipcam::IDelayedExecution& executor = ipcam::GetDelayedExecutor();
    descriptors_.Clear();
    if (fill) fill(descriptors_);
    requests_.Perform();
    // Counts passes, so several completions in one pass add one.
    if (executor.RunPosted()) ++deltas;
    requests_.FdSet(descriptors_);
    descriptors_.Wait(1ms);
    requests_.ProcessFdSets(descriptors_);
    if (process) process(descriptors_);
    executor.RunDue();
}

bool EventLoop::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    // Real time, so Advance cannot use up the limit.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        Pass();
    }
    return true;
}

void EventLoop::RunFor(std::chrono::milliseconds time) {
    static_cast<void>(RunUntil([] { return false; }, time));
}

void EventLoop::Advance(std::chrono::nanoseconds step) {
    KORVELPI::Clock::Advance(step);
    Pass();
}

}  // namespace test
