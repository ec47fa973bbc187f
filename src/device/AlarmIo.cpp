#include "device/AlarmIo.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "models/IEventSink.h"
#include "plugin/host/HostEvents.h"
#include "plugin/host/Log.h"
#include "plugin/host/Xml.h"

namespace KORVELPI {
namespace {

/// Of inputs, and of outputs: all that a camera may have, and as many again for the special inputs.
constexpr std::size_t kMaxRecords = 2 * kMaxAlarmNumber;

std::uint32_t UsableCount(int count, std::uint32_t bank) {
    return bank == 0 ? static_cast<std::uint32_t>(std::clamp<int>(count, 0, kMaxAlarmNumber)) : 0;
}

template <typename Record>
Record* FindNumbered(std::vector<Record>& records, std::uint32_t number) {
    const auto found = std::ranges::find(records, number, &Record::number);
    return found == records.end() ? nullptr : &*found;
}

}  // namespace

void WriteAlarmInputXml(const SAlarmInput& input, TiXmlElement& parent) {
    TiXmlElement& element = xml::AddNumbered(parent, "Input", input.number);
    element.SetAttribute("Name", input.name);
    xml::SetNumber(element, "NormallyClosed", input.triggerType == 0 && input.normallyClosed);
    if (input.triggerType != 0) xml::SetNumber(element, "TriggerType", input.triggerType);
}

void WriteAlarmOutputXml(const SAlarmOutput& output, TiXmlElement& parent) {
    TiXmlElement& element = xml::AddNumbered(parent, "Output", output.number);
    element.SetAttribute("Name", output.name);
    xml::SetNumber(element, "NormallyLow", output.normallyLow);
    xml::SetNumber(element, "Relay", 0);
}

AlarmIo::AlarmIo(std::uint32_t device, SDeviceCapabilities& capabilities, SetOutput setOutput)
    : device_(device), capabilities_(capabilities), setOutput_(std::move(setOutput)) {}

void AlarmIo::SetInputCount(int count, std::uint32_t bank) {
    capabilities_.alarmInputCount = UsableCount(count, bank);
    if (capabilities_.alarmInputCount == 0) {
        inputs_.clear();
        return;
    }
    // A count that grows, as when a view that failed at the connection answers later, adds the inputs it lacks; the
    // host's own records stay as they are.
    for (std::uint32_t number = 0; number < capabilities_.alarmInputCount; ++number) {
        const bool known = std::ranges::any_of(
            inputs_, [number](const SAlarmInput& input) { return input.number == number && input.triggerType == 0; });
        if (!known) inputs_.push_back({.number = number, .name = fmt::format("Input {}", number + 1)});
    }
    if (capabilities_.hasCallRequest) {
        AddSpecialInput("Call Button", kCallButtonInput);
        AddSpecialInput("Call In Progress", kCallInProgressInput);
    }
    if (capabilities_.hasProximitySensor) AddSpecialInput("Proximity Sensor", kProximitySensorInput);
    if (capabilities_.hasTamperingSwitch) AddSpecialInput("Tamper Switch", kTamperSwitchInput);
}

void AlarmIo::AddSpecialInput(const char* name, std::uint32_t triggerType) {
    if (!FindInput(triggerType)) {
        inputs_.push_back({.number = triggerType - 1, .name = name, .triggerType = triggerType});
    }
}

void AlarmIo::SetOutputCount(int count, std::uint32_t bank) {
    capabilities_.alarmOutputCount = UsableCount(count, bank);
    if (capabilities_.alarmOutputCount == 0) outputs_.clear();

    // Nobody knows how a new camera's relays stand: each starts active without a hold, and so is released at once.
    for (std::uint32_t number = 0; number < capabilities_.alarmOutputCount; ++number) {
        if (FindNumbered(outputs_, number)) continue;
        outputs_.push_back(
            {.number = number, .name = fmt::format("Output {}", number + 1), .active = true, .holds = {}});
    }
}

void AlarmIo::SetInputState(std::uint32_t number, bool state) {
    if (SAlarmInput* input = FindNumbered(inputs_, number)) input->state = state;
}

std::optional<SAlarmInput> AlarmIo::FindInput(std::uint32_t triggerType) const {
    if (!capabilities_.hasCallRequest && !capabilities_.hasProximitySensor && !capabilities_.hasTamperingSwitch) {
        return std::nullopt;
    }
    const auto found = std::ranges::find(inputs_, triggerType, &SAlarmInput::triggerType);
    return found == inputs_.end() ? std::nullopt : std::optional(*found);
}

bool AlarmIo::Configure(const TiXmlElement& trigger, std::uint32_t bank) {
    bool changed = false;
    for (const TiXmlElement* input : xml::Children(trigger, "Input")) changed |= ConfigureInput(*input, bank == 0);
    for (const TiXmlElement* output : xml::Children(trigger, "Output")) changed |= ConfigureOutput(*output, bank == 0);
    return changed;
}

bool AlarmIo::ConfigureInput(const TiXmlElement& element, bool mayAdd) {
    const auto name = xml::Attribute(element, "Name");
    const auto number = xml::UnsignedAttribute(element, "Number");
    const auto normallyClosed = xml::IntAttribute(element, "NormallyClosed");
    if (!name || !number || !normallyClosed) return false;
    const std::uint32_t triggerType = xml::UnsignedAttribute(element, "TriggerType").value_or(0);

    SAlarmInput* input = FindNumbered(inputs_, *number);
    if (!input) {
        const std::uint32_t ownNumber = triggerType == 0 ? *number : triggerType - 1;
        if (mayAdd && inputs_.size() < kMaxRecords && !FindNumbered(inputs_, ownNumber)) {
            inputs_.push_back({ownNumber, std::string(*name), *normallyClosed == 1, false, triggerType});
        }
        return false;
    }

    input->name = *name;
    if (triggerType != 0) return true;
    if (*normallyClosed != 0 && *normallyClosed != 1) return false;
    input->normallyClosed = *normallyClosed == 1;
    return true;
}

bool AlarmIo::ConfigureOutput(const TiXmlElement& element, bool mayAdd) {
    const auto name = xml::Attribute(element, "Name");
    const auto number = xml::UnsignedAttribute(element, "Number");
    const auto normallyLow = xml::IntAttribute(element, "NormallyLow");
    if (!name || !number || !normallyLow) return false;

    SAlarmOutput* output = FindNumbered(outputs_, *number);
    if (!output) {
        if (mayAdd && outputs_.size() < kMaxRecords) {
            outputs_.push_back({*number, std::string(*name), *normallyLow != 0, false, {}});
        }
        return false;
    }
    output->name = *name;
    output->normallyLow = *normallyLow != 0;
    return true;
}

void AlarmIo::Command(const TiXmlElement& trigger, std::string_view deviceName) {
    for (const TiXmlElement* element : xml::Children(trigger, "Output")) {
        const auto number = xml::UnsignedAttribute(*element, "Number");
        const auto time = xml::Int64Attribute(*element, "Time");
        const auto action = xml::IntAttribute(*element, "Action");
        const auto alarm = xml::IntAttribute(*element, "Alarm");
        if (!number || !time || !action || !alarm || !xml::IntAttribute(*element, "Milliseconds")) continue;
        SAlarmOutput* output = FindNumbered(outputs_, *number);
        if (!output || *number >= capabilities_.alarmOutputCount) continue;

        if (*alarm == 0) {
            output->holds[*action] = *time >= 0 ? time : std::nullopt;
            continue;
        }
        output->holds[*action] = std::nullopt;
        ipPlugin::Log(LogLevel::Notice, "%s - AlarmXml Alarm. OutputId = %u, alarmOutput.m_state = %d\n",
                      std::string(deviceName).c_str(), *number, !output->normallyLow);
        Switch(*output, true);
    }
}

void AlarmIo::ExpireHolds() {
    if (capabilities_.alarmOutputCount == 0) return;
    for (SAlarmOutput& output : outputs_) {
        if (!output.active) continue;
        const std::int64_t now = UnixSeconds(Clock::Wall());
        std::erase_if(output.holds, [now](const auto& hold) { return hold.second && *hold.second <= now; });
        if (output.holds.empty()) Switch(output, false);
    }
}

void AlarmIo::Switch(SAlarmOutput& output, bool active) {
    output.active = active;
    setOutput_(output.number, active == output.normallyLow);
    ipPlugin::SendOutputAlarm(device_, output.number, active, ipcam::STimestamp::ThisSecond());
}

void AlarmIo::WriteXml(TiXmlElement& device) const {
    TiXmlElement& trigger = xml::AddChild(device, "Trigger");
    xml::SetNumber(trigger, "Inputs", std::ssize(inputs_));
    xml::SetNumber(trigger, "Outputs", capabilities_.alarmOutputCount);
    for (const SAlarmInput& input : inputs_) WriteAlarmInputXml(input, trigger);
    for (const SAlarmOutput& output : outputs_) WriteAlarmOutputXml(output, trigger);
}

}  // namespace KORVELPI
