/*
 * Turns the packets of a media container into the frames of a recording. The constructor gives
 * each usable and selected input stream a number, which from then on is the index of its track. A
 * read looks that number up and either builds a frame at once or pushes the packet into an audio
 * transcoder, whose output comes back later through the same Deliver. Frames borrow one shared
 * payload buffer, so a frame is good only until the next one is built. Seeking reads and drops
 * packets, after opening the file again if the target lies behind.
 */
#include "psfile/convert/input/ContainerSource.h"

#include "psfile/FrameHeader.h"
#include "psfile/convert/PacketTime.h"
#include "psfile/convert/ffmpeg/CodecTable.h"
#include "psfile/convert/input/Subtitles.h"
#include "psfile/convert/transcode/AudioTranscoder.h"

using namespace psconvert;
using psfile::FrameKind;
using psfile::kFirstAudioStream;
using psfile::StreamType;

namespace {

constexpr int kFirstJpegStreamId = 0xD0;

constexpr std::size_t kMaxPayloadSize = psfile::kMaxFrameLength - psfile::kFrameHeaderSize;

/// Whether a recording's stream table can say all that a decoder needs to know.
bool IsCarriedAsItIs(const AVCodecParameters& audio) {
    // The table has 16 bits for the rate, one of which means stereo.
    constexpr int kStorableRateBits = 0xFFF7;
    const StreamType type = TypeOf(audio.codec_id);
    // Microsoft ADPCM has a prefix in recordings whose content we do not know.
    if (type == StreamType::Other || type == StreamType::MsAdpcm) return false;
    if (type == StreamType::G726 && audio.bits_per_coded_sample != 0 && audio.bits_per_coded_sample != kG726Bits)
        return false;
    // AAC without extra data is framed as ADTS.
    if (type == StreamType::Aac && audio.extradata_size == 0) return false;
    // The mask also refuses rates over 16 bits: 44100 (0xAC44) passes, while 96000 (0x17700) has
    // bit 16 set and does not.
    return audio.ch_layout.nb_channels == 1 && audio.sample_rate != 0 && (audio.sample_rate & ~kStorableRateBits) == 0;
}

StreamClock::Stamps StampsOf(const AVPacket& packet, AVRational timeBase) {
    // A missing stamp must stay missing: rescaling would make an ordinary number of the marker,
    // and StreamClock could no longer fill the gap.
    const auto inMilliseconds = [timeBase](std::int64_t stamp) -> std::optional<std::int64_t> {
        // Far beyond any real stamp, and small enough that no sum of a damaged file's overflows.
        constexpr std::int64_t kLimit = std::int64_t{1} << 44;
        if (stamp == AV_NOPTS_VALUE) return std::nullopt;
        return std::clamp(Av().av_rescale_q(stamp, timeBase, kMilliseconds), -kLimit, kLimit);
    };
    return {inMilliseconds(packet.dts), inMilliseconds(packet.pts), inMilliseconds(packet.duration).value_or(0)};
}

}  // namespace

std::unique_ptr<PSConvertContainerSource> PSConvertContainerSource::Open(const PSConvertOptions& options,
                                                                         const std::string& path) {
    std::unique_ptr<PSConvertContainerSource> source;
    if (Av().AllLoaded()) ResultOf([&] { source.reset(new PSConvertContainerSource(options, path)); });
    return source;
}

PSConvertContainerSource::PSConvertContainerSource(const PSConvertOptions& options, const std::string& path)
    : options_(options), path_(path), demuxer_(std::make_unique<Demuxer>(path)), startTimeMs_(options.StartTimeMs) {
    Counts counts;
    for (const AVStream* input : demuxer_->Streams()) {
        const AVMediaType type = input->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO) AddVideo(*input, counts);
        if (type == AVMEDIA_TYPE_AUDIO) AddAudio(*input, counts);
        if (type == AVMEDIA_TYPE_SUBTITLE) AddText(*input, counts);
    }
    // The counts include usable streams that the options leave out, so a file with none selected
    // still opens. Subtitles alone are not enough.
    if (counts.video == 0 && counts.audio == 0) throw Failure(kFailed);
    DiscardUnselected();

    // Zero stands for unknown: the option wins, then the container's own time, then the current
    // time.
    if (startTimeMs_ == 0) startTimeMs_ = demuxer_->StartTimeMs();
    if (startTimeMs_ == 0) startTimeMs_ = KORVELPI::UnixSeconds(KORVELPI::Clock::Wall()) * std::milli::den;
}

