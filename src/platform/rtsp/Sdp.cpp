/*
 * Reads a session description into its tracks and builds the URLs to control them. ParseSdp takes
 * the lines in order: an "m=" line opens a track, the "a=" lines after it fill in details, and the
 * next "m=" line or the end of the text closes it. Formats are gathered in a list beside the track
 * until then, when the first becomes the track's own. Broken parts are skipped or get defaults
 * instead of raising an error, and fixed limits bound how much is kept.
 */
#include "platform/rtsp/Sdp.h"

#include <algorithm>
#include <array>
#include <limits>

#include "common/Text.h"
#include "platform/rtsp/StreamUri.h"

namespace transport {

using namespace KORVELPI;

namespace {

constexpr std::size_t kMaxTracks = 32;
constexpr std::size_t kMaxFormats = 32;
constexpr std::size_t kMaxParameters = 64;
constexpr int kMaxPayloadType = 127;
constexpr int kMaxChannels = 255;
constexpr std::uint32_t kUsualAudioRate = 8000;
constexpr std::uint32_t kVideoRate = 90000;

struct StaticFormat {
    std::uint8_t payloadType;
    std::string_view codecName;
    std::uint32_t clockRate;
    std::uint32_t channels;
};

/// RFC 3551, 6; type 2 is from its predecessor.
constexpr auto kStaticFormats = std::to_array<StaticFormat>({
    {0, "PCMU", kUsualAudioRate, 1},
    {2, "G726-32", kUsualAudioRate, 1},
    {8, "PCMA", kUsualAudioRate, 1},
    {9, "G722", kUsualAudioRate, 1},
    {10, "L16", 44100, 2},
    {11, "L16", 44100, 1},
    {14, "MPA", kVideoRate, 1},
    {26, "JPEG", kVideoRate, 1},
    {32, "MPV", kVideoRate, 1},
    {33, "MP2T", kVideoRate, 1},
    {34, "H263", kVideoRate, 1},
});

/// The number that the text begins with when it is from 1 to the maximum, else the fallback.
std::uint32_t PositiveOr(std::string_view text, std::uint32_t fallback, int maximum = std::numeric_limits<int>::max()) {
    const int value = ParseLeadingInt(text).value_or(0);
    // Thus 0, a negative number, unreadable text and a number above the maximum all give the
    // fallback.
    return value > 0 && value <= maximum ? value : fallback;
}

/// What a payload type stands for until an "a=rtpmap" says.
MediaFormat DefaultFormat(std::string_view medium, std::uint8_t payloadType) {
    // A type that is not in the table, such as 96 for video, gets a rate of 90000 and no codec
    // name. It needs an "a=rtpmap" to become usable.
    MediaFormat format{.payloadType = payloadType, .clockRate = medium == "audio" ? kUsualAudioRate : kVideoRate};
    const auto* known = std::ranges::find(kStaticFormats, payloadType, &StaticFormat::payloadType);
    if (known != kStaticFormats.end()) {
        format.codecName = known->codecName;
        format.clockRate = known->clockRate;
        format.channels = known->channels;
    }
    return format;
}

/// "video 0 RTP/AVP 96 97". The first format goes into the fields of the description, once its attributes are read.
std::optional<MediaDescription> ReadMediaLine(std::string_view value, std::vector<MediaFormat>& formats) {
    const auto words = Tokenize(value, " \t");
    // Cleared before the checks, so a refused line does not leave the previous track's formats
    // behind.
    formats.clear();
    // Compares the beginning, so "RTP/AVP/TCP" and "RTP/AVPF" pass as well.
    if (words.size() < 4 || !StartsWithIgnoreCase(words[2], "RTP/AVP")) return std::nullopt;
    MediaDescription media{.medium = ToLower(words[0])};
    for (std::size_t word = 3; word < words.size() && formats.size() < kMaxFormats; ++word) {
        const int payloadType = ParseInt(words[word]).value_or(-1);
        // Stops at the first word that is no payload type and keeps those before it.
        if (payloadType < 0 || payloadType > kMaxPayloadType) break;
        formats.push_back(DefaultFormat(media.medium, static_cast<std::uint8_t>(payloadType)));
    }
    // A track therefore has at least one format, which finishMedia relies on when it takes the
    // front.
    if (formats.empty()) return std::nullopt;
    // The fmtp lines that follow are then read as the first format's, and UseFormat keeps them.
    media.payloadType = formats.front().payloadType;
    return media;
}

/// "H264/90000", "L16/16000/2"
void ReadRtpMap(std::string_view value, MediaFormat& format) {
    const auto [name, numbers] = SplitAt(value, '/');
    const auto [rate, channels] = SplitAt(numbers, '/');
    // Without a name the line is ignored as a whole, and the defaults remain.
    if (Trim(name).empty()) return;
    format.codecName = ToUpper(Trim(name));
    // "L16/16000/2" gives 16000 and 2 channels. A missing rate keeps the one from the defaults,
    // but missing channels mean 1, even where the table had 2.
    format.clockRate = PositiveOr(rate, format.clockRate);
    format.channels = PositiveOr(channels, 1, kMaxChannels);
}

void ReadFormatParameters(std::string_view value, MediaDescription& media) {
    for (const std::string_view parameter : Tokenize(value, ";")) {
        const auto [name, text] = SplitAt(parameter, '=');
        // Names are stored in lower case, so they have to be looked up that way. Parameters beyond
        // the limit are ignored.
        if (media.parameters.size() < kMaxParameters) media.parameters.emplace(ToLower(Trim(name)), Trim(text));
    }
}

// "1920-1080" with '-' gives 1920 by 1080. A side that is missing or above 65535 becomes 0.
void ReadPictureSize(std::string_view value, char separator, MediaDescription& media) {
    constexpr int kMaxSide = std::numeric_limits<std::uint16_t>::max();
    const auto [width, height] = SplitAt(value, separator);
    media.width = static_cast<std::uint16_t>(PositiveOr(width, 0, kMaxSide));
    media.height = static_cast<std::uint16_t>(PositiveOr(height, 0, kMaxSide));
}

void ReadMediaAttribute(std::string_view name, std::string_view value, MediaDescription& media,
                        std::vector<MediaFormat>& formats) {
    if (name == "control") media.controlPath = value;
    // The formats got their defaults while the medium was still "audio", so the new name does not
    // affect their clock rates.
    if (name == "sendonly" && media.medium == "audio") media.medium = kBackchannelMedium;
    if (name == "x-dimensions") ReadPictureSize(value, ',', media);

    // The rest begin with the payload type that they are about. Only the first format's parameters are kept.
    const std::optional<int> payloadType = ParseLeadingInt(value);
    // An attribute that does not begin with a number has no payload type. That equals none of the
    // listed ones, so the next check ends the reading.
    const auto format =
        std::ranges::find_if(formats, [&](const MediaFormat& listed) { return listed.payloadType == payloadType; });
    if (format == formats.end()) return;
    // Cuts off the payload type: "96 H264/90000" becomes "H264/90000". With no blank the minimum
    // is the whole length, which gives an empty text where substr would throw.
    value = Trim(value.substr(std::min(value.find_first_of(" \t"), value.size())));
    if (name == "rtpmap") ReadRtpMap(value, *format);
    if (format != formats.begin()) return;
    if (name == "fmtp") ReadFormatParameters(value, media);
    if (name == "framesize") ReadPictureSize(value, '-', media);
}

}  // namespace

// An empty value counts as missing, so callers have one case to handle.
std::optional<std::string_view> MediaDescription::Parameter(std::string_view name) const {
    const auto found = parameters.find(name);
    if (found == parameters.end() || found->second.empty()) return std::nullopt;
    return found->second;
}

void MediaDescription::UseFormat(const MediaFormat& format) {
    // The parameters belong to the former payload type and would be wrong for another. With the
    // same type they stay, which is how the first format's survive finishMedia.
    if (format.payloadType != payloadType) parameters.clear();
    payloadType = format.payloadType;
    codecName = format.codecName;
    clockRate = format.clockRate;
    channels = format.channels;
}

SessionDescription ParseSdp(std::string_view text) {
    // The length is given because the text contains a null character, where the constructor from a
    // plain literal would stop.
    constexpr std::string_view kLineEnds("\r\n\0", 3);
    SessionDescription session;
    std::optional<MediaDescription> media;
    std::vector<MediaFormat> formats;
    // True up to the first "m=" line, even a refused one, so that the attributes of a skipped
    // track are not taken for the session's.
    bool inHeader = true;
    const auto finishMedia = [&] {
        if (!media) return;
        media->UseFormat(formats.front());
        media->otherFormats.assign(formats.begin() + 1, formats.end());
        // Drops a track whose first format has no codec name, even if another of its formats has
        // one.
        if (!media->codecName.empty() && session.media.size() < kMaxTracks) session.media.push_back(*media);
    };

    for (const std::string_view line : Tokenize(text, kLineEnds)) {
        const auto [type, content] = SplitAt(line, '=');
        if (Trim(type) == "m") {
            finishMedia();
            // Empty for a refused line; the attributes up to the next "m=" line are then ignored.
            media = ReadMediaLine(content, formats);
            inHeader = false;
        } else if (Trim(type) == "a") {
            const auto [nameText, value] = SplitAt(content, ':');
            const std::string name = ToLower(Trim(nameText));
            if (media) ReadMediaAttribute(name, Trim(value), *media, formats);
            if (inHeader && name == "control") session.controlPath = Trim(value);
        }
    }
    // No "m=" line follows the last track, so it is closed here.
    finishMedia();
    return session;
}

std::string ResolveControlUrl(std::string_view base, std::string_view controlPath) {
    // "*" stands for the whole presentation, which is the base itself.
    if (controlPath.empty() || controlPath == "*") return EscapeForRequest(base);
    // An absolute path replaces the base altogether.
    if (StartsWithIgnoreCase(controlPath, "rtsp://") || StartsWithIgnoreCase(controlPath, "rtsps://")) {
        return EscapeForRequest(controlPath);
    }
    // Servers expect the path appended, also behind a query, not RFC 3986's replacing of the last segment.
    if (base.ends_with('/')) base.remove_suffix(1);
    // One slash goes from each side and one is put back: "a/" and "/t" give "a/t". Behind a query,
    // "cam?x=1" and "t" give "cam?x=1/t".
    if (controlPath.starts_with('/')) controlPath.remove_prefix(1);
    return EscapeForRequest(std::string(base).append("/").append(controlPath));
}

}  // namespace transport
