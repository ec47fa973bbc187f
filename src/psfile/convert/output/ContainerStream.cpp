/*
 * Runs an export from opening to trailer. Open creates the muxer, makes a track for each selected
 * stream that fits, builds the common timeline from the source's index and creates the file.
 * WritePacket then finds the track by stream number, moves the frame's time onto the timeline and
 * hands the frame over. The header is written on first need, by WritePacket or Close at the
 * latest. Exceptions from muxer and tracks are turned into result codes by ResultOf, and Abandon
 * drops all state of the export.
 */
#include "psfile/convert/output/ContainerStream.h"

#include "psfile/FrameHeader.h"
#include "psfile/convert/PacketTime.h"
#include "psfile/convert/ffmpeg/CodecTable.h"
#include "psfile/convert/output/AudioTrack.h"
#include "psfile/convert/output/VideoTrack.h"

using namespace psconvert;

namespace {

bool CanEncodeInto(const Muxer& muxer, psfile::StreamType type) {
    const AVCodec* encoder = Av().avcodec_find_encoder(CodecOf(type));
    return encoder && encoder->type == AVMEDIA_TYPE_VIDEO && muxer.TakesVideo(encoder->id);
}

std::unique_ptr<Track> MakeTrack(Muxer& muxer, const TrackSource& source, const PSConvertOptions& options) {
    // Stream numbers from kFirstAudioStream on are audio, the ones below are video.
    if (source.stream >= psfile::kFirstAudioStream) return std::make_unique<AudioTrack>(muxer, source);
    return std::make_unique<VideoTrack>(muxer, source, options);
}

}  // namespace

// An output that is still open is finished first. The file is created as the last step, so a
// failure in choosing codecs, tracks or times leaves none behind.
int PSConvertAVCodecStream::Open(const PSConvertOptions& options, IPSConvertSplitter& source, const std::string& path) {
    Close();
    if (!Av().AllLoaded()) return kFailed;
    std::size_t selected = 0;
    const int result = ResultOf([&] {
        muxer_ = std::make_unique<Muxer>(path);
        if (const auto target = options.VideoTarget(); target && !CanEncodeInto(*muxer_, *target))
            throw Failure(kFailed);
        selected = AddTracks(options, source);
        // No selected stream and no fitting stream are told apart here: three selected with none
        // accepted gives kStreamsLeftOut.
        if (tracks_.empty()) throw Failure(selected == 0 ? kNoStream : kStreamsLeftOut);
        LayOutTime(source);

        Dictionary dictionary;
        AddFormatOptions(dictionary);
        muxer_->CreateFile(dictionary);
    });
    // Three selected with two accepted also gives kStreamsLeftOut, but the output stays open.
    if (result == kOk) return tracks_.size() == selected ? kOk : kStreamsLeftOut;
    Abandon();
    return result == kNoStream || result == kStreamsLeftOut ? result : kFailed;
}

std::size_t PSConvertAVCodecStream::AddTracks(const PSConvertOptions& options, IPSConvertSplitter& source) {
    std::size_t selected = 0;
    for (std::uint16_t stream = 0; stream < psfile::kStreamCount; ++stream) {
        // Streams skipped here or just below do not count as selected, so they do not turn the
        // result of Open into kStreamsLeftOut.
        if (!options.Exports(stream) || source.GetFrameCount(stream) == 0) continue;
        const auto description = source.GetStreamInfo(stream);
        if (!description || description->type == psfile::StreamType::Unused) continue;
        ++selected;
        const TrackSource track{source, stream, *description};
        const int added = ResultOf([&] { tracks_.emplace(stream, MakeTrack(*muxer_, track, options)); });
        // A stream without a place in the container is passed over; any other failure ends Open.
        if (added != kOk && added != kStreamsLeftOut) throw Failure(added);
    }
    return selected;
}

