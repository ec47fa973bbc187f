/// The numbers of the video codecs. They travel to and from the host as "Standard", so the set is open.
#pragma once

namespace ipcam {

inline constexpr int kCodecUnknown = -1;
inline constexpr int kCodecMjpeg = 0;
inline constexpr int kCodecMpeg4 = 4;
inline constexpr int kCodecH264 = 5;
inline constexpr int kCodecH265 = 6;

}  // namespace ipcam
