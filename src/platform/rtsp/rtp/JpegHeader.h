/// The JPEG headers that RFC 2435 leaves out of the packets.
#pragma once

#include <array>
#include <cstdint>

#include "platform/rtsp/rtp/RtpPacket.h"

namespace transport {

enum class JpegMarker : std::uint16_t {
    BaselineFrame = 0xFFC0,
    ExtendedFrame = 0xFFC1,
    HuffmanTable = 0xFFC4,
    StartOfImage = 0xFFD8,
    StartOfScan = 0xFFDA,
    QuantizationTable = 0xFFDB,
    RestartInterval = 0xFFDD,
    Application0 = 0xFFE0,
};

struct JpegLayout {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    bool halfChromaHeight = false;  ///< 4:2:0 instead of 4:2:2.
    std::uint16_t restartInterval = 0;
    KORVELPI::ByteSpan tables;   ///< One to three quantization tables, in zigzag order.
    std::uint8_t precision = 0;  ///< A set bit makes that table's entries 16 bits wide.
};

inline constexpr std::size_t kJpegTableEntries = 64;

/// The luminance and the chrominance table for a quality from 1 to 99.
std::array<std::uint8_t, 2 * kJpegTableEntries> MakeQuantizationTables(int quality);

/// Replaces `out` with everything in front of the scan's data. False when there is no size or no whole table.
bool WriteJpegHeader(const JpegLayout& layout, Bytes& out);

}  // namespace transport
