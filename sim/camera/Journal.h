/*
 * A list behind a mutex, handed out only by value, so that a reader's entries stay put while other
 * threads go on adding.
 */
#pragma once

#include <mutex>
#include <utility>
#include <vector>

namespace sim {

/// What a server's threads record and a test reads.
template <typename Entry>
class Journal {
public:
    void Add(Entry entry) {
        const std::lock_guard lock(mutex_);
        entries_.push_back(std::move(entry));
    }
    std::vector<Entry> Entries() const {
        const std::lock_guard lock(mutex_);
        return entries_;
    }
    std::vector<Entry> Take() {
        const std::lock_guard lock(mutex_);
        // Reads and empties under one lock, so no entry added meanwhile is lost or returned twice.
        return std::exchange(entries_, {});
    }
    void Clear() { Take(); }

private:
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

}  // namespace sim
