#include "plugin/host/PluginSettings.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "plugin/host/Log.h"

namespace {

bool IsValidMarker(std::string_view marker) {
    constexpr std::size_t kMarkerLength = 5;
    return marker.size() == kMarkerLength &&
           std::all_of(marker.begin(), marker.end(), [](char c) { return c >= ' ' && c <= '~'; });
}

}  // namespace

SPluginSettings SPluginSettings::FromEnvironment() {
    SPluginSettings settings;
    if (const char* password = std::getenv("KORVELPI_DEFAULT_PASSWORD")) settings.defaultPassword = password;
    if (const char* marker = std::getenv("KORVELPI_PASSWORD_MARKER")) {
        if (IsValidMarker(marker)) {
            settings.passwordMarker = marker;
        } else {
            ipPlugin::Log(LogLevel::Error,
                          "KORVELPI_PASSWORD_MARKER is not five printable characters; using the default.");
        }
    }
    return settings;
}

SPluginSettings& ipPlugin::Settings() {
    static SPluginSettings settings;
    return settings;
}
