/*
 * Turns decoded audio into packets of the target codec. Each frame passes from OnFrame through the
 * resampler into a sample queue, from which RegroupAudio cuts frames of the encoder's size. The
 * time of the first queued sample is kept in the encoder's samples and must be updated before a
 * new frame enters the resampler. At the end everything is drained in the same order and a fresh
 * encoder is opened. EncodeSilence uses the same encoder set-up on its own, without this state.
 */
#include "psfile/convert/transcode/AudioTranscoder.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace psconvert {
namespace {

/// Sets the bit rate of the codecs that have a choice: 48 kbit/s for mono at 8 kHz.
constexpr int kBitsPerSample = 6;
/// For codecs without a frame size of their own: 20 ms.
constexpr int kSilentFramesPerSecond = 50;

Handle<AVCodecContext> OpenAudioEncoder(const AudioTarget& target) {
    Handle<AVCodecContext> encoder = NewEncoder(target.codec, target.globalHeader);
    Av().av_channel_layout_default(&encoder->ch_layout, target.channels);
    // A rate that the encoder does not list is replaced by the first of its list, so later code
    // reads the rate from the encoder and not from the target.
    encoder->sample_rate = Supported(encoder->codec->supported_samplerates, 0, target.sampleRate);
    encoder->sample_fmt = Supported(encoder->codec->sample_fmts, AV_SAMPLE_FMT_NONE, AV_SAMPLE_FMT_S16);
    const int bits = target.codec == AV_CODEC_ID_ADPCM_G726 ? kG726Bits : kBitsPerSample;
    // Stereo at 44100 Hz and 6 bits gives 529200 bit/s.
    encoder->bit_rate = std::int64_t{target.channels} * encoder->sample_rate * bits;
    // Stamps therefore count samples, which RegroupAudio relies on when it adds the frame's length
    // to the time.
    encoder->time_base = {1, encoder->sample_rate};
    encoder->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    Check(Av().avcodec_open2(encoder.get(), nullptr, nullptr));
    return encoder;
}

/// In the encoder's format, without samples.
Handle<AVFrame> FrameFor(const AVCodecContext& encoder) {
    Handle<AVFrame> frame = NewFrame();
    frame->format = encoder.sample_fmt;
    frame->sample_rate = encoder.sample_rate;
    Check(Av().av_channel_layout_copy(&frame->ch_layout, &encoder.ch_layout));
    return frame;
}

Handle<AVFrame> SilentFrame(const AVCodecContext& encoder, int samples) {
    Handle<AVFrame> frame = FrameFor(encoder);
    frame->nb_samples = samples;
    Check(Av().av_frame_get_buffer(frame.get(), 0));
    // Silence is not zero bytes in all formats; unsigned 8-bit samples rest at 128.
    Av().av_samples_set_silence(frame->extended_data, 0, samples, encoder.ch_layout.nb_channels, encoder.sample_fmt);
    return frame;
}

void** PlanesOf(AVFrame& frame) {
    // Unlike the fixed data array, extended_data reaches all planes when planar audio has more
    // than eight channels.
    return reinterpret_cast<void**>(frame.extended_data);
}

}  // namespace

AudioTranscoder::AudioTranscoder(const AVCodecParameters& source, AVRational timeBase, const AudioTarget& target,
                                 Sink sink)
    : PSConvertCodecState(source, timeBase, std::move(sink)), target_(target) {
    // Must come before OpenEncoder, which reads the rate from the target.
    if (target_.codec == AV_CODEC_ID_PCM_MULAW) target_.sampleRate = kMuLawRate;
    OpenEncoder();
}

void AudioTranscoder::OpenEncoder() {
    encoder_ = OpenAudioEncoder(target_);
    // One sample is just the initial room; the queue grows when more is written.
    queue_ = Own(Av().av_audio_fifo_alloc(encoder_->sample_fmt, target_.channels, 1));
    // A null resampler also tells OnEnd that no frame has come since this encoder was opened.
    resampler_.reset();
    time_.reset();
}

void AudioTranscoder::OnFrame(AVFrame& frame) {
    if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        // The frame gives a channel count without an order, so the usual layout for that count is
        // assumed.
        Av().av_channel_layout_default(&frame.ch_layout, frame.ch_layout.nb_channels);
    }
    if (!resampler_) BuildResampler(frame);
    // Comes before resampling, while the delay and the queue hold only samples that precede this
    // frame.
    FollowTime(frame);
    if (!ResampleAudio(&frame)) {
        // The input format changed. The old resampler's tail goes into the queue first, then a new
        // resampler takes the same frame; a second refusal is a failure.
        ResampleAudio(nullptr);
        BuildResampler(frame);
        if (!ResampleAudio(&frame)) throw Failure(kFailed);
    }
    EncodeAudio(false);
}

void AudioTranscoder::OnEnd() {
    if (!resampler_) return;
    EncodeAudio(true);
    // A drained encoder takes no more frames, so later packets need a new one.
    OpenEncoder();
}

