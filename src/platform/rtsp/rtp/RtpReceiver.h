#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "platform/rtsp/rtp/Depacketizer.h"
#include "platform/rtsp/rtp/MediaClock.h"
#include "platform/rtsp/rtp/ReorderWindow.h"
#include "platform/rtsp/rtp/Rtcp.h"

namespace transport {

/// The receiving end of one track, from packets to timed frames. After each Push, and from time to time while it is
/// holding packets, call NextPacket until it gives none, and after each packet NextFrame likewise.
class RtpReceiver {
public:
    RtpReceiver(const MediaDescription& media, bool reorders, std::uint32_t ownSource);

    /// The bytes must stay valid until NextPacket has given none.
    void Push(KORVELPI::ByteSpan bytes, const Moment& now);
    void PushRtcp(KORVELPI::ByteSpan bytes, const Moment& now);
    bool IsHoldingPackets() const { return window_.IsHolding(); }

    /// The packet and its frames are valid until the next call of this or Push.
    const RtpPacket* NextPacket(const Moment& now);
    std::optional<ReceivedFrame> NextFrame();

    /// A receiver report when it is time for one, else nothing.
    KORVELPI::ByteSpan DueReport(const Moment& now);

private:
    std::uint8_t payloadType_;
    std::uint32_t clockRate_;
    std::uint32_t ownSource_;
    ReorderWindow window_;
    std::unique_ptr<Depacketizer> depacketizer_;
    MediaClock clock_;
    ReceptionStatistics statistics_;

    RtpPacket packet_;
    std::span<const Depacketizer::Unit> units_;  ///< Of packet_, not yet handed out.
    bool afterGap_ = false;
    bool restarted_ = false;

    std::optional<KORVELPI::SteadyTime> nextReport_;
    Bytes report_;
};

}  // namespace transport
