#pragma once

#include <string_view>

#include "psfile/convert/Options.h"
#include "psfile/convert/input/Splitter.h"
#include "psfile/convert/output/Muxer.h"
#include "psfile/convert/transcode/CodecState.h"

namespace psconvert {

/// One stream of the recording that is exported.
struct TrackSource {
    IPSConvertSplitter& splitter;
    std::uint16_t stream;
    _PSFILE_STREAM_DESC description;
};

/// One stream of a recording on its way into a container, copied or re-encoded. Times are milliseconds in the export.
/// Whatever fails throws a Failure. A constructor throws kStreamsLeftOut, having added nothing to the muxer, for a
/// stream that has no place in this container.
class Track {
public:
    virtual ~Track() = default;

    virtual void Write(const _PSFILE_PACKET& frame, std::int64_t time, std::string_view overlayText) = 0;
    /// Writes what is still held.
    virtual void Finish() {
        if (codecState_) codecState_->FlushCodecState();
    }

    /// How long a frame with that much payload is heard. Pictures count as moments.
    virtual std::int64_t DurationOf(std::size_t /*payloadSize*/) const { return 0; }
    /// Up to where the stream has been written.
    virtual std::int64_t Time() const = 0;
    AVRational FrameRate() const { return stream_->avg_frame_rate; }

protected:
    explicit Track(Muxer& muxer) : muxer_(muxer) {}

    /// Adds the stream: as the codec state encodes it, or without one as it is.
    void AddStream(const AVCodecParameters& source, AVRational timeBase);
    PSConvertCodecState::Sink SinkToMuxer();
    /// `timeBase` is the packet's, and the one that the codec state was given.
    void Pass(AVPacket& packet, AVRational timeBase);

    Muxer& muxer_;
    AVStream* stream_ = nullptr;
    std::unique_ptr<PSConvertCodecState> codecState_;

private:
    void Mux(AVPacket& packet, AVRational timeBase);
};

}  // namespace psconvert
