/*
 * Copies one audio stream into the container, or re-encodes it where the container does not take
 * its codec. The constructor settles the codec parameters, then the encoder if one is needed, then
 * a block of silence, and adds the stream to the muxer last. After that a frame loses its prefix,
 * a gap before it is filled, and it is stamped with the running sample count rather than with its
 * own time. That count is in samples of the source, even when an encoder follows.
 */
#include "psfile/convert/output/AudioTrack.h"

#include <algorithm>

#include "psfile/convert/ffmpeg/CodecTable.h"
#include "psfile/convert/transcode/AudioTranscoder.h"

using psfile::StreamType;

namespace psconvert {
namespace {

constexpr std::size_t kAdpcmPrefixSize = 28;
constexpr std::int64_t kDefaultStepMs = 20;
constexpr std::int64_t kMaxMarginMs = 100;

std::size_t PrefixSizeOf(StreamType type) {
    return type == StreamType::Aac ? kAuHeaderSize : type == StreamType::MsAdpcm ? kAdpcmPrefixSize : 0;
}

/// The stream table does not tell it, but each frame is one block.
int AdpcmBlockSize(const TrackSource& source) {
    // Reads frame 0 of the stream. The result is 0 if that fails or if the frame is shorter than
    // its prefix.
    Bytes buffer(psfile::kMaxFrameLength);
    _PSFILE_PACKET first{.frameBuffer = buffer};
    if (!source.splitter.ReadPacket(first, 0, source.stream) || first.payload.size() < kAdpcmPrefixSize) return 0;
    return static_cast<int>(first.payload.size() - kAdpcmPrefixSize);
}

Handle<AVCodecParameters> AudioParametersOf(const TrackSource& source) {
    const _PSFILE_STREAM_DESC& stream = source.description;
    Handle<AVCodecParameters> audio = NewParameters(AVMEDIA_TYPE_AUDIO, CodecOf(stream.type));
    const int channels = stream.stereo ? 2 : 1;
    Av().av_channel_layout_default(&audio->ch_layout, channels);
    audio->sample_rate = stream.sampleRate;
    audio->format = AV_SAMPLE_FMT_S16;
    audio->bits_per_coded_sample =
        stream.type == StreamType::G726 ? kG726Bits : Av().av_get_bits_per_sample(audio->codec_id);
    // The first factor makes the whole product 64 bits wide. Mono at 8000 Hz with 8 bits gives
    // 64000.
    audio->bit_rate = std::int64_t{channels} * audio->sample_rate * audio->bits_per_coded_sample;
    // Without a block size, AVI would take each frame for a single tick.
    if (stream.type == StreamType::G726) audio->block_align = 1;
    if (stream.type == StreamType::MsAdpcm) audio->block_align = AdpcmBlockSize(source);
    if (stream.type == StreamType::Aac) {
        audio->frame_size = kAacFrameSize;
        SetExtraData(*audio, AudioSpecificConfig(audio->sample_rate, channels));
    }
    return audio;
}

}  // namespace

// timeBase_ is computed from parameters_, so it has to stay declared after it. ChooseEncoder comes
// before AddStream, which describes the stream by the encoder if there is one, and a refusal by
// either throw leaves the muxer without this stream.
AudioTrack::AudioTrack(Muxer& muxer, const TrackSource& source)
    : Track(muxer),
      prefixSize_(PrefixSizeOf(source.description.type)),
      parameters_(AudioParametersOf(source)),
      timeBase_{1, parameters_->sample_rate} {
    if (parameters_->sample_rate == 0) throw Failure(kStreamsLeftOut);
    if (!muxer.TakesAudio(parameters_->codec_id)) ChooseEncoder();
    // Our encoder's ADPCM blocks would not be the size of the stream's.
    if (source.description.type != StreamType::MsAdpcm) silence_ = EncodeSilence(*parameters_);
    AddStream(*parameters_, codecState_ ? codecState_->Encoder()->time_base : timeBase_);
}

void AudioTrack::ChooseEncoder() {
    const AVCodecID preferred = muxer_.Is("avi") ? AV_CODEC_ID_PCM_MULAW : muxer_.DefaultAudioCodec();
    // The preferred codec is tried without asking the muxer. An encoder that cannot be set up
    // leaves codecState_ null, and the next candidate gets its turn.
    for (const AVCodecID codec : {preferred, AV_CODEC_ID_PCM_MULAW, AV_CODEC_ID_AAC}) {
        if (codec != preferred && !muxer_.TakesAudio(codec)) continue;
        const AudioTarget target{codec, parameters_->ch_layout.nb_channels, parameters_->sample_rate,
                                 muxer_.WantsGlobalHeaders()};
        ResultOf(
            [&] { codecState_ = std::make_unique<AudioTranscoder>(*parameters_, timeBase_, target, SinkToMuxer()); });
        if (codecState_) return;
    }
    throw Failure(kStreamsLeftOut);
}

void AudioTrack::Write(const _PSFILE_PACKET& frame, std::int64_t time, std::string_view /*overlayText*/) {
    if (frame.payload.size() <= prefixSize_) return;
    FillUntil(Av().av_rescale_q(time, kMilliseconds, timeBase_));
    Append(frame.payload.subspan(prefixSize_));
}

std::int64_t AudioTrack::DurationOf(std::size_t payloadSize) const {
    // The min keeps the unsigned subtraction from wrapping when a payload is shorter than the
    // prefix.
    return Av().av_rescale_q(SamplesIn(payloadSize - std::min(payloadSize, prefixSize_)), timeBase_, kMilliseconds);
}

std::int64_t AudioTrack::Time() const {
    return Av().av_rescale_q(samples_, timeBase_, kMilliseconds);
}

std::int64_t AudioTrack::SamplesIn(std::size_t bytes) const {
    return Av().av_get_audio_frame_duration2(parameters_.get(), static_cast<int>(bytes));
}

// Closes a gap only once it exceeds step plus margin. At 8000 Hz with 160 samples of silence both
// are 160: a frame due at sample 1000 after a count of 0 gets five blocks, up to 800, and follows
// there. A time behind the count changes nothing, so the audio never steps back.
void AudioTrack::FillUntil(std::int64_t sample) {
    const auto samplesOf = [this](std::int64_t ms) { return Av().av_rescale_q(ms, kMilliseconds, timeBase_); };
    const std::int64_t silent = silence_.empty() ? 0 : SamplesIn(silence_.size());
    const std::int64_t step = silent > 0 ? silent : samplesOf(kDefaultStepMs);
    // The margin keeps the jitter of the stamps from being heard as gaps.
    const std::int64_t margin = std::min(step, samplesOf(kMaxMarginMs));
    while (samples_ + step + margin < sample) {
        if (silent > 0) {
            Append(silence_);
        } else {
            // With no silence to write, the count jumps and the gap stays in the stamps. This also
            // ends the loop.
            samples_ = sample;
        }
    }
}

void AudioTrack::Append(KORVELPI::ByteSpan frame) {
    const Handle<AVPacket> packet = NewPacket(frame);
    // The count is the stamp first and advances afterwards, so the next frame starts exactly where
    // this one ends.
    packet->pts = packet->dts = samples_;
    packet->duration = SamplesIn(frame.size());
    packet->flags |= AV_PKT_FLAG_KEY;
    samples_ += packet->duration;
    Pass(*packet, timeBase_);
}

}  // namespace psconvert
