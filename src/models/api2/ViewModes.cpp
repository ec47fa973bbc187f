#include "models/api2/ViewModes.h"

#include <algorithm>

#include "models/Rectangles.h"

namespace KORVELPI::ordex2 {
namespace {

constexpr SResolution kFallbackSize{1024, 768};

std::int64_t PixelCount(SResolution size) {
    return std::int64_t{size.width} * size.height;
}

void SetPictureSize(SViewModeCodecs& view, SResolution size) {
    view.areaWidth = view.pictureWidth = size.width;
    view.areaHeight = view.pictureHeight = size.height;
    view.minLeft = view.minTop = 0;
    view.minRight = view.minBottom = 1;
    view.maxLeft = size.width - 2;
    view.maxRight = size.width - 1;
    view.maxTop = view.maxBottom = size.height - 1;
}

/// Not std::clamp: the limits of a tiny picture cross.
int Limit(int value, int low, int high) {
    return std::min(std::max(value, low), high);
}

}  // namespace

void SetPictureSizes(SStreamCapabilities& streams, const MaxResolutions& sizes, std::uint32_t bank) {
    streams.maxResolution = {0, 0};
    for (SViewModeCodecs& view : streams.viewModes) {
        const auto found = sizes.find(view.channel);
        const SResolution size = found != sizes.end() ? found->second : kFallbackSize;
        SetPictureSize(view, size);
        if (BankOfKey(static_cast<std::uint32_t>(view.channel)) != bank) continue;
        if (PixelCount(size) > PixelCount(streams.maxResolution)) streams.maxResolution = size;
    }
}

void AddFallbackViewMode(SStreamCapabilities& streams) {
    const SCodecResolutions mjpeg{
        .codec = ipcam::kCodecMjpeg,
        .resolutions = {{.index = 0}, {.index = 1, .width = kFallbackSize.width, .height = kFallbackSize.height}}};
    streams.maxResolution = kFallbackSize;
    streams.compressionRange = {1, 10};
    // The table outlives the connection, so a camera that refuses at every one would add another each time.
    const SViewModeCodecs fallback{.codecs = {mjpeg}};
    if (streams.viewModes.empty() || streams.viewModes.back() != fallback) streams.viewModes.push_back(fallback);
}

const SViewModeCodecs* FindChannelViewMode(const SStreamCapabilities& streams, int channel) {
    if (streams.viewModes.empty()) return nullptr;
    const auto found = std::ranges::find(streams.viewModes, channel, &SViewModeCodecs::channel);
    return found != streams.viewModes.end() ? &*found : &streams.viewModes.front();
}

SRect ClampToLimits(const SRect& rect, const SViewModeCodecs& view, bool turned) {
    if (turned) return Transposed(ClampToLimits(Transposed(rect), view, false));
    return {Limit(rect.x1, view.minLeft, view.maxLeft), Limit(rect.y1, view.minTop, view.maxTop),
            Limit(rect.x2, view.minRight, view.maxRight), Limit(rect.y2, view.minBottom, view.maxBottom)};
}

}  // namespace KORVELPI::ordex2
