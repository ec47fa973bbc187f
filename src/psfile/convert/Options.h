#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "psfile/Records.h"
#include "psfile/convert/TextOverlay.h"
#include "rtsp/codecs/PictureSize.h"

class IExternalCodecFactory;

namespace psconvert {

inline constexpr std::uint16_t kAllStreams = 0xFFFF;
inline constexpr std::uint8_t kDefaultQuality = 0xFF;

/// A size counts only when both of its numbers are set.
inline bool IsComplete(SPictureSize size) {
    return size.width > 0 && size.height > 0;
}

/// Pictures are cropped, from their top left corner, and then scaled.
struct SizeChange {
    SPictureSize crop;
    SPictureSize scale;

    /// What becomes of a picture of that size.
    SPictureSize Apply(SPictureSize size) const { return IsComplete(scale) ? scale : IsComplete(crop) ? crop : size; }
    /// Rounded down to even numbers, as subsampled colour needs them.
    SizeChange Even() const { return {{crop.width & ~1, crop.height & ~1}, {scale.width & ~1, scale.height & ~1}}; }
};

}  // namespace psconvert

struct PSConvertOptions {
    void SetDefaults() { *this = {}; }

    bool SelectsVideo(std::uint16_t stream) const {
        return VideoSelect == psconvert::kAllStreams || VideoSelect == stream;
    }
    /// An export has one audio stream at most, and none with kAllStreams.
    bool Exports(std::uint16_t stream) const {
        return stream < psfile::kFirstAudioStream ? SelectsVideo(stream) : stream == AudioSelect;
    }
    /// What the video of a recording is re-encoded to; nothing when it is copied.
    std::optional<psfile::StreamType> VideoTarget() const {
        if (TargetType != psfile::StreamType::Other) return TargetType;
        if (!EncodeVideo && !psconvert::IsComplete(TargetSizes.Apply({}))) return std::nullopt;
        return psfile::StreamType::MotionJpeg;
    }
    /// Null when the video stream has no text track.
    const quicktime::TextOverlayStyle* OverlayOf(std::uint16_t stream) const {
        const bool styled = stream < psfile::kFirstAudioStream && stream < OverlayStyles.size();
        return styled && OverlayStyles[stream].IsEnabled() ? &OverlayStyles[stream] : nullptr;
    }

    /// The one stream to keep, by its number in the recording, or kAllStreams.
    std::uint16_t AudioSelect = psfile::kFirstAudioStream;
    std::uint16_t VideoSelect = psconvert::kAllStreams;

    /// Import: where the numbers of video streams and of audio streams (counted from 16) begin.
    std::uint16_t FirstVideoStream = 0;
    std::uint16_t FirstAudioStream = 0;
    /// Import: where the channel numbers begin; else they follow the stream numbers.
    std::optional<std::uint16_t> VideoChannel;
    std::optional<std::uint16_t> AudioChannel;
    /// Import: the time of the first frame, since 1970. With 0 it is the input's own, or else the present.
    std::int64_t StartTimeMs = 0;
    /// Import: the flags of every frame.
    std::uint8_t Flags = 0;

    /// From a recording: any of these three has the video re-encoded, by default as Motion JPEG.
    bool EncodeVideo = false;
    psfile::StreamType TargetType = psfile::StreamType::Other;
    psconvert::SizeChange TargetSizes;
    /// The quality of re-encoded video, from 0 to 100.
    std::uint8_t CodecOption = psconvert::kDefaultQuality;
    IExternalCodecFactory* CodecFactory = nullptr;

    /// Export.
    double MinFrameRate = 0;
    /// Export: by video stream number.
    std::vector<quicktime::TextOverlayStyle> OverlayStyles;
};
