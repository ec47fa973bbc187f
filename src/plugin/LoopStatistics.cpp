#include "plugin/LoopStatistics.h"

#include <algorithm>

#include "plugin/host/Log.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kWindow = 60s;
constexpr auto kRepeatUnchanged = 1h;
constexpr auto kSlowPass = 32ms;

unsigned WholeMilliseconds(std::chrono::nanoseconds time) {
    return static_cast<unsigned>(time / 1ms);
}

}  // namespace

LoopStatistics::LoopStatistics(ipcam::IDelayedExecution& tasks, const ipcam::IHttpRequestExecutor& requests)
    : tasks_(tasks), requests_(requests) {}

void LoopStatistics::OnPassEnded(KORVELPI::SteadyTime start, std::chrono::nanoseconds waited, bool timed) {
    ++times_.passes;
    const bool windowEnded = start - windowStart_ >= kWindow;
    if (windowEnded) {
        LogExecutors(start);
        windowStart_ = start;
    }
    if (!timed) return;

    const auto processing = KORVELPI::Clock::Steady() - start - waited;
    times_.total += processing;
    if (processing > kSlowPass) {
        ++times_.slowPasses;
        times_.longest = std::max(times_.longest, processing);
    }
    if (windowEnded) LogPassTimes();
}

void LoopStatistics::LogExecutors(KORVELPI::SteadyTime now) {
    const bool hourly = now - hourStart_ >= kRepeatUnchanged;

    const auto tasks = tasks_.TakeStatistics();
    if (hourly || tasks != lastTasks_) {
        ipPlugin::Log(LogLevel::Notice,
                      "Schedule queue - %u performed, %u queued, %u waiting, %u canceled, %u max, %u limit.",
                      tasks.performed, tasks.queued, tasks.waiting, tasks.canceled, tasks.max, tasks.limit);
    }
    lastTasks_ = tasks;

    const auto requests = requests_.GetStatistics();
    if (hourly || requests != lastRequests_) {
        ipPlugin::Log(
            requests.active == requests.inUse ? LogLevel::Notice : LogLevel::Error,
            "Network request queue - %u active, %u max active, %u in use, %u low, %u high, %u size, %u limit.",
            requests.active, requests.maxActive, requests.inUse, requests.low, requests.high, requests.size,
            requests.limit);
        hourStart_ = now;
    }
    lastRequests_ = requests;
}

void LoopStatistics::LogPassTimes() {
    if (times_.slowPasses > 0) {
        ipPlugin::Log(LogLevel::Information,
                      "The processing loop has taken too long %u times. The longest time was %ums for %u passes.",
                      times_.slowPasses, WholeMilliseconds(times_.longest), times_.passes);
    } else {
        ipPlugin::Log(LogLevel::Information,
                      "The processing loop performed %u passes and took %ums to process the data.", times_.passes,
                      WholeMilliseconds(times_.total));
    }
    times_ = {};
}
