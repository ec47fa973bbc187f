/// RTP packets (RFC 3550, 5).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/ByteReader.h"
#include "platform/rtsp/MediaFrames.h"

namespace transport {

/// The first byte of an RTP or RTCP packet with nothing but its version set.
inline constexpr std::uint8_t kRtpVersionBits = 0x80;
inline constexpr std::uint8_t kRtpMarkerBit = 0x80;

inline bool HasRtpVersion(std::uint8_t firstByte) {
    return (firstByte & 0xC0) == kRtpVersionBits;
}

/// Views into the received bytes.
struct RtpPacket {
    static std::optional<RtpPacket> Parse(KORVELPI::ByteSpan bytes);

    bool marker = false;
    std::uint8_t payloadType = 0;
    std::uint16_t sequence = 0;
    std::uint32_t timestamp = 0;
    std::uint32_t source = 0;
    std::optional<HeaderExtension> extension;
    KORVELPI::ByteSpan payload;  ///< Without padding.
};

using Bytes = std::vector<std::uint8_t>;

}  // namespace transport
