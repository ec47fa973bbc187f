#pragma once

#include <korvelpi/korvelpi.h>

#include <cstdint>

/// Device numbers run from 1 to this; 0 is the plug-in itself.
inline constexpr std::uint32_t kMaxDevices = 255;
/// An input's video has the input's number as its sub-address; its audio has that number plus one of these.
inline constexpr std::uint32_t kAudioInputSubAddress = 16;
inline constexpr std::uint32_t kAudioOutputSubAddress = 17;

/// The word that names a stream, or an analytics rule, towards the host.
struct HostAddress {
    std::uint32_t word = 0;

    /// `index` is the stream number, or the rule ID of a rule key.
    static constexpr HostAddress Make(std::uint32_t device, std::uint32_t subAddress, std::uint32_t index = 0) {
        return {index << 28 | kPluginId | (device & 0xFF) << 8 | (subAddress & 0xFF)};
    }

    constexpr std::uint32_t SubAddress() const { return word & 0xFF; }
    constexpr std::uint32_t Device() const { return word >> 8 & 0xFF; }
    /// Comparable with kPluginId.
    constexpr std::uint32_t Plugin() const { return word & 0xFF0000; }
    constexpr std::uint32_t Index() const { return word >> 28; }

    bool operator==(const HostAddress&) const = default;
};
