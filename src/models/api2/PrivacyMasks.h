/// The one privacy mask that the plug-in keeps on each channel. The host draws it on the largest picture of the bank,
/// upright; the camera takes it on the channel's own picture, as that is turned.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "context/profiles/StreamCapabilities.h"
#include "models/ModelValues.h"

class IKorvelDevice;

namespace KORVELPI::ordex2 {

struct SMaskFrame {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    int rotation = 0;  ///< Degrees.

    bool operator==(const SMaskFrame&) const = default;
};

struct SPrivacyMask {
    int index = -1;
    std::string name{};
    std::vector<ipcam::SPointBase<int>> points{};
};

struct SChannelPrivacy {
    int channel = 0;
    bool enabled = false;
    std::vector<SPrivacyMask> masks{};
};

/// Unchanged when a frame has no size, or the two differ by anything but quarter turns.
SMaskRect TransformMaskRect(const SMaskRect& rect, const SMaskFrame& from, const SMaskFrame& to);
/// The rectangle of the host's Left, Top, Width and Height.
SMaskRect MaskFromExtents(int left, int top, int width, int height);
/// The host's mask in the channel's coordinates and within its limits.
SMaskRect MaskToCamera(const SMaskRect& mask, const SStreamCapabilities& streams, int channel, int rotation);
/// Whether the picture of some input differs from the one that the host draws on.
bool MasksNeedConversion(IKorvelDevice& device);

std::string BuildPrivacyAddRequest(int channel, const SMaskRect& mask, int pointCount);
std::string BuildPrivacyRemoveRequest(int channel);

/// A text that names no channel gives channel 0, switched off. Throws boost::bad_lexical_cast for a bad coordinate.
std::vector<SChannelPrivacy> ParsePrivacyMasks(std::string_view text);
/// Gives each of the bank's inputs its channel's first mask, and switches masking on where it is off.
void RequestPrivacyView(IKorvelDevice& device, std::string_view selection);

}  // namespace KORVELPI::ordex2
