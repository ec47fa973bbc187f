/// The picture sizes and coordinate limits in the device's stream capability table.
#pragma once

#include <cstdint>
#include <map>

#include "context/profiles/StreamCapabilities.h"
#include "models/ModelValues.h"

namespace KORVELPI::ordex2 {

/// By the camera's channel number.
using MaxResolutions = std::map<int, SResolution>;

/// Gives each view mode the largest picture of its channel, and the table the largest of the bank.
void SetPictureSizes(SStreamCapabilities& streams, const MaxResolutions& sizes, std::uint32_t bank);
/// Something to describe to the host when the camera refuses to list its codecs.
void AddFallbackViewMode(SStreamCapabilities& streams);

/// The channel's first view mode, else the table's first; null for an empty table.
const SViewModeCodecs* FindChannelViewMode(const SStreamCapabilities& streams, int channel);
/// In a picture turned by a quarter, each axis has the other's limits.
SRect ClampToLimits(const SRect& rect, const SViewModeCodecs& view, bool turned);

}  // namespace KORVELPI::ordex2
