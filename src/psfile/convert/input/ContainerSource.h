#pragma once

#include <map>
#include <optional>

#include "psfile/convert/Bitstream.h"
#include "psfile/convert/Options.h"
#include "psfile/convert/input/Demuxer.h"
#include "psfile/convert/input/StreamClock.h"
#include "psfile/convert/input/TranscodingSource.h"

/// A standard container as the frames of a recording: video behind start codes and with its parameter sets on every
/// key frame, and audio that a recording cannot carry as mono mu-law. The options must outlive it.
class PSConvertContainerSource final : public psconvert::TranscodingSource {
public:
    /// Null without FFmpeg, and for a file that does not open or has no usable video or audio.
    static std::unique_ptr<PSConvertContainerSource> Open(const PSConvertOptions& options, const std::string& path);

    std::uint32_t GetDuration() const override { return demuxer_->DurationSeconds(); }
    bool HasDuration() const override { return true; }
    std::vector<_PSFILE_STREAM_DESC> GetStreams() override;
    /// Counts the reads of the container, those of skipped packets too.
    void SeekToPacket(std::uint32_t number) override;

private:
    struct Counts {
        int video = 0;
        int audio = 0;
        int text = 0;
    };

    struct Track {
        _PSFILE_STREAM_DESC description;
        /// Of the packets that are delivered.
        AVRational timeBase{};
        psconvert::VideoConfiguration video;
        psconvert::Handle<AVCodecContext> textDecoder;
        psconvert::StreamClock clock;
        std::uint16_t framesSinceSync = 0;
    };

    PSConvertContainerSource(const PSConvertOptions& options, const std::string& path);

    void AddVideo(const AVStream& input, Counts& counts);
    void AddAudio(const AVStream& input, Counts& counts);
    void AddText(const AVStream& input, Counts& counts);
    Track& Select(const AVStream& input, int stream, int channel, psfile::StreamType type, int id);
    void DiscardUnselected();
    void Rewind();

    Read DoGetNextPacket(_PSFILE_PACKET& packet) override;
    Read Deliver(std::uint16_t stream, const AVPacket& input, _PSFILE_PACKET& packet) override;
    /// Builds the payload; nothing for a packet that is dropped.
    std::optional<psfile::FrameKind> Assemble(std::uint16_t stream, const AVPacket& input);
    std::optional<psfile::FrameKind> AssemblePicture(const Track& track, const AVPacket& input);

    const PSConvertOptions& options_;
    std::string path_;
    std::unique_ptr<psconvert::Demuxer> demuxer_;
    /// The stream number of each selected input stream.
    std::map<int, std::uint16_t> streamOf_;
    std::array<Track, psconvert::kSourceStreamCount> tracks_;
    psconvert::Bytes payload_;
    std::int64_t startTimeMs_ = 0;
    std::uint32_t reads_ = 0;
};
