#pragma once

#include "psfile/convert/Bitstream.h"
#include "psfile/convert/output/Track.h"

namespace psconvert {

/// Audio is laid end to end with silence in its gaps, since some containers and players time it by counting samples.
class AudioTrack final : public Track {
public:
    AudioTrack(Muxer& muxer, const TrackSource& source);

    void Write(const _PSFILE_PACKET& frame, std::int64_t time, std::string_view overlayText) override;
    std::int64_t DurationOf(std::size_t payloadSize) const override;
    std::int64_t Time() const override;

private:
    void ChooseEncoder();
    std::int64_t SamplesIn(std::size_t bytes) const;
    void FillUntil(std::int64_t sample);
    void Append(KORVELPI::ByteSpan frame);

    /// The bytes that a recording has before each frame.
    std::size_t prefixSize_;
    Handle<AVCodecParameters> parameters_;
    /// One sample.
    AVRational timeBase_;
    Bytes silence_;
    std::int64_t samples_ = 0;
};

}  // namespace psconvert
