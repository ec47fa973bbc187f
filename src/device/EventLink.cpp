#include "device/EventLink.h"

#include <fmt/format.h>

#include <chrono>
#include <utility>

#include "device/Device.h"
#include "models/api1/BaseModel.h"

namespace KORVELPI {
namespace {

constexpr std::chrono::minutes kStatisticsPeriod{10};
constexpr std::chrono::seconds kStallResetDelay{1};

}  // namespace

EventLink::EventLink(CDevice& device, CBaseModel& model, ipcam::SDeviceEndpoint connection)
    : device_(device),
      model_(model),
      connection_(std::move(connection)),
      sink_(device),
      observer_(ipcam::CreateChannelObserver(ipcam::kConnectedStateObserver, device.GetNumber())) {
    observer_->SetName(connection_.host);
    StartStream();
}

EventLink::~EventLink() {
    model_.StopEventStream();
}

void EventLink::StartStream() {
    model_.StartEventStream(sink_, connection_, device_.GetCredentials(), *observer_, ipcam::GetDelayedExecutor());
}

void EventLink::Inspect(WallTime now) {
    nextStatistics_ = now + kStatisticsPeriod;
    const SEventStatistics& counts = sink_.Statistics();
    sink_.Log(LogLevel::Information,
              fmt::format("{} - metadata stream stats - motion: {}, analytics: {}, packets: {}, messages: {}, "
                          "alarms in: {}, alarms out: {}, disconnects: {}",
                          connection_.host, counts.motion, counts.analytics, counts.packets, counts.messages,
                          counts.alarmsIn, counts.alarmsOut, counts.disconnects));

    if (lastMessageCount_ != 0 && lastMessageCount_ == counts.messages) {
        ResetStalledStream();
    } else {
        lastMessageCount_ = counts.messages;
    }
}

void EventLink::ResetStalledStream() {
    if (stallReset_.Pending()) {
        ipPlugin::Log(LogLevel::Error, "%s - metadata stream has stalled, reset task pending",
                      connection_.host.c_str());
        return;
    }
    ipPlugin::Log(LogLevel::Error, "%s - metadata stream has stalled, resetting", connection_.host.c_str());
    lastMessageCount_ = 0;
    model_.StopEventStream();
    stallReset_ = ipcam::GetDelayedExecutor().ScheduleAfter(kStallResetDelay, [this] { StartStream(); });
}

}  // namespace KORVELPI