void AudioTranscoder::BuildResampler(const AVFrame& frame) {
    SwrContext* resampler = nullptr;
    AVChannelLayout layout = frame.ch_layout;
    Check(Av().swr_alloc_set_opts2(&resampler, &encoder_->ch_layout, encoder_->sample_fmt, encoder_->sample_rate,
                                   &layout, static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr));
    // Owned before it is initialised, so that it is freed if that throws.
    resampler_.reset(resampler);
    Check(Av().swr_init(resampler));
}

bool AudioTranscoder::ResampleAudio(const AVFrame* frame) {
    const Handle<AVFrame> resampled = FrameFor(*encoder_);
    // The output frame has no buffers, so the resampler allocates them to fit. It may also keep
    // all of the input back and give no samples.
    const int result = Av().swr_convert_frame(resampler_.get(), resampled.get(), frame);
    if (result == AVERROR_INPUT_CHANGED) return false;
    Check(result);
    if (resampled->nb_samples > 0) {
        Check(Av().av_audio_fifo_write(queue_.get(), PlanesOf(*resampled), resampled->nb_samples));
    }
    return true;
}

// Samples are counted, so that rounded stamps make no jitter; only a real gap or jump moves the count.
void AudioTranscoder::FollowTime(const AVFrame& frame) {
    constexpr double kToleratedSeconds = 0.02;
    constexpr double kMaxSamples = 1e15;
    if (frame.pts == AV_NOPTS_VALUE) return;
    const double rate = encoder_->sample_rate;
    const auto held =
        Av().swr_get_delay(resampler_.get(), encoder_->sample_rate) + Av().av_audio_fifo_size(queue_.get());
    const double stamp = static_cast<double>(frame.pts) * av_q2d(decoder_->pkt_timebase) * rate;
    // The stamp belongs to the new frame, so what is still held is subtracted to get the time of
    // the first queued sample. At 48000 Hz, a stamp of 1 s with 480 samples held gives 47520. The
    // clamp keeps extreme stamps within the range of the integer.
    const std::int64_t time = std::llround(std::clamp(stamp, -kMaxSamples, kMaxSamples)) - held;
    // At 48000 Hz the tolerance is 960 samples: a count of 47500 stays when the stamp says 47520,
    // while one of 40000 jumps to it.
    if (!time_ || static_cast<double>(std::abs(time - *time_)) > kToleratedSeconds * rate) time_ = time;
}

Handle<AVFrame> AudioTranscoder::RegroupAudio(bool flush) {
    const int queued = Av().av_audio_fifo_size(queue_.get());
    // Without a fixed frame size the encoder takes whatever is queued. With 1024 and 1500 queued,
    // one frame goes out and 476 samples wait; a flush sends them with 548 samples of silence
    // behind.
    const int samples = encoder_->frame_size > 0 ? encoder_->frame_size : queued;
    if (queued == 0 || (queued < samples && !flush)) return nullptr;
    Handle<AVFrame> frame = SilentFrame(*encoder_, samples);
    // Reads no more than is queued, so the end of a short last frame keeps the silence it was made
    // with.
    Check(Av().av_audio_fifo_read(queue_.get(), PlanesOf(*frame), samples));
    frame->pts = time_.value_or(0);
    time_ = frame->pts + samples;
    return frame;
}

void AudioTranscoder::EncodeAudio(bool flush) {
    // The resampler's tail has to reach the queue before the queue is emptied, and the encoder is
    // drained last.
    if (flush) ResampleAudio(nullptr);
    while (const Handle<AVFrame> frame = RegroupAudio(flush)) Encode(frame.get());
    if (flush) Encode(nullptr);
}

Bytes EncodeSilence(const AVCodecParameters& stream) {
    // An encoder with a delay answers late, and its first frame may carry its name.
    constexpr int kFramesToSettle = 4;
    Bytes silence;
    ResultOf([&] {
        const auto encoder = OpenAudioEncoder({stream.codec_id, stream.ch_layout.nb_channels, stream.sample_rate});
        // Silence at another rate would not fit the stream, so the result stays empty.
        if (encoder->sample_rate != stream.sample_rate) return;
        // 160 samples at 8000 Hz; at least one for very low rates.
        const int samples = std::max(encoder->sample_rate / kSilentFramesPerSecond, 1);
        const auto frame = SilentFrame(*encoder, encoder->frame_size > 0 ? encoder->frame_size : samples);
        const Handle<AVPacket> packet = NewPacket();
        for (int i = 0; i < kFramesToSettle; ++i) {
            frame->pts = std::int64_t{i} * frame->nb_samples;
            Check(Av().avcodec_send_frame(encoder.get(), frame.get()));
            while (Received(Av().avcodec_receive_packet(encoder.get(), packet.get()))) {
                // Each packet replaces the one before, so the last one received is returned.
                silence.assign(packet->data, packet->data + packet->size);
            }
        }
        // G.726 can be cut anywhere, and its encoder's frames last a quarter of a second.
        const auto wanted = static_cast<std::size_t>(samples * kG726Bits / CHAR_BIT);
        if (stream.codec_id == AV_CODEC_ID_ADPCM_G726) silence.resize(std::min(silence.size(), wanted));
    });
    return silence;
}

}  // namespace psconvert
