/*
 * Reads a recording frame by frame and, when the options name a video target, sends its video
 * through a transcoder per stream. GetStreams creates those transcoders, so it has to run before
 * the first read; without it, frames pass unchanged. A re-encoded frame combines the encoder's
 * data with the fields of the latest frame read from its stream.
 */
#include "psfile/convert/input/SplitterSource.h"

#include "psfile/convert/PacketTime.h"
#include "psfile/convert/ffmpeg/CodecTable.h"
#include "psfile/convert/transcode/VideoTranscoder.h"

using namespace psconvert;
using psfile::StreamType;

PSConvertSplitterSource::PSConvertSplitterSource(const PSConvertOptions& options, IPSConvertSplitter& borrowed)
    : options_(options), splitter_(borrowed) {}

PSConvertSplitterSource::PSConvertSplitterSource(const PSConvertOptions& options,
                                                 std::unique_ptr<IPSConvertSplitter> splitter)
    : options_(options), owned_(std::move(splitter)), splitter_(*owned_) {}

std::vector<_PSFILE_STREAM_DESC> PSConvertSplitterSource::GetStreams() {
    const auto target = options_.VideoTarget();
    if (target && !Av().AllLoaded()) return {};

    std::vector<_PSFILE_STREAM_DESC> streams;
    for (std::uint16_t stream = 0; stream < psfile::kStreamCount; ++stream) {
        auto description = splitter_.GetStreamInfo(stream);
        if (!description) continue;
        if (target && stream < psfile::kFirstAudioStream && description->type != StreamType::Unused &&
            ResultOf([&] { PrepareTranscoding(stream, *description, *target); }) != kOk) {
            return {};
        }
        // Done only once a description exists, so the result is either empty or has an entry for
        // every stream number.
        streams.resize(psfile::kStreamCount);
        streams[stream] = std::move(*description);
    }
    return streams;
}

void PSConvertSplitterSource::PrepareTranscoding(std::uint16_t stream, _PSFILE_STREAM_DESC& description,
                                                 StreamType target) {
    const AVCodec* encoder = Av().avcodec_find_encoder(CodecOf(target));
    // Without a video encoder for the target there is no codec state, and the stream keeps its
    // type and its frames.
    if (!encoder || encoder->type != AVMEDIA_TYPE_VIDEO) return;
    const VideoTarget video{.codec = encoder->id, .frameRate = FrameRateOf(splitter_.GetFrameRate(stream))};
    // The decoder side needs the recorded type, so this must come before the description gets the
    // target's.
    codecStates_[stream] =
        std::make_unique<VideoTranscoder>(*VideoParametersOf(description), video, options_, SinkOf(stream));

    description.type = target;
    const SPictureSize size = options_.TargetSizes.Even().Apply({});
    if (IsComplete(size)) description.SetPictureSize(size.width, size.height);
}

void PSConvertSplitterSource::SeekToPacket(std::uint32_t number) {
    Restart();
    next_ = number;
}

PSConvertSplitterSource::Read PSConvertSplitterSource::DoGetNextPacket(_PSFILE_PACKET& packet) {
    if (next_ >= GetDuration()) return Read::End;
    packet.frameBuffer = buffer_;
    if (!splitter_.ReadPacket(packet, next_++, psfile::kWholeFile)) throw Failure(kUnreadableFrame);
    packet.frameBuffer = {};
    packet.length = 0;
    // The bound covers latest_, which ends where audio begins, so audio always passes as it is.
    if (packet.stream >= latest_.size() || !codecStates_[packet.stream]) return Read::Packet;

    latest_[packet.stream] = packet;
    codecStates_[packet.stream]->Push(*VideoPacketOf(packet, MillisecondsOf(packet)));
    return Read::Nothing;
}

PSConvertSplitterSource::Read PSConvertSplitterSource::Deliver(std::uint16_t stream, const AVPacket& encoded,
                                                               _PSFILE_PACKET& packet) {
    // An encoder may hold frames back, so the latest frame need not be the one that was encoded.
    // Its time is therefore replaced by the encoder's stamp, which is in milliseconds like those
    // pushed in.
    packet = latest_[stream];
    if (encoded.pts != AV_NOPTS_VALUE) SetPacketDateTime(packet, encoded.pts);
    // The time set above is already that of presentation.
    packet.presentationOffset = 0;
    packet.kind = (encoded.flags & AV_PKT_FLAG_KEY) != 0 ? psfile::FrameKind::Sync : psfile::FrameKind::Predicted;
    packet.payload = BytesOf(encoded);
    return Read::Packet;
}
