#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace transport {

/// Answers challenges with Digest (RFC 7616: MD5 and SHA-256, with or without qop) or, failing that, Basic.
class Authenticator {
public:
    Authenticator(std::string userName, std::string password);

    /// Adopts the best of a reply's "WWW-Authenticate" values. False when none can be answered.
    bool Accept(std::span<const std::string_view> challenges, std::uint64_t clientNonce);
    /// Whether the server said that only the nonce was wrong.
    bool IsStale() const;
    bool UsesDigest() const { return challenge_.scheme == "digest"; }

    /// The value of the next request's "Authorization" header; empty until a challenge was accepted.
    std::string Authorization(std::string_view method, std::string_view url);

    /// The scheme and the names are in lower case.
    struct Challenge {
        std::string Parameter(const std::string& name) const;

        std::string scheme;
        std::map<std::string, std::string> parameters;
    };

private:
    std::string DigestAuthorization(std::string_view method, std::string_view url);

    std::string userName_;
    std::string password_;
    Challenge challenge_;
    std::string clientNonce_;
    std::uint32_t nonceCount_ = 0;
};

}  // namespace transport
