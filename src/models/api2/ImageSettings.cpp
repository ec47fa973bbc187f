/*
 * Builds the requests that change a camera's picture and reads back the matching replies. Reading
 * goes in two steps: a Parse function turns "Channel.N.Name=value" lines into records by camera
 * channel, and an Apply function hands those records to the inputs of the device's bank. The Apply
 * functions touch no request, and their result tells the caller whether something changed.
 */
#include "models/api2/ImageSettings.h"

#include <algorithm>

#include "common/Text.h"
#include "device/records/CapabilityDocument.h"
#include "models/api2/Ordex2Cgi.h"

namespace KORVELPI::ordex2 {
namespace {

/// "Channel.<channel>.<name>=<value>"
struct ChannelLine {
    std::string_view channel;
    std::string_view name;
    std::string_view value;
};

// "Channel.0.Brightness=50" splits into four pieces, of which the last three are kept. A line with
// another number of pieces, such as one whose value contains a dot, is dropped. The pieces are
// views, so the reply text must outlive them.
std::vector<ChannelLine> ChannelLines(const std::vector<std::string_view>& lines) {
    std::vector<ChannelLine> used;
    for (const std::string_view line : lines) {
        const auto pieces = Split(line, ".=");
        if (pieces.size() == 4) used.push_back({pieces[1], pieces[2], pieces[3]});
    }
    return used;
}

/// Finds or appends it. Null once there are more channels than a device can have, which bounds the search.
template <typename Record>
Record* RecordOf(std::vector<Record>& records, decltype(Record::channel) channel) {
    // The pointer leads into the vector and holds until the next append, which may move the
    // records. The callers use it within one line of the reply and then ask again.
    const auto found = std::ranges::find(records, channel, &Record::channel);
    if (found != records.end()) return &*found;
    return std::ssize(records) < kMaxDeviceChannels ? &records.emplace_back(Record{.channel = channel}) : nullptr;
}

// Returns a pointer to a member, so the parser can store the four levels through one assignment;
// null marks a name that is no level.
int SImageEnhancement::*LevelNamed(std::string_view name) {
    if (name == "Brightness") return &SImageEnhancement::brightness;
    if (name == "Gamma") return &SImageEnhancement::gamma;
    if (name == "Saturation") return &SImageEnhancement::saturation;
    return name == "Contrast" ? &SImageEnhancement::contrast : nullptr;
}

void ParseChannelEnableLevel(const ChannelLine& line, SChannelEnableLevel& record) {
    if (line.name == "Enable") record.enable = line.value == kTrue;
    if (line.name == "Level") record.level = ToInt(line.value);
}

FlipMode FlipModeOf(const SFlipRotate& record, bool combined) {
    if (record.horizontalFlip == record.verticalFlip) return record.horizontalFlip ? kFlipBoth : kFlipNone;
    // Exactly one flag is set at this point. A camera that can only flip both axes together then
    // counts as flipped both ways.
    if (combined) return kFlipBoth;
    return record.horizontalFlip ? kFlipHorizontal : kFlipVertical;
}

}  // namespace

std::string BuildImageSetRequest(int channel, const SLevelChange& levels) {
    CgiQuery query(kImageCgi, kEnhancementsSubmenu, "set");
    query.Add("Channel", channel);
    // A level without a value is left out of the request, so 0 can still be sent as a real level.
    if (levels.brightness) query.Add("Brightness", *levels.brightness);
    if (levels.contrast) query.Add("Contrast", *levels.contrast);
    if (levels.saturation) query.Add("Saturation", *levels.saturation);
    return query.Text();
}

std::string BuildFlipSetRequest(int channel, FlipMode mode) {
    return CgiQuery(kImageCgi, kFlipSubmenu, "set")
        .Add("VerticalFlipEnable", BoolText((mode & kFlipVertical) != 0))
        .Add("HorizontalFlipEnable", BoolText((mode & kFlipHorizontal) != 0))
        .Add("Channel", channel)
        .Text();
}

std::string BuildRotateSetRequest(int channel, int rotation) {
    return CgiQuery(kImageCgi, kFlipSubmenu, "set").Add("Rotate", rotation).Add("Channel", channel).Text();
}

std::string BuildAutoFocusRequest(int channel, std::string_view focusMode) {
    return CgiQuery(kImageCgi, "focus", "control").Add("Channel", channel).Add("Mode", focusMode).Text();
}

std::string BuildBacklightRequest(int channel, const SBacklightState& wanted) {
    // The mode None switches the setting off even when the wanted state says enabled, and the
    // level is then left out.
    const bool enable = wanted.enabled && wanted.mode != EBacklightMode::None;
    CgiQuery query(kImageCgi, kSsdrSubmenu, "set");
    query.Add("Channel", channel).Add("Enable", BoolText(enable));
    if (enable) query.Add("Level", wanted.level);
    return query.Text();
}

std::vector<SImageEnhancement> ParseImageEnhancements(std::string_view text) {
    std::vector<SImageEnhancement> records;
    for (const ChannelLine& line : ChannelLines(WholeLines(text))) {
        const auto level = LevelNamed(line.name);
        // Skipping unknown names before RecordOf keeps a channel with no known level from getting
        // an empty record.
        if (!level) continue;
        if (SImageEnhancement* record = RecordOf(records, ToInt(line.channel))) record->*level = ToInt(line.value);
    }
    return records;
}

std::vector<SChannelEnableLevel> ParseChannelEnableLevelList(std::string_view text) {
    std::vector<SChannelEnableLevel> records;
    for (const ChannelLine& line : ChannelLines(WholeLines(text))) {
        const auto channel = ParseInt(line.channel);
        // A channel that is no number leaves the optional empty, and an empty optional compares
        // less than 0. The one test therefore drops it along with negative numbers, and the
        // dereference runs only on a value.
        SChannelEnableLevel* record = channel >= 0 ? RecordOf(records, static_cast<std::uint32_t>(*channel)) : nullptr;
        if (record) ParseChannelEnableLevel(line, *record);
    }
    return records;
}

std::vector<SFlipRotate> ParseFlipRotateResponse(std::string_view text) {
    std::vector<SFlipRotate> records;
    for (const ChannelLine& line : ChannelLines(Tokenize(text, "\r\n"))) {
        // A channel without a leading number is taken as channel 0, unlike in the list parser
        // above, which drops such a line.
        const int channel = ParseLeadingInt(line.channel).value_or(0);
        if (channel < 0) continue;
        // Only the last record is compared, so lines for the channels 0, 0, 1, 0 give three
        // records and not two.
        if (records.empty() || records.back().channel != channel) records.push_back({.channel = channel});

        SFlipRotate& record = records.back();
        if (line.name == "HorizontalFlipEnable") record.horizontalFlip = line.value == kTrue;
        if (line.name == "VerticalFlipEnable") record.verticalFlip = line.value == kTrue;
        if (line.name == "Rotate") record.rotate = ParseLeadingInt(line.value).value_or(0);
    }
    return records;
}

bool ApplyImageEnhancements(IKorvelDevice& device, std::span<const SImageEnhancement> records,
                            const SImageEnhancement& maxima) {
    bool changed = false;
    for (const SImageEnhancement& record : records) {
        IKorvelInput* input = FindChannelInput(device, record.channel);
        // `|=` still makes the call when `changed` is already true. With `||` the inputs after the
        // first change would not be updated.
        if (input) changed |= input->UpdateImageLevels(record, maxima);
    }
    return changed;
}

bool ApplyFlipRotate(IKorvelDevice& device, std::span<const SFlipRotate> records) {
    bool changed = false;
    for (const SFlipRotate& record : records) {
        // Records of channels outside the bank must be left out before the device's own mirror
        // mode is set, or they would overwrite it.
        if (!InputNumberOf(device, record.channel)) continue;
        const FlipMode mode = FlipModeOf(record, device.GetCapabilities().flipMirrorCombined);
        // The device has a single mode of its own, so with several records the last one in the
        // bank decides it, while each input keeps its own mode.
        device.SetMirrorMode(mode);

        IKorvelInput* input = FindChannelInput(device, record.channel);
        if (!input) continue;
        changed |= input->SetMirrorMode(mode);
        if (input->GetRotation() != record.rotate) {
            input->SetRotation(record.rotate);
            changed = true;
        }
    }
    return changed;
}

bool ApplyBacklight(IKorvelDevice& device, std::span<const SChannelEnableLevel> records, EBacklightMode mode) {
    bool changed = false;
    for (const SChannelEnableLevel& record : records) {
        const IKorvelInput* input = FindChannelInput(device, static_cast<int>(record.channel));
        // The record carries the camera's channel, but the device wants the input's number, which
        // is why the input is looked up first.
        if (input) changed |= device.SetInputBacklightMode(mode, {input->GetNumber(), record.enable, record.level});
    }
    return changed;
}

}  // namespace KORVELPI::ordex2
