#pragma once

#include <chrono>
#include <cstdint>

#include "common/Clock.h"
#include "ipcam/http/RequestExecutor.h"

/// Logs once a minute what the two executors did and how long the main loop's passes took.
class LoopStatistics {
public:
    LoopStatistics(ipcam::IDelayedExecution& tasks, const ipcam::IHttpRequestExecutor& requests);

    /// `waited` is the part of the pass spent asleep. Passes are timed only once there has been a device.
    void OnPassEnded(KORVELPI::SteadyTime start, std::chrono::nanoseconds waited, bool timed);

private:
    struct PassTimes {
        std::uint32_t passes = 0;
        std::uint32_t slowPasses = 0;
        std::chrono::nanoseconds total{0};
        std::chrono::nanoseconds longest{0};
    };

    void LogExecutors(KORVELPI::SteadyTime now);
    void LogPassTimes();

    ipcam::IDelayedExecution& tasks_;
    const ipcam::IHttpRequestExecutor& requests_;
    KORVELPI::SteadyTime windowStart_ = KORVELPI::Clock::Steady();
    KORVELPI::SteadyTime hourStart_ = windowStart_;
    ipcam::DelayedExecutionStatistics lastTasks_;
    ipcam::HttpRequestStatistics lastRequests_;
    PassTimes times_;
};
