#pragma once

#include <atomic>
#include <cstdint>

/// The converter sets the two numbers, calls Update, and asks IsCancelled after every packet.
class ProgressIndicator {
public:
    virtual ~ProgressIndicator() = default;

    virtual bool IsCancelled() = 0;
    virtual void Update() = 0;

    /// Seconds of a container, or frames of a recording. Atomic, since conversions share the null indicator.
    std::atomic<std::uint32_t> Total = 0;
    std::atomic<std::uint32_t> Position = 0;
};

class NullProgressIndicator final : public ProgressIndicator {
public:
    bool IsCancelled() override { return false; }
    void Update() override {}
};

ProgressIndicator& GetNullProgressIndicator();
