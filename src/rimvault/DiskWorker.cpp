/*
 * Runs posted jobs on one background thread, which the first Post starts and Finish ends. The
 * mutex covers the queue, but jobs run outside it, so that Post does not wait for a slow one.
 */
#include "rimvault/DiskWorker.h"

#include <csignal>
#include <system_error>
#include <utility>

namespace ipcam {

void DiskWorker::Post(Job job) {
    try {
        if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        return job();
    }
    const std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    wake_.notify_one();
}

void DiskWorker::Finish() {
    if (!thread_.joinable()) return;
    {
        const std::lock_guard lock(mutex_);
        finishing_ = true;
        wake_.notify_one();
    }
    thread_.join();
    // Left set, it would end the next thread as soon as its queue ran dry.
    finishing_ = false;
}

void DiskWorker::Run() {
    // The host's signals belong on the host's threads.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);

    for (;;) {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return finishing_ || !jobs_.empty(); });
        // Empty here means finishing: what was queued before is run first.
        if (jobs_.empty()) return;
        const Job job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job();
    }
}

DiskWorker& GetDiskWorker() {
    static DiskWorker worker;
    return worker;
}

}  // namespace ipcam
