#pragma once

#include <algorithm>

#include "psfile/PsFile.h"

namespace psconvert {

/// Since 1970.
inline std::int64_t MillisecondsOf(const _PSFILE_PACKET& packet) {
    return psfile_packet_time(packet, std::milli::den);
}

/// A time beyond the clock's range becomes one at its edge, which the writer then refuses.
inline void SetPacketDateTime(_PSFILE_PACKET& packet, std::int64_t ms) {
    using std::chrono::milliseconds;
    constexpr auto kLatest = std::chrono::floor<milliseconds>(KORVELPI::WallTime::duration::max());
    psfile_packet_set_time(packet, KORVELPI::WallTime(std::clamp(milliseconds(ms), milliseconds(0), kLatest)));
}

}  // namespace psconvert
