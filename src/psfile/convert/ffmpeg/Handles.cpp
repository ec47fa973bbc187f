/*
 * Creates, fills and releases FFmpeg objects through Av(), and turns null pointers and error codes
 * into a Failure. It also silences FFmpeg's log by a count of users shared across the process.
 */
#include "psfile/convert/ffmpeg/Handles.h"

#include <algorithm>
#include <mutex>

using KORVELPI::ByteSpan;

namespace psconvert {
namespace {

// Guards the count and the saved level below.
std::mutex quietMutex;
int quietUsers = 0;
int hostLogLevel = AV_LOG_INFO;

}  // namespace

void Release::operator()(AVFormatContext* context) const {
    // Only an input context has iformat set. An output context's I/O must be closed first, because
    // avformat_free_context leaves it open.
    if (context->iformat) return Av().avformat_close_input(&context);
    Av().avio_closep(&context->pb);
    Av().avformat_free_context(context);
}

int Check(int result) {
    if (result >= 0) return result;
    // On Linux AVERROR(EACCES) is -13, which would read as kNothingRead, so it becomes -1.
    throw Failure(result >= kNothingRead && result <= kCancelled ? kFailed : result);
}

bool Received(int result) {
    // Must come before Check: on Linux AVERROR(EAGAIN) is -11, which Check would throw as kFailed.
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return false;
    Check(result);
    return true;
}

Handle<AVFrame> NewFrame() {
    return Own(Av().av_frame_alloc());
}

Handle<AVPacket> NewPacket() {
    return Own(Av().av_packet_alloc());
}

Handle<AVPacket> NewPacket(ByteSpan bytes) {
    Handle<AVPacket> packet = NewPacket();
    Check(Av().av_new_packet(packet.get(), static_cast<int>(bytes.size())));
    std::ranges::copy(bytes, packet->data);
    return packet;
}

Handle<AVPacket> TakePacket(AVPacket& packet) {
    Handle<AVPacket> taken = NewPacket();
    Av().av_packet_move_ref(taken.get(), &packet);
    return taken;
}

Handle<AVCodecParameters> NewParameters(AVMediaType type, AVCodecID codec) {
    Handle<AVCodecParameters> parameters = Own(Av().avcodec_parameters_alloc());
    parameters->codec_type = type;
    parameters->codec_id = codec;
    return parameters;
}

void SetExtraData(AVCodecParameters& parameters, ByteSpan bytes) {
    if (bytes.empty()) return;
    // From FFmpeg's allocator, because avcodec_parameters_free releases it. The zeroed padding
    // lets decoders read past the end.
    void* const copy = Require(Av().av_mallocz(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    parameters.extradata = static_cast<std::uint8_t*>(copy);
    parameters.extradata_size = static_cast<int>(bytes.size());
    std::ranges::copy(bytes, parameters.extradata);
}

ByteSpan BytesOf(const AVPacket& packet) {
    return {packet.data, static_cast<std::size_t>(packet.size)};
}

ByteSpan ExtraDataOf(const AVCodecParameters& parameters) {
    return {parameters.extradata, static_cast<std::size_t>(parameters.extradata_size)};
}

QuietLog::QuietLog() {
    if (!Av().AllLoaded()) return;
    const std::lock_guard lock(quietMutex);
    // Only the first user saves the level; a later one would save AV_LOG_QUIET as the host's.
    if (quietUsers++ > 0) return;
    hostLogLevel = Av().av_log_get_level();
    Av().av_log_set_level(AV_LOG_QUIET);
}

QuietLog::~QuietLog() {
    // The same test as in the constructor, so that only counted users are subtracted.
    if (!Av().AllLoaded()) return;
    const std::lock_guard lock(quietMutex);
    // A level that the host has set meanwhile stays.
    if (--quietUsers == 0 && Av().av_log_get_level() == AV_LOG_QUIET) Av().av_log_set_level(hostLogLevel);
}

}  // namespace psconvert
