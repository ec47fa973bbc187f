#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace ipcam {

/// Does the backfill's waiting for the disk, which the Read thread cannot afford. Jobs run one by one in the order of
/// posting, so a retry opens its file only after the attempt before has closed it. Post and Finish must not overlap.
class DiskWorker {
public:
    using Job = std::function<void()>;

    ~DiskWorker() { Finish(); }

    /// The job must not throw. It runs in this call if the system refuses a thread.
    void Post(Job job);
    /// Waits for every job and ends the thread; the next Post starts another.
    void Finish();

private:
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool finishing_ = false;
    std::thread thread_;
};

/// The plug-in's only one.
DiskWorker& GetDiskWorker();

}  // namespace ipcam
