/*
 * Prepares one video stream of the output and then feeds it frames. The constructor decodes the
 * first usable key frame, because size, extra data and, when re-encoding, the encoder must be
 * settled before the stream is added. Write then passes frames on in milliseconds and keeps the
 * furthest end time, which Finish hands to the text track.
 */
#include "psfile/convert/output/VideoTrack.h"

#include <algorithm>

#include "psfile/convert/ffmpeg/CodecTable.h"
#include "psfile/convert/transcode/VideoTranscoder.h"

namespace psconvert {
namespace {

/// Completes `video` from the first key frame that decodes, and returns its picture; null when there is none.
Handle<AVFrame> ReadFirstPicture(const TrackSource& source, AVCodecParameters& video) {
    Bytes buffer(psfile::kMaxFrameLength);
    _PSFILE_PACKET entry;
    for (std::uint32_t number = 0; source.splitter.ReadPacket(entry, number, source.stream); ++number) {
        _PSFILE_PACKET frame{.frameBuffer = buffer};
        // The first read serves to learn the frame's kind; the payload is read into the buffer for
        // key frames alone.
        if (entry.kind != psfile::FrameKind::Sync || !source.splitter.ReadPacket(frame, number, source.stream))
            continue;
        const auto parameterSets = ExtractParameterSets(source.description.type, frame.payload);
        if (!parameterSets) continue;
        if (!video.extradata) SetExtraData(video, *parameterSets);
        if (Handle<AVFrame> picture = DecodePicture(video, frame.payload)) {
            // The stream description counts in whole size units, so the decoded picture's size
            // replaces it.
            video.width = picture->width;
            video.height = picture->height;
            return picture;
        }
    }
    return nullptr;
}

}  // namespace

VideoTrack::VideoTrack(Muxer& muxer, const TrackSource& source, const PSConvertOptions& options) : Track(muxer) {
    const auto target = options.VideoTarget();
    const Handle<AVCodecParameters> video = VideoParametersOf(source.description);
    // Asked for a copy only, since a target replaces the source's codec.
    if (!target && !muxer.TakesVideo(video->codec_id)) throw Failure(kStreamsLeftOut);
    // A copy goes on without a picture and keeps the described size; re-encoding cannot.
    const Handle<AVFrame> picture = ReadFirstPicture(source, *video);
    const AVRational rate = FrameRateOf(std::max(source.splitter.GetFrameRate(source.stream), options.MinFrameRate));
    // Rounded to whole milliseconds: 40 at 25 frames per second, 33 at 30.
    frameDuration_ = Av().av_rescale_q(1, av_inv_q(rate), kMilliseconds);

    if (target) {
        if (!picture) throw Failure(kStreamsLeftOut);
        const VideoTarget encoding{
            .codec = CodecOf(*target), .frameRate = rate, .fillGaps = true, .globalHeader = muxer.WantsGlobalHeaders()};
        auto transcoder = std::make_unique<VideoTranscoder>(*video, encoding, options, SinkToMuxer());
        // Opened now, not at the first frame, so that Encoder() is set when the stream is added.
        transcoder->OpenEncoder(*picture);
        codecState_ = std::move(transcoder);
    }

    // AVI has no stamps: its time base is its frame rate, and it keeps a slot for every tick.
    AddStream(*video, muxer.Is("avi") ? av_inv_q(rate) : kMilliseconds);
    stream_->avg_frame_rate = stream_->r_frame_rate = rate;
    stream_->sample_aspect_ratio = stream_->codecpar->sample_aspect_ratio;
    // Apple's players know H.265 under this tag only.
    if (stream_->codecpar->codec_id == AV_CODEC_ID_HEVC && (muxer.Is("mp4") || muxer.Is("mov"))) {
        stream_->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
    }
    const auto* style = options.OverlayOf(source.stream);
    if (style && TextTrack::FitsInto(muxer)) text_.emplace(muxer, *stream_, *style);
}

void VideoTrack::Write(const _PSFILE_PACKET& frame, std::int64_t time, std::string_view overlayText) {
    if (frame.payload.empty()) return;
    if (text_ && !overlayText.empty()) text_->Show(overlayText, time);
    Pass(*VideoPacketOf(frame, time), kMilliseconds);
    // A frame whose time goes back does not pull the end back with it.
    end_ = std::max(end_, time + frameDuration_);
}

void VideoTrack::Finish() {
    Track::Finish();
    if (text_) text_->End(end_);
}

}  // namespace psconvert
