#pragma once

#include <cstdint>

namespace KORVELPI {

/// What a device can do of pan, tilt and zoom. The device shares one record with its inputs' CPtzState.
struct CPtzCapabilities {
    /// The bits of axisFlags.
    static constexpr std::uint32_t kPan = 1;
    static constexpr std::uint32_t kTilt = 2;
    static constexpr std::uint32_t kZoom = 4;
    static constexpr std::uint32_t kFocus = 8;
    static constexpr std::uint32_t kIris = 16;

    bool AcceptsCommands() const { return inputMask != 0 && enabled; }

    std::uint32_t inputMask = 0;  ///< Bit i stands for input i.
    bool enabled = false;
    std::uint32_t axisFlags = 0;
    int maxPresets = 0;
    int panTiltSpeedMax = 0;
    int zoomSpeedMax = 0;
    bool areaZoomSupported = false;
};

}  // namespace KORVELPI
