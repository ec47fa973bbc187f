/*
 * Takes stream addresses apart and puts them together again for display, logs and RTSP requests.
 * ParseStreamAddress splits the text into its parts and lets ReadAuthority handle credentials,
 * host and port; the Build methods go the other way through JoinUrl. The options after "#" are
 * read separately by ParseFragmentOptions, which may override the transport kind that the scheme
 * gave. It must therefore run after ParseStreamAddress, which overwrites the kind and its pin.
 */
#include "platform/rtsp/StreamUri.h"

#include <fmt/core.h>

#include <algorithm>
#include <limits>

#include "common/Text.h"

namespace transport {

using namespace KORVELPI;

namespace {

constexpr std::uint16_t kHttpPort = 80;
constexpr std::string_view kSchemeEnd = "://";
constexpr auto kNowhere = std::string_view::npos;

// The cast matters where char is signed: the UTF-8 byte 0xC3 would be -61 there and count as a
// blank.
bool IsBlankOrControl(char c) {
    return static_cast<unsigned char>(c) <= ' ' || c == '\x7F';
}

// Lower case only, as the scheme is lowered before the check.
bool IsSchemeCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

bool ReadAuthority(std::string_view authority, ContentStreamUri& uri) {
    // The last "@" ends the credentials, so a password may hold one: "user:p@ss@cam" gives the
    // password "p@ss" and the host "cam".
    if (const std::size_t at = authority.rfind('@'); at != kNowhere) {
        const auto [user, password] = SplitAt(authority.substr(0, at), ':');
        uri.userName = user;
        uri.password = password;
        authority.remove_prefix(at + 1);
    }
    if (authority.starts_with('[')) {
        const auto [host, rest] = SplitAt(authority.substr(1), ']');
        // After the bracket only a port may follow: "[::1]:8554" gives the host "::1" and the port
        // "8554", while "[::1]x" is refused.
        if (!Contains(authority, "]") || !(rest.empty() || rest.starts_with(':'))) return false;
        uri.host = host;
        uri.port = SplitAt(rest, ':').second;
    } else {
        const auto [host, port] = SplitAt(authority, ':');
        uri.host = host;
        uri.port = port;
    }
    return !uri.host.empty() && uri.PortNumber().has_value();
}

// The port text counts only outside a tunnel, where "8554" gives ":8554". With embedPort set, a
// tunnel on port 8080 gives ":8080", and one without a tunnel port gives ":554".
std::string PortSuffix(const KmContentStreamUri& uri) {
    if (uri.IsHttpTunnel() || uri.port.empty() || uri.port == "0") {
        if (!uri.embedPort) return {};
        return fmt::format(":{}", uri.IsHttpTunnel() && uri.tunnelPort != 0 ? uri.tunnelPort : kDefaultRtspPort);
    }
    return uri.port == "554" || uri.port == "80" ? "" : ":" + uri.port;
}

std::string JoinUrl(const KmContentStreamUri& uri, std::string_view scheme, std::string_view credentials) {
    return fmt::format("{}://{}{}{}{}{}", scheme, credentials, uri.UrlHost(), PortSuffix(uri),
                       uri.path.empty() ? "" : "/", uri.path);
}

}  // namespace

ETransportKind SchemeToKind(std::string_view scheme) {
    if (scheme == "rtsp") return ETransportKind::Rtsp;
    if (scheme == "rtspu" || scheme == "udp") return ETransportKind::Udp;
    if (scheme == "rtspt" || scheme == "tcp") return ETransportKind::Tcp;
    if (scheme == "http") return ETransportKind::Http;
    if (scheme == "rtsph") return ETransportKind::HttpTunnel;
    if (scheme == "rtsphs") return ETransportKind::HttpsTunnel;
    return ETransportKind::None;
}

// Does not always return the word that SchemeToKind was given: "udp" comes back as "rtspu" and
// "tcp" as "rtspt".
std::string_view KindToScheme(ETransportKind kind) {
    switch (kind) {
    case ETransportKind::Rtsp:
        return "rtsp";
    case ETransportKind::Udp:
        return "rtspu";
    case ETransportKind::Tcp:
        return "rtspt";
    case ETransportKind::Http:
        return "http";
    case ETransportKind::HttpTunnel:
        return "rtsph";
    default:
        return "rtsphs";
    }
}

// "a b" becomes "a%20b". Since "%" is kept, an existing "%20" does not turn into "%2520", and
// escaping a text twice changes nothing more.
std::string EscapeForRequest(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        if (IsBlankOrControl(c) || c == '"') {
            escaped += fmt::format("%{:02X}", static_cast<int>(c));
        } else {
            escaped += c;
        }
    }
    return escaped;
}

