#include "ipcam/http/DelayedExecutor.h"

#include <algorithm>

namespace ipcam {

/// Owned by its queue alone, so a handle's weak pointer expires as soon as the task leaves the queue.
struct detail::Task {
    CDelayedExecutor* owner;
    CDelayedExecutor::Queue* queue;
    CDelayedExecutor::Key key;
    IDelayedExecution::PostedWork work;
};

TaskHandle& TaskHandle::operator=(TaskHandle&& other) noexcept {
    TaskHandle replaced(std::exchange(task_, std::move(other.task_)));
    return *this;
}

void TaskHandle::Cancel() noexcept {
    if (const auto task = std::exchange(task_, {}).lock()) task->owner->Cancel(*task);
}

CDelayedExecutor::~CDelayedExecutor() {
    // One by one: a task's captures may hold the handle of another.
    while (!scheduled_.empty()) scheduled_.extract(scheduled_.begin());
    while (!posted_.empty()) posted_.extract(posted_.begin());
}

TaskHandle CDelayedExecutor::ScheduleAt(KORVELPI::SteadyTime due, Work work) {
    if (scheduled_.size() >= statistics_.limit) return {};
    TaskHandle handle = Add(scheduled_, due, [work = std::move(work)] {
        work();
        return false;
    });
    ++statistics_.queued;
    statistics_.max = std::max(statistics_.max, static_cast<std::uint32_t>(scheduled_.size()));
    return handle;
}

TaskHandle CDelayedExecutor::Post(PostedWork work) {
    return Add(posted_, {}, std::move(work));
}

void CDelayedExecutor::RunOneDue() {
    if (scheduled_.empty() || scheduled_.begin()->first.first > Now()) return;
    ++statistics_.performed;
    Run(scheduled_, scheduled_.begin());
}

void CDelayedExecutor::RunDue() {
    if (scheduled_.empty()) return;
    // What the tasks themselves schedule for now sorts behind this key, so the call always ends.
    const Key end{Now(), sequence_};
    for (auto next = scheduled_.begin(); next != scheduled_.end() && next->first < end;) {
        const Key key = next->first;
        ++statistics_.performed;
        Run(scheduled_, next);
        next = scheduled_.upper_bound(key);
    }
}

bool CDelayedExecutor::RunPosted() {
    const std::uint64_t end = sequence_;
    while (!posted_.empty() && posted_.begin()->first.second < end) {
        if (Run(posted_, posted_.begin())) changed_ = true;
    }
    return std::exchange(changed_, false);
}

DelayedExecutionStatistics CDelayedExecutor::TakeStatistics() {
    statistics_.waiting = static_cast<std::uint32_t>(scheduled_.size());
    return std::exchange(statistics_, {.max = statistics_.max, .limit = statistics_.limit});
}

TaskHandle CDelayedExecutor::Add(Queue& queue, KORVELPI::SteadyTime due, PostedWork work) {
    const Key key{due, sequence_++};
    const auto task = std::make_shared<detail::Task>(detail::Task{this, &queue, key, std::move(work)});
    queue.emplace(key, task);
    return TaskHandle(task);
}

bool CDelayedExecutor::Run(Queue& queue, Queue::iterator position) {
    const PostedWork work = std::move(position->second->work);
    queue.erase(position);
    return work();
}

void CDelayedExecutor::Cancel(detail::Task& task) {
    if (task.queue == &scheduled_) ++statistics_.canceled;
    task.queue->erase(task.key);
}

IDelayedExecution& GetDelayedExecutor() {
    static CDelayedExecutor executor;
    return executor;
}

}  // namespace ipcam
