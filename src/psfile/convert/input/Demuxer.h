#pragma once

#include <span>

#include "psfile/convert/ffmpeg/Handles.h"

namespace psconvert {

/// A container file that is being read. Its streams are as its header declares them; nothing more is probed.
/// Whatever fails throws a Failure.
class Demuxer {
public:
    explicit Demuxer(const std::string& path);

    /// Some containers add to them while they are read.
    std::span<AVStream* const> Streams() const { return {context_->streams, context_->nb_streams}; }
    /// Each is 0 when the container does not tell.
    std::uint32_t DurationSeconds() const;
    std::int64_t StartTimeMs() const;

    /// Valid until the next call; null at the end. The end of a file that was cut short is a failure.
    const AVPacket* Read();

private:
    bool EndsBeforeItsIndex() const;

    QuietLog quiet_;
    Handle<AVFormatContext> context_;
    Handle<AVPacket> packet_ = NewPacket();
};

}  // namespace psconvert
