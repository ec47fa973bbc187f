/// Base64 of RFC 4648, with padding and without line breaks.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "common/ByteReader.h"

namespace KORVELPI {

/// Returns the encoded length; 0, with nothing written, when `output` is too small. A null `output` only measures.
std::size_t Base64EncodeBuffer(ByteSpan input, std::span<char> output);
std::string Base64Encode(std::string_view input);
/// Skips foreign characters, stops after the first padded group and drops an incomplete last one.
std::string Base64Decode(std::string_view input);

}  // namespace KORVELPI
