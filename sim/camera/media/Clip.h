#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "camera/media/Formats.h"

namespace sim {

/// A short elementary stream that is served in a loop.
struct Clip {
    struct Frame {
        std::string bytes;  ///< As in the file, but AAC without its ADTS header.
        bool key = true;
    };

    std::filesystem::path path;  ///< ffmpeg reads the video files and the AAC file without further options.
    std::vector<Frame> frames;
    std::chrono::nanoseconds frameDuration{};
};

/// Has ffmpeg make the clip, unless some process has left it in the build folder. The result lives as long as the
/// process. Throws when ffmpeg fails.
const Clip& GetClip(const VideoFormat& format);
const Clip& GetClip(AudioCodec codec);

}  // namespace sim
