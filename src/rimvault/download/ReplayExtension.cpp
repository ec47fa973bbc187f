/*
 * Turns the raw bytes of a replay's RTP header extension into a recording time and three flags, or
 * into nothing when they do not fit.
 */
#include "rimvault/download/ReplayExtension.h"

#include "platform/rtsp/rtp/Rtcp.h"

namespace KORVELPI {
namespace {

constexpr std::uint16_t kReplayProfile = 0xABAC;
constexpr std::size_t kHeaderSize = 4;
constexpr std::size_t kBodySize = 12;

constexpr std::uint8_t kCleanPoint = 0x80;
constexpr std::uint8_t kEndOfSection = 0x40;
constexpr std::uint8_t kDiscontinuity = 0x20;

}  // namespace

std::optional<SOnvifReplayExtension> ParseOnvifReplayExtension(ByteSpan extension, std::uint16_t profile) {
    // At least 4 + 12 = 16 bytes, which covers the nine body bytes read below.
    if (profile != kReplayProfile || extension.size() < kHeaderSize + kBodySize) return std::nullopt;
    ByteReader body(extension.subspan(kHeaderSize));
    const WallTime time = transport::FromNtpTime(body.U64Be());
    // Has to be read after the eight time bytes. A value of 0xC0 sets cleanPoint and endOfSection,
    // but not discontinuity.
    const std::uint8_t flags = body.U8();
    return SOnvifReplayExtension{.cleanPoint = (flags & kCleanPoint) != 0,
                                 .endOfSection = (flags & kEndOfSection) != 0,
                                 .discontinuity = (flags & kDiscontinuity) != 0,
                                 .time = time};
}

}  // namespace KORVELPI
