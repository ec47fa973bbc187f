#pragma once

#include <deque>
#include <optional>
#include <vector>

#include "platform/rtsp/MediaFrames.h"
#include "platform/rtsp/Sdp.h"
#include "rtsp/RtspSettings.h"

namespace transport {

/// What a back-channel carries. The host talks in G.711 mu-law, which goes out converted into it.
enum class EBackchannelCodec { MuLaw, ALaw, Linear16 };

/// A format that talk can be sent in, and what the host's audio becomes in it.
struct STalkFormat {
    MediaFormat format;
    EBackchannelCodec codec;
};

/// The host's samples a second: the configured rate, or the default in place of an implausible one.
std::uint16_t TalkSampleRate(const SBackchannelParameters& parameters);
/// The first of the track's formats that talk can be sent in.
std::optional<STalkFormat> TalkFormatOf(const MediaDescription& track, const SBackchannelParameters& parameters);

/// Holds the host's audio until the back-channel, which sends in real time, asks for it.
class BackchannelAudioSource final : public FramedSource {
public:
    /// Half a minute of G.711. Beyond either limit the oldest blocks make way.
    static constexpr std::size_t kMaxQueuedBytes = 256 * 1024;
    static constexpr std::size_t kMaxQueuedBlocks = 4096;

    BackchannelAudioSource(const SBackchannelParameters& parameters, EBackchannelCodec codec);

    void PushAudio(KORVELPI::ByteSpan audio);
    std::optional<OutgoingFrame> NextFrame() override;

private:
    struct SBlock {
        std::vector<std::uint8_t> bytes;
        KORVELPI::WallTime arrival;
    };

    SBlock Pop();

    bool arrivalTimes_;
    /// Of the host's audio, one byte a sample.
    std::uint16_t sampleRate_;
    EBackchannelCodec codec_;
    /// The host's, so that the limits count what the host has said.
    std::deque<SBlock> queue_;
    std::size_t queuedBytes_ = 0;
    SBlock playing_;
    std::vector<std::uint8_t> linear_;
};

}  // namespace transport
