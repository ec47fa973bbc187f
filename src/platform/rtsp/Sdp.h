/// Session descriptions (RFC 4566), read as leniently as cameras need.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace transport {

/// One of the formats that an "m=" line lists, as its "a=rtpmap" or the static payload types say.
struct MediaFormat {
    std::uint8_t payloadType = 0;
    std::string codecName;  ///< In upper case; empty when unknown.
    std::uint32_t clockRate = 0;
    std::uint32_t channels = 1;
};

/// One "m=" section, with the first of its formats unless another is chosen.
struct MediaDescription {
    /// A parameter of the "a=fmtp" line, by its name in lower case; nothing when it is absent or empty.
    std::optional<std::string_view> Parameter(std::string_view name) const;
    MediaFormat Format() const { return {payloadType, codecName, clockRate, channels}; }
    /// Sets the track up in one of its other formats, without the "a=fmtp" parameters, which are the first's.
    void UseFormat(const MediaFormat& format);

    std::string medium;     ///< In lower case; "audio_sendonly" for the audio that we send.
    std::string codecName;  ///< In upper case.
    std::string controlPath;
    std::uint8_t payloadType = 0;
    std::uint32_t clockRate = 0;
    std::uint32_t channels = 1;
    std::uint16_t width = 0;  ///< 0 unless an attribute gives the picture size.
    std::uint16_t height = 0;
    std::map<std::string, std::string, std::less<>> parameters;
    /// Those that the line lists after the first, in its order: a back-channel may offer several.
    std::vector<MediaFormat> otherFormats;
};

inline constexpr std::string_view kBackchannelMedium = "audio_sendonly";

struct SessionDescription {
    std::string controlPath;
    std::vector<MediaDescription> media;  ///< Without the sections that are broken or not RTP.
};

SessionDescription ParseSdp(std::string_view text);

/// The URL that a control path names: the base for "*" or none, the path when it is absolute, else the two joined.
std::string ResolveControlUrl(std::string_view base, std::string_view controlPath);

}  // namespace transport
