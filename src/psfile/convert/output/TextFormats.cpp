/*
 * Builds the bytes that describe a subtitle track and those of its single texts, in QuickTime,
 * 3GPP timed text and ASS form. All three descriptions start from the same overlay style, whose
 * alignment is a key of the numeric keypad. The binary forms turn that key into two
 * justifications, while ASS takes it as it is.
 */
#include "psfile/convert/output/TextFormats.h"

#include <fmt/core.h>

#include <algorithm>

#include "common/ByteWriter.h"

using KORVELPI::AsBytes;
using KORVELPI::ByteWriter;
using quicktime::ITextOverlayInfo;

namespace psconvert {
namespace {

/// The text is keyed over the picture, without a background.
constexpr std::uint32_t kDisplayFlags = 0x00004000;

/// Start is left or top.
enum class Justification : std::int8_t { Start = 0, Centre = 1, End = -1 };

/// Bottom centre for a value that is not on the keypad.
std::uint32_t KeyOf(const ITextOverlayInfo& style) {
    // Never gives 0, so the callers can subtract 1 from the unsigned key.
    return style.Alignment() >= 1 && style.Alignment() <= 9 ? style.Alignment() : 2;
}

Justification Horizontal(const ITextOverlayInfo& style) {
    constexpr Justification kColumns[] = {Justification::Start, Justification::Centre, Justification::End};
    // Columns repeat every three keys: 7 gives 6 % 3 = 0, the left, and 9 gives 8 % 3 = 2, the
    // right.
    return kColumns[(KeyOf(style) - 1) % 3];
}

Justification Vertical(const ITextOverlayInfo& style) {
    constexpr Justification kRows[] = {Justification::End, Justification::Centre, Justification::Start};
    // The keypad counts rows from the bottom: 2 gives 1 / 3 = 0, the bottom row, and 8 gives 7 / 3
    // = 2, the top.
    return kRows[(KeyOf(style) - 1) / 3];
}

void WriteBox(ByteWriter& out, int top, int bottom, int width) {
    // The order is top, left, bottom, right, and the box always spans the full width.
    for (const int edge : {top, 0, bottom, width}) out.U16Be(static_cast<std::uint16_t>(edge));
}

std::string_view FontNameOf(const ITextOverlayInfo& style) {
    // WriteFontName stores the length in one byte, so a longer name is cut to 255 bytes.
    return std::string_view(style.FontName()).substr(0, UINT8_MAX);
}

void WriteFontName(ByteWriter& out, const ITextOverlayInfo& style) {
    out.U8(static_cast<std::uint8_t>(FontNameOf(style).size()));
    out.Bytes(AsBytes(FontNameOf(style)));
}

/// With a blank for each character that ASS would read as markup.
std::string Plain(std::string_view text, std::string_view markup) {
    std::string plain(text);
    // Replaces one character by one blank, so the length stays the same.
    std::ranges::replace_if(
        plain, [markup](char c) { return markup.find(c) != std::string_view::npos; }, ' ');
    return plain;
}

Bytes ToBytes(std::string_view text) {
    return {text.begin(), text.end()};
}

}  // namespace

// This description carries only a horizontal justification, so the vertical one is expressed by
// where the box lies. With a picture 1080 high and a text 60 high, the box starts at 0, 510 or
// 1020.
Bytes QuickTimeTextDescription(const ITextOverlayInfo& style, SPictureSize video) {
    const std::int64_t wanted = std::max<std::int64_t>(style.FontSize(), std::abs(std::int64_t{style.TextHeight()}));
    // The inner max keeps the upper bound from falling below 1, which clamp does not allow.
    const int height = static_cast<int>(std::clamp<std::int64_t>(wanted, 1, std::max(video.height, 1)));
    const int room = video.height - height;
    const int top = Vertical(style) == Justification::Start ? 0
                    : Vertical(style) == Justification::End ? room
                                                            : room / 2;

    Bytes description;
    ByteWriter out(description);
    out.U32Be(kDisplayFlags);
    // End is -1 and is written as FF FF FF FF.
    out.U32Be(static_cast<std::uint32_t>(Horizontal(style)));
    out.Fill(6, 0);  // The background colour.
    WriteBox(out, top, top + height, video.width);
    out.Fill(12, 0);  // The style's first character, line height, ascent, font number and face.
    out.U16Be(style.FontSize());
    for (const int part : {style.TextRed(), style.TextGreen(), style.TextBlue()}) {
        out.U16Be(static_cast<std::uint16_t>(part * 255));
    }
    WriteFontName(out, style);
    return description;
}

// Here the box is the whole picture and both justifications place the text in it.
Bytes TimedTextDescription(const ITextOverlayInfo& style, SPictureSize video) {
    constexpr std::uint16_t kFontId = 1;
    constexpr std::uint8_t kOpaque = 0xFF;
    // Four bytes each for size and tag, two each for count and font id, and one for the name's
    // length. A name of five bytes makes the table 18 bytes long.
    constexpr std::size_t kFontTableSizeWithoutName = 13;

    Bytes description;
    ByteWriter out(description);
    out.U32Be(kDisplayFlags);
    out.U8(static_cast<std::uint8_t>(Horizontal(style)));
    out.U8(static_cast<std::uint8_t>(Vertical(style)));
    out.Fill(4, 0);  // The background colour.
    WriteBox(out, 0, video.height, video.width);

    out.Fill(4, 0);  // The style's first and last character.
    // Has to match the id in the font table below, which is how the style finds its font.
    out.U16Be(kFontId);
    out.U8(0);  // A plain face.
    out.U8(static_cast<std::uint8_t>(style.FontSize()));
    out.Bytes(std::array{style.TextRed(), style.TextGreen(), style.TextBlue(), kOpaque});

    out.U32Be(static_cast<std::uint32_t>(kFontTableSizeWithoutName + FontNameOf(style).size()));
    out.Bytes(AsBytes("ftab"));
    out.U16Be(1);  // The number of fonts.
    out.U16Be(kFontId);
    WriteFontName(out, style);
    return description;
}

Bytes TimedTextSample(std::string_view text) {
    // Cut before the length is written, so that the 16-bit length and the bytes after it agree.
    text = text.substr(0, UINT16_MAX);
    Bytes sample;
    ByteWriter out(sample);
    out.U16Be(static_cast<std::uint16_t>(text.size()));
    out.Bytes(AsBytes(text));
    return sample;
}

Bytes AssHeader(const ITextOverlayInfo& style, SPictureSize video) {
    // PlayRes equals the picture size, so font sizes are in pixels of the video. ASS orders
    // colours as blue, green, red after the alpha: pure red becomes &H000000FF. A comma in the
    // font name would shift the fields that follow it.
    return ToBytes(
        fmt::format("[Script Info]\nScriptType: v4.00+\nPlayResX: {}\nPlayResY: {}\n\n"
                    "[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, BorderStyle, Outline, Alignment\n"
                    "Style: Default,{},{},&H00{:02X}{:02X}{:02X},1,1,{}\n\n"
                    "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n",
                    video.width, video.height, Plain(style.FontName(), ",\r\n"), style.FontSize(), style.TextBlue(),
                    style.TextGreen(), style.TextRed(), KeyOf(style)));
}

Bytes AssEvent(std::string_view text, std::uint32_t number) {
    // Carries no times, which are the packet's. Commas may stay, because the text is the last
    // field: number 3 with "a{b" gives "3,0,Default,,0,0,0,,a b".
    return ToBytes(fmt::format("{},0,Default,,0,0,0,,{}", number, Plain(text, "{}\\\r\n")));
}

}  // namespace psconvert
