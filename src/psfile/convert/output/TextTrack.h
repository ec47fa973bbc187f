#pragma once

#include "psfile/convert/TextOverlay.h"
#include "psfile/convert/output/Muxer.h"

namespace psconvert {

/// The subtitles of one video stream: timed text in MP4 and QuickTime, ASS in Matroska. Times are milliseconds.
class TextTrack {
public:
    static bool FitsInto(const Muxer& muxer) { return muxer.Is("mp4") || muxer.Is("mov") || muxer.Is("matroska"); }

    TextTrack(Muxer& muxer, const AVStream& video, const quicktime::ITextOverlayInfo& style);

    /// A text stays until the next one, so it is written when that comes.
    void Show(std::string_view text, std::int64_t time);
    void End(std::int64_t time);

private:
    Muxer& muxer_;
    AVStream* stream_ = nullptr;
    Handle<AVPacket> shown_;
    std::uint32_t count_ = 0;
};

}  // namespace psconvert
