#include "platform/rtsp/rtp/RtpPacket.h"

namespace transport {

using namespace KORVELPI;

namespace {

constexpr std::uint8_t kPaddingBit = 0x20;
constexpr std::uint8_t kExtensionBit = 0x10;
constexpr std::uint8_t kContributorCountMask = 0x0F;
constexpr std::size_t kWordSize = 4;

}  // namespace

std::optional<RtpPacket> RtpPacket::Parse(ByteSpan bytes) {
    ByteReader reader(bytes);
    const std::uint8_t flags = reader.U8();
    const std::uint8_t type = reader.U8();
    RtpPacket packet{.marker = (type & kRtpMarkerBit) != 0,
                     .payloadType = static_cast<std::uint8_t>(type & ~kRtpMarkerBit),
                     .sequence = reader.U16Be(),
                     .timestamp = reader.U32Be(),
                     .source = reader.U32Be()};
    reader.Skip((flags & kContributorCountMask) * kWordSize);
    if (flags & kExtensionBit) {
        const ByteSpan start = reader.Rest();
        const std::uint16_t profile = reader.U16Be();
        const auto length = static_cast<std::uint32_t>(reader.U16Be() * kWordSize);
        reader.Skip(length);
        if (reader.Ok()) packet.extension = {start.first(kWordSize + length), length, profile};
    }
    if (!reader.Ok() || !HasRtpVersion(flags)) return std::nullopt;

    packet.payload = reader.Rest();
    if (flags & kPaddingBit) {
        if (bytes.back() > packet.payload.size()) return std::nullopt;
        packet.payload = packet.payload.first(packet.payload.size() - bytes.back());
    }
    return packet;
}

}  // namespace transport
