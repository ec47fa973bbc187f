#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "platform/rtsp/Sdp.h"
#include "platform/rtsp/rtp/RtpPacket.h"

namespace transport {

/// Undoes a payload format. A unit with a missing or broken part is dropped, never handed on.
class Depacketizer {
public:
    static constexpr std::size_t kMaxUnitsPerPacket = 1024;

    struct Unit {
        KORVELPI::ByteSpan data;
        std::uint32_t tickOffset = 0;   ///< From the packet's timestamp.
        std::size_t oversizeBytes = 0;  ///< As in ReceivedFrame.
    };

    /// A format that needs no work, or that we do not know, passes each payload as it is.
    static std::unique_ptr<Depacketizer> Create(const MediaDescription& media);
    virtual ~Depacketizer() = default;

    /// Takes the packets in order. Gives the units that this one completes: views into the packet or into the
    /// depacketizer, valid until the next call.
    std::span<const Unit> Push(const RtpPacket& packet, bool afterGap);
    /// Whether anything was lost or dropped since the last call.
    bool TakeLoss() { return std::exchange(loss_, false); }

protected:
    virtual void Read(const RtpPacket& packet) = 0;

    void Emit(KORVELPI::ByteSpan data, std::uint32_t tickOffset = 0);
    /// Starts a unit that spans packets, dropping an unfinished one.
    void Begin(const RtpPacket& packet);
    /// Does nothing unless a unit has been begun.
    void Add(KORVELPI::ByteSpan bytes);
    /// The unit; empty when it was dropped.
    KORVELPI::ByteSpan Finish();
    void Drop();

    bool IsAssembling() const { return assembling_; }
    /// Whether the packet can be a later fragment of the unit in assembly.
    bool Continues(const RtpPacket& packet) const { return assembling_ && packet.timestamp == timestamp_; }
    KORVELPI::ByteSpan Assembled() const { return assembly_; }

private:
    std::vector<Unit> units_;
    Bytes assembly_;
    std::uint32_t timestamp_ = 0;
    bool assembling_ = false;
    bool loss_ = false;
};

/// RFC 6184 and RFC 7798, in the modes that send units in decoding order.
std::unique_ptr<Depacketizer> MakeH264Depacketizer();
std::unique_ptr<Depacketizer> MakeH265Depacketizer(const MediaDescription& media);
/// RFC 2435, with ONVIF's header extension for pictures above 2040 pixels.
std::unique_ptr<Depacketizer> MakeJpegDepacketizer(const MediaDescription& media);
/// RFC 3640.
std::unique_ptr<Depacketizer> MakeAacDepacketizer(const MediaDescription& media);

}  // namespace transport
