#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "common/Clock.h"

namespace KORVELPI {

/// A question to the camera that a stream cannot do without. A model says nothing when a request fails, so the owner
/// asks again once the reconnect interval has passed without an answer.
class RepeatedRequest {
public:
    /// Goes with the completion. It expires when the question is replaced, cancelled or destroyed; the answer must
    /// then be dropped.
    using Ticket = std::weak_ptr<const void>;
    using Ask = std::function<void(const Ticket&)>;

    /// Replaces the open question and asks.
    void Start(Ask ask);
    bool IsOverdue(SteadyTime now) const { return due_ && now >= *due_; }
    /// A late answer to an earlier try still counts.
    void Repeat();
    /// An answer that is on its way still counts.
    void StopRepeating() { due_.reset(); }
    void Cancel();

private:
    std::shared_ptr<const Ask> ask_;
    std::optional<SteadyTime> due_;
};

}  // namespace KORVELPI
