/// What a device can stream: by channel and view mode, then by codec, the resolutions with their limits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/records/Encoding.h"

namespace KORVELPI {

/// The profile kind that every look-up of the plug-in asks for.
inline constexpr std::string_view kGeneralProfile = "General";
/// Bounds the list of frame-rate steps that a camera can make us write.
inline constexpr std::uint16_t kMaxFrameRate = 1000;

constexpr bool IsKnownCodec(int codec) {
    return codec == ipcam::kCodecMjpeg || codec == ipcam::kCodecMpeg4 || codec == ipcam::kCodecH264 ||
           codec == ipcam::kCodecH265;
}

/// The whole picture, as opposed to a cut or dewarped view of it.
inline bool IsGeneralViewMode(std::string_view viewMode) {
    return viewMode.empty() || viewMode == "Overview";
}

struct SResolution {
    std::uint16_t width = 1280;
    std::uint16_t height = 1024;

    bool operator==(const SResolution&) const = default;
};

/// Bit rates are in the camera's own unit.
struct SResolutionParameters {
    enum class Truncation { Unknown, Normal, Crop };

    int index = -1;  ///< First generation: the camera's code for the size. Second: the position in its list.
    std::uint16_t width = SResolution{}.width;
    std::uint16_t height = SResolution{}.height;
    std::uint16_t minFrameRate = 1;
    std::uint16_t maxFrameRate = 30;
    int minCBRTargetBitrate = 0;
    int maxCBRTargetBitrate = 0;
    int minVBRTargetBitrate = 0;
    int maxVBRTargetBitrate = 0;
    Truncation truncation = Truncation::Unknown;

    bool operator==(const SResolutionParameters&) const = default;
};

struct SCodecResolutions {
    int codec = ipcam::kCodecUnknown;
    std::string profile{};
    std::vector<SResolutionParameters> resolutions{};

    bool operator==(const SCodecResolutions&) const = default;
};

struct SViewModeCodecs {
    int channel = 0;
    std::string viewMode{};
    std::vector<SCodecResolutions> codecs{};
    std::uint16_t pictureWidth = SResolution{}.width;
    std::uint16_t pictureHeight = SResolution{}.height;

    /// Where the sides of a privacy mask may lie, and the size of the area that these limits belong to.
    int maxLeft = 1278;
    int maxRight = 1279;
    int maxTop = 1022;
    int maxBottom = 1023;
    int minLeft = 0;
    int minRight = 1;
    int minTop = 0;
    int minBottom = 1;
    int areaWidth = 1280;
    int areaHeight = 1024;

    bool operator==(const SViewModeCodecs&) const = default;
};

/// The device holds one and replaces it as a whole, which ends all references into it.
struct SStreamCapabilities {
    struct CompressionRange {
        std::uint32_t minimum = 0xFFFFFFFF;
        std::uint32_t maximum = 0xFFFFFFFF;

        bool operator==(const CompressionRange&) const = default;
    };

    SResolution maxResolution{};
    std::vector<SViewModeCodecs> viewModes{};
    CompressionRange compressionRange{};  ///< First generation only.

    /// An exact match wins; failing that, empty and "Overview" take each other's place. Null when there is none.
    const SViewModeCodecs* FindViewMode(int channel, std::string_view viewMode) const;
    /// Null where GetResolutionList throws.
    const std::vector<SResolutionParameters>* FindResolutionList(int channel, std::string_view viewMode, int codec,
                                                                 std::string_view profile = kGeneralProfile) const;
    /// Throws std::invalid_argument when the table lacks the channel, the view mode or the codec.
    const std::vector<SResolutionParameters>& GetResolutionList(int channel, std::string_view viewMode, int codec,
                                                                std::string_view profile = kGeneralProfile) const;
    /// Nothing when the list lacks that size; throws as GetResolutionList does.
    std::optional<SResolutionParameters> FindResolution(int width, int height, int channel, std::string_view viewMode,
                                                        int codec, std::string_view profile = kGeneralProfile) const;
};

/// For the names of the first generation's capability text.
int CodecFromName(std::string_view name);
/// "1,2,3"; the maximum alone unless it lies above the minimum.
std::string FormatFrameRateSteps(std::uint16_t minimum, std::uint16_t maximum);

}  // namespace KORVELPI
