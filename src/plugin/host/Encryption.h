/// Passwords are encrypted by the host, which holds the key. Failures are logged and give nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ipPlugin {

/// The host's encryption of the password marker followed by the text.
std::optional<std::string> Encrypt(std::string_view plain);
/// The host's decryption, provided it begins with the password marker, without the marker.
std::optional<std::string> Decrypt(std::string_view encrypted);

}  // namespace ipPlugin
