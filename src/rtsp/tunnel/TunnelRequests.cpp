#include "rtsp/tunnel/TunnelRequests.h"

#include <fmt/core.h>

#include "common/Base64.h"

namespace transport {

namespace {

constexpr std::size_t kCookieLength = 22;

std::string CookieLine(std::string_view cookie) {
    return fmt::format("x-sessioncookie: {}", cookie);
}

}  // namespace

std::string BuildTunnelUrl(const KmContentStreamUri& uri, bool secure) {
    const std::optional<std::uint16_t> port = uri.PortNumber();
    if (!port && uri.tunnelPort == 0) return {};
    return fmt::format("{}://{}:{}/{}", secure ? "https" : "http", uri.UrlHost(),
                       uri.GetPortOrDefault(port.value_or(0)), uri.UrlPath());
}

std::string MakeSessionCookie(Uuid random) {
    // The version and the variant (RFC 4122, 4.4).
    random[6] = (random[6] & 0x0F) | 0x40;
    random[8] = (random[8] & 0x3F) | 0x80;
    return KORVELPI::Base64Encode(KORVELPI::AsText(random)).substr(0, kCookieLength);
}

std::vector<std::string> TunnelGetHeaders(const Options& options, std::string_view cookie) {
    std::vector<std::string> lines = {
        "Connection: keep-alive",  "User-Agent: " + options.userAgent,     "CSeq: 1",
        CookieLine(cookie),        "Accept: application/x-rtsp-tunnelled", "Pragma: no-cache",
        "Cache-Control: no-cache",
    };
    if (options.http10 && !options.secure) lines.insert(lines.begin(), "Host:");
    return lines;
}

std::vector<std::string> TunnelPostHeaders(const KmContentStreamUri& uri, std::string_view cookie) {
    return {
        "Transfer-Encoding:",
        "Host: " + EscapeForRequest(uri.UrlHost()),
        "Content-Length: 32767",
        "Transfer-Encoding:",
        "Expires: Sun, 9 Jan 1972 00:00:00 GMT",
        "Pragma: no-cache",
        "Cache-Control: no-cache",
        "Accept:",
        "CSeq: 1",
        "Expect:",
        "User-Agent: Ostra/24.03.04 (LIVE555 Streaming Media v2016.11.28)",
        CookieLine(cookie),
        "Content-Type: application/x-rtsp-tunnelled",
        "Pragma: no-cache",
        "Cache-Control: no-cache",
        "Expires: Sun, 9 Jan 1972 00:00:00 GMT",
    };
}

}  // namespace transport
