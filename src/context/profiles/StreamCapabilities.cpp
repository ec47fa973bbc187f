#include "context/profiles/StreamCapabilities.h"

#include <stdexcept>

namespace KORVELPI {

const SViewModeCodecs* SStreamCapabilities::FindViewMode(int channel, std::string_view viewMode) const {
    const SViewModeCodecs* substitute = nullptr;
    for (const SViewModeCodecs& entry : viewModes) {
        if (entry.channel != channel) continue;
        if (entry.viewMode == viewMode) return &entry;
        if (!substitute && IsGeneralViewMode(viewMode) && IsGeneralViewMode(entry.viewMode)) substitute = &entry;
    }
    return substitute;
}

const std::vector<SResolutionParameters>* SStreamCapabilities::FindResolutionList(int channel,
                                                                                  std::string_view viewMode, int codec,
                                                                                  std::string_view profile) const {
    const SViewModeCodecs* view = FindViewMode(channel, viewMode);
    if (!view) return nullptr;
    for (const SCodecResolutions& entry : view->codecs) {
        if (entry.codec == codec && entry.profile == profile) return &entry.resolutions;
    }
    return nullptr;
}

const std::vector<SResolutionParameters>& SStreamCapabilities::GetResolutionList(int channel, std::string_view viewMode,
                                                                                 int codec,
                                                                                 std::string_view profile) const {
    if (const auto* list = FindResolutionList(channel, viewMode, codec, profile)) return *list;
    throw std::invalid_argument(FindViewMode(channel, viewMode)
                                    ? "invalid codec/profile getting resolution list"
                                    : "invalid channel/codec trying to get a resolution list");
}

std::optional<SResolutionParameters> SStreamCapabilities::FindResolution(int width, int height, int channel,
                                                                         std::string_view viewMode, int codec,
                                                                         std::string_view profile) const {
    for (const SResolutionParameters& entry : GetResolutionList(channel, viewMode, codec, profile)) {
        if (entry.width == width && entry.height == height) return entry;
    }
    return std::nullopt;
}

int CodecFromName(std::string_view name) {
    if (name == "MJPEG") return ipcam::kCodecMjpeg;
    if (name == "H.264") return ipcam::kCodecH264;
    if (name == "H.265") return ipcam::kCodecH265;
    return name == "MPEG4" ? ipcam::kCodecMpeg4 : ipcam::kCodecUnknown;
}

std::string FormatFrameRateSteps(std::uint16_t minimum, std::uint16_t maximum) {
    std::string steps;
    for (int rate = minimum; rate < maximum; ++rate) steps += std::to_string(rate) + ',';
    return steps + std::to_string(maximum);
}

}  // namespace KORVELPI