void PSConvertContainerSource::AddVideo(const AVStream& input, Counts& counts) {
    const AVCodecParameters& video = *input.codecpar;
    const StreamType type = TypeOf(video.codec_id);
    const int stream = options_.FirstVideoStream + counts.video;
    if (type == StreamType::Other || stream >= kFirstAudioStream) return;
    // An unusable stream has returned by now and takes no number, but one that is merely not
    // selected does, so leaving it out does not renumber those after it. With FirstVideoStream 0
    // and VideoChannel 4, the second usable video is stream 1 on channel 5.
    const int channel = options_.VideoChannel.value_or(options_.FirstVideoStream) + counts.video++;
    if (!options_.SelectsVideo(static_cast<std::uint16_t>(stream))) return;

    const int firstId = type == StreamType::MotionJpeg ? kFirstJpegStreamId : psfile::kFirstVideoStreamId;
    Track& track = Select(input, stream, channel, type, firstId + stream);
    track.description.SetPictureSize(video.width, video.height);
    track.video = VideoConfiguration::Parse(type, ExtraDataOf(video));
}

void PSConvertContainerSource::AddAudio(const AVStream& input, Counts& counts) {
    const AVCodecParameters& audio = *input.codecpar;
    const bool copied = IsCarriedAsItIs(audio);
    const int stream = kFirstAudioStream + options_.FirstAudioStream + counts.audio;
    // A copied stream needs no decoder; any other is usable only if FFmpeg can decode it.
    if (stream >= psfile::kStreamCount || (!copied && !Av().avcodec_find_decoder(audio.codec_id))) return;
    const int channel = options_.AudioChannel.value_or(options_.FirstAudioStream) + counts.audio++;
    // The option is compared with the full stream number, which includes kFirstAudioStream, not
    // with a position among the audio streams.
    if (options_.AudioSelect != kAllStreams && options_.AudioSelect != stream) return;

    // The host knows these streams by ids from 0, not from 0xC0.
    Track& track =
        Select(input, stream, channel, copied ? TypeOf(audio.codec_id) : StreamType::MuLaw, stream - kFirstAudioStream);
    track.description.frameSize =
        static_cast<std::uint16_t>(audio.codec_id == AV_CODEC_ID_AAC ? kAacFrameSize : audio.frame_size);
    track.description.sampleRate = static_cast<std::uint16_t>(copied ? audio.sample_rate : kMuLawRate);
    if (copied) return;
    const auto number = static_cast<std::uint16_t>(stream);
    codecStates_[number] = std::make_unique<AudioTranscoder>(audio, input.time_base, AudioTarget{}, SinkOf(number));
    // Deliver will see the transcoder's packets instead of the container's, and their stamps are
    // in the encoder's time base.
    track.timeBase = codecStates_[number]->Encoder()->time_base;
}

void PSConvertContainerSource::AddText(const AVStream& input, Counts& counts) {
    const int stream = kFirstTextStream + options_.FirstVideoStream + counts.text;
    if (stream >= kSourceStreamCount) return;
    ++counts.text;
    if (!options_.SelectsVideo(static_cast<std::uint16_t>(stream - counts.video))) return;

    const int channel = options_.VideoChannel.value_or(options_.FirstVideoStream) + counts.video;
    Track& track = Select(input, stream, channel, TypeOf(input.codecpar->codec_id), stream);
    // Without a decoder the track stays listed, but Assemble gets an empty text from every packet
    // and none is delivered.
    if (track.description.type == StreamType::TimedText && Av().avcodec_find_decoder(input.codecpar->codec_id)) {
        track.textDecoder = NewDecoder(*input.codecpar, input.time_base);
    }
}

PSConvertContainerSource::Track& PSConvertContainerSource::Select(const AVStream& input, int stream, int channel,
                                                                  StreamType type, int id) {
    streamOf_[input.index] = static_cast<std::uint16_t>(stream);
    Track& track = tracks_[static_cast<std::size_t>(stream)];
    // This replaces the whole description, so callers fill in sizes and rates afterwards. The name
    // counts from 1 and uses the channel before it is masked: channel 0 is "Input 1".
    track.description = {.type = type,
                         .id = static_cast<std::uint8_t>(id),
                         .channel = static_cast<std::uint8_t>(channel & psfile::kChannelMask),
                         .name = "Input " + std::to_string(channel + 1)};
    track.timeBase = input.time_base;
    return track;
}

void PSConvertContainerSource::DiscardUnselected() {
    for (AVStream* input : demuxer_->Streams()) {
        // The flag also tells Demuxer::EndsBeforeItsIndex which streams to leave out of its check.
        input->discard = streamOf_.contains(input->index) ? AVDISCARD_NONE : AVDISCARD_ALL;
    }
}

std::vector<_PSFILE_STREAM_DESC> PSConvertContainerSource::GetStreams() {
    std::vector<_PSFILE_STREAM_DESC> streams;
    for (const Track& track : tracks_) streams.push_back(track.description);
    return streams;
}

void PSConvertContainerSource::SeekToPacket(std::uint32_t number) {
    ResultOf([&] {
        // Reading goes only forward: after 10 reads, number 15 takes 5 more, while number 4 opens
        // the file again and reads 4.
        if (reads_ > number) Rewind();
        _PSFILE_PACKET skipped;
        while (reads_ < number && DoGetNextPacket(skipped) != Read::End) continue;
        // Skipped audio may have left packets in the queue or inside a transcoder, and they must
        // not come out after the seek.
        Restart();
    });
}

