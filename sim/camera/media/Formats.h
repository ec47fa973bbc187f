#pragma once

#include <optional>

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

    bool operator==(const VideoFormat&) const = default;
};

/// The tracks of one stream.
struct StreamContent {
    std::optional<VideoFormat> video = VideoFormat{};
    std::optional<AudioCodec> audio;
    bool metadata = false;
    /// Offers a PCMU track towards the camera to clients that require it. Without it they are answered 551.
    bool backchannel = false;

    bool operator==(const StreamContent&) const = default;
};

}  // namespace sim
