/*
 * Sends packets to the muxer, directly or through the codec state.
 */
#include "psfile/convert/output/Track.h"

namespace psconvert {

void Track::AddStream(const AVCodecParameters& source, AVRational timeBase) {
    stream_ = &muxer_.AddStream(source, timeBase);
    if (codecState_) Check(Av().avcodec_parameters_from_context(stream_->codecpar, codecState_->Encoder()));
}

PSConvertCodecState::Sink Track::SinkToMuxer() {
    // Looks codecState_ up when called, so it must be set by then.
    return [this](AVPacket& packet) { Mux(packet, codecState_->Encoder()->time_base); };
}

void Track::Pass(AVPacket& packet, AVRational timeBase) {
    if (codecState_) return codecState_->Push(packet);
    Mux(packet, timeBase);
}

void Track::Mux(AVPacket& packet, AVRational timeBase) {
    // At 25 frames a second in milliseconds, a missing duration becomes 40.
    if (packet.duration == 0 && FrameRate().num > 0) {
        packet.duration = Av().av_rescale_q(1, av_inv_q(FrameRate()), timeBase);
    }
    muxer_.Write(*stream_, packet, timeBase);
}

}  // namespace psconvert
