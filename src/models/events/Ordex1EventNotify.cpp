#include "models/events/Ordex1EventNotify.h"

#include <fmt/core.h>

#include "common/CgiQuery.h"

namespace KORVELPI::ordex1 {

namespace {

constexpr std::chrono::seconds kReopenDelay{10};

std::string MonitorRequest(std::string_view submenu) {
    return CgiQuery("cgi-bin/control.cgi", submenu, "monitor").Text();
}

}  // namespace

CEventNotify::CEventNotify(IEventSink& sink, const ipcam::SDeviceEndpoint& connection,
                           const ipcam::SDeviceCredentials& credentials, ipcam::IDelayedExecution& executor)
    : sink_(sink),
      connection_(connection),
      credentials_(credentials),
      executor_(executor),
      motionObserver_(*this, [this] { OnMotionError(); }),
      inputObserver_(*this, [this] { inputParser_ = {}; }) {
    OpenMotionChannel();
    inputStream_.emplace(
        connection_, credentials_, MonitorRequest("input"), [this](std::string_view bytes) { OnInputData(bytes); },
        inputObserver_, executor_);
}

void CEventNotify::OpenMotionChannel() {
    Log(LogLevel::Information, "attempt to open motion metadata channel.");
    motionParser_ = {};
    motionStream_.emplace(
        connection_, credentials_, MonitorRequest("motion"), [this](std::string_view bytes) { OnMotionData(bytes); },
        motionObserver_, executor_);
}

void CEventNotify::OnMotionData(std::string_view bytes) {
    ++motionMessages_;
    sink_.SetConnected(motionMessages_, motionMessages_);

    const auto badPartLength = motionParser_.Feed(bytes, sink_);
    if (!badPartLength || restart_.Pending()) return;
    Log(LogLevel::Error,
        fmt::format("Failed to parse motion metadata response length {}. Attempting to restart metadata stream.",
                    *badPartLength));
    restart_ = executor_.ScheduleNow([this] { Restart(); });
}

void CEventNotify::OnMotionError() {
    // The stream reopens by itself after an error.
    restart_.Cancel();
    motionParser_ = {};
}

void CEventNotify::Restart() {
    motionStream_.reset();
    restart_ = executor_.ScheduleAfter(kReopenDelay, [this] { OpenMotionChannel(); });
}

void CEventNotify::Log(LogLevel level, std::string_view text) {
    sink_.Log(level, fmt::format("{} - {}", connection_.host, text));
}

void CEventNotify::Observer::OnNetworkError(ipcam::EScheme, std::string_view, bool, int code, std::string_view) {
    owner_.sink_.ResetStates();
    owner_.Log(LogLevel::Warning, fmt::format("error {} in the metadata stream", static_cast<std::uint16_t>(code)));
    onError_();
}

}  // namespace KORVELPI::ordex1
