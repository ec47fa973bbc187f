#pragma once

#include <optional>

#include "psfile/convert/Bitstream.h"
#include "psfile/convert/transcode/CodecState.h"

namespace psconvert {

inline constexpr int kMuLawRate = 8000;

/// The encoder comes as near to the rate as it can; mu-law is always at 8 kHz.
struct AudioTarget {
    AVCodecID codec = AV_CODEC_ID_PCM_MULAW;
    int channels = 1;
    int sampleRate = kMuLawRate;
    /// The container wants the codec's headers as extra data.
    bool globalHeader = false;
};

/// Decodes, resamples, regroups into the encoder's frame size and encodes. The encoder is open from the start.
class AudioTranscoder final : public PSConvertCodecState {
public:
    AudioTranscoder(const AVCodecParameters& source, AVRational timeBase, const AudioTarget& target, Sink sink);

private:
    void OnFrame(AVFrame& frame) override;
    void OnEnd() override;

    void OpenEncoder();
    void BuildResampler(const AVFrame& frame);
    /// Null drains the resampler. False when the frame is not of the format that it was built for.
    bool ResampleAudio(const AVFrame* frame);
    void FollowTime(const AVFrame& frame);
    /// The next frame of the encoder's size from the queue, or null. With `flush` the rest is padded with silence.
    Handle<AVFrame> RegroupAudio(bool flush);
    /// Encodes what is queued. With `flush` it drains the resampler and the encoder too.
    void EncodeAudio(bool flush);

    AudioTarget target_;
    Handle<SwrContext> resampler_;
    Handle<AVAudioFifo> queue_;
    /// Of the first sample in the queue.
    std::optional<std::int64_t> time_;
};

/// One coded frame of silence that fits into such a stream; empty when none can be made.
Bytes EncodeSilence(const AVCodecParameters& stream);

}  // namespace psconvert
