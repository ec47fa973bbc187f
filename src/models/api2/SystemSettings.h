/// The camera's clock and network settings.
#pragma once

#include <string>
#include <string_view>

#include "models/api1/BaseModel.h"

namespace KORVELPI::ordex2 {

/// Keeps the camera on NTP and, unless told otherwise, in the one time zone that the plug-in expects.
STimeSync BuildTimeSync(const ReplyMap& dateView, bool keepTimeZone);
std::string BuildNtpSetRequest(std::string_view server);

/// Hands the device the MAC address or the RTSP port of a network view. `done` runs only after a good reply.
void RequestNetworkView(IKorvelDevice& device, std::string_view submenu, CBaseModel::Continuation done);

}  // namespace KORVELPI::ordex2
