#include "context/profiles/Ordex1Capabilities.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <tuple>

#include "common/ReplyParsers.h"
#include "common/Text.h"

namespace KORVELPI {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
/// Every pair of codec and resolution costs a search of the whole text, so the lists are bounded.
constexpr std::size_t kMaxEncodings = 16;
constexpr std::size_t kMaxResolutions = 256;

using FrameRateRange = std::pair<std::uint16_t, std::uint16_t>;

/// What follows a key, up to the end of its line or of the text.
struct Field {
    std::string_view value;
    bool terminated = false;
};

std::optional<Field> FindField(std::string_view text, std::string_view key) {
    const std::size_t start = text.find(key);
    if (start == std::string_view::npos) return std::nullopt;
    const std::string_view rest = text.substr(start + key.size());
    const std::size_t end = rest.find(kLineEnd);
    return Field{rest.substr(0, end), end != std::string_view::npos};
}

template <typename T>
T ToUnsigned(std::string_view text) {
    const auto number = ParseInt64(text);
    if (!number || *number < 0 || *number > std::numeric_limits<T>::max()) throw boost::bad_lexical_cast();
    return static_cast<T>(*number);
}

int ToBitrate(std::string_view text) {
    return static_cast<int>(std::min<std::uint32_t>(ToUnsigned<std::uint32_t>(text), std::numeric_limits<int>::max()));
}

std::vector<std::string_view> ReadCapabilityList(std::string_view text, std::string_view key,
                                                 std::string_view separators) {
    const auto field = FindField(text, key);
    if (!field) throw std::invalid_argument("field not found");
    if (!field->terminated) throw std::invalid_argument("field invalid");
    return SplitRuns(field->value, separators);
}

SStreamCapabilities::CompressionRange ReadCompressionRange(std::string_view text) {
    const auto items = ReadCapabilityList(text, "Video.Compression:", ",");
    if (items.size() < 2) return {1, 10};
    return {ToUnsigned<std::uint16_t>(items.front()), ToUnsigned<std::uint16_t>(items.back())};
}

enum class Rounding { Up, Down };

/// Low-rate and PAL cameras list fractional steps ("0.5", "7.5"); rounded inward, the range stays within them.
std::uint16_t ToFrameRateStep(std::string_view text, Rounding rounding) {
    const auto step = ParseDouble(text);
    if (!step || *step < 0) throw boost::bad_lexical_cast();
    const double whole = rounding == Rounding::Up ? std::ceil(*step) : std::floor(*step);
    if (whole > std::numeric_limits<std::uint16_t>::max()) throw boost::bad_lexical_cast();
    return static_cast<std::uint16_t>(whole);
}

FrameRateRange ReadFrameRateRange(std::string_view text) {
    const auto items = ReadCapabilityList(text, "Video.Framerate:", ",");
    if (items.size() < 2) throw std::invalid_argument("invalid number of frame rate steps");
    return {ToFrameRateStep(items.front(), Rounding::Up),
            std::min(ToFrameRateStep(items.back(), Rounding::Down), kMaxFrameRate)};
}

SResolution ParseWidthHeight(std::string_view text) {
    const auto parts = SplitRuns(text, "xX");
    if (parts.size() != 2) throw std::invalid_argument("invalid width/height string");
    return {ToUnsigned<std::uint16_t>(parts[0]), ToUnsigned<std::uint16_t>(parts[1])};
}

std::vector<SResolution> ReadResolutionList(std::string_view text) {
    std::vector<SResolution> sizes;
    for (const auto item : ReadCapabilityList(text, "Video.Resolution:", ",")) sizes.push_back(ParseWidthHeight(item));
    return sizes;
}

std::vector<int> ReadResolutionIndexes(std::string_view text) {
    std::vector<int> indexes;
    for (const auto item : ReadCapabilityList(text, "Video.Resolution.Index:", ",")) indexes.push_back(ToInt(item));
    return indexes;
}

IntPair ReadTargetBitrateRange(std::string_view text, SResolution size) {
    const auto field = FindField(text, fmt::format("Video.TargetBitrate:{}x{}:", size.width, size.height));
    if (!field) return {};
    const auto parts = SplitRuns(field->value, "-");
    if (parts.size() != 2) return {};
    return {ToBitrate(parts[0]), ToBitrate(parts[1])};
}

IntPair ReadVbrBitrateRange(std::string_view text, std::string_view codecName, SResolution size) {
    const std::string key = codecName == "H.264"
                                ? "Video.VBR.MaximumBitrate.H264:"
                                : fmt::format("Video.VBR.MaximumBitrate.{}:{}x{}:", codecName, size.width, size.height);
    const auto field = FindField(text, key);
    if (!field || !field->terminated) return {};
    const auto parts = SplitRuns(field->value, "-");
    if (parts.size() > 2) return {};
    try {
        return {parts.size() == 2 ? ToBitrate(parts.front()) : 0, ToBitrate(parts.back())};
    } catch (const boost::bad_lexical_cast&) {
        return {};
    }
}

SCodecResolutions BuildOrdex1CodecEntry(std::string_view name, FrameRateRange rates,
                                        const std::vector<SResolution>& sizes, const std::vector<int>& indexes,
                                        std::string_view text) {
    SCodecResolutions entry{CodecFromName(name), std::string(kGeneralProfile)};
    for (std::size_t i = 0; i < std::min(sizes.size(), kMaxResolutions); ++i) {
        SResolutionParameters record{indexes[i], sizes[i].width, sizes[i].height, rates.first, rates.second};
        std::tie(record.minCBRTargetBitrate, record.maxCBRTargetBitrate) = ReadTargetBitrateRange(text, sizes[i]);
        std::tie(record.minVBRTargetBitrate, record.maxVBRTargetBitrate) = ReadVbrBitrateRange(text, name, sizes[i]);
        entry.resolutions.push_back(record);
    }
    return entry;
}

}  // namespace

SStreamCapabilities ParseOrdex1Capabilities(std::string_view text) {
    const auto encodings = FindField(text, "Video.Encoding:");
    if (!encodings) throw std::invalid_argument("invalid ordex 1 capabilities - encodings not found");
    SStreamCapabilities table;
    if (!encodings->terminated) return table;

    table.compressionRange = ReadCompressionRange(text);
    const FrameRateRange rates = ReadFrameRateRange(text);
    const auto sizes = ReadResolutionList(text);
    const auto indexes = ReadResolutionIndexes(text);
    if (indexes.size() != sizes.size()) throw std::invalid_argument("invalid resolution index field");

    SViewModeCodecs view{.pictureWidth = sizes.front().width, .pictureHeight = sizes.front().height};
    for (const auto name : SplitRuns(encodings->value, ",")) {
        if (view.codecs.size() == kMaxEncodings) break;
        view.codecs.push_back(BuildOrdex1CodecEntry(name, rates, sizes, indexes, text));
    }
    table.viewModes.push_back(std::move(view));
    return table;
}

}  // namespace KORVELPI
