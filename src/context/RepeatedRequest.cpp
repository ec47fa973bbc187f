#include "context/RepeatedRequest.h"

#include <algorithm>

#include "plugin/host/PluginSettings.h"

namespace KORVELPI {

void RepeatedRequest::Start(Ask ask) {
    ask_ = std::make_shared<const Ask>(std::move(ask));
    Repeat();
}

void RepeatedRequest::Repeat() {
    if (!ask_) return;
    due_ = Clock::Steady() + std::chrono::seconds(std::max(ipPlugin::Settings().SecondsPerConnect, 1));
    // The answer may come before the call returns, and end this question.
    const Ask ask = *ask_;
    ask(Ticket(ask_));
}

void RepeatedRequest::Cancel() {
    ask_.reset();
    due_.reset();
}

}  // namespace KORVELPI
