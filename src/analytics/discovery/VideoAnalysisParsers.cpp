#include "analytics/discovery/VideoAnalysisParsers.h"

#include <fmt/format.h>

#include <stdexcept>

#include "common/Json.h"
#include "common/ReplyParsers.h"
#include "common/Scaling.h"
#include "common/Text.h"
#include "device/records/CapabilityDocument.h"

namespace KORVELPI::ordex2 {
namespace {

/// Of one channel. Each becomes an element of every status.
constexpr std::size_t kMaxRegions = 256;
constexpr std::size_t kQuadPoints = 4;

std::uint32_t ChannelKey(JsonValue number) {
    const auto channel = number.Int();
    return channel ? static_cast<std::uint32_t>(*channel) : kNoChannel;
}

std::vector<SVaRegion> ParseVaRegion(JsonValue list) {
    std::vector<SVaRegion> regions;
    for (const JsonValue region : list.Elements()) {
        if (regions.size() == kMaxRegions) break;
        if (!region.IsObject()) throw std::invalid_argument("NULL JSON object passed to motion region parser.");
        std::vector<ipcam::SPointBase<int>> points;
        for (const JsonValue point : region["Coordinates"].Elements()) {
            points.push_back({point["x"].Int().value_or(-1), point["y"].Int().value_or(-1)});
        }
        regions.push_back({.Roi = region["ROI"].Int().value_or(-1),
                           .Outside = region["Mode"].Text() == "Outside",
                           .Sensitivity = region["SensitivityLevel"].Int().value_or(kLevelNotGiven),
                           .Threshold = region["ThresholdLevel"].Int().value_or(kLevelNotGiven),
                           .Rect = RectangleFromPoints(std::move(points))});
    }
    return regions;
}

std::vector<SDefinedArea> ParseDetectionModes(JsonValue list) {
    std::vector<SDefinedArea> areas;
    for (const JsonValue area : list.Elements()) {
        areas.push_back({area["index"].Int().value_or(0), area["name"].Text(), area["detectionModes"].Texts()});
    }
    return areas;
}

std::vector<SVideoAnalysisLine> CountedLines(JsonValue channel) {
    return std::vector<SVideoAnalysisLine>(channel["Lines"].Elements().size());
}

SVideoAnalysisChannel ReadCameraChannel(JsonValue element) {
    SVideoAnalysisChannel channel{.Channel = ChannelKey(element["Channel"]),
                                  .DetectionType = element["DetectionType"].Text(),
                                  .Regions = ParseVaRegion(element["ROIs"]),
                                  .Lines = CountedLines(element)};
    for (const JsonValue area : element["DefinedAreas"].Elements()) {
        channel.DefinedAreas.push_back(
            {.Number = area["DefinedArea"].Int().value_or(0), .Modes = area["Mode"].Texts()});
    }
    return channel;
}

SVideoAnalysisChannel ReadAppAreaChannel(JsonValue element) {
    return {.Channel = ChannelKey(element["channel"]),
            .DetectionType = std::string(kIntelligentVideo),
            .Regions = ParseVaRegion(element["ROIs"]),
            .DefinedAreas = ParseDetectionModes(element["definedArea"]),
            .Lines = CountedLines(element)};
}

SVideoAnalysisChannel ReadAppLineChannel(JsonValue element) {
    SVideoAnalysisChannel channel = ReadAppAreaChannel(element);
    channel.Lines.clear();
    for (const JsonValue line : element["line"].Elements()) {
        channel.Lines.push_back({line["index"].Int().value_or(0), line["mode"].Text(), line["name"].Text()});
    }
    return channel;
}

std::vector<SVideoAnalysisChannel> ReadChannels(std::string_view body, const char* listName, const char* complaint,
                                                SVideoAnalysisChannel (*readChannel)(JsonValue)) {
    const JsonDocument document(body);
    const JsonValue list = document.Root()[listName];
    if (!list.IsArray()) throw std::invalid_argument(complaint);

    std::vector<SVideoAnalysisChannel> channels;
    for (const JsonValue element : list.Elements()) {
        if (element.IsObject()) channels.push_back(readChannel(element));
    }
    return channels;
}

}  // namespace

std::vector<SVideoAnalysisChannel> ParseVideoAnalysis2Json(std::string_view body) {
    return ReadChannels(body, "VideoAnalysis", "invalid JSON response from submenu 'videoanalysis2'",
                        ReadCameraChannel);
}

std::vector<SVideoAnalysisChannel> ParseAppIvaAreaJson(std::string_view body) {
    return ReadChannels(body, "ivaArea", "invalid JSON response for IVA", ReadAppAreaChannel);
}

std::vector<SVideoAnalysisChannel> ParseAppLineCrossingJson(std::string_view body) {
    return ReadChannels(body, "lineCrossing", "invalid JSON response for LineCrossing", ReadAppLineChannel);
}

std::vector<SVideoAnalysisTextChannel> ParseVideoAnalysis1Text(std::string_view text) {
    // Not searched for in the text: that would be done for each region of each channel.
    const ReplyMap lines = ParseKeyValueLines(text, '=');
    std::vector<SVideoAnalysisTextChannel> channels;
    for (int number = 0; number < kMaxDeviceChannels; ++number) {
        const auto value = [&](std::string_view name) {
            return std::string(FindValue(lines, fmt::format("Channel.{}.{}", number, name)).value_or(""));
        };

        SVideoAnalysisTextChannel channel{static_cast<std::uint32_t>(number), value("DetectionType"),
                                          value("Sensitivity"), value("MinimumObjectSize")};
        if (channel.DetectionType.empty()) continue;
        for (std::size_t region = 1; region <= kMaxRegions; ++region) {
            std::string coordinates = value(fmt::format("ROI.{}.Coordinate", region));
            if (coordinates.empty()) break;
            channel.Coordinates.push_back(std::move(coordinates));
        }
        channels.push_back(std::move(channel));
    }
    return channels;
}

std::vector<ipcam::SPointBase<int>> ParseQuadPoints(std::string_view text) {
    const std::vector<std::string_view> numbers = Split(text, ",");
    std::vector<ipcam::SPointBase<int>> points;
    for (std::size_t i = 0; i + 1 < numbers.size() && points.size() < kQuadPoints; i += 2) {
        points.push_back({ParseLeadingInt(numbers[i]).value_or(0), ParseLeadingInt(numbers[i + 1]).value_or(0)});
    }
    return points;
}

std::vector<SVaRegion> RegionsOfTextChannel(const SVideoAnalysisTextChannel& channel, IntPair objectWidthRange) {
    std::vector<SVaRegion> regions;
    for (const std::string& coordinates : channel.Coordinates) {
        regions.push_back({.Roi = static_cast<int>(regions.size()) + 1,
                           .Sensitivity = LevelNameToValue(channel.Sensitivity),
                           .Threshold = RangeStringToPercent(channel.MinimumObjectSize, objectWidthRange),
                           .Rect = RectangleFromPoints(ParseQuadPoints(coordinates))});
    }
    return regions;
}

}  // namespace KORVELPI::ordex2
