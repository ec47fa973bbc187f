/*
 * Turns the camera's event reports into host alarms and motion flags, passing on changes rather
 * than repeats. Each report first goes through a Remember overload, which compares it with the
 * last known state; only then are counters raised and alarms sent. ResetStates forgets those
 * states when a connection ends, so the first reports of the next one pass again.
 */
#include "device/IpPluginEventSink.h"

#include <utility>

#include "device/Device.h"
#include "device/Input.h"
#include "plugin/host/HostEvents.h"

namespace KORVELPI {
namespace {

// Alarm numbers start at 1 and array slots at 0. Without the lower bound, number 0 would wrap
// round to a huge index.
bool IsAlarmNumber(std::uint32_t number) {
    return number >= 1 && number <= kMaxAlarmNumber;
}

}  // namespace

void CIpPluginEventSink::OnAnalyticEvent(int source, std::string_view name, bool active) {
    if (!Remember(source, name, active)) return;
    const bool motion = name == kMotionEventName;
    // Counted before the channel is looked up, so motion on other banks is included, and both its
    // start and its end count.
    if (motion) ++statistics_.motion;

    // The stream carries every channel of the unit; those of other banks belong to other devices.
    const auto number = device_.GetInputOfChannel(static_cast<std::uint32_t>(source == kNoChannel ? 0 : source));
    if (!number) return;

    CInput& input = *device_.FindInput(*number);
    if (motion) {
        input.ForEachContextSetFlag(active);
    } else if (const auto ruleKey = input.GetAnalyticRuleValue(name)) {
        PostRuleAlarm(*ruleKey, active);
    }
}

void CIpPluginEventSink::PostRuleAlarm(std::uint32_t ruleKey, bool active) {
    ++statistics_.analytics;
    const HostAddress rule{ruleKey};
    ipPlugin::SendRuleAlarm(rule.Device(), rule.SubAddress(), rule.Index(), active, ipcam::STimestamp::ThisSecond());
}

void CIpPluginEventSink::OnInputState(std::uint32_t number, bool active) {
    if (!Remember(inputStates_, number, active)) return;
    ++statistics_.alarmsIn;
    ipPlugin::SendInputAlarm(device_.GetNumber(), number - 1, active, ipcam::STimestamp::ThisSecond());
}

void CIpPluginEventSink::OnOutputState(std::uint32_t number, bool active) {
    if (!Remember(outputStates_, number, active)) return;
    ++statistics_.alarmsOut;
    ipPlugin::SendOutputAlarm(device_.GetNumber(), number - 1, active, ipcam::STimestamp::ThisSecond());
}

bool CIpPluginEventSink::Remember(int source, std::string_view name, bool active) {
    for (SourceState& known : sources_) {
        if (known.source == source && known.name == name) return std::exchange(known.active, active) != active;
    }
    // Once the table is full, a new source is not stored but still returns true, so its repeats
    // get through.
    if (sources_.size() < kMaxSources) sources_.push_back({source, std::string(name), active});
    return true;
}

bool CIpPluginEventSink::Remember(AlarmStates& states, std::uint32_t number, bool active) {
    // The range test must come first, as it guards the index. An empty slot differs from false
    // too, so a first report of "inactive" is passed on.
    return IsAlarmNumber(number) && std::exchange(states[number - 1], active) != active;
}

// Empty both for a number out of range and for an input that has not reported since the last
// reset.
std::optional<bool> CIpPluginEventSink::GetInputState(std::uint32_t number) const {
    return IsAlarmNumber(number) ? inputStates_[number - 1] : std::nullopt;
}

std::optional<std::uint32_t> CIpPluginEventSink::LookupValue(std::uint32_t triggerType) const {
    const auto input = device_.FindAlarmInput(triggerType);
    return input ? std::optional(input->number) : std::nullopt;
}

void CIpPluginEventSink::SetConnected(std::uint64_t packets, std::uint64_t messages) {
    statistics_.packets = packets;
    statistics_.messages = messages;
    connected_ = true;
}

void CIpPluginEventSink::ResetStates() {
    // The exchange makes repeated calls harmless: a disconnect is counted once per connection.
    if (!std::exchange(connected_, false)) return;
    ++statistics_.disconnects;
    sources_.clear();
    inputStates_ = {};
    outputStates_ = {};
}

void CIpPluginEventSink::Log(LogLevel level, std::string_view text) {
    // Copied because a string_view need not end in a null, and passed through %s so that percent
    // signs in the text are not read as formats.
    ipPlugin::Log(level, "%s", std::string(text).c_str());
}

}  // namespace KORVELPI
