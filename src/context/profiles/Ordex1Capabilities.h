#pragma once

#include <string_view>

#include "context/profiles/StreamCapabilities.h"

namespace KORVELPI {

/// Reads the video part of a first-generation capability text into one view mode of channel 0.
/// Throws std::invalid_argument, or boost::bad_lexical_cast for a bad number.
SStreamCapabilities ParseOrdex1Capabilities(std::string_view text);

}  // namespace KORVELPI