bool ContentStreamUri::ParseStreamAddress(std::string_view text) {
    const std::size_t schemeEnd = text.find(kSchemeEnd);
    if (schemeEnd == kNowhere || schemeEnd == 0 || std::ranges::any_of(text, IsBlankOrControl)) return false;

    // Filled on the side and assigned only at the end, so that a failure halfway leaves the object
    // as it was. The assignment covers just this base part; the tunnel port and options of a
    // derived object stay.
    ContentStreamUri parsed;
    parsed.scheme = ToLower(text.substr(0, schemeEnd));
    if (!std::ranges::all_of(parsed.scheme, IsSchemeCharacter)) return false;
    parsed.kind = SchemeToKind(parsed.scheme);

    std::string_view rest = SplitAt(text.substr(schemeEnd + kSchemeEnd.size()), '#').first;
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?"));
    if (!ReadAuthority(authority, parsed)) return false;
    rest.remove_prefix(authority.size());
    parsed.path = rest.substr(rest.starts_with('/') ? 1 : 0);
    *this = std::move(parsed);
    return true;
}

std::optional<std::uint16_t> ContentStreamUri::PortNumber() const {
    // An empty text counts as 0, for which callers put in their default; "70000" exceeds 65535 and
    // yields nothing.
    const std::optional<int> number = port.empty() ? 0 : ParseInt(port);
    if (!number || *number < 0 || *number > std::numeric_limits<std::uint16_t>::max()) return std::nullopt;
    return static_cast<std::uint16_t>(*number);
}

std::string ContentStreamUri::UrlHost() const {
    return Contains(host, ":") && !host.starts_with('[') ? "[" + host + "]" : host;
}

std::string ContentStreamUri::UrlPath() const {
    return EscapeForRequest(path);
}

void KmContentStreamUri::Clear() {
    ContentStreamUri::Clear();
    tunnelPort = 0;
    embedPort = false;
}

std::uint16_t KmContentStreamUri::GetPortOrDefault(std::uint16_t fallback) const {
    if (tunnelPort != 0) return tunnelPort;
    if (fallback != 0) return fallback;
    return IsSecure() ? kHttpsPort : kHttpPort;
}

// Uses the scheme as it was parsed, not the kind: after "#transport=tcp" an "rtsp" address is
// still written with "rtsp".
std::string KmContentStreamUri::BuildUrl() const {
    return JoinUrl(*this, scheme, embedCredentials ? fmt::format("{}:{}@", userName, password) : "");
}

std::string KmContentStreamUri::BuildLogUrl() const {
    return JoinUrl(*this, scheme, "");
}

std::string KmContentStreamUri::BuildRequestUrl() const {
    // Escaping comes after joining, so that the host is covered as well as the path.
    return EscapeForRequest(JoinUrl(*this, "rtsp", ""));
}

void ContentStreamFragmentUri::ParseFragmentOptions(std::string_view text) {
    options.clear();
    for (const std::string_view piece : Split(text, "&#")) {
        const auto parts = Split(piece, "=");
        // Drops pieces such as "flag" or "a=b=c", which do not split into exactly one key and one
        // value.
        if (parts.size() != 2) continue;
        SetOption(parts[0], parts[1]);
        if (EqualsIgnoreCase(parts[0], "transport")) {
            kind = SchemeToKind(ToLower(parts[1]));
            kindPinned = true;
        } else if (EqualsIgnoreCase(parts[0], "tunnelport")) {
            tunnelPort = static_cast<std::uint16_t>(ParseLeadingInt64(parts[1]).value_or(0));
        }
    }
}

// Only stores the pair, replacing an earlier value of the same key; "transport" set this way does
// not change the kind.
void ContentStreamFragmentUri::SetOption(std::string_view key, std::string_view value) {
    options.insert_or_assign(std::string(key), std::string(value));
}

std::optional<std::string> ContentStreamFragmentUri::GetOption(std::string_view key) const {
    const auto found = options.find(key);
    if (found == options.end()) return std::nullopt;
    return std::string(FirstWord(found->second));
}

std::optional<bool> ContentStreamFragmentUri::GetBoolOption(std::string_view key) const {
    const auto found = options.find(key);
    if (found == options.end()) return std::nullopt;
    const std::string& value = found->second;
    // Compares the whole value, not its first word as GetOption returns it.
    return value == "1" || EqualsIgnoreCase(value, "true") || EqualsIgnoreCase(value, "on");
}

}  // namespace transport
