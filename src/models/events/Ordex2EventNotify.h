#pragma once

#include <vector>

#include "device/records/DeviceCapabilities.h"
#include "models/events/EventStream.h"
#include "models/events/Ordex2EventParser.h"

namespace KORVELPI::ordex2 {

/// Keeps a camera's event-status stream open; `discovery` names the events to look for. The model owns it, and the
/// sink, the capability record, whose alarm-input count it follows, and the observer must outlive it.
class CEventNotify {
public:
    CEventNotify(IEventSink& sink, std::vector<EnabledEventsByChannel> discovery,
                 const SDeviceCapabilities& capabilities, const ipcam::SDeviceEndpoint& connection,
                 const ipcam::SDeviceCredentials& credentials, ipcam::IChannelObserver& observer,
                 ipcam::IDelayedExecution& executor);

private:
    CEventParser parser_;
    CEventStream stream_;
};

}  // namespace KORVELPI::ordex2
