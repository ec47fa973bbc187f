/// The values in which the analytics of a device's channels are passed around.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/EventValues.h"
#include "device/records/DeviceCapabilities.h"

namespace KORVELPI::ordex2 {

/// A channel key is the device's own channel number, from 0; this one stands for a reply that names none.
inline constexpr std::uint32_t kNoChannel = 0xFFFFFFFF;

constexpr std::uint32_t BankOfKey(std::uint32_t key) {
    return key == kNoChannel ? 0 : key / kChannelsPerBank;
}

constexpr std::uint32_t InputOfKey(std::uint32_t key) {
    return key == kNoChannel ? 0 : key % kChannelsPerBank;
}

/// A sensitivity or threshold that the host or the camera left out.
inline constexpr int kLevelNotGiven = -1;

/// One motion window of either camera generation. A reply parser gives it in the camera's coordinates and levels;
/// towards the host it is in the host's grid and in percent.
struct SVaRegion {
    int Roi = 0;           ///< The window's number, from 1.
    bool Outside = false;  ///< The window excludes its area.
    int Sensitivity = kLevelNotGiven;
    int Threshold = kLevelNotGiven;  ///< The size of the smallest object that counts.
    ipcam::SGenericRectangle<int> Rect;

    bool operator==(const SVaRegion&) const = default;
};

struct SDefinedArea {
    int Number = 0;
    std::string Name;  ///< Only the Veltrix application names its areas.
    std::vector<std::string> Modes;

    bool operator==(const SDefinedArea&) const = default;
};

/// The motion-detection setup of one channel; its regions are in the camera's coordinates.
struct SChannelDetection {
    std::string DetectionType;
    std::vector<SVaRegion> Regions;
    std::vector<SDefinedArea> DefinedAreas;
    /// Set for the older text form, whose sensitivities need no scaling from the camera's range.
    bool SensitivityIsPercent = false;

    bool operator==(const SChannelDetection&) const = default;
};

/// The events that one channel can raise.
struct EnabledEventsByChannel {
    std::uint32_t Key = 0;
    std::optional<SChannelDetection> Detection;  ///< Only when the channel runs motion detection.
    std::vector<std::string> Events;             ///< Without duplicates, in the order of discovery.

    bool operator==(const EnabledEventsByChannel&) const = default;
};

/// A detection type, and also the name of the event that it raises.
inline constexpr std::string_view kMotionDetection = "MotionDetection";
inline constexpr std::string_view kIntelligentVideo = "IntelligentVideo";

/// Whether a channel of that detection type detects motion, and whether it watches areas and lines. Some do both.
bool IsMotionDetectionType(std::string_view detectionType);
bool IsVideoAnalysisType(std::string_view detectionType);

/// Two points are opposite corners, four give the upright rectangle inside them, any other number (0, 0, 1, 1).
ipcam::SGenericRectangle<int> RectangleFromPoints(std::vector<ipcam::SPointBase<int>> points);

}  // namespace KORVELPI::ordex2
