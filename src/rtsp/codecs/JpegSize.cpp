#include "rtsp/codecs/JpegSize.h"

#include <string_view>

#include "platform/rtsp/rtp/JpegHeader.h"

using transport::JpegMarker;

namespace {

constexpr std::string_view kJfif{"JFIF\0", 5};
constexpr std::size_t kLengthSize = 2;

}  // namespace

std::optional<SPictureSize> ReadJpegSize(KORVELPI::ByteSpan picture) {
    KORVELPI::ByteReader reader(picture);
    if (JpegMarker{reader.U16Be()} != JpegMarker::StartOfImage) return std::nullopt;

    // Segment by segment, since a quantisation table may hold the bytes of any marker.
    for (bool first = true;; first = false) {
        const JpegMarker marker{reader.U16Be()};
        const std::size_t length = reader.U16Be();
        if (length < kLengthSize || marker == JpegMarker::StartOfScan) return std::nullopt;
        KORVELPI::ByteReader segment(reader.Take(length - kLengthSize));
        if (first && !KORVELPI::AsText(segment.Rest()).starts_with(kJfif)) return std::nullopt;
        if (marker != JpegMarker::BaselineFrame) continue;

        segment.Skip(1);  // Sample precision.
        const int height = segment.U16Be();
        const int width = segment.U16Be();
        return segment.Ok() ? std::optional(SPictureSize{width, height}) : std::nullopt;
    }
}
