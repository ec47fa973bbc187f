/// The text track of an exported video stream, which shows each frame's stream name and time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quicktime {

class ITextOverlayInfo {
public:
    virtual ~ITextOverlayInfo() = default;

    /// The stream has a text track, and its text begins with the stream's name.
    virtual bool IsEnabled() const = 0;
    virtual bool ShowDate() const = 0;
    virtual bool ShowTime() const = 0;
    virtual bool ShowTimeZone() const = 0;
    virtual std::uint8_t TextRed() const = 0;
    virtual std::uint8_t TextGreen() const = 0;
    virtual std::uint8_t TextBlue() const = 0;
    virtual const std::string& FontName() const = 0;
    virtual std::uint16_t FontSize() const = 0;
    /// Its magnitude is the least height of the text box.
    virtual std::int32_t TextHeight() const = 0;
    /// As on a numeric keypad: 1 is bottom left, 9 top right.
    virtual std::uint32_t Alignment() const = 0;
};

struct TextOverlayStyle final : ITextOverlayInfo {
    bool IsEnabled() const override { return enabled; }
    bool ShowDate() const override { return showDate; }
    bool ShowTime() const override { return showTime; }
    bool ShowTimeZone() const override { return showTimeZone; }
    std::uint8_t TextRed() const override { return red; }
    std::uint8_t TextGreen() const override { return green; }
    std::uint8_t TextBlue() const override { return blue; }
    const std::string& FontName() const override { return fontName; }
    std::uint16_t FontSize() const override { return fontSize; }
    std::int32_t TextHeight() const override { return textHeight; }
    std::uint32_t Alignment() const override { return alignment; }

    bool enabled = false;
    bool showDate = false;
    bool showTime = false;
    bool showTimeZone = false;
    std::uint8_t red = 0xFF;
    std::uint8_t green = 0xFF;
    std::uint8_t blue = 0xFF;
    std::uint16_t fontSize = 16;
    std::int32_t textHeight = 0;
    std::uint32_t alignment = 2;
    std::string fontName = "Sans";
};

/// In the host's time zone and locale: "Input 1 13:05:09.042 (GMT+2:00) 03/05/24".
std::string FormatOverlayText(std::string_view streamName, std::int64_t utcSeconds, std::uint32_t millisecond,
                              const ITextOverlayInfo& style);
/// "01:05:09 PM" becomes "01:05:09.042 PM".
std::string InsertMilliseconds(std::string time, std::uint32_t millisecond);

}  // namespace quicktime
