#pragma once

#include <cstdint>

namespace KORVELPI {

/// The bits of a host address that hold the plug-in's devices code.
inline constexpr std::uint32_t kDevicesCodeMask = 0x0FFF0000;
inline constexpr std::uint32_t kInputsPerObjectDevice = 16;

/// A rule's host object identifier or input identifier. Unlike HostAddress::Make, this takes the devices code from
/// `pluginId`, which may come from the saved file.
constexpr std::uint32_t MakeObjectId(std::uint32_t pluginId, std::uint32_t device, std::uint32_t input,
                                     std::uint32_t index = 0) {
    return index << 28 | (pluginId & kDevicesCodeMask) | device << 8 | input;
}

}  // namespace KORVELPI
