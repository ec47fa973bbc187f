#pragma once

#include <string_view>

#include "psfile/convert/ffmpeg/Handles.h"

namespace psconvert {

/// The text of a subtitle's first rectangle; empty when it has none or does not decode.
/// Throws a Failure when the decoder does not open.
std::string DecodeSubtitle(AVCodecContext& decoder, const AVPacket& packet);

/// The last field of "ReadOrder,Layer,Style,Name,MarginL,MarginR,MarginV,Effect,Text", without line ends.
std::string TextOfAssEvent(std::string_view event);

}  // namespace psconvert
