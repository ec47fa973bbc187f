/*
 * Opens a media file with FFmpeg and hands out its packets through one packet object that each
 * read overwrites. At the end it checks whether the file really was complete, and throws if not.
 */
#include "psfile/convert/input/Demuxer.h"

#include <algorithm>

namespace psconvert {

Demuxer::Demuxer(const std::string& path) {
    AVFormatContext* context = nullptr;
    Check(Av().avformat_open_input(&context, FileUrl(path).c_str(), nullptr, nullptr));
    context_.reset(context);
}

std::uint32_t Demuxer::DurationSeconds() const {
    std::int64_t duration = std::max<std::int64_t>(context_->duration, 0);
    // Most containers tell only the durations of their streams until they are probed.
    for (const AVStream* stream : Streams()) {
        if (stream->duration <= 0) continue;
        duration = std::max(duration, Av().av_rescale_q(stream->duration, stream->time_base, {1, AV_TIME_BASE}));
    }
    return static_cast<std::uint32_t>(std::min<std::int64_t>(duration / AV_TIME_BASE, INT32_MAX));
}

std::int64_t Demuxer::StartTimeMs() const {
    // An unknown start time is a negative marker, which max turns into 0. The division takes
    // microseconds to milliseconds.
    return std::max<std::int64_t>(context_->start_time_realtime, 0) / (AV_TIME_BASE / kMilliseconds.den);
}

const AVPacket* Demuxer::Read() {
    Av().av_packet_unref(packet_.get());
    const int result = Av().av_read_frame(context_.get(), packet_.get());
    if (result == AVERROR_EOF) {
        // FFmpeg can report a read error as a plain end of file, so the I/O context is asked as
        // well.
        if (context_->pb) Check(context_->pb->error);
        if (EndsBeforeItsIndex()) throw Failure(AVERROR_INVALIDDATA);
        return nullptr;
    }
    Check(result);
    // Elsewhere the flag means a loss that the stream recovers from; here, that the rest of the frame is missing.
    const bool atEnd = context_->pb && context_->pb->eof_reached != 0;
    if (atEnd && (packet_->flags & AV_PKT_FLAG_CORRUPT) != 0) throw Failure(AVERROR_INVALIDDATA);
    return packet_.get();
}

bool Demuxer::EndsBeforeItsIndex() const {
    const std::int64_t size = context_->pb ? Av().avio_size(context_->pb) : 0;
    return size > 0 && std::ranges::any_of(Streams(), [size](AVStream* stream) {
               const AVIndexEntry* last =
                   Av().avformat_index_get_entry(stream, Av().avformat_index_get_entries_count(stream) - 1);
               // In a file of 1000 bytes, a last entry of 200 bytes at position 900 is cut short,
               // as 900 > 800. A stream without index entries proves nothing, and neither does an
               // unknown file size.
               return stream->discard != AVDISCARD_ALL && last && last->pos > size - last->size;
           });
}

}  // namespace psconvert
