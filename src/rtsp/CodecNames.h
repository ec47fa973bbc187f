/// The cameras' codec numbers for the codec names of RTP.
#pragma once

#include <string_view>

namespace CodecNames {

inline constexpr int kUnknown = -1;
inline constexpr int kJpeg = 0;
inline constexpr int kMpeg4 = 4;
inline constexpr int kH264 = 5;
inline constexpr int kH265 = 6;

constexpr int FromName(std::string_view name) {
    if (name == "H265") return kH265;
    if (name == "H264" || name == "H263") return kH264;
    if (name == "MPEG4" || name == "MP4V-ES") return kMpeg4;
    return name == "JPEG" ? kJpeg : kUnknown;
}

}  // namespace CodecNames
