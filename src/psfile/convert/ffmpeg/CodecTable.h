/// The stream types of recordings, and FFmpeg's names for them.
#pragma once

#include "psfile/Records.h"
#include "psfile/convert/ffmpeg/Loader.h"

namespace psconvert {

/// AV_CODEC_ID_NONE for a type that is neither video nor audio.
AVCodecID CodecOf(psfile::StreamType type);
/// StreamType::Other for a codec that recordings do not know.
psfile::StreamType TypeOf(AVCodecID codec);

}  // namespace psconvert
