#pragma once

#include "rtsp/codecs/H265ParameterSets.h"
#include "rtsp/media/NalPacketHandler.h"

namespace ipcam {

class H265PacketHandler final : public NalPacketHandler {
public:
    H265PacketHandler();

private:
    std::optional<SVideoFrame> ProcessUnit(const SVideoUnit& unit) override;
    std::optional<std::uint32_t> ParseParameterSet(KORVELPI::ByteSpan nal) override { return parser_.Parse(nal); }
    std::uint8_t NalType(KORVELPI::ByteSpan nal) const override { return static_cast<std::uint8_t>(H265NalType(nal)); }

    std::optional<SVideoFrame> ProcessFirstSlice(const SVideoUnit& unit);

    H265ParameterSets parser_;
};

}  // namespace ipcam
