#include "device/records/DeviceCapabilities.h"

#include <fmt/format.h>

#include "common/Text.h"

namespace KORVELPI {

void SDeviceCapabilities::SetFlipModes(bool combined, bool flip, bool mirror) {
    flipMirrorCombined = combined;
    if (!flip && !mirror) return;

    flipModes.insert(kFlipNone);
    if (flip && mirror) {
        flipModes.insert(kFlipBoth);
        if (combined) return;
    }
    if (flip) flipModes.insert(kFlipVertical);
    if (mirror) flipModes.insert(kFlipHorizontal);
}

void SDeviceCapabilities::SetRotationSteps(std::string_view text) {
    rotationSteps.clear();
    for (const std::string_view step : Split(text, ",")) {
        if (const auto degrees = ParseInt(Trim(step))) rotationSteps.push_back(*degrees);
    }
}

std::string FormatRotationList(const SDeviceCapabilities& capabilities) {
    return fmt::format("{}", fmt::join(capabilities.rotationSteps, ","));
}

}  // namespace KORVELPI
