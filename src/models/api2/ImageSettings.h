/// Image levels, flip, rotation, focus and the dynamic-range setting "ssdr".
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "models/ModelValues.h"

class IKorvelDevice;

namespace KORVELPI::ordex2 {

inline constexpr std::string_view kEnhancementsSubmenu = "imageenhancements";
inline constexpr std::string_view kFlipSubmenu = "flip";
inline constexpr std::string_view kSsdrSubmenu = "ssdr";

struct SFlipRotate {
    int channel = -1;
    bool horizontalFlip = false;
    bool verticalFlip = false;
    int rotate = 0;

    bool operator==(const SFlipRotate&) const = default;
};

/// The levels to change, in the camera's units.
struct SLevelChange {
    std::optional<int> brightness{};
    std::optional<int> contrast{};
    std::optional<int> saturation{};
};

std::string BuildImageSetRequest(int channel, const SLevelChange& levels);
std::string BuildFlipSetRequest(int channel, FlipMode mode);
std::string BuildRotateSetRequest(int channel, int rotation);
std::string BuildAutoFocusRequest(int channel, std::string_view focusMode);
std::string BuildBacklightRequest(int channel, const SBacklightState& wanted);

/// One record for each channel that the reply lists. These two throw boost::bad_lexical_cast for a bad level.
std::vector<SImageEnhancement> ParseImageEnhancements(std::string_view text);
std::vector<SChannelEnableLevel> ParseChannelEnableLevelList(std::string_view text);
/// One record for each run of lines about the same channel.
std::vector<SFlipRotate> ParseFlipRotateResponse(std::string_view text);

// These give the inputs the records of the device's bank, and return whether the host's view has changed.

bool ApplyImageEnhancements(IKorvelDevice& device, std::span<const SImageEnhancement> records,
                            const SImageEnhancement& maxima);
bool ApplyFlipRotate(IKorvelDevice& device, std::span<const SFlipRotate> records);
bool ApplyBacklight(IKorvelDevice& device, std::span<const SChannelEnableLevel> records, EBacklightMode mode);

}  // namespace KORVELPI::ordex2
