#include "host/command/Reporter.h"

#include <fmt/core.h>

#include <utility>

#include "host/Host.h"
#include "host/command/Console.h"

namespace sim {
void Reporter::Hear(const SHostRecord& record) {
    const std::lock_guard lock(mutex_);
    if (record.kind == EHostRecordKind::Log &&
        (verbose_ || record.media.value >= static_cast<std::uint64_t>(logLevel_))) {
        Say(fmt::format("log {}: {}", record.media.value, TextOf(record)));
    } else if (record.kind == EHostRecordKind::Status) {
        OnStatus(TextOf(record));
    } else if (record.kind == EHostRecordKind::Event) {
        if (verbose_) Say(fmt::format("event: {}", TextOf(record)));
        for (const Element& device : Element::Parse(TextOf(record)).FindAll("Devices/Device")) OnDeviceEvent(device);
    }
}

Element Reporter::Status() const {
    std::unique_lock lock(mutex_);
    const std::string status = status_;
    // Parsed outside the lock, which the driver's records wait for. A tree of the caller's own, since tinyxml2 writes
    // to one that is being read.
    lock.unlock();
    return Element::Parse(status);
}

void Reporter::OnStatus(std::string_view text) {
    status_ = text;
    for (const Element& device : Element::Parse(text).FindAll("Devices/Device")) {
        if (device["Serial"].empty()) continue;
        const std::string identity = fmt::format("{} at {}, firmware {}, MAC address {}", device["Name"],
                                                 device["ipAddress"], device["Firmware"], device["Serial"]);
        if (std::exchange(identities_[device["Number"]], identity) != identity) {
            Say(fmt::format("device {}: found {}", device["Number"], identity));
        }
    }
}

void Reporter::OnDeviceEvent(const Element& device) {
    const auto show = [&](const char* path, const char* kind, const char* attribute, const char* state) {
        for (const Element& element : device.FindAll(path)) {
            if (!element.Has(attribute)) continue;
            ShowSwitch(fmt::format("device {} {} {}: {}", device["Number"], kind, element["Number"], state),
                       element[attribute] == "1");
        }
    };
    show("Video/Input", "input", "Motion", "motion");
    show("Video/Input", "input", "Loss", "video loss");
    show("Trigger/Input", "alarm input", "Alarm", "alarm");
    show("Trigger/Output", "alarm output", "Alarm", "alarm");
}

void Reporter::ShowSwitch(const std::string& subject, bool on) {
    if (std::exchange(switches_[subject], on) != on) Say(fmt::format("{} {}", subject, on ? "began" : "ended"));
}

}  // namespace sim
