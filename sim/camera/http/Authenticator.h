#pragma once

#include <string>

#include "camera/Login.h"
#include "camera/http/HttpMessages.h"

namespace sim {

/// Checks Basic and Digest (RFC 7616) logins. The Digest of libmicrohttpd ties a nonce to one method and URL, but a
/// tunnel's POST answers the challenge that its GET received.
class Authenticator {
public:
    explicit Authenticator(Login login);

    bool Accepts(const HttpRequest& request) const;
    HttpReply Challenge() const;

private:
    bool OffersBasic() const;
    bool OffersDigest() const;
    bool AcceptsDigest(const HttpRequest& request, const std::string& authorization) const;

    Login login_;
    std::string nonce_;
};

}  // namespace sim
