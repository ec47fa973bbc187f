#include "analytics/metadata/ColorNames.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace KORVELPI {
namespace {

/// Sectors of 30 degrees, the first centred on 0.
constexpr std::array<std::string_view, 12> kOnvifColorHueNames{"Red",  "Orange", "Yellow", "Green",  "Green",  "Green",
                                                               "Blue", "Blue",   "Blue",   "Purple", "Purple", "Pink"};

constexpr std::array<std::string_view, 11> kOnvifKnownColorNames{"Gray",   "Black", "White", "Brown",  "Red", "Orange",
                                                                 "Yellow", "Green", "Blue",  "Purple", "Pink"};

constexpr double kFullScale = 255;

/// Limits in the HSV model, whose value, chroma and saturation run from 0 to 1.
constexpr double kBlackBelowValue = 0.15;
constexpr double kWhiteAboveValue = 0.8;
constexpr double kNeutralBelowChroma = 0.1;
constexpr double kGrayBelowSaturation = 0.15;
constexpr double kBrownBelowValue = 0.6;
constexpr int kFirstBrownHue = 21;
constexpr int kLastBrownHue = 79;

int HueDegrees(double r, double g, double b, double value, double chroma) {
    constexpr double kTolerance = 0.001;
    double sixths = (r - g) / chroma + 4;
    if (value - r < kTolerance) {
        sixths = std::fmod((g - b) / chroma, 6);
    } else if (value - g < kTolerance) {
        sixths = (b - r) / chroma + 2;
    }
    const double degrees = sixths * 60 + 0.5;
    return static_cast<int>(degrees < 0 ? degrees + 360 : degrees);
}

}  // namespace

bool IsKnownColorName(std::string_view name) {
    return std::ranges::find(kOnvifKnownColorNames, name) != kOnvifKnownColorNames.end();
}

std::string_view RgbToColorName(double red, double green, double blue) {
    // Asked this way round, NaN is out of range too.
    const auto inRange = [](double component) { return component >= 0 && component <= kFullScale; };
    if (!inRange(red) || !inRange(green) || !inRange(blue)) return {};

    const double r = red / kFullScale;
    const double g = green / kFullScale;
    const double b = blue / kFullScale;
    const double value = std::max({r, g, b});
    const double chroma = value - std::min({r, g, b});
    if (value < kBlackBelowValue) return "Black";
    if (chroma < kNeutralBelowChroma) return value > kWhiteAboveValue ? "White" : "Gray";
    if (chroma / value < kGrayBelowSaturation) return "Gray";

    const int hue = HueDegrees(r, g, b, value, chroma);
    if (hue >= kFirstBrownHue && hue <= kLastBrownHue && value < kBrownBelowValue) return "Brown";
    return kOnvifColorHueNames[static_cast<std::size_t>((hue + 15) / 30) % kOnvifColorHueNames.size()];
}

}  // namespace KORVELPI
