#include "device/records/ReplyFormats.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "common/Json.h"

namespace KORVELPI {
namespace {

constexpr std::array<std::string_view, 4> kSoundTypes{"Scream", "Gunshot", "Explosion", "GlassBreak"};

/// Nothing when the entry is not enabled, or names a channel that cannot exist.
std::optional<int> EnabledChannel(JsonValue entry) {
    if (!entry["Enable"].IsTrue()) return std::nullopt;
    return entry["Channel"].IsNumber() ? entry["Channel"].Int() : 0;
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
    const JsonDocument document(text);
    const JsonValue root = document.Root();
    if (!root.IsObject()) return false;

    for (const JsonValue entry : root["AudioAnalysis"].Elements()) {
        const auto channel = EnabledChannel(entry);
        if (!channel) continue;
        for (const std::string& name : entry["SoundType"].Texts()) {
            if (std::ranges::find(kSoundTypes, name) == kSoundTypes.end()) continue;
            reply.emplace(fmt::format("AudioAnalysis.Channel.{}.{}", *channel, name), "True");
        }
    }
    for (const JsonValue entry : root["FogDetection"].Elements()) {
        if (const auto channel = EnabledChannel(entry)) {
            reply.emplace(fmt::format("Channel.{}.Enable", *channel), "True");
        }
    }
    return true;
}

}  // namespace KORVELPI
