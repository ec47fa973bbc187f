#pragma once

#include <string>

namespace sim {

enum class LoginScheme { None, Basic, Digest, DigestSha256, BasicThenDigest };

/// The one account of a camera, and how it asks for it.
struct Login {
    std::string user = "admin";
    std::string password = "stand-in-4321";
    LoginScheme scheme = LoginScheme::Digest;
};

}  // namespace sim
