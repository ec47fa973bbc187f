#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace platform {

/// A bounded queue from any number of posting threads to one taking thread.
template <typename Message>
class MessageQueue {
public:
    explicit MessageQueue(std::size_t limit) : limit_(limit) {}

    /// Waits while the queue is full; the taking thread never waits, since nobody else would make room.
    /// Returns how many messages are queued now, or nothing when the queue is closed.
    std::optional<std::size_t> Post(Message message) {
        std::unique_lock lock(mutex_);
        if (std::this_thread::get_id() != taker_) {
            room_.wait(lock, [this] { return closed_ || messages_.size() < limit_; });
        }
        if (closed_) return std::nullopt;
        messages_.push_back(std::move(message));
        arrival_.notify_one();
        return messages_.size();
    }

    /// The oldest message, also after Close.
    std::optional<Message> Take() {
        const std::lock_guard lock(mutex_);
        taker_ = std::this_thread::get_id();
        if (messages_.empty()) return std::nullopt;
        std::optional<Message> message = std::move(messages_.front());
        messages_.pop_front();
        room_.notify_one();
        return message;
    }

    std::size_t Count() const {
        const std::lock_guard lock(mutex_);
        return messages_.size();
    }

    /// Sleeps until there is a message, the queue is closed, or the time has passed.
    void WaitFor(std::chrono::nanoseconds time) {
        std::unique_lock lock(mutex_);
        arrival_.wait_for(lock, time, [this] { return closed_ || !messages_.empty(); });
    }

    /// Refuses every further post, those that are waiting included.
    void Close() {
        const std::lock_guard lock(mutex_);
        closed_ = true;
        room_.notify_all();
        arrival_.notify_all();
    }

private:
    const std::size_t limit_;
    mutable std::mutex mutex_;
    std::condition_variable room_;
    std::condition_variable arrival_;
    std::deque<Message> messages_;
    std::thread::id taker_;
    bool closed_ = false;
};

}  // namespace platform