// Needs the finished tracks, both for DurationOf and because streams that were left out must not
// bridge a pause. Open has already refused an export without tracks, so `earliest` is a real time
// by the end.
void PSConvertAVCodecStream::LayOutTime(IPSConvertSplitter& source) {
    std::vector<Timeline::Span> frames;
    std::int64_t earliest = INT64_MAX;
    for (const auto& [stream, track] : tracks_) {
        earliest = std::min(earliest, source.GetStartTime(stream));
        _PSFILE_PACKET entry;
        for (std::uint32_t number = 0; source.ReadPacket(entry, number, stream); ++number) {
            // The index counts the padding too, which makes a few milliseconds of audio at most.
            const std::size_t size = entry.length - std::min<std::size_t>(entry.length, psfile::kFrameHeaderSize);
            const std::int64_t time = MillisecondsOf(entry);
            frames.push_back({time, time + track->DurationOf(size)});
        }
    }
    timeline_ = Timeline(std::move(frames));
    muxer_->SetStartTime(earliest);
}

void PSConvertAVCodecStream::AddFormatOptions(Dictionary& dictionary) const {
    // Set before the caller's options, so that one of those with the same key can replace it.
    dictionary.Set("use_editlist", "0");
    for (const FormatOption& option : formatOptions_) {
        // With these flags FFmpeg would free strings that are ours.
        constexpr int kOwnershipFlags = AV_DICT_DONT_STRDUP_KEY | AV_DICT_DONT_STRDUP_VAL;
        dictionary.Set(option.key.c_str(), option.value.c_str(), option.flags & ~kOwnershipFlags);
    }
}

// Does nothing when no output is open or the header is already there, which lets WritePacket and
// Close call it every time.
int PSConvertAVCodecStream::WriteHeader() {
    if (!muxer_ || headerWritten_) return kOk;
    headerWritten_ = ResultOf([this] {
                         Dictionary dictionary;
                         // Filled anew, because FFmpeg takes the options it has used out of the
                         // dictionary it is given.
                         AddFormatOptions(dictionary);
                         muxer_->WriteHeader(dictionary);
                     }) == kOk;
    if (headerWritten_) return kOk;
    Abandon();
    return kHeaderFailed;
}

int PSConvertAVCodecStream::WritePacket(const _PSFILE_PACKET& packet, std::string_view overlayText) {
    if (!muxer_) return kFailed;
    Track* track = TrackOf(packet.stream);
    if (!track) return kOk;
    // A failed header has destroyed the tracks, so `track` must not be used after that. Checking
    // the track first also means that a frame of an ignored stream does not trigger the header.
    if (const int result = WriteHeader(); result != kOk) return result;
    return ResultOf([&] { track->Write(packet, timeline_.Place(MillisecondsOf(packet)), overlayText); });
}

int PSConvertAVCodecStream::Close() {
    // A trailer needs a header before it, even when no frame came. If the header fails,
    // WriteHeader has already abandoned the output.
    if (const int result = WriteHeader(); result != kOk || !muxer_) return result;
    const int drained = ResultOf([this] {
        for (const auto& entry : tracks_) entry.second->Finish();
    });
    // Also after a failure: the trailer makes what has been written playable.
    const int finished = ResultOf([this] { muxer_->Finish(); });
    Abandon();
    // The first failure wins: a good trailer does not hide frames that were lost in draining.
    return drained != kOk ? drained : finished;
}

void PSConvertAVCodecStream::Abandon() {
    // Tracks hold a reference to the muxer, so they go first.
    tracks_.clear();
    muxer_.reset();
    headerWritten_ = false;
}

bool PSConvertAVCodecStream::IsFormatSupported(const std::string& path) const {
    return Av().AllLoaded() && Muxer::FormatOf(path) != nullptr;
}

double PSConvertAVCodecStream::GetFrameRate(std::uint16_t stream) const {
    const Track* track = TrackOf(stream);
    if (!track) return 0;
    return track->FrameRate().num > 0 ? av_q2d(track->FrameRate()) : -1;
}

std::int64_t PSConvertAVCodecStream::GetStreamTime(std::uint16_t stream) const {
    const Track* track = TrackOf(stream);
    return track ? track->Time() : 0;
}

Track* PSConvertAVCodecStream::TrackOf(std::uint16_t stream) const {
    const auto found = tracks_.find(stream);
    return found == tracks_.end() ? nullptr : found->second.get();
}
