#include "analytics/EventStatus.h"

#include "analytics/ChannelText.h"
#include "analytics/Veltrix.h"

namespace KORVELPI::ordex2 {
namespace {

EEventState StateOf(std::string_view value) {
    if (value == "True") return EEventState::True;
    if (value == "False") return EEventState::False;
    return value.empty() ? EEventState::NoValue : EEventState::Other;
}

/// A line under the event's own name holds over what the application's lines imply.
void ReadChannelValues(std::span<SNamedValue> entries, const SChannelPrefix& channel, std::string_view text) {
    for (SNamedValue& entry : entries) {
        DispatchOpenSdkKey(text, channel.Prefix, entry, entries);
        if (const auto value = FindChannelValue(channel, entry.Name, text)) entry.Value = *value;
    }
}

}  // namespace

std::vector<SEventState> ParseEventStatusText(std::span<const EnabledEventsByChannel> channels, std::string_view text) {
    std::vector<SEventState> states;
    std::vector<SNamedValue> entries;
    for (const EnabledEventsByChannel& channel : channels) {
        entries.clear();
        for (const std::string& name : channel.Events) entries.push_back({.Name = name});
        if (const auto prefix = FindChannelPrefix(static_cast<int>(channel.Key), text)) {
            ReadChannelValues(entries, *prefix, text);
        }
        for (const SNamedValue& entry : entries) {
            states.push_back({channel.Key, std::string(entry.Name), StateOf(entry.Value)});
        }
    }
    return states;
}

}  // namespace KORVELPI::ordex2
