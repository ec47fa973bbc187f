/// The eleven colour names by which the host searches for objects.
#pragma once

#include <string_view>

namespace KORVELPI {

bool IsKnownColorName(std::string_view name);

/// Empty unless every component lies between 0 and 255.
std::string_view RgbToColorName(double red, double green, double blue);

}  // namespace KORVELPI
