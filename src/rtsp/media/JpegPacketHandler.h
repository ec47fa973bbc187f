#pragma once

#include "rtsp/media/PacketHandler.h"

/// Passes every picture on as a key frame and notes its size.
class JpegPacketHandler final : public VideoMediaSessionPacketHandler {
public:
    JpegPacketHandler();

private:
    std::optional<SVideoFrame> ProcessUnit(const SVideoUnit& unit) override;
};
