#pragma once

#include <string_view>

#include "context/profiles/StreamCapabilities.h"

namespace KORVELPI {

/// Reads the second generation's codec-info reply, which is a sequence of blocks like this one:
///
///     Channel.0.EncodingType=H264
///     Channel.0.ViewMode=Overview            (optional)
///     H264.General.1920x1080.MaxFPS=30000
///     (a blank line)
///
/// Blocks of unknown codecs or without a channel number, and stray lines, are left out; a value that is not a whole
/// number counts as absent. Throws std::invalid_argument with the camera's words for an "NG" reply.
SStreamCapabilities ParseOrdex2CodecInfo(std::string_view text);

}  // namespace KORVELPI
