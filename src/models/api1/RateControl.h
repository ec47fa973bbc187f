/// The host's quality, from 1 to 10, and the compression level or bit rate in which a first-generation camera keeps it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/ReplyParsers.h"
#include "context/profiles/VideoProfile.h"
#include "device/records/DeviceCapabilities.h"

namespace KORVELPI::ordex1 {

/// The values of "bit_control".
inline constexpr int kConstantBitrate = 0;
inline constexpr int kVariableBitrate = 1;

/// Whether this generation's profiles have keys for the codec.
bool HasProfileKeys(int codec);
/// "h4_bitrate" from H.264 and "bitrate".
std::string ProfileKey(int codec, std::string_view name);

/// The entry of the profile's size and codec; nothing when the camera does not offer them.
std::optional<SResolutionParameters> FindProfileResolution(const SStreamCapabilities& streams,
                                                           const VideoProfile& profile);

int CompressionToQuality(int compression);
int QualityToCompression(const VideoProfile& profile);

// The qualities are spread over the bit rates that the profile's size allows under its rate control.

/// Nothing when the camera does not offer the size. Throws std::invalid_argument when it lacks the whole codec, which
/// makes the list parser skip the profile.
std::optional<int> BitrateToQuality(int bitrate, const VideoProfile& profile, const SStreamCapabilities& streams);
/// 0 when the camera does not offer the size.
std::int64_t QualityToBitrate(const VideoProfile& profile, const SStreamCapabilities& streams);

/// Reads the quality from the profile's block of a reply. The host sees it as constant quality even where the camera
/// holds the bit rate constant.
void ParseProfileRateControl(VideoProfile& profile, const ReplyMap& block, ERateControlKind kind,
                             const SStreamCapabilities& streams);

}  // namespace KORVELPI::ordex1
