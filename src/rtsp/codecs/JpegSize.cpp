#include "rtsp/codecs/JpegSize.h"

#include <string_view>

namespace {

constexpr std::uint16_t kStartOfImage = 0xFFD8;
constexpr std::uint16_t kBaselineFrame = 0xFFC0;
constexpr std::uint16_t kStartOfScan = 0xFFDA;
constexpr std::string_view kJfif{"JFIF\0", 5};
constexpr std::size_t kLengthSize = 2;

}  // namespace

std::optional<SPictureSize> ReadJpegSize(KORVELPI::ByteSpan picture) {
    KORVELPI::ByteReader reader(picture);
    if (reader.U16Be() != kStartOfImage) return std::nullopt;

    // Segment by segment, since a quantisation table may hold the bytes of any marker.
    for (bool first = true;; first = false) {
        const std::uint16_t marker = reader.U16Be();
        const std::size_t length = reader.U16Be();
        if (length < kLengthSize || marker == kStartOfScan) return std::nullopt;
        KORVELPI::ByteReader segment(reader.Take(length - kLengthSize));
        if (first && !KORVELPI::AsText(segment.Rest()).starts_with(kJfif)) return std::nullopt;
        if (marker != kBaselineFrame) continue;

        segment.Skip(1);  // Sample precision.
        const int height = segment.U16Be();
        const int width = segment.U16Be();
        return segment.Ok() ? std::optional(SPictureSize{width, height}) : std::nullopt;
    }
}
