/*
 * Decodes a subtitle packet with FFmpeg and reduces its first rectangle to plain text.
 */
#include "psfile/convert/input/Subtitles.h"

#include "common/Text.h"
#include "psfile/convert/transcode/CodecState.h"

namespace psconvert {

std::string DecodeSubtitle(AVCodecContext& decoder, const AVPacket& packet) {
    AVSubtitle subtitle{};
    int decoded = 0;
    // The packet is only read.
    const int result =
        Av().avcodec_decode_subtitle2(Opened(decoder), &subtitle, &decoded, const_cast<AVPacket*>(&packet));
    if (result < 0 || decoded == 0) return {};
    // Frees what the decoder allocated inside the subtitle on every return below; the struct
    // itself is on the stack.
    const std::unique_ptr<AVSubtitle, void (*)(AVSubtitle*)> owner(&subtitle, Av().avsubtitle_free);

    if (subtitle.num_rects == 0) return {};
    const AVSubtitleRect& rectangle = *subtitle.rects[0];
    if (rectangle.type == SUBTITLE_TEXT && rectangle.text) return rectangle.text;
    return rectangle.type == SUBTITLE_ASS && rectangle.ass ? TextOfAssEvent(rectangle.ass) : "";
}

std::string TextOfAssEvent(std::string_view event) {
    constexpr int kFieldsBeforeText = 8;
    // Only the first eight commas separate fields, so those of the text survive:
    // "0,0,Default,,0,0,0,,Hi, you" gives "Hi, you".
    for (int i = 0; i < kFieldsBeforeText; ++i) event = KORVELPI::SplitAt(event, ',').second;
    std::string text(event);
    std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
    return text;
}

}  // namespace psconvert
