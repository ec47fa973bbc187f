/// The header of a payload that holds one AAC access unit (RFC 3640, 3.3.6).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace transport {

/// What 13 bits can say.
inline constexpr std::size_t kMaxAacUnitSize = 8191;

/// The length of the unit's header in bits, then that header: the size, and an index of 0 in three bits.
inline std::array<std::uint8_t, 4> AacHeader(std::size_t unitSize) {
    return {0, 16, static_cast<std::uint8_t>(unitSize >> 5), static_cast<std::uint8_t>(unitSize << 3)};
}

}  // namespace transport
