#pragma once

#include <functional>

#include "psfile/convert/ffmpeg/Handles.h"

/// The decoder and the encoder of one stream that is re-encoded; a stream that is copied has no such state.
/// Whatever fails throws a psconvert::Failure.
class PSConvertCodecState {
public:
    /// Gets each encoded packet, timed in the encoder's time base, and may take its content.
    using Sink = std::function<void(AVPacket&)>;

    virtual ~PSConvertCodecState() = default;

    void Push(const AVPacket& packet);
    /// Delivers all that is still held. More packets may follow.
    void FlushCodecState();

    /// Null for video that has shown no picture yet.
    const AVCodecContext* Encoder() const { return encoder_.get(); }

protected:
    PSConvertCodecState(const AVCodecParameters& source, AVRational timeBase, Sink sink);

    /// Null drains the decoder.
    virtual void Decode(const AVPacket* packet);
    virtual void OnFrame(AVFrame& frame) = 0;
    /// Drains what lies behind the decoder.
    virtual void OnEnd() = 0;

    /// Null drains the encoder, which then takes no more.
    void Encode(const AVFrame* frame);

    psconvert::QuietLog quiet_;
    psconvert::Handle<AVCodecContext> decoder_;
    psconvert::Handle<AVCodecContext> encoder_;
    Sink sink_;
};

namespace psconvert {

/// Not opened yet, so that a stream that is never read costs nothing and cannot fail.
Handle<AVCodecContext> NewDecoder(const AVCodecParameters& source, AVRational timeBase);
AVCodecContext* Opened(AVCodecContext& decoder);
/// Not opened yet.
Handle<AVCodecContext> NewEncoder(AVCodecID codec, bool globalHeader);

/// `wanted` when the encoder lists it or has no list, else the first of its list, which `end` closes.
template <typename T>
T Supported(const T* list, T end, T wanted) {
    if (!list) return wanted;
    for (const T* entry = list; *entry != end; ++entry) {
        if (*entry == wanted) return wanted;
    }
    return list[0];
}

}  // namespace psconvert
