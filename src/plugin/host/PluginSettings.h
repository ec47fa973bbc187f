#pragma once

#include <cstdint>
#include <string>

/// The settings that hold for all devices. Load sets them afresh; after that only the Read thread touches them.
struct SPluginSettings {
    static constexpr std::uint16_t kDefaultPort = 80;
    static constexpr const char* kDefaultUsername = "admin";

    /// The defaults, with KORVELPI_DEFAULT_PASSWORD and KORVELPI_PASSWORD_MARKER applied.
    static SPluginSettings FromEnvironment();

    /// The cameras' factory password.
    std::string defaultPassword;
    /// Stands in front of every text that the host encrypts, to tell a good decryption from a bad one.
    std::string passwordMarker = "KRVPI";

    /// From the host's global settings: the NTP server that cameras are told to use.
    std::string IPCameraNTPAddress;
    /// From the host's global settings: the reconnect interval of live streams.
    int SecondsPerConnect = 300;
};

namespace ipPlugin {

SPluginSettings& Settings();

}  // namespace ipPlugin
