#include "analytics/discovery/DetectionParsers.h"

#include <fmt/format.h>

#include <optional>

#include "analytics/ChannelText.h"
#include "common/Json.h"

namespace KORVELPI::ordex2 {
namespace {

constexpr int kNoNumber = -1;

/// The number of a channel or queue that is switched on.
std::optional<int> EnabledNumber(JsonValue entry, const char* member) {
    const int number = entry[member].Int().value_or(kNoNumber);
    if (number == kNoNumber || !entry["Enable"].IsTrue()) return std::nullopt;
    return number;
}

std::vector<SQueue> ReadQueues(JsonValue list) {
    std::vector<SQueue> queues;
    for (const JsonValue entry : list.Elements()) {
        const auto number = EnabledNumber(entry, "Queue");
        if (!number) continue;
        queues.push_back({.Number = *number});
        for (const JsonValue level : entry["QueueLevels"].Elements()) {
            if (std::string name = level["Level"].Text(); !name.empty())
                queues.back().Levels.push_back(std::move(name));
        }
    }
    return queues;
}

void AddObjectTypes(std::vector<SObjectDetectionChannel>& channels, int number, std::string_view types) {
    if (!types.empty()) channels.push_back({static_cast<std::uint32_t>(number), SplitList(types)});
}

}  // namespace

std::vector<SObjectDetectionChannel> ParseObjectDetectionText(int channelCount, std::string_view text) {
    std::vector<SObjectDetectionChannel> channels;
    for (const int number : ParseEnableList(channelCount, text)) {
        const SChannelPrefix prefix = FindChannelPrefix(number, text).value();
        AddObjectTypes(channels, number, FindChannelValue(prefix, "ObjectTypes", text).value_or(""));
    }
    return channels;
}

std::vector<SAppObjectDetection> ParseAppObjectDetectionJson(int channelCount, std::string_view body) {
    const JsonDocument document(body);
    std::vector<SAppObjectDetection> channels;
    int number = 0;
    for (const JsonValue entry : document.Root()["objectDetection"].Elements()) {
        if (number >= channelCount) break;
        if (entry["channel"].Int() == number && entry["enable"].IsTrue()) {
            // One string may hold several types.
            AddObjectTypes(channels, number, fmt::format("{}", fmt::join(entry["objectTypes"].Texts(), ",")));
        }
        ++number;
    }
    return channels;
}

std::vector<SQueueManagementChannel> ParseQueueManagementJson(std::string_view body) {
    const JsonDocument document(body);
    std::vector<SQueueManagementChannel> channels;
    for (const JsonValue entry : document.Root()["QueueManagementSetup"].Elements()) {
        if (const auto number = EnabledNumber(entry, "Channel")) {
            channels.push_back({static_cast<std::uint32_t>(*number), ReadQueues(entry["Queues"])});
        }
    }
    return channels;
}

std::vector<SAudioAnalysisConfig> ParseAudioAnalysisJson(std::string_view body) {
    const JsonDocument document(body);
    std::vector<SAudioAnalysisConfig> channels;
    for (const JsonValue entry : document.Root()["AudioAnalysis"].Elements()) {
        const int number = entry["Channel"].Int().value_or(kNoNumber);
        if (number < 0) continue;
        channels.push_back({.Channel = static_cast<std::uint32_t>(number),
                            .Enable = entry["Enable"].IsTrue(),
                            .NoiseReduction = entry["NoiseReduction"].IsTrue(),
                            .ThresholdLevel = entry["ThresholdLevel"].Int().value_or(kNoNumber),
                            .SoundTypes = entry["SoundType"].Texts(),
                            .HandoverIndex = entry["HandoverIndex"].Int().value_or(kNoNumber)});
    }
    return channels;
}

}  // namespace KORVELPI::ordex2
