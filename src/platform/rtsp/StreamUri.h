/// A stream's address, the way to reach it, and the options written after its "#".
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace transport {

inline constexpr std::uint16_t kDefaultRtspPort = 554;
inline constexpr std::uint16_t kHttpsPort = 443;

/// The host sees these numbers.
enum class ETransportKind : std::uint32_t {
    None = 0,
    Rtsp = 1,  ///< The library's choice, which is interleaving.
    Udp = 2,
    Tcp = 3,
    Http = 4,  ///< Not RTSP at all.
    HttpTunnel = 6,
    HttpsTunnel = 7,
};

/// Exact comparison; None for a word that names no kind.
ETransportKind SchemeToKind(std::string_view scheme);
std::string_view KindToScheme(ETransportKind kind);

struct ContentStreamUri {
    void Clear() { *this = {}; }
    /// Reads "scheme://[user[:password]@]host[:port][/path][#...]". False, with nothing changed, for any other text
    /// and for one that holds a blank or a control character.
    bool ParseStreamAddress(std::string_view text);

    /// 0 when the port text is empty; nothing when it is no port.
    std::optional<std::uint16_t> PortNumber() const;
    /// The host as a URL writes it: an IPv6 address in brackets.
    std::string UrlHost() const;
    /// The path with blanks and control characters escaped, so that it cannot break out of a request line.
    std::string UrlPath() const;

    std::string scheme;
    std::string host;
    std::string userName;
    std::string password;
    std::string port;
    std::string path;  ///< With its query, without the leading "/".
    ETransportKind kind = ETransportKind::None;
    bool kindPinned = false;  ///< The user chose the kind, so no fallback may change it.
};

struct KmContentStreamUri : ContentStreamUri {
    /// Leaves embedCredentials as it is.
    void Clear();
    void SetPort(std::uint16_t number) { port = std::to_string(number); }
    /// The tunnel port, else the fallback, else the port of HTTP or HTTPS.
    std::uint16_t GetPortOrDefault(std::uint16_t fallback = 0) const;

    bool IsKindPinned() const { return kindPinned; }
    bool IsSecure() const { return kind == ETransportKind::HttpsTunnel; }
    bool IsHttpTunnel() const { return kind == ETransportKind::HttpTunnel || IsSecure(); }
    bool UsesTcpInterleaving() const { return kind == ETransportKind::Tcp || IsHttpTunnel(); }

    /// Holds the password when embedCredentials is set: never log it.
    std::string BuildUrl() const;
    /// BuildUrl without credentials.
    std::string BuildLogUrl() const;
    /// What RTSP requests name: always "rtsp://", never with credentials.
    std::string BuildRequestUrl() const;

    std::uint16_t tunnelPort = 0;  ///< 0 for none.
    bool embedPort = false;
    bool embedCredentials = false;
};

/// Clear leaves the options; ParseFragmentOptions replaces them.
struct ContentStreamFragmentUri : KmContentStreamUri {
    /// Reads "key=value" pairs joined by "&" or "#". "transport" and "tunnelport" take effect at once.
    void ParseFragmentOptions(std::string_view text);
    void SetOption(std::string_view key, std::string_view value);
    /// The first word of the value.
    std::optional<std::string> GetOption(std::string_view key) const;
    /// True for "1", "true" and "on", false for any other value, nothing when the key is absent.
    std::optional<bool> GetBoolOption(std::string_view key) const;

    std::map<std::string, std::string, std::less<>> options;
};

/// Escapes what may not stand in a request line or a quoted header value; the rest, "%" included, stays.
std::string EscapeForRequest(std::string_view text);

}  // namespace transport
