#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "plugin/host/Log.h"

namespace KORVELPI {

/// The alarm inputs and outputs are numbered from 1 to this.
inline constexpr std::uint32_t kMaxAlarmNumber = 32;
/// The alarm inputs that stand for something other than a contact.
inline constexpr std::uint32_t kCallInProgressInput = 29;
inline constexpr std::uint32_t kCallButtonInput = 30;
inline constexpr std::uint32_t kProximitySensorInput = 31;
inline constexpr std::uint32_t kTamperSwitchInput = 32;

inline constexpr std::string_view kMotionEventName = "MotionDetection";

/// Where the event streams report every state that they read. The sink drops repeats and tells the host of changes.
class IEventSink {
public:
    /// The source of an event that names no channel.
    static constexpr int kNoChannel = -1;

    virtual ~IEventSink() = default;

    /// `source` is the camera's channel number.
    virtual void OnAnalyticEvent(int source, std::string_view name, bool active) = 0;
    /// Numbers outside 1 to kMaxAlarmNumber are ignored.
    virtual void OnInputState(std::uint32_t number, bool active) = 0;
    virtual void OnOutputState(std::uint32_t number, bool active) = 0;
    /// Nothing until the input has been reported.
    virtual std::optional<bool> GetInputState(std::uint32_t number) const = 0;
    /// The host's number of the special alarm input with this trigger type.
    virtual std::optional<std::uint32_t> LookupValue(std::uint32_t triggerType) const = 0;

    /// A stream is delivering; the counts are its totals so far.
    virtual void SetConnected(std::uint64_t packets, std::uint64_t messages) = 0;
    /// A stream was lost: forgets every state, so that the next report of each reaches the host.
    virtual void ResetStates() = 0;

    virtual void Log(LogLevel level, std::string_view text) = 0;
};

}  // namespace KORVELPI
