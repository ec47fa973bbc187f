/*
 * Holds fields as a plain sequence searched from the front, so that they keep their order, and
 * formats such sequences as reply lines.
 */
#include "camera/cgi/Settings.h"

#include <fmt/core.h>

#include <algorithm>

namespace sim {

std::string Settings::Get(std::string_view key) const {
    const auto found = std::ranges::find(fields_, key, &Fields::value_type::first);
    return found == fields_.end() ? "" : found->second;
}

void Settings::Set(const std::string& key, const std::string& value) {
    auto found = std::ranges::find(fields_, key, &Fields::value_type::first);
    // A new key goes to the end, a known one keeps its place. A new key with an empty value is
    // added here and erased again below.
    if (found == fields_.end()) found = fields_.emplace(found, key, "");
    found->second = value;
    if (value.empty()) fields_.erase(found);
}

// The prefix is compared as plain text: "Channel.1" would also match "Channel.10.name".
// ChannelKey(1) gives "Channel.1.", whose last dot prevents that.
void Settings::RemoveAll(std::string_view keyPrefix) {
    std::erase_if(fields_, [keyPrefix](const auto& field) { return field.first.starts_with(keyPrefix); });
}

Fields Settings::All(std::string_view keyPrefix) const {
    Fields chosen = fields_;
    std::erase_if(chosen, [keyPrefix](const auto& field) { return !field.first.starts_with(keyPrefix); });
    return chosen;
}

std::string FormatLines(const Fields& fields, char separator, std::string_view keyPrefix) {
    std::string lines;
    for (const auto& [key, value] : fields) lines += fmt::format("{}{}{}{}\r\n", keyPrefix, key, separator, value);
    return lines;
}

std::string ChannelKey(int channel, std::string_view name) {
    return fmt::format("Channel.{}.{}", channel, name);
}

}  // namespace sim
