#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "analytics/ChannelRecords.h"
#include "common/ReplyParsers.h"

namespace KORVELPI::ordex2 {

/// What the video-analysis request builders need to know of a device and of the channel being edited. The model
/// makes one for the length of a call. Pairs are (minimum, maximum) or (width, height); `input` is 0 to 3.
class IDeviceConfig {
public:
    virtual ~IDeviceConfig() = default;

    /// The channel's windows before the change, in the host's terms.
    virtual std::span<const SVaRegion> GetCurrentWindows() const = 0;
    /// Empty stands for "MotionDetection".
    virtual std::string_view GetDetectionType() const = 0;
    /// Excluding windows are numbered after this many.
    virtual int GetMaxMotionWindows() const = 0;
    virtual IntPair GetObjectWidthRange() const = 0;
    virtual IntPair GetMaximumObjectSize() const = 0;
    virtual bool SupportsThresholdLevel() const = 0;
    virtual IntPair GetSensitivityRange() const = 0;
    /// 4 when the camera wants all four corners of a window.
    virtual int GetCoordinatePointCount() const = 0;
    /// Whether the camera leaves it to us to mirror and flip the windows with the picture.
    virtual bool GetClientAdjustsCoordinates(std::uint32_t input) const = 0;
    /// The camera's coordinate space.
    virtual IntPair GetPictureSize() const = 0;
    /// In degrees.
    virtual int GetInputRotation(std::uint32_t input) const = 0;
    /// 1 mirrored left to right, 2 flipped top to bottom, 3 both.
    virtual int GetInputMirrorMode(std::uint32_t input) const = 0;
    virtual bool IsMultiChannel() const = 0;
};

}  // namespace KORVELPI::ordex2
