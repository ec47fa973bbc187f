/// Moves and presets. `selection` is the input's ChannelSelection, and speeds are on the camera's scales.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "models/ModelValues.h"

class IKorvelDevice;

namespace KORVELPI::ordex2 {

std::string GetContinuousZoomRequest(std::string_view selection, int zoom);
std::string GetContinuousPanTiltRequest(std::string_view selection, int pan, int tilt);
std::string GetContinuousMoveRequest(std::string_view selection, int pan, int tilt, int zoom);
/// Halts every axis.
std::string GetPtzStopRequestFor(std::string_view selection);
std::string BuildZoomStopRequest(std::string_view selection);
std::string BuildAreaZoomRequest(std::string_view selection, const SRect& area);

std::string BuildSavePresetRequest(std::string_view selection, int preset);
std::string BuildMovePresetRequest(std::string_view selection, int preset);
std::string BuildDeletePresetRequest(std::string_view selection, int preset);

/// Reads the lines "Channel.<channel>.Preset.<number>.Name=<name>" and skips all others.
std::vector<SPresetName> ParsePresetList(std::string_view text);
/// Has the device import the camera's names for the presets of its bank.
void RequestPresetNames(IKorvelDevice& device);

}  // namespace KORVELPI::ordex2
