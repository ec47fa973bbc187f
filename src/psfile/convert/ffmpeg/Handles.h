/// Owners for FFmpeg's objects. What cannot be allocated or done throws a Failure.
#pragma once

#include <memory>
#include <string>

#include "common/ByteReader.h"
#include "psfile/convert/Results.h"
#include "psfile/convert/ffmpeg/Loader.h"

namespace psconvert {

inline constexpr AVRational kMilliseconds{1, 1000};

struct Release {
    void operator()(AVAudioFifo* queue) const { Av().av_audio_fifo_free(queue); }
    void operator()(AVCodecContext* context) const { Av().avcodec_free_context(&context); }
    void operator()(AVCodecParameters* parameters) const { Av().avcodec_parameters_free(&parameters); }
    void operator()(AVFilterGraph* graph) const { Av().avfilter_graph_free(&graph); }
    void operator()(AVFilterInOut* pads) const { Av().avfilter_inout_free(&pads); }
    void operator()(AVFormatContext* context) const;
    void operator()(AVFrame* frame) const { Av().av_frame_free(&frame); }
    void operator()(AVPacket* packet) const { Av().av_packet_free(&packet); }
    void operator()(SwrContext* resampler) const { Av().swr_free(&resampler); }
};

template <typename T>
using Handle = std::unique_ptr<T, Release>;

/// Passes on what is not an error. FFmpeg's codes that would read as one of our own results become kFailed.
int Check(int result);

template <typename T>
T* Require(T* object) {
    if (!object) throw Failure(kFailed);
    return object;
}

template <typename T>
Handle<T> Own(T* object) {
    return Handle<T>(Require(object));
}

/// Whether a receive call gave something; false when the codec needs more input or has ended.
bool Received(int result);

Handle<AVFrame> NewFrame();
Handle<AVPacket> NewPacket();
/// With a copy of the bytes, padded as decoders need it.
Handle<AVPacket> NewPacket(KORVELPI::ByteSpan bytes);
/// Takes the content, leaving `packet` empty.
Handle<AVPacket> TakePacket(AVPacket& packet);
Handle<AVCodecParameters> NewParameters(AVMediaType type, AVCodecID codec);
void SetExtraData(AVCodecParameters& parameters, KORVELPI::ByteSpan bytes);

KORVELPI::ByteSpan BytesOf(const AVPacket& packet);
KORVELPI::ByteSpan ExtraDataOf(const AVCodecParameters& parameters);

/// Keeps FFmpeg from reading a protocol into a path that has a colon.
inline std::string FileUrl(const std::string& path) {
    return "file:" + path;
}

class Dictionary {
public:
    Dictionary() = default;
    ~Dictionary() { Av().av_dict_free(&entries_); }
    Dictionary(const Dictionary&) = delete;
    Dictionary& operator=(const Dictionary&) = delete;

    void Set(const char* key, const char* value, int flags = 0) {
        Check(Av().av_dict_set(&entries_, key, value, flags));
    }
    AVDictionary** Address() { return &entries_; }

private:
    AVDictionary* entries_ = nullptr;
};

/// Keeps FFmpeg off the standard streams while any of these lives. FFmpeg's log is the whole process's, and a host
/// may use it too: a callback of the host's could not be put back, so only the level is changed, and then restored.
class QuietLog {
public:
    QuietLog();
    ~QuietLog();
    QuietLog(const QuietLog&) = delete;
    QuietLog& operator=(const QuietLog&) = delete;
};

}  // namespace psconvert
