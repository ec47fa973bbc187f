/// The bytes of subtitle tracks: for each format the track's description, and one text.
#pragma once

#include "psfile/convert/Bitstream.h"
#include "psfile/convert/TextOverlay.h"
#include "rtsp/codecs/PictureSize.h"

namespace psconvert {

Bytes QuickTimeTextDescription(const quicktime::ITextOverlayInfo& style, SPictureSize video);
/// 3GPP TS 26.245, 5.16.
Bytes TimedTextDescription(const quicktime::ITextOverlayInfo& style, SPictureSize video);
/// For both of those.
Bytes TimedTextSample(std::string_view text);

Bytes AssHeader(const quicktime::ITextOverlayInfo& style, SPictureSize video);
Bytes AssEvent(std::string_view text, std::uint32_t number);

}  // namespace psconvert
