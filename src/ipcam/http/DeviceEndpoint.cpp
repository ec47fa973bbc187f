#include "ipcam/http/DeviceEndpoint.h"

#include <algorithm>
#include <array>
#include <utility>

#include "plugin/host/Xml.h"

namespace ipcam {
namespace {

namespace xml = KORVELPI::xml;

constexpr std::array<std::string_view, 7> kAddressOptions = {
    "transport:tcp, udp, rtsp, rtsph, rtsphs",
    "tunnelport:*",
    "timestamp:server,trusted",
    "timezone:camera",
    "http:1.0, 1.1",
    "embed_port:*",
    "bank:1,2,3,4",
};

}  // namespace

const char* SchemeName(EScheme scheme) {
    return scheme == EScheme::Http ? "http" : "https";
}

SDeviceEndpoint::SDeviceEndpoint(std::string hostName, std::uint32_t kindValue, std::uint16_t portNumber)
    : kind(kindValue), host(std::move(hostName)), port(portNumber) {}

SDeviceEndpoint::SDeviceEndpoint(std::string hostName, EScheme scheme, EHttpConfig config, std::uint16_t portNumber)
    : kind(scheme == EScheme::Http ? 0 : 1), madeUnder(config), host(std::move(hostName)), port(portNumber) {
    if (config == EHttpConfig::Either) port = IsHttps() ? kHttpsPort : kHttpPort;
}

SDeviceEndpoint SDeviceEndpoint::Configured() {
    SDeviceEndpoint endpoint;
    endpoint.SetHttpConfig(EHttpConfig::Http);
    endpoint.port = kHttpPort;
    endpoint.options = KORVELPI::KeyValueStore(kAddressOptions);
    return endpoint;
}

std::string SDeviceEndpoint::ToUrl() const {
    return MakeBaseUrl(Scheme(), host, madeUnder == EHttpConfig::Either ? 0 : port);
}

std::uint32_t SDeviceEndpoint::Difference(const SDeviceEndpoint& other) const {
    return (kind != other.kind ? kKindDiffers : 0) | (host != other.host ? kHostDiffers : 0) |
           (port != other.port ? kPortDiffers : 0) |
           (OptionsToString() != other.OptionsToString() ? kOptionsDiffer : 0);
}

void SDeviceEndpoint::ReadXml(const TiXmlElement& element) {
    if (const auto number = xml::IntAttribute(element, "Port"); number && std::in_range<std::uint16_t>(*number)) {
        port = static_cast<std::uint16_t>(*number);
    }
    if (const auto address = xml::Attribute(element, "ipAddress")) {
        const std::size_t hostEnd = std::min(address->find('#'), address->size());
        host = address->substr(0, hostEnd);
        SetOptions(address->substr(hostEnd));
    }
    if (const auto config = xml::IntAttribute(element, "HttpConfig")) kind = static_cast<std::uint32_t>(*config);
}

void SDeviceEndpoint::WriteXml(TiXmlElement& element) const {
    element.SetAttribute("ipAddress", (host + OptionsToString()).c_str());
    element.SetAttribute("Port", port);
    element.SetAttribute("HttpConfig", static_cast<int>(kind));
}

std::string MakeBaseUrl(EScheme scheme, std::string_view host, std::uint16_t port) {
    std::string url = std::string(SchemeName(scheme)).append("://").append(host);
    if (port != 0) url.append(":").append(std::to_string(port));
    return url + '/';
}

}  // namespace ipcam
