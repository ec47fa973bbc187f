#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace sim {

enum class VideoCodec { H264, H265, Jpeg, Mpeg4 };
/// All mono; AAC at 16 kHz, the others at 8 kHz. G.726 is 32 kbit/s with the first code word in the high half.
enum class AudioCodec { Pcmu, Pcma, L16, G726, Aac };

struct VideoFormat {
    VideoCodec codec = VideoCodec::H264;
    int width = 320;
    int height = 240;
    int frameRate = 30;
    int frames = 30;  ///< The length of the loop. All its pictures differ.
    int keyInterval = 10;
    int kilobitsPerSecond = 0;  ///< 0 encodes at a constant quality.
    bool noisy = false;         ///< Makes pictures large: above 1 MiB at 1920 x 1080.
    int scene = 0;              ///< Scenes differ in colour, so that a test can tell channels apart.
    int slices = 1;             ///< Of each H.264 picture.

    bool operator==(const VideoFormat&) const = default;
};

/// The tracks of one stream.
struct StreamContent {
    std::optional<VideoFormat> video = VideoFormat{};
    std::optional<AudioCodec> audio;
    bool metadata = false;
    /// Offers a track towards the camera in this codec (not AAC) to clients that require it. Without it they are
    /// answered 551.
    std::optional<AudioCodec> backchannel;

    bool operator==(const StreamContent&) const = default;
};

/// One RTP packet of a back-channel, as it reached the speaker.
struct HeardPacket {
    uint8_t payloadType = 0;
    uint16_t sequence = 0;
    uint32_t timestamp = 0;
    std::string payload;
    std::chrono::steady_clock::time_point arrival;
};

}  // namespace sim
