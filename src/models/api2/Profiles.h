/// Video profiles and the addresses of their streams.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "context/profiles/VideoProfile.h"
#include "models/IKorvelDevice.h"

namespace KORVELPI::ordex2 {

std::string BuildProfileView(int channel, int profileNumber);
std::string BuildStreamUriView(std::string_view selection, int profileNumber);
/// The path of a reply such as "URI=rtsp://host:554/path".
std::optional<std::string> ParseStreamPath(std::string_view body);

/// Names only what differs. A bit rate is left out when the table lacks the wanted picture.
std::string BuildProfileUpdate(const VideoProfile& current, const VideoProfile& wanted,
                               const SStreamCapabilities& streams);

/// Reads one profile of a reply and expresses its bit rate in the host's terms.
IKorvelDevice::ProfileParser MakeProfileParser(IKorvelDevice& device, std::string deviceName);
/// Reads which profiles the camera keeps for itself, and then the selected channels' profiles, into the inputs.
void RequestProfileList(IKorvelDevice& device, std::string deviceName, std::string_view selection);

}  // namespace KORVELPI::ordex2
