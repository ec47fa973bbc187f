#include "device/records/ReplyFormats.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <limits>
#include <nlohmann/json.hpp>

namespace KORVELPI {
namespace {

using Json = nlohmann::json;

constexpr std::array<std::string_view, 4> kSoundTypes{"Scream", "Gunshot", "Explosion", "GlassBreak"};

/// Empty unless the member is an array.
const Json::array_t& ArrayOf(const Json& object, const char* name) {
    static const Json::array_t none;
    const auto member = object.find(name);
    return member != object.end() && member->is_array() ? member->get_ref<const Json::array_t&>() : none;
}

/// Nothing when the entry is not enabled, or names a channel that cannot exist.
std::optional<int> EnabledChannel(const Json& entry) {
    const auto enable = entry.find("Enable");
    if (enable == entry.end() || !enable->is_boolean() || !enable->get<bool>()) return std::nullopt;

    const auto channel = entry.find("Channel");
    if (channel == entry.end() || !channel->is_number()) return 0;
    const auto number = channel->get<double>();
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(number);
}

}  // namespace

void ParseKeyValueResponse(std::string_view body, char separator, ReplyMap& reply) {
    constexpr std::string_view kLineEnd = "\r\n";
    while (!body.empty()) {
        const std::string_view line = body.substr(0, body.find(kLineEnd));
        if (const auto at = line.find(separator); at != std::string_view::npos) {
            reply.emplace(line.substr(0, at), line.substr(at + 1));
        }
        body.remove_prefix(std::min(body.size(), line.size() + kLineEnd.size()));
    }
}

bool ParseAudioAnalysisJson(std::string_view text, ReplyMap& reply) {
    const Json root = Json::parse(text, nullptr, false);
    if (!root.is_object()) return false;

    for (const Json& entry : ArrayOf(root, "AudioAnalysis")) {
        const auto channel = EnabledChannel(entry);
        if (!channel) continue;
        for (const Json& type : ArrayOf(entry, "SoundType")) {
            const auto* name = type.get_ptr<const std::string*>();
            if (!name || std::ranges::find(kSoundTypes, *name) == kSoundTypes.end()) continue;
            reply.emplace(fmt::format("AudioAnalysis.Channel.{}.{}", *channel, *name), "True");
        }
    }
    for (const Json& entry : ArrayOf(root, "FogDetection")) {
        if (const auto channel = EnabledChannel(entry))
            reply.emplace(fmt::format("Channel.{}.Enable", *channel), "True");
    }
    return true;
}

}  // namespace KORVELPI
