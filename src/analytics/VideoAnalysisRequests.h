/// The requests that write a channel's motion windows, given in the host's grid and percentages, to a camera.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "analytics/IDeviceConfig.h"

namespace KORVELPI::ordex2 {

/// For CGI version 2.5.2 and later. `key` is the device's channel number: the input plus four times the bank.
std::string BuildVideoAnalysis2Request(const IDeviceConfig& config, std::uint32_t key,
                                       std::span<const SVaRegion> windows);
/// The older form, with one sensitivity and one object size for all windows, each sent only when it changes.
std::string BuildVideoAnalysisRequest(const IDeviceConfig& config, std::uint32_t key,
                                      std::span<const SVaRegion> windows);

/// A picture turned by a quarter has its width and height exchanged.
constexpr bool RotationSwapsAxes(int degrees) {
    return degrees == 90 || degrees == 270;
}

/// Mirrors a rectangle of the host's grid, scales it to `size` and keeps it inside the picture.
ipcam::SGenericRectangle<int> GridRectToDevice(IntPair size, ipcam::SGenericRectangle<int> grid, int mirrorMode,
                                               bool swapAxes);
/// The value of a "Coordinate" parameter: four corners for a point count of 4, else two.
std::string FormatCoordinateList(const ipcam::SGenericRectangle<int>& rectangle, int pointCount);

}  // namespace KORVELPI::ordex2
