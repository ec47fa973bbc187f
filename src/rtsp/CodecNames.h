/// The codec numbers for the codec names of RTP.
#pragma once

#include <string_view>

#include "plugin/host/CodecNumbers.h"

namespace CodecNames {

constexpr int FromName(std::string_view name) {
    if (name == "H265") return ipcam::kCodecH265;
    if (name == "H264" || name == "H263") return ipcam::kCodecH264;
    if (name == "MPEG4" || name == "MP4V-ES") return ipcam::kCodecMpeg4;
    return name == "JPEG" ? ipcam::kCodecMjpeg : ipcam::kCodecUnknown;
}

}  // namespace CodecNames
