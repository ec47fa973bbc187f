/*
 * Translates between recording stream types and FFmpeg codec ids by searching one table in either
 * direction.
 */
#include "psfile/convert/ffmpeg/CodecTable.h"

#include <algorithm>

using psfile::StreamType;

namespace psconvert {
namespace {

struct Codec {
    StreamType type;
    AVCodecID id;
};

// No type or id occurs twice, so the two lookups undo each other; of duplicates, the first row
// would win.
constexpr Codec kCodecs[] = {
    {StreamType::MotionJpeg, AV_CODEC_ID_MJPEG}, {StreamType::H263, AV_CODEC_ID_H263},
    {StreamType::Mpeg4, AV_CODEC_ID_MPEG4},      {StreamType::H264, AV_CODEC_ID_H264},
    {StreamType::H265, AV_CODEC_ID_HEVC},        {StreamType::MuLaw, AV_CODEC_ID_PCM_MULAW},
    {StreamType::MsAdpcm, AV_CODEC_ID_ADPCM_MS}, {StreamType::Aac, AV_CODEC_ID_AAC},
    {StreamType::G726, AV_CODEC_ID_ADPCM_G726},  {StreamType::Pcm16, AV_CODEC_ID_PCM_S16LE},
};

}  // namespace

AVCodecID CodecOf(StreamType type) {
    const auto* found = std::ranges::find(kCodecs, type, &Codec::type);
    return found == std::end(kCodecs) ? AV_CODEC_ID_NONE : found->id;
}

StreamType TypeOf(AVCodecID codec) {
    // Timed text has no row, so this direction recognises it while CodecOf gives AV_CODEC_ID_NONE
    // for it.
    if (codec == AV_CODEC_ID_MOV_TEXT) return StreamType::TimedText;
    const auto* found = std::ranges::find(kCodecs, codec, &Codec::id);
    return found == std::end(kCodecs) ? StreamType::Other : found->type;
}

}  // namespace psconvert
