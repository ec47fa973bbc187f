/// The camera's clock and network settings.
#pragma once

#include <string>
#include <string_view>

#include "models/api1/BaseModel.h"

namespace KORVELPI::ordex2 {

/// Keeps the camera on NTP and, unless told otherwise, in the one time zone that the plug-in expects.
STimeSync BuildTimeSync(const ReplyMap& dateView, bool keepTimeZone);
std::string BuildNtpSetRequest(std::string_view server);

/// Hands the device the MAC address or the RTSP port of a network view.
void ApplyNetworkView(IKorvelDevice& device, const ReplyMap& view);

}  // namespace KORVELPI::ordex2
