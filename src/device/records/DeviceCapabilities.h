#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/ReplyParsers.h"
#include "device/records/Encoding.h"

namespace KORVELPI {

/// A device serves one bank of an encoder's channels, so this is also the most inputs that it has.
inline constexpr std::uint32_t kChannelsPerBank = 4;

/// The bits of a flip mode.
inline constexpr std::uint16_t kFlipNone = 0;
inline constexpr std::uint16_t kFlipHorizontal = 1;
inline constexpr std::uint16_t kFlipVertical = 2;
inline constexpr std::uint16_t kFlipBoth = kFlipHorizontal | kFlipVertical;

enum class EVideoStandard { Ntsc, Pal };

/// How an Ordex 1 profile expresses its quality.
enum class ERateControlKind { Compression = 1, Bitrate = 2 };

/// What a device has learnt about its camera. The device owns it for its whole life; a reply overwrites the fields
/// that it carries, and reconnecting resets nothing.
struct SDeviceCapabilities {
    /// Adds the modes that the two abilities allow; never removes one.
    void SetFlipModes(bool combined, bool flip, bool mirror);
    /// From "0,90,270". A step that is not a whole number is left out.
    void SetRotationSteps(std::string_view text);

    std::uint32_t alarmInputCount = 0;
    std::uint32_t alarmOutputCount = 0;
    std::uint32_t maxProfileCount = 0;
    bool privacyMaskSupported = false;
    EVideoStandard videoStandard = EVideoStandard::Ntsc;

    bool flipMirrorCombined = false;  ///< Flip and mirror can only be switched together.
    std::set<std::uint16_t> flipModes;
    bool rotationSupported = false;
    std::vector<int> rotationSteps;  ///< Degrees.
    bool focusSupported = false;

    bool hasCallRequest = false;
    bool hasProximitySensor = false;
    bool hasTamperingSwitch = false;

    ERateControlKind rateControlKind = ERateControlKind::Compression;

    /// The range of motion detection's minimum object size.
    int motionObjectMinWidth = 1;
    int motionObjectMinHeight = 1;
    int motionObjectMaxWidth = 48;
    int motionObjectMaxHeight = 48;
    IntPair motionMaxObjectSize{49, 49};
    int motionSensitivityMin = 0;
    int motionSensitivityMax = 10;
    bool motionThresholdSupported = false;
    int motionThresholdMin = 1;
    int motionThresholdMax = 10;
    /// Points for each polygon.
    int motionCoordinatePoints = 2;
    int privacyCoordinatePoints = 2;

    SVersion cgiVersion;
    /// By input.
    std::array<bool, kChannelsPerBank> clientAdjustsCoordinates{true, true, true, true};
    std::array<bool, kChannelsPerBank> videoLossSupported{};
    bool openSdkAppRunning = false;
    bool openSdkSupported = false;
    ipcam::EncodingTable encoding;
};

/// "0,90,270"
std::string FormatRotationList(const SDeviceCapabilities& capabilities);

}  // namespace KORVELPI
