#pragma once

#include <optional>

#include "psfile/convert/Bitstream.h"
#include "psfile/convert/Options.h"
#include "psfile/convert/transcode/CodecState.h"
#include "psfile/convert/transcode/ExternalCodecs.h"
#include "psfile/convert/transcode/VideoFilter.h"

namespace psconvert {

struct VideoTarget {
    AVCodecID codec = AV_CODEC_ID_MJPEG;
    AVRational frameRate{};
    /// Where pictures are missing at that rate, the last one is repeated.
    bool fillGaps = false;
    /// The container wants the codec's headers as extra data.
    bool globalHeader = false;
};

/// Decodes, crops, scales and encodes, from the first key frame on. Times are milliseconds on both sides.
class VideoTranscoder final : public PSConvertCodecState {
public:
    /// Of the options it takes the sizes, the quality and the external codecs.
    VideoTranscoder(const AVCodecParameters& source, const VideoTarget& target, const PSConvertOptions& options,
                    Sink sink);

    /// For pictures like this one. Without this call, the first picture opens the encoder.
    void OpenEncoder(const AVFrame& picture);

private:
    void Decode(const AVPacket* packet) override;
    void OnFrame(AVFrame& frame) override;
    void OnEnd() override;

    void RepeatLastPictureUntil(std::int64_t time);
    Handle<AVFrame> ConvertVideoFrame(Handle<AVFrame> picture);
    void EncodeVideo(AVFrame& picture);
    bool EncodeExternally(const AVFrame& picture);

    VideoTarget target_;
    SizeChange sizes_;
    std::uint8_t quality_;
    std::unique_ptr<IExternalVideoDecoder> externalDecoder_;
    std::unique_ptr<IExternalPixelConverter> externalConverter_;
    std::unique_ptr<IExternalVideoEncoder> externalEncoder_;
    Bytes externalBuffer_;
    std::optional<VideoFilter> filter_;
    Handle<AVFrame> lastPicture_;
    bool sawKeyFrame_ = false;
};

AVRational FrameRateOf(double framesPerSecond);
/// A recording's video stream as far as its descriptor tells.
Handle<AVCodecParameters> VideoParametersOf(const _PSFILE_STREAM_DESC& stream);
/// A video frame of a recording, decoded at `time` milliseconds and presented its offset later.
Handle<AVPacket> VideoPacketOf(const _PSFILE_PACKET& frame, std::int64_t time);
/// The picture of one key frame; null when it does not decode.
Handle<AVFrame> DecodePicture(const AVCodecParameters& stream, KORVELPI::ByteSpan keyFrame);

}  // namespace psconvert
