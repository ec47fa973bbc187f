#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analytics/ChannelRecords.h"

namespace KORVELPI {

/// Only False and True are reported to the host.
enum class EEventState { False, True, NoValue, Other };

struct SEventState {
    std::uint32_t Channel = 0;  ///< The channel key.
    std::string Name;
    EEventState State = EEventState::NoValue;

    bool operator==(const SEventState&) const = default;
};

namespace ordex2 {

/// Reads one part of the event-status stream: a record for every event of every channel, in the order of the list.
std::vector<SEventState> ParseEventStatusText(std::span<const EnabledEventsByChannel> channels, std::string_view text);

}  // namespace ordex2
}  // namespace KORVELPI
