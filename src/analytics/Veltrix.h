/// Veltrix, the analytics application that runs on some cameras: its status, its event names and its event lines.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "analytics/ChannelText.h"

namespace KORVELPI::ordex2 {

inline constexpr std::string_view kVeltrixObjectDetection = "Veltrix.ObjectDetection";
inline constexpr std::string_view kVeltrixObjectDetectionVehicle = "Veltrix.ObjectDetection.Vehicle";

std::string VeltrixAreaEvent(std::string_view rule, std::string_view mode);
std::string VeltrixLineEvent(std::string_view rule);

/// Whether the reply to the OpenSDK applications view says that the application runs.
bool ParseOpenSdkAppStatus(std::string_view body);

/// The application reports numbered rules and object classes rather than event names. This gives `entry`, one of the
/// channel's `entries`, its value from those lines; entries that are not the application's stay as they are.
void DispatchOpenSdkKey(std::string_view text, std::string_view prefix, SNamedValue& entry,
                        std::span<SNamedValue> entries);

}  // namespace KORVELPI::ordex2
