#include "common/ReplyParsers.h"

#include <tuple>

#include "common/Text.h"

namespace KORVELPI {

std::optional<std::string_view> FindValue(const ReplyMap& reply, std::string_view name) {
    const auto entry = reply.lower_bound(name);
    if (entry == reply.end() || entry->first != name) return std::nullopt;
    return entry->second;
}

std::optional<int> FindLeadingInt(const ReplyMap& reply, std::string_view name) {
    return ParseLeadingInt(FindValue(reply, name).value_or(""));
}

std::optional<int> FindInt(const ReplyMap& reply, std::string_view name) {
    return ParseInt(FindValue(reply, name).value_or(""));
}

std::vector<std::string_view> WholeLines(std::string_view text) {
    constexpr std::string_view kLineEnd = "\r\n";
    std::vector<std::string_view> lines;
    for (std::size_t end = text.find(kLineEnd); end != std::string_view::npos; end = text.find(kLineEnd)) {
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + kLineEnd.size());
    }
    return lines;
}

ReplyMap ParseKeyValueLines(std::string_view text, char separator) {
    ReplyMap reply;
    for (const std::string_view line : WholeLines(text)) {
        if (const std::size_t split = line.find(separator); split != std::string_view::npos) {
            reply.emplace(line.substr(0, split), line.substr(split + 1));
        }
    }
    return reply;
}

void ParseVersionString(SVersion& version, std::string_view text) {
    version = {};
    const auto parts = Split(text, ".");
    version.major = ToInt(parts[0]);
    if (parts.size() > 1) version.minor = ToInt(parts[1]);
    if (parts.size() > 2) version.patch = ToInt(parts[2]);
}

bool VersionAtLeast(const SVersion& version, const SVersion& minimum) {
    return std::tie(version.major, version.minor, version.patch) >=
           std::tie(minimum.major, minimum.minor, minimum.patch);
}

IntPair SplitIntPair(std::string_view text, std::string_view separators) {
    const auto parts = Split(text, separators);
    if (parts.size() != 2) return {0, 0};
    const auto first = ParseInt(parts[0]);
    const auto second = ParseInt(parts[1]);
    if (!first || !second) return {-1, -1};
    return {*first, *second};
}

std::string FormatIntPair(IntPair pair, std::string_view separator) {
    return std::to_string(pair.first).append(separator).append(std::to_string(pair.second));
}

}  // namespace KORVELPI
