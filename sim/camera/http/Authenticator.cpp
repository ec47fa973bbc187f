/*
 * Checks a request's Authorization header against one configured login, and builds the 401 reply
 * that asks for it. The login's scheme decides both which challenges are offered and which answers
 * are accepted. The nonce is drawn once in the constructor and stands in every Digest challenge of
 * this object, so checking a request changes no state.
 */
#include "camera/http/Authenticator.h"

#include <fmt/core.h>
#include <glib.h>

#include <map>

#include "camera/GlibPointers.h"

namespace sim {
namespace {

constexpr int kUnauthorized = 401;
constexpr std::string_view kRealm = "Korvel camera";

/// The name=value and name="value" items after the scheme's word.
std::map<std::string, std::string> ReadItems(std::string_view text) {
    std::map<std::string, std::string> items;
    // Without a space this is npos, from which the next search finds nothing either, so the result
    // is empty.
    size_t at = text.find(' ');
    while ((at = text.find_first_not_of(", ", at)) != text.npos) {
        const size_t equals = text.find('=', at);
        if (equals == text.npos) break;
        std::string& value = items[std::string(text.substr(at, equals - at))];
        const bool quoted = text.substr(equals + 1).starts_with('"');
        // A quoted value runs to its closing quote, so uri="/a,b" keeps its comma, while an
        // unquoted one such as nc=00000001 ends at the comma. A backslash makes the next character
        // part of the value, even a quote.
        for (at = equals + (quoted ? 2 : 1); at < text.size() && text[at] != (quoted ? '"' : ','); ++at) {
            if (text[at] == '\\' && at + 1 < text.size()) ++at;
            value += text[at];
        }
        // Steps over the closing quote or comma. At the end of the text this goes past the size,
        // which find_first_not_of answers with npos.
        ++at;
    }
    return items;
}

}  // namespace

Authenticator::Authenticator(Login login) : login_(std::move(login)), nonce_(TakeText(g_uuid_string_random())) {}

bool Authenticator::OffersBasic() const {
    return login_.scheme == LoginScheme::Basic || login_.scheme == LoginScheme::BasicThenDigest;
}

bool Authenticator::OffersDigest() const {
    // Also true for None, but Accepts returns for that scheme before it asks.
    return login_.scheme != LoginScheme::Basic;
}

bool Authenticator::Accepts(const HttpRequest& request) const {
    if (login_.scheme == LoginScheme::None) return true;
    const std::string authorization = request.Header("authorization");
    if (authorization.starts_with("Digest ")) return OffersDigest() && AcceptsDigest(request, authorization);
    // The expected header is encoded and compared, rather than the received one decoded: user
    // "admin" with password "x" must arrive as "Basic YWRtaW46eA==".
    const std::string pair = login_.user + ":" + login_.password;
    const auto* bytes = reinterpret_cast<const guchar*>(pair.data());
    return OffersBasic() && authorization == "Basic " + TakeText(g_base64_encode(bytes, pair.size()));
}

bool Authenticator::AcceptsDigest(const HttpRequest& request, const std::string& authorization) const {
    const auto hash = [this](const std::string& text) {
        // Must be the algorithm that Challenge names, or no client could compute the same hash.
        const GChecksumType type = login_.scheme == LoginScheme::DigestSha256 ? G_CHECKSUM_SHA256 : G_CHECKSUM_MD5;
        return TakeText(g_compute_checksum_for_string(type, text.c_str(), -1));
    };
    auto items = ReadItems(authorization);
    const std::string account = hash(fmt::format("{}:{}:{}", login_.user, kRealm, login_.password));
    const std::string action = hash(request.method + ":" + request.target);
    // Realm and nonce are this object's own, and only nc and cnonce come from the client, so an
    // answer to another nonce gives another hash. An item that is absent reads as empty through
    // operator[] and does not throw.
    const std::string expected =
        hash(fmt::format("{}:{}:{}:{}:auth:{}", account, nonce_, items["nc"], items["cnonce"], action));
    return items["username"] == login_.user && items["uri"] == request.target && items["response"] == expected;
}

HttpReply Authenticator::Challenge() const {
    HttpReply reply{.status = kUnauthorized, .body = "Unauthorized\r\n"};
    // With BasicThenDigest both blocks run, and the reply carries two headers of the same name,
    // Basic first.
    if (OffersBasic()) reply.headers.emplace_back("WWW-Authenticate", fmt::format(R"(Basic realm="{}")", kRealm));
    if (OffersDigest()) {
        reply.headers.emplace_back("WWW-Authenticate",
                                   fmt::format(R"(Digest realm="{}", nonce="{}", qop="auth", algorithm={})", kRealm,
                                               nonce_, login_.scheme == LoginScheme::DigestSha256 ? "SHA-256" : "MD5"));
    }
    return reply;
}

}  // namespace sim
