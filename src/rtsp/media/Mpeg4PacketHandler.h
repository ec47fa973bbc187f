#pragma once

#include <vector>

#include "rtsp/media/PacketHandler.h"

/// MPEG-4 Visual: keeps the stream's configuration header and puts it in front of key frames that lack it.
class Mpeg4PacketHandler final : public VideoMediaSessionPacketHandler {
public:
    /// Key frames are joined with the configuration in `buffer`, where no unit may lie.
    explicit Mpeg4PacketHandler(KMRTSP::IMediaBuffer& buffer);

    /// The SDP's "config"; ignored unless it is hexadecimal throughout.
    void SetConfig(std::string_view hex);
    void Reserve(std::size_t bytes) override { buffer_.Grow(bytes); }

private:
    std::optional<SVideoFrame> ProcessUnit(const SVideoUnit& unit) override;

    std::optional<SVideoFrame> ProcessVideoObject(const SVideoUnit& unit);
    std::optional<SVideoFrame> Finish(const SVideoUnit& unit, EFrameType type);
    std::optional<SVideoFrame> FinishWithConfig(const SVideoUnit& unit, EFrameType type);
    void KeepConfig(KORVELPI::ByteSpan bytes);
    void ProbeLayer(KORVELPI::ByteSpan frame);

    KMRTSP::IMediaBuffer& buffer_;
    std::vector<std::uint8_t> config_;
};
