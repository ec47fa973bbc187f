/// The replies that describe object, queue and sound detection. An unusable reply gives an empty list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace KORVELPI::ordex2 {

struct SObjectDetectionChannel {
    std::uint32_t Channel = 0;
    std::vector<std::string> ObjectTypes;

    bool operator==(const SObjectDetectionChannel&) const = default;
};

using SAppObjectDetection = SObjectDetectionChannel;

/// The enabled channels that have object types: of the camera's own detection, and of the Veltrix application's.
std::vector<SObjectDetectionChannel> ParseObjectDetectionText(int channelCount, std::string_view text);
std::vector<SAppObjectDetection> ParseAppObjectDetectionJson(int channelCount, std::string_view body);

struct SQueue {
    int Number = 0;
    std::vector<std::string> Levels;

    bool operator==(const SQueue&) const = default;
};

struct SQueueManagementChannel {
    std::uint32_t Channel = 0;
    std::vector<SQueue> Queues;

    bool operator==(const SQueueManagementChannel&) const = default;
};

/// The enabled channels with their enabled queues.
std::vector<SQueueManagementChannel> ParseQueueManagementJson(std::string_view body);

struct SAudioAnalysisConfig {
    std::uint32_t Channel = 0;
    bool Enable = false;
    bool NoiseReduction = false;
    int ThresholdLevel = -1;
    std::vector<std::string> SoundTypes;
    int HandoverIndex = -1;

    bool operator==(const SAudioAnalysisConfig&) const = default;
};

/// Disabled channels are included.
std::vector<SAudioAnalysisConfig> ParseAudioAnalysisJson(std::string_view body);

}  // namespace KORVELPI::ordex2
