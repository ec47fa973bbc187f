#pragma once

#include <optional>

#include "psfile/convert/output/TextTrack.h"
#include "psfile/convert/output/Track.h"

namespace psconvert {

/// Video, with its text track when the options give it one. The header needs the parameter sets and the exact size,
/// so the first key frame is read ahead and no frame has to be held back for it.
class VideoTrack final : public Track {
public:
    VideoTrack(Muxer& muxer, const TrackSource& source, const PSConvertOptions& options);

    void Write(const _PSFILE_PACKET& frame, std::int64_t time, std::string_view overlayText) override;
    void Finish() override;
    std::int64_t Time() const override { return end_; }

private:
    std::optional<TextTrack> text_;
    std::int64_t frameDuration_ = 0;
    std::int64_t end_ = 0;
};

}  // namespace psconvert