// Opening the file again is the one way back to the very first packet that works for every container.
void PSConvertContainerSource::Rewind() {
    // The new demuxer is built before the old one goes, so a failure to open leaves the old one in
    // place.
    demuxer_ = std::make_unique<Demuxer>(path_);
    DiscardUnselected();
    Restart();
    reads_ = 0;
    for (Track& track : tracks_) track.framesSinceSync = 0;
}

PSConvertContainerSource::Read PSConvertContainerSource::DoGetNextPacket(_PSFILE_PACKET& packet) {
    const AVPacket* input = demuxer_->Read();
    if (!input) return Read::End;
    // Counted before anything is skipped, so that SeekToPacket and the frame numbers in Deliver go
    // by the same count.
    ++reads_;
    // A stream that appears after the header has no place in the stream table.
    const auto selected = streamOf_.find(input->stream_index);
    if (selected == streamOf_.end()) return Read::Nothing;

    const std::uint16_t stream = selected->second;
    // Text streams must be sorted out first, because codecStates_ ends where their numbers begin.
    if (stream >= kFirstTextStream || !codecStates_[stream]) return Deliver(stream, *input, packet);
    // What the transcoder makes of this goes into the queue of the base class, and Step delivers
    // it before it reads on.
    codecStates_[stream]->Push(*input);
    return Read::Nothing;
}

PSConvertContainerSource::Read PSConvertContainerSource::Deliver(std::uint16_t stream, const AVPacket& input,
                                                                 _PSFILE_PACKET& packet) {
    Track& track = tracks_[stream];
    const auto kind = Assemble(stream, input);
    // A text track begins with an empty sample that lasts until its first subtitle, so that one is timed too.
    if (!kind && stream < kFirstTextStream) return Read::Nothing;
    const StreamClock::Time time = track.clock.Next(StampsOf(input, track.timeBase));
    if (!kind) return Read::Nothing;
    // Checked only now because start codes and parameter sets can make the payload larger than the
    // packet was.
    if (payload_.size() > kMaxPayloadSize) throw Failure(AVERROR(EMSGSIZE));

    const bool predicted = kind == FrameKind::Predicted || kind == FrameKind::BiPredicted;
    // A sync frame and the two predicted ones after it give 0, 1 and 2. Audio and text stay at 0.
    track.framesSinceSync = static_cast<std::uint16_t>(predicted ? track.framesSinceSync + 1 : 0);
    // The number is that of the latest container packet read, so frames that come out of one
    // transcoder push share it.
    packet = {.stream = stream,
              .kind = *kind,
              .frameNumber = reads_ - 1,
              .presentationOffset = time.presentationOffset,
              .channel = track.description.channel,
              .flags = options_.Flags,
              .payload = payload_,
              .framesSinceSync = track.framesSinceSync};
    SetPacketDateTime(packet, startTimeMs_ + time.elapsed);
    return Read::Packet;
}

std::optional<FrameKind> PSConvertContainerSource::Assemble(std::uint16_t stream, const AVPacket& input) {
    const Track& track = tracks_[stream];
    payload_.clear();
    if (stream < kFirstAudioStream) return AssemblePicture(track, input);
    if (stream < kFirstTextStream) {
        if (track.description.type == StreamType::Aac) {
            // Only copied streams still have the type Aac here; AAC that is re-encoded was given
            // the type MuLaw in AddAudio.
            AppendWithAuHeader(payload_, BytesOf(input));
        } else {
            payload_.assign(input.data, input.data + input.size);
        }
        return FrameKind::Audio;
    }

    if (track.description.type != StreamType::TimedText) return kTextFrame;
    const std::string text = track.textDecoder ? DecodeSubtitle(*track.textDecoder, input) : "";
    payload_.assign(text.begin(), text.end());
    return text.empty() ? std::nullopt : std::optional(kTextFrame);
}

std::optional<FrameKind> PSConvertContainerSource::AssemblePicture(const Track& track, const AVPacket& input) {
    if (track.video.lengthSize == 0) {
        payload_.assign(input.data, input.data + input.size);
    } else if (!AppendWithStartCodes(payload_, BytesOf(input), track.video.lengthSize)) {
        throw Failure(AVERROR_INVALIDDATA);
    }
    const auto kind = KindOfPicture(track.description.type, payload_, (input.flags & AV_PKT_FLAG_KEY) != 0);
    if (kind == FrameKind::Sync) {
        // Put in front so that decoding can start at any sync frame. This comes after
        // KindOfPicture, which thereby judges the packet's own data alone.
        payload_.insert(payload_.begin(), track.video.parameterSets.begin(), track.video.parameterSets.end());
    }
    return kind;
}
