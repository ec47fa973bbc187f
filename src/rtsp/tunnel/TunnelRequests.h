/// The texts of a tunnel's two requests. Cameras and proxies have met exactly these, repetitions included.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtsp/Transport.h"

namespace transport {

/// Always with its port; empty when the URI's port text is no port.
std::string BuildTunnelUrl(const KmContentStreamUri& uri, bool secure);

using Uuid = std::array<std::uint8_t, 16>;
/// What pairs the POST with the GET: a version 4 UUID in base64, without the padding.
std::string MakeSessionCookie(Uuid random);

/// A line without a value keeps libcurl from writing that header.
std::vector<std::string> TunnelGetHeaders(const Options& options, std::string_view cookie);
std::vector<std::string> TunnelPostHeaders(const KmContentStreamUri& uri, std::string_view cookie);

}  // namespace transport
