/*
 * Runs packets of one stream through a decoder and an encoder. Decode hands pictures or samples to
 * the derived class's OnFrame, which works on them and calls Encode, and that gives the finished
 * packets to the sink. Flushing follows the same path: the decoder is emptied first, then OnEnd
 * empties what comes after it.
 */
#include "psfile/convert/transcode/CodecState.h"

using namespace psconvert;

PSConvertCodecState::PSConvertCodecState(const AVCodecParameters& source, AVRational timeBase, Sink sink)
    : decoder_(NewDecoder(source, timeBase)), sink_(std::move(sink)) {}

void PSConvertCodecState::Push(const AVPacket& packet) {
    // An empty packet would end the decoder's stream.
    if (packet.size > 0) Decode(&packet);
}

void PSConvertCodecState::FlushCodecState() {
    // A decoder that was never opened has had no packet and holds nothing.
    if (Av().avcodec_is_open(decoder_.get())) {
        Decode(nullptr);
        // A drained decoder refuses packets until it is reset.
        Av().avcodec_flush_buffers(decoder_.get());
    }
    OnEnd();
}

void PSConvertCodecState::Decode(const AVPacket* packet) {
    Check(Av().avcodec_send_packet(Opened(*decoder_), packet));
    const Handle<AVFrame> frame = NewFrame();
    // The one frame is reused and its content released at the next receive, so OnFrame must keep
    // its own reference to what it needs later.
    while (Received(Av().avcodec_receive_frame(decoder_.get(), frame.get()))) {
        // FFmpeg's estimate also covers frames whose own stamp is missing or unusable.
        frame->pts = frame->best_effort_timestamp;
        OnFrame(*frame);
    }
}

void PSConvertCodecState::Encode(const AVFrame* frame) {
    // The loop below takes all packets that are ready, which leaves the encoder free to accept the
    // next frame.
    Check(Av().avcodec_send_frame(encoder_.get(), frame));
    const Handle<AVPacket> packet = NewPacket();
    while (Received(Av().avcodec_receive_packet(encoder_.get(), packet.get()))) sink_(*packet);
}

namespace psconvert {

Handle<AVCodecContext> NewDecoder(const AVCodecParameters& source, AVRational timeBase) {
    auto decoder = Own(Av().avcodec_alloc_context3(Require(Av().avcodec_find_decoder(source.codec_id))));
    Check(Av().avcodec_parameters_to_context(decoder.get(), &source));
    // Told more lines than a JPEG picture has, its decoder would take the picture for one field.
    decoder->width = decoder->height = 0;
    decoder->pkt_timebase = timeBase;
    decoder->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    return decoder;
}

AVCodecContext* Opened(AVCodecContext& decoder) {
    if (!Av().avcodec_is_open(&decoder)) Check(Av().avcodec_open2(&decoder, nullptr, nullptr));
    return &decoder;
}

Handle<AVCodecContext> NewEncoder(AVCodecID codec, bool globalHeader) {
    auto encoder = Own(Av().avcodec_alloc_context3(Require(Av().avcodec_find_encoder(codec))));
    if (globalHeader) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    return encoder;
}

}  // namespace psconvert
