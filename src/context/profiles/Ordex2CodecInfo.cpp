#include "context/profiles/Ordex2CodecInfo.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

#include "common/Text.h"

namespace KORVELPI {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr int kMaxFpsScale = 1000;
/// Every status lists them again for each stream.
constexpr std::size_t kMaxResolutionsPerList = 256;

/// A line's name cut at every ".", and its value, all that follows the first "=". A value such as "29.97" is then
/// one number that is not whole, not two parts that would shift the size and the key.
struct Line {
    std::vector<std::string_view> parts;

    bool IsHead() const { return parts.size() == 4 && parts[2] == "EncodingType"; }
    bool IsViewMode() const { return parts.size() == 4 && parts[0] == "Channel" && parts[2] == "ViewMode"; }
    bool IsResolution() const { return parts.size() >= 5; }

    std::optional<int> Channel() const { return ParseInt(parts[1]); }
    std::string_view ProfileKind() const { return parts[1]; }
    std::string_view Size() const { return parts[parts.size() - 3]; }
    std::string_view Key() const { return parts[parts.size() - 2]; }
    std::string_view Value() const { return parts.back(); }
};

/// Walks the lines that end with CR LF. Past the last one it stands on a line without parts.
class Cursor {
public:
    explicit Cursor(std::string_view text) : rest_(text) { Advance(); }

    bool AtEnd() const { return line_.parts.empty(); }
    const Line* operator->() const { return &line_; }

    void Advance() {
        line_.parts.clear();
        const std::size_t end = rest_.find(kLineEnd);
        if (end == std::string_view::npos) return;
        const std::string_view text = rest_.substr(0, end);
        const std::size_t equals = text.find('=');
        line_.parts = SplitRuns(text.substr(0, equals), ".");
        if (equals != std::string_view::npos) line_.parts.push_back(text.substr(equals + 1));
        rest_.remove_prefix(end + kLineEnd.size());
    }

private:
    std::string_view rest_;
    Line line_;
};

/// What follows "NG" and its line end, on one line.
std::string RefusalText(std::string_view text) {
    constexpr std::size_t kMessageStart = 4;
    if (text.size() <= kMessageStart) return "NG";

    std::string message;
    bool afterReturn = false;
    for (const char c : text.substr(kMessageStart)) {
        if (c != '\r') message += afterReturn && c == '\n' ? ' ' : c;
        afterReturn = c == '\r';
    }
    return message;
}

/// A value that is no whole number, such as "4096k", counts as absent.
void Read(std::string_view value, int& field) {
    field = ParseInt(value).value_or(field);
}

void ApplyKey(SResolutionParameters& record, std::string_view key, std::string_view value) {
    using Truncation = SResolutionParameters::Truncation;
    if (key == "MaxFPS") {
        const auto scaled = ParseInt(value);
        if (!scaled || *scaled < 0) return;
        record.maxFrameRate = static_cast<std::uint16_t>(std::min<int>(*scaled / kMaxFpsScale, kMaxFrameRate));
    } else if (key == "MinCBRTargetBitrate") {
        Read(value, record.minCBRTargetBitrate);
    } else if (key == "MaxCBRTargetBitrate") {
        Read(value, record.maxCBRTargetBitrate);
    } else if (key == "MinVBRTargetBitrate") {
        Read(value, record.minVBRTargetBitrate);
    } else if (key == "MaxVBRTargetBitrate") {
        Read(value, record.maxVBRTargetBitrate);
    } else if (key == "IsTruncated") {
        if (value == "Crop") record.truncation = Truncation::Crop;
        if (value == "Normal") record.truncation = Truncation::Normal;
    }
}

std::vector<SResolutionParameters> ParseOrdex2ResolutionList(Cursor& line, std::string_view profileKind) {
    std::vector<SResolutionParameters> records;
    while (line->IsResolution() && line->ProfileKind() == profileKind) {
        SResolutionParameters record{.index = static_cast<int>(records.size())};
        const std::string_view size = line->Size();
        if (const auto sides = SplitRuns(size, "xX"); sides.size() == 2) {
            const auto width = ParseInt(sides[0]);
            const auto height = ParseInt(sides[1]);
            if (width && height && std::in_range<std::uint16_t>(*width) && std::in_range<std::uint16_t>(*height)) {
                record.width = static_cast<std::uint16_t>(*width);
                record.height = static_cast<std::uint16_t>(*height);
            }
        }
        for (; line->IsResolution() && line->Size() == size; line.Advance()) {
            ApplyKey(record, line->Key(), line->Value());
        }
        if (records.size() < kMaxResolutionsPerList) records.push_back(record);
    }
    return records;
}

/// Reads up to the next head line: one entry for each run of lines of one profile kind.
void ParseOrdex2CodecEntries(Cursor& line, int codec, std::vector<SCodecResolutions>& entries) {
    std::string_view previousKind;
    while (!line.AtEnd() && !line->IsHead()) {
        if (line->IsResolution() && line->ProfileKind() != previousKind) {
            previousKind = line->ProfileKind();
            entries.push_back({codec, std::string(previousKind), ParseOrdex2ResolutionList(line, previousKind)});
        } else {
            line.Advance();
        }
    }
}

void SkipToHead(Cursor& line) {
    while (!line.AtEnd() && !line->IsHead()) line.Advance();
}

bool StartsAnotherSection(Cursor line, std::optional<int> channel) {
    if (line->Channel() != channel) return true;
    line.Advance();
    return line->IsViewMode();
}

/// Reads the blocks of one channel and view mode, from a head line on. Nothing when no block has a known codec, or
/// when the head names no channel: then the block belongs nowhere.
std::optional<SViewModeCodecs> ParseOrdex2CodecSection(Cursor& line) {
    const std::optional<int> channel = line->Channel();
    if (!channel) {
        line.Advance();
        SkipToHead(line);
        return std::nullopt;
    }
    SViewModeCodecs section{.channel = *channel};
    bool supported = false;
    do {
        const int codec = ParseCodecName(line->Value());
        line.Advance();
        if (line->IsViewMode()) section.viewMode = line->Value();
        if (codec == ipcam::kCodecUnknown) {
            SkipToHead(line);
        } else {
            ParseOrdex2CodecEntries(line, codec, section.codecs);
            supported = true;
        }
    } while (!line.AtEnd() && !StartsAnotherSection(line, channel));

    if (!supported) return std::nullopt;
    return section;
}

}  // namespace

SStreamCapabilities ParseOrdex2CodecInfo(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    if (text.starts_with("NG")) throw std::invalid_argument(RefusalText(text));

    SStreamCapabilities table;
    Cursor line(text);
    SkipToHead(line);
    while (!line.AtEnd()) {
        if (auto section = ParseOrdex2CodecSection(line)) table.viewModes.push_back(std::move(*section));
    }
    return table;
}

}  // namespace KORVELPI
