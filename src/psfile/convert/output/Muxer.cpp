/*
 * Wraps FFmpeg's output context for one file. The calls have an order: streams are added first,
 * then the file is created, the header written, packets written, and Finish called once at the
 * end. Write brings packet times into the stream's own time base and keeps decode times rising
 * within each stream.
 */
#include "psfile/convert/output/Muxer.h"

#include <algorithm>

#include "common/Files.h"
#include "common/Times.h"
#include "psfile/DiskFile.h"

namespace psconvert {

const AVOutputFormat* Muxer::FormatOf(const std::string& path) {
    return Av().av_guess_format(nullptr, path.c_str(), nullptr);
}

Muxer::Muxer(const std::string& path) : path_(path) {
    AVFormatContext* context = nullptr;
    Check(Av().avformat_alloc_output_context2(&context, Require(FormatOf(path)), nullptr, FileUrl(path).c_str()));
    context_.reset(context);
    context_->flags |= AVFMT_FLAG_BITEXACT;
    const std::string now = KORVELPI::FormatIso8601Utc(KORVELPI::Clock::Wall());
    Check(Av().av_dict_set(&context_->metadata, "creation_time", now.c_str(), 0));
}

// A format that cannot tell answers with a negative number.
bool Muxer::TakesVideo(AVCodecID codec) const {
    // A negative answer counts as yes here, unlike for audio below.
    return codec != AV_CODEC_ID_NONE && Av().avformat_query_codec(context_->oformat, codec, FF_COMPLIANCE_NORMAL) != 0;
}

bool Muxer::TakesAudio(AVCodecID codec) const {
    // Matroska carries mu-law although it says otherwise.
    if (Is("matroska") && codec == AV_CODEC_ID_PCM_MULAW) return true;
    if (Is("avi") && codec == AV_CODEC_ID_AAC) return false;
    const int answer = Av().avformat_query_codec(context_->oformat, codec, FF_COMPLIANCE_NORMAL);
    // MPEG-TS cannot tell, and would write our other codecs as data that no player knows.
    return codec != AV_CODEC_ID_NONE && (answer > 0 || (answer < 0 && codec == AV_CODEC_ID_AAC));
}

AVStream& Muxer::AddStream(const AVCodecParameters& parameters, AVRational timeBase) {
    AVStream& stream = *Require(Av().avformat_new_stream(context_.get(), nullptr));
    // Gives the new stream an empty entry, which Write looks up by stream index.
    lastDecodeTimes_.resize(context_->nb_streams);
    Check(Av().avcodec_parameters_copy(stream.codecpar, &parameters));
    Check(Av().av_dict_set(&stream.metadata, "language", "en", 0));
    stream.disposition = AV_DISPOSITION_DEFAULT;
    // Only a wish: the muxer may replace it when the header is written, so Write reads it from the
    // stream each time.
    stream.time_base = timeBase;
    return stream;
}

void Muxer::SetStartTime(std::int64_t ms) {
    // FFmpeg wants microseconds here, so 1500 ms becomes 1500000.
    context_->start_time_realtime = ms * (AV_TIME_BASE / kMilliseconds.den);
}

void Muxer::CreateFile(Dictionary& options) {
    // Such a format does its own output, so pb stays null and Finish has nothing to close or sync.
    if ((context_->oformat->flags & AVFMT_NOFILE) != 0) return;
    Check(Av().avio_open2(&context_->pb, context_->url, AVIO_FLAG_WRITE, nullptr, options.Address()));
}

void Muxer::WriteHeader(Dictionary& options) {
    Check(Av().avformat_write_header(context_.get(), options.Address()));
}

void Muxer::Write(const AVStream& stream, AVPacket& packet, AVRational timeBase) {
    Av().av_packet_rescale_ts(&packet, timeBase, stream.time_base);
    packet.stream_index = stream.index;
    // A camera may stamp two frames alike, which containers refuse.
    auto& last = lastDecodeTimes_[static_cast<std::size_t>(stream.index)];
    // Compared after rescaling, since a coarser time base can make different times equal. With a
    // last time of 100, a packet at 100 for both times leaves with 101 for both.
    if (last) packet.dts = std::max(packet.dts, *last + 1);
    packet.pts = std::max(packet.pts, packet.dts);
    // Must be noted before the write, which takes over the packet and leaves it blank.
    last = packet.dts;
    Check(Av().av_interleaved_write_frame(context_.get(), &packet));
}

void Muxer::Finish() {
    Check(Av().av_write_trailer(context_.get()));
    if (!context_->pb) return;
    // Closing flushes FFmpeg's buffer, so the sync has to come after it. The directory is synced
    // as well, for the file's name to last.
    Check(Av().avio_closep(&context_->pb));
    if (!psfile::DiskFile::Open(path_).Sync() || !KORVELPI::SyncDirectoryOf(path_)) Check(AVERROR(EIO));
}

}  // namespace psconvert
