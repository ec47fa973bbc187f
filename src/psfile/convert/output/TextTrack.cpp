/*
 * Holds back the current text as a packet without a duration and writes it once its end is known,
 * through the next Show or an End. The last text therefore needs an End from the owner.
 */
#include "psfile/convert/output/TextTrack.h"

#include <algorithm>

#include "psfile/convert/output/TextFormats.h"

namespace psconvert {

TextTrack::TextTrack(Muxer& muxer, const AVStream& video, const quicktime::ITextOverlayInfo& style) : muxer_(muxer) {
    const SPictureSize size{video.codecpar->width, video.codecpar->height};
    const bool ass = muxer.Is("matroska");
    const auto text = NewParameters(AVMEDIA_TYPE_SUBTITLE, ass ? AV_CODEC_ID_ASS : AV_CODEC_ID_MOV_TEXT);
    text->width = size.width;
    text->height = size.height;
    const auto describe = ass ? AssHeader : muxer.Is("mov") ? QuickTimeTextDescription : TimedTextDescription;
    SetExtraData(*text, describe(style, size));

    stream_ = &muxer.AddStream(*text, video.time_base);
    stream_->avg_frame_rate = video.avg_frame_rate;
    stream_->r_frame_rate = video.r_frame_rate;
}

void TextTrack::Show(std::string_view text, std::int64_t time) {
    // Comes first, since it writes and empties shown_, which is filled again below.
    End(time);
    shown_ =
        NewPacket(stream_->codecpar->codec_id == AV_CODEC_ID_ASS ? AssEvent(text, count_++) : TimedTextSample(text));
    shown_->pts = shown_->dts = time;
    shown_->flags |= AV_PKT_FLAG_KEY;
}

void TextTrack::End(std::int64_t time) {
    // Moving it out makes a second End do nothing.
    const Handle<AVPacket> packet = std::move(shown_);
    if (!packet) return;
    // A text from 0 to 1500 lasts 1500 ms; one replaced at the same moment still gets 1 ms.
    packet->duration = std::max<std::int64_t>(time - packet->pts, 1);
    muxer_.Write(*stream_, *packet, kMilliseconds);
}

}  // namespace psconvert
