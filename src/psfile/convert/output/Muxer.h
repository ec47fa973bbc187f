#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "psfile/convert/ffmpeg/Handles.h"

namespace psconvert {

/// A container file that is being written, in the format that its name suggests. Whatever fails throws a Failure.
class Muxer {
public:
    static const AVOutputFormat* FormatOf(const std::string& path);

    /// Touches no file yet.
    explicit Muxer(const std::string& path);

    /// By FFmpeg's name for the format.
    bool Is(std::string_view format) const { return context_->oformat->name == format; }
    bool TakesVideo(AVCodecID codec) const;
    bool TakesAudio(AVCodecID codec) const;
    AVCodecID DefaultAudioCodec() const { return context_->oformat->audio_codec; }
    bool WantsGlobalHeaders() const { return (context_->oformat->flags & AVFMT_GLOBALHEADER) != 0; }

    /// The header may give the stream another time base.
    AVStream& AddStream(const AVCodecParameters& parameters, AVRational timeBase);
    void SetStartTime(std::int64_t ms);

    void CreateFile(Dictionary& options);
    void WriteHeader(Dictionary& options);
    /// Takes the packet's content, whose times are in `timeBase`.
    void Write(const AVStream& stream, AVPacket& packet, AVRational timeBase);
    /// Writes the trailer and forces the file to disk.
    void Finish();

private:
    QuietLog quiet_;
    std::string path_;
    Handle<AVFormatContext> context_;
    /// By stream index.
    std::vector<std::optional<std::int64_t>> lastDecodeTimes_;
};

}  // namespace psconvert
