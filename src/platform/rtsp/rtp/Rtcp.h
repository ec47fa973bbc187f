/// Sender and receiver reports (RFC 3550, 6.4).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "common/Clock.h"
#include "platform/rtsp/rtp/RtpPacket.h"

namespace transport {

inline constexpr std::chrono::seconds kReportInterval{5};

struct SenderReport {
    /// The first one in a compound packet.
    static std::optional<SenderReport> Find(KORVELPI::ByteSpan compound);
    /// Replaces `out` with a compound packet.
    void Write(Bytes& out) const;

    std::uint32_t source = 0;
    std::uint64_t ntpTime = 0;
    std::uint32_t timestamp = 0;
    std::uint32_t packets = 0;
    std::uint32_t octets = 0;
};

/// For the years 1970 to 2106.
KORVELPI::WallTime FromNtpTime(std::uint64_t ntpTime);
std::uint64_t ToNtpTime(KORVELPI::WallTime time);

/// Whether a packet is RTCP that came the way of RTP (RFC 5761, 4).
bool IsRtcp(KORVELPI::ByteSpan packet);

/// What a receiver tells the sender of one track.
class ReceptionStatistics {
public:
    /// Packets are counted in order. The arrival is in the track's ticks, from any origin.
    void Count(const RtpPacket& packet, bool restarted, std::uint32_t arrival);
    void NoteSenderReport(const SenderReport& report, KORVELPI::SteadyTime arrival);
    /// Replaces `out` with a compound packet, and starts the next interval.
    void WriteReport(std::uint32_t ownSource, KORVELPI::SteadyTime now, Bytes& out);

private:
    struct Counts {
        std::uint32_t expected = 0;
        std::uint32_t received = 0;
    };

    std::uint32_t source_ = 0;
    std::uint32_t highest_ = 0;  ///< With the count of wraps in its upper half.
    Counts total_;
    Counts reported_;
    std::uint32_t transit_ = 0;
    std::uint64_t jitterSixteenths_ = 0;
    std::uint32_t lastReport_ = 0;
    KORVELPI::SteadyTime lastReportArrival_;
};

}  // namespace transport
