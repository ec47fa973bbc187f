#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/KeyValueStore.h"

class TiXmlElement;

namespace ipcam {

inline constexpr std::uint16_t kHttpPort = 80;
inline constexpr std::uint16_t kHttpsPort = 443;

/// The numbers go to the host as `HttpStatus`.
enum class EScheme : std::uint32_t { None = 0, Http = 1, Https = 2 };

/// "http" for Http, otherwise "https".
const char* SchemeName(EScheme scheme);
/// "<scheme>://<host>:<port>/"; a port of 0 is left out.
std::string MakeBaseUrl(EScheme scheme, std::string_view host, std::uint16_t port);

/// The host's `HttpConfig`. The host may send any number; with the others nothing is reachable.
enum class EHttpConfig : std::uint32_t {
    None = 0,
    Http = 1,
    Either = 2,  ///< HTTPS, then HTTP, each on its standard port whatever port is configured.
    Https = 3,
    HttpsVerified = 4,
};

/// Where a device is. A device keeps two: the configured endpoint, as the host gave it, and the connection
/// endpoint, as discovery found it. They read `kind` differently.
struct SDeviceEndpoint {
    /// The bits of Difference.
    static constexpr std::uint32_t kKindDiffers = 0x1;
    static constexpr std::uint32_t kHostDiffers = 0x10;
    static constexpr std::uint32_t kPortDiffers = 0x100;
    static constexpr std::uint32_t kOptionsDiffer = 0x1000;

    /// The connection endpoint of a device that has not been reached yet.
    SDeviceEndpoint() = default;
    SDeviceEndpoint(std::string hostName, std::uint32_t kindValue, std::uint16_t portNumber);
    /// The connection endpoint after discovery.
    SDeviceEndpoint(std::string hostName, EScheme scheme, EHttpConfig config, std::uint16_t portNumber);
    /// The configured endpoint of a new device: HTTP, port 80, no host, and the options that an address may carry.
    static SDeviceEndpoint Configured();

    /// Of a configured endpoint.
    EHttpConfig HttpConfig() const { return static_cast<EHttpConfig>(kind); }
    void SetHttpConfig(EHttpConfig config) { kind = static_cast<std::uint32_t>(config); }

    /// Of a connection endpoint.
    bool IsHttps() const { return kind != 0; }
    EScheme Scheme() const { return IsHttps() ? EScheme::Https : EScheme::Http; }
    bool VerifiesCertificate() const { return madeUnder == EHttpConfig::HttpsVerified; }
    /// The base of the device's requests, with its closing slash.
    std::string ToUrl() const;

    std::string OptionsToString() const { return options.ToString(); }
    void SetOptions(std::string_view text) { options.ParseQuery(text); }

    /// 0 when nothing but `madeUnder` differs.
    std::uint32_t Difference(const SDeviceEndpoint& other) const;
    /// Absent and unreadable attributes leave their values as they are.
    void ReadXml(const TiXmlElement& element);
    void WriteXml(TiXmlElement& element) const;

    /// Configured: the `HttpConfig` value. Connection: 0 for HTTP, 1 for HTTPS.
    std::uint32_t kind = 0;
    /// Connection only: the `HttpConfig` under which the device was found.
    EHttpConfig madeUnder = EHttpConfig::None;
    std::string host;
    std::uint16_t port = 0;
    KORVELPI::KeyValueStore options;
};

}  // namespace ipcam
