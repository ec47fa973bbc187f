#include "rtsp/codecs/Mpeg4VolInfo.h"

#include <algorithm>
#include <bit>

#include "rtsp/codecs/BitReader.h"

namespace {

constexpr std::uint32_t kFineGranularityScalable = 18;
constexpr std::uint32_t kExtendedAspectRatio = 15;
constexpr std::size_t kVbvParameterBits = 79;
constexpr std::uint32_t kRectangularShape = 0;
constexpr std::uint32_t kGrayscaleShape = 3;

std::uint32_t ReadAfterMarker(BitReader& reader, unsigned bits) {
    reader.SkipBits(1);
    return reader.ReadBits(bits);
}

}  // namespace

Mpeg4VolInfo Mpeg4VolInfo::Parse(KORVELPI::ByteSpan header) {
    Mpeg4VolInfo info;
    BitReader reader(header);
    reader.SkipBits(1);  // Random access.
    if (reader.ReadBits(8) == kFineGranularityScalable) return info;

    std::uint32_t version = 0;
    if (reader.ReadBit()) {
        version = reader.ReadBits(4);
        reader.SkipBits(3);  // Priority.
    }
    if (reader.ReadBits(4) == kExtendedAspectRatio) reader.SkipBits(16);
    if (reader.ReadBit()) {
        reader.SkipBits(3);  // Chroma format and low delay.
        if (reader.ReadBit()) reader.SkipBits(kVbvParameterBits);
    }
    const std::uint32_t shape = reader.ReadBits(2);
    if (shape == kGrayscaleShape && version != 1) return info;

    info.vop_time_increment_resolution = ReadAfterMarker(reader, 16);
    const auto incrementBits = std::bit_width(std::max(info.vop_time_increment_resolution, 2U) - 1);
    if (ReadAfterMarker(reader, 1) != 0) info.fixed_vop_time_increment = reader.ReadBits(incrementBits);
    if (shape == kRectangularShape) {
        info.width = ReadAfterMarker(reader, 13);
        info.height = ReadAfterMarker(reader, 13);
    }
    return reader.Ok() ? info : Mpeg4VolInfo{};
}
