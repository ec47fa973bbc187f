#pragma once

#include <compare>
#include <optional>

#include "psfile/Records.h"

namespace psfile {

inline constexpr std::uint32_t kMillisecondsPerDay = 86'400'000;

/// A UTC time as both files hold it.
struct FrameTime {
    std::uint16_t dateWord = 0;  ///< (year - 2000) << 9 | month << 5 | day; 0 for no time.
    std::uint32_t dayMs = 0;

    /// Nothing when the fields are no time from 2000 to 2127.
    static std::optional<FrameTime> Of(const _PSFILE_PACKET& packet);
    /// Fills the packet's date and time fields.
    void CopyTo(_PSFILE_PACKET& packet) const;
    std::tm ToCalendar() const;

    bool operator==(const FrameTime&) const = default;
    auto operator<=>(const FrameTime&) const = default;
};

}  // namespace psfile
