#include "analytics/ChannelText.h"

#include <fmt/format.h>

#include <iterator>

#include "common/Text.h"

namespace KORVELPI::ordex2 {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
/// With its line end. One long line could otherwise be the value of every channel.
constexpr std::size_t kMaxValueLength = 8192;

}  // namespace

std::optional<SChannelPrefix> FindChannelPrefix(int channel, std::string_view text) {
    std::string prefix = fmt::format("Channel.{}.", channel);
    const std::size_t position = text.find(prefix);
    if (position == std::string_view::npos) return std::nullopt;
    return SChannelPrefix{position, std::move(prefix)};
}

std::optional<std::string_view> FindChannelValue(const SChannelPrefix& channel, std::string_view name,
                                                 std::string_view text) {
    // On the stack: this runs for every event name of every part of the event stream.
    fmt::memory_buffer key;
    fmt::format_to(std::back_inserter(key), "{}{}=", channel.Prefix, name);

    const std::size_t found = text.find(key.data(), channel.Position, key.size());
    if (found == std::string_view::npos) return std::nullopt;
    const std::string_view rest = text.substr(found + key.size(), kMaxValueLength);
    const std::size_t end = rest.find(kLineEnd);
    if (end == std::string_view::npos) return std::nullopt;
    return rest.substr(0, end);
}

std::string_view GetValueAfter(std::string_view text, std::string_view key) {
    const std::size_t found = text.find(key);
    if (found == std::string_view::npos) return {};
    const std::string_view rest = text.substr(found + key.size());
    return rest.substr(0, rest.find(kLineEnd));
}

std::vector<std::string> SplitList(std::string_view list) {
    std::vector<std::string_view> items = Split(list, ",");
    if (items.back().empty()) items.pop_back();
    return {items.begin(), items.end()};
}

bool IsChannelEnabled(const SChannelPrefix& channel, std::string_view text) {
    return Contains(text.substr(channel.Position), channel.Prefix + "Enable=True");
}

std::vector<int> ParseEnableList(int channelCount, std::string_view text) {
    std::vector<int> enabled;
    for (int number = 0; number < channelCount; ++number) {
        const auto channel = FindChannelPrefix(number, text);
        if (!channel) break;
        if (IsChannelEnabled(*channel, text)) enabled.push_back(number);
    }
    return enabled;
}

}  // namespace KORVELPI::ordex2
