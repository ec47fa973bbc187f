/// The small values that pass between the models, the device and the stream contexts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analytics/ChannelRecords.h"
#include "common/EventValues.h"

/// Left, top, right and bottom, in sensor pixels or on the host's grid.
using SRect = ipcam::SGenericRectangle<int>;
/// A privacy mask in sensor pixels, both corners included; all zero when there is none.
using SMaskRect = SRect;

/// How the camera turns its picture over: none, one or both of kFlipHorizontal and kFlipVertical.
using FlipMode = std::uint16_t;

/// Which of the camera's settings answers the host's "WDR".
enum class EBacklightMode : int {
    Unknown = -2,  ///< The camera has not reported yet.
    None = -1,
    Blc = 1,  ///< Backlight compensation, on or off.
    Wdr = 2,  ///< Wide dynamic range, on or off.
    // The dynamic-range setting "ssdr", by the top of its level.
    Ssdr3 = 4,
    Ssdr15 = 5,
    Ssdr16 = 6,
    SsdrRanged = 7,  ///< The model knows the range.
};

constexpr bool IsSsdr(EBacklightMode mode) {
    return mode >= EBacklightMode::Ssdr3 && mode <= EBacklightMode::SsdrRanged;
}

struct SBacklightState {
    bool enabled = false;
    EBacklightMode mode = EBacklightMode::Unknown;
    int level = 0;

    bool operator==(const SBacklightState&) const = default;
};

/// How far a call at the camera's call button has been ended.
enum class ECallState { Idle = 0, AudioEnded = 1, StopSent = 2, Stopped = 3 };

/// The camera's channels that the device's bank covers.
struct Channels {
    std::string query;  ///< "&Channel=4,5,6,7"; empty on a camera with one channel.
    std::vector<int> numbers;
};

namespace KORVELPI::ordex2 {

struct SPresetName {
    int channel = 0;
    int preset = 0;
    std::string name;

    bool operator==(const SPresetName&) const = default;
};

/// A channel's image levels in the camera's units, or the tops of their ranges.
struct SImageEnhancement {
    static constexpr int kUnreported = 50;

    int channel = 0;
    int brightness = kUnreported;
    int gamma = kUnreported;
    int saturation = kUnreported;
    int contrast = kUnreported;

    bool operator==(const SImageEnhancement&) const = default;
};

struct SChannelEnableLevel {
    std::uint32_t channel = 0;
    bool enable = false;
    int level = -1;  ///< -1 when the camera gave none.

    bool operator==(const SChannelEnableLevel&) const = default;
};

}  // namespace KORVELPI::ordex2

using SMotionWindow = KORVELPI::ordex2::SVaRegion;
using MotionWindows = std::vector<SMotionWindow>;
