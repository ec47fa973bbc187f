#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/rtsp/Sdp.h"
#include "platform/rtsp/rtp/MediaClock.h"
#include "platform/rtsp/rtp/RtpPacket.h"

namespace transport {

/// The sending end of a back-channel: cuts audio into packets and says when each is due.
class RtpSender {
public:
    /// Whole samples in every format, and well inside an Ethernet frame.
    static constexpr std::size_t kMaxPayloadSize = 1024;

    /// The random values that a sender starts from (RFC 3550, 5.1).
    struct Origin {
        std::uint32_t source = 0;
        std::uint32_t timestamp = 0;
        std::uint32_t sequence = 0;  ///< Its low 16 bits.
    };

    RtpSender(const MediaDescription& media, Origin origin);

    /// Whether what was sent has played out, so that the next packet or frame may follow.
    bool IsDue(const Moment& now) const { return now.steady >= due_; }
    bool HasPacket() const { return sent_ < frame_.size(); }
    /// For when no packet is left.
    void Load(const OutgoingFrame& frame, const Moment& now);
    /// Valid until the next call of this or DueReport.
    KORVELPI::ByteSpan NextPacket();
    /// A sender report when it is time for one, else nothing.
    KORVELPI::ByteSpan DueReport(const Moment& now);

private:
    std::uint32_t Timestamp(std::chrono::nanoseconds position) const;

    std::uint8_t payloadType_;
    std::uint32_t clockRate_;
    bool aac_;
    Origin origin_;

    Bytes frame_;
    std::size_t sent_ = 0;
    std::chrono::nanoseconds remaining_{};  ///< The duration of the frame's unsent part.
    std::chrono::nanoseconds position_{};   ///< The media time of the next packet.
    std::optional<KORVELPI::WallTime> expectedTime_;
    bool afterSilence_ = true;
    KORVELPI::SteadyTime due_;

    std::uint32_t packets_ = 0;
    std::uint32_t octets_ = 0;
    std::optional<KORVELPI::SteadyTime> nextReport_;
    Bytes packet_;
};

}  // namespace transport
