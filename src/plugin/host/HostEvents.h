/// The event documents that tell the host what a device did.
#pragma once

#include <cstdint>
#include <span>

#include "common/EventValues.h"
#include "plugin/host/HostAddress.h"

class TiXmlElement;

/// What a connection or status event is about.
struct SHostStatusTarget {
    enum class Scope { Device, Channel, ContextChannel };

    Scope scope = Scope::Device;
    std::uint32_t device = 0;
    std::uint32_t channel = 0;
    std::uint32_t context = 0;
};

namespace ipPlugin {

enum class EConnectionReport { ConnectionAndStatus, StatusOnly, ConnectionOnly };

/// Sends a copy of a `Device` element inside eRCD/Devices.
void SendDeviceEvent(const TiXmlElement& device);

void SendContextMotionEvent(std::uint32_t device, std::uint32_t input, std::uint32_t context, bool motion,
                            ipcam::STimestamp time);
void SendVideoLossEvent(std::uint32_t device, std::uint32_t input, bool loss, ipcam::STimestamp time);
void SendAudioChannelConnected(std::uint32_t device, std::uint32_t channel, bool connected, ipcam::STimestamp time);
void SendHttpStatus(std::uint32_t device, int status);
void SendTransportStatus(std::uint32_t device, int status);

void SendConnectionStatus(const SHostStatusTarget& target, EConnectionReport report, bool connected, int status,
                          ipcam::STimestamp time);
/// Connection and status, as of this second.
void SendConnectionState(const SHostStatusTarget& target, int status, bool connected);
/// The status alone.
void SendConnectionError(const SHostStatusTarget& target, int status);

void SendAlarmTrigger(std::uint32_t device, std::uint32_t number, bool isInput, bool alarm, ipcam::STimestamp time);
void SendInputAlarm(std::uint32_t device, std::uint32_t number, bool alarm, ipcam::STimestamp time);
void SendOutputAlarm(std::uint32_t device, std::uint32_t number, bool alarm, ipcam::STimestamp time);

void SendRuleAlarm(std::uint32_t device, std::uint32_t input, std::uint32_t rule, bool alarm, ipcam::STimestamp time);
/// One `Rule` element for each object; a plain rule alarm when there is none.
void SendAnalyticsEvent(std::uint32_t device, std::uint32_t input, std::uint32_t rule, bool alarm,
                        std::span<const ipcam::EventObject> objects, ipcam::STimestamp time);
void SendAnalyticsEventAt(HostAddress ruleKey, bool alarm, std::span<const ipcam::EventObject> objects,
                          KORVELPI::WallTime time);

}  // namespace ipPlugin
