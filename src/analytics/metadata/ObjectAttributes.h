/// Detected objects as the host takes them.
#pragma once

#include <vector>

#include "analytics/metadata/OnvifMetadata.h"
#include "common/EventValues.h"

namespace KORVELPI {

/// The names of the attributes, which the metadata rule announces to the host.
namespace attribute {
inline constexpr char kObjectId[] = "ObjectId";
inline constexpr char kBoundingBox[] = "Object.BoundingBox";
inline constexpr char kClassification[] = "Object.Classification";
inline constexpr char kBodyGender[] = "Object.HumanBody.GenderString";
inline constexpr char kShirtColor[] = "Object.HumanBody.ShirtColorString";
inline constexpr char kPantsColor[] = "Object.HumanBody.PantsColorString";
inline constexpr char kFaceGender[] = "Object.HumanFace.GenderString";
inline constexpr char kFaceAge[] = "Object.HumanFace.AgeType";
inline constexpr char kFaceAccessory[] = "Object.HumanFace.Accessory";
inline constexpr char kVehicleType[] = "Object.VehicleInfo.Type";
inline constexpr char kVehicleColor[] = "Object.VehicleInfo.ColorString";
}  // namespace attribute

/// One list of attributes for each object of the frame.
std::vector<ipcam::EventObject> ObjectsToAttributeLists(const SOnvifMetadataFrame& frame);

}  // namespace KORVELPI
