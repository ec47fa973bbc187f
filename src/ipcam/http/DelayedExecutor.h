#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "common/Clock.h"

namespace ipcam {

class CDelayedExecutor;

namespace detail {
struct Task;
}

/// Owns a scheduled or posted task: destroying or replacing the handle cancels it. Once the task has started the
/// handle is empty, so a task may replace its own handle or destroy its owner.
class [[nodiscard]] TaskHandle {
public:
    TaskHandle() = default;
    TaskHandle(TaskHandle&&) noexcept = default;
    TaskHandle& operator=(TaskHandle&& other) noexcept;
    ~TaskHandle() { Cancel(); }

    /// False when the task has started, was cancelled, or was refused by a full queue.
    bool Pending() const { return !task_.expired(); }
    void Cancel() noexcept;

private:
    friend class CDelayedExecutor;
    explicit TaskHandle(std::weak_ptr<detail::Task> task) : task_(std::move(task)) {}

    std::weak_ptr<detail::Task> task_;
};

struct DelayedExecutionStatistics {
    std::uint32_t waiting = 0;
    std::uint32_t canceled = 0;
    std::uint32_t max = 0;
    std::uint32_t limit = 0;
    std::uint32_t queued = 0;
    std::uint32_t performed = 0;

    bool operator==(const DelayedExecutionStatistics&) const = default;
};

/// Timers and deferred work. Nothing runs by itself: the main loop calls the Run operations, on the Read thread.
/// A task that throws is dropped and its exception leaves the Run call; the other tasks wait for the next call.
class IDelayedExecution {
public:
    using Work = std::function<void()>;
    /// True asks for a status delta.
    using PostedWork = std::function<bool()>;

    virtual ~IDelayedExecution() = default;

    virtual TaskHandle ScheduleAt(KORVELPI::SteadyTime due, Work work) = 0;
    TaskHandle ScheduleAfter(std::chrono::nanoseconds delay, Work work) {
        return ScheduleAt(Now() + delay, std::move(work));
    }
    TaskHandle ScheduleNow(Work work) { return ScheduleAt(Now(), std::move(work)); }
    /// Runs in the next pass, in posting order. Never refused.
    virtual TaskHandle Post(PostedWork work) = 0;

    virtual void RunOneDue() = 0;
    virtual void RunDue() = 0;
    virtual bool RunPosted() = 0;

    virtual KORVELPI::SteadyTime Now() const = 0;
    virtual bool HasScheduled() const = 0;
    virtual void SetMaxQueued(std::uint32_t limit) = 0;
    /// Restarts the canceled, queued and performed counts.
    virtual DelayedExecutionStatistics TakeStatistics() = 0;
};

class CDelayedExecutor final : public IDelayedExecution {
public:
    CDelayedExecutor() = default;
    CDelayedExecutor(const CDelayedExecutor&) = delete;
    CDelayedExecutor& operator=(const CDelayedExecutor&) = delete;
    ~CDelayedExecutor() override;

    TaskHandle ScheduleAt(KORVELPI::SteadyTime due, Work work) override;
    TaskHandle Post(PostedWork work) override;
    void RunOneDue() override;
    void RunDue() override;
    bool RunPosted() override;
    KORVELPI::SteadyTime Now() const override { return KORVELPI::Clock::Steady(); }
    bool HasScheduled() const override { return !scheduled_.empty(); }
    void SetMaxQueued(std::uint32_t limit) override { statistics_.limit = limit; }
    DelayedExecutionStatistics TakeStatistics() override;

private:
    friend class TaskHandle;
    friend struct detail::Task;
    /// Due time (the epoch for posted tasks), then sequence number, which is never reused.
    using Key = std::pair<KORVELPI::SteadyTime, std::uint64_t>;
    using Queue = std::map<Key, std::shared_ptr<detail::Task>>;

    static constexpr std::uint32_t kDefaultLimit = 1024;

    TaskHandle Add(Queue& queue, KORVELPI::SteadyTime due, PostedWork work);
    static bool Run(Queue& queue, Queue::iterator position);
    void Cancel(detail::Task& task);

    Queue scheduled_;
    Queue posted_;
    std::uint64_t sequence_ = 0;
    bool changed_ = false;  ///< What posted tasks returned; outlasts a RunPosted that an exception ends.
    DelayedExecutionStatistics statistics_{.limit = kDefaultLimit};
};

/// The plug-in's only timer queue.
IDelayedExecution& GetDelayedExecutor();

}  // namespace ipcam
