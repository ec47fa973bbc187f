#include "models/events/Ordex2EventNotify.h"

#include "common/CgiQuery.h"

namespace KORVELPI::ordex2 {

namespace {

std::string MonitorRequest(const SDeviceCapabilities& capabilities) {
    CgiQuery query("qvx-cgi/eventstatus.cgi", "eventstatus", "monitor");
    if (capabilities.openSdkAppRunning) query.Add("SchemaBased", "True");
    return query.Text();
}

}  // namespace

CEventNotify::CEventNotify(IEventSink& sink, std::vector<EnabledEventsByChannel> discovery,
                           const SDeviceCapabilities& capabilities, const ipcam::SDeviceEndpoint& connection,
                           const ipcam::SDeviceCredentials& credentials, ipcam::IChannelObserver& observer,
                           ipcam::IDelayedExecution& executor)
    : parser_(sink, std::move(discovery), capabilities.alarmInputCount, observer),
      stream_(
          connection, credentials, MonitorRequest(capabilities),
          [this](std::string_view bytes) { parser_.OnStreamData(bytes); }, parser_, executor) {}

}  // namespace KORVELPI::ordex2
