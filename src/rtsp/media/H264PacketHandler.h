#pragma once

#include "rtsp/codecs/H264SpsInfo.h"
#include "rtsp/media/NalPacketHandler.h"

/// Also passes on, as they are, the whole Annex-B access units that some cameras send in place of NAL units.
class H264PacketHandler final : public NalPacketHandler {
public:
    H264PacketHandler();

    static EFrameType FrameTypeFromSliceType(EH264SliceType type);

private:
    std::optional<SVideoFrame> ProcessUnit(const SVideoUnit& unit) override;
    std::optional<std::uint32_t> ParseParameterSet(KORVELPI::ByteSpan nal) override;
    std::uint8_t NalType(KORVELPI::ByteSpan nal) const override { return static_cast<std::uint8_t>(H264NalType(nal)); }

    std::optional<SVideoFrame> ProcessSlice(const SVideoUnit& unit);
    std::optional<SVideoFrame> ProcessAccessUnit(const SVideoUnit& unit) const;

    H264SpsInfo sps_;
};
