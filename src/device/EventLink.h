#pragma once

#include <cstdint>
#include <memory>

#include "device/IpPluginEventSink.h"
#include "ipcam/http/ChannelObserver.h"
#include "ipcam/http/DelayedExecutor.h"

class CBaseModel;

namespace KORVELPI {

/// A device's event stream for the length of one connection: its sink, its observer, its statistics and the
/// watchdog that reopens it when it stalls. The model must outlive it.
class EventLink {
public:
    EventLink(CDevice& device, CBaseModel& model, ipcam::SDeviceEndpoint connection);
    ~EventLink();
    EventLink(const EventLink&) = delete;
    EventLink& operator=(const EventLink&) = delete;

    IEventSink& Sink() { return sink_; }

    void OnTimer(WallTime now) {
        if (sink_.IsConnected() && now > nextStatistics_) Inspect(now);
    }

private:
    void StartStream();
    void Inspect(WallTime now);
    void ResetStalledStream();

    CDevice& device_;
    CBaseModel& model_;
    ipcam::SDeviceEndpoint connection_;
    CIpPluginEventSink sink_;
    std::unique_ptr<ipcam::IChannelObserver> observer_;
    WallTime nextStatistics_;
    std::uint64_t lastMessageCount_ = 0;
    ipcam::TaskHandle stallReset_;
};

}  // namespace KORVELPI
