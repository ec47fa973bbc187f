#pragma once

#include <deque>
#include <vector>

#include "platform/rtsp/MediaFrames.h"
#include "rtsp/RtspSettings.h"

namespace transport {

/// Holds the host's audio until the back-channel, which sends in real time, asks for it.
class BackchannelAudioSource final : public FramedSource {
public:
    /// Half a minute of G.711. Beyond either limit the oldest blocks make way.
    static constexpr std::size_t kMaxQueuedBytes = 256 * 1024;
    static constexpr std::size_t kMaxQueuedBlocks = 4096;

    /// An implausible sample rate is replaced by the default.
    explicit BackchannelAudioSource(const SBackchannelParameters& parameters);

    void PushAudio(KORVELPI::ByteSpan audio);
    std::optional<OutgoingFrame> NextFrame() override;

private:
    struct SBlock {
        std::vector<std::uint8_t> bytes;
        KORVELPI::WallTime arrival;
    };

    SBlock Pop();

    bool arrivalTimes_;
    std::uint16_t sampleRate_;
    std::deque<SBlock> queue_;
    std::size_t queuedBytes_ = 0;
    SBlock playing_;
};

}  // namespace transport
