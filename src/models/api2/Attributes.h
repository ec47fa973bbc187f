/// Puts what the capability document says into the device, its capability record and the model.
#pragma once

#include <string>
#include <string_view>

#include "common/ReplyParsers.h"
#include "models/api2/ViewModes.h"

class CBaseModel;
class IKorvelDevice;

namespace KORVELPI::ordex2 {

/// The part that only the model needs.
struct SModelAttributes {
    EBacklightMode backlightMode = EBacklightMode::SsdrRanged;
    IntPair ssdrLevelRange{1, 15};
    std::string focusMode;  ///< The first that the camera offers.
    MaxResolutions maxResolutions;
};

/// Takes the map of ParseAttributesCgi and selects the device's bank, which queues requests. Most values that the map
/// lacks stay as they were; a number that is not a whole number counts as lacking.
void ApplyAttributes(const ReplyMap& map, IKorvelDevice& device, CBaseModel& model, SModelAttributes& attributes);

/// Every value of the key, joined by ",".
std::string JoinMapValues(const ReplyMap& map, std::string_view key);

}  // namespace KORVELPI::ordex2
