/// Look-ups in the "Channel.<number>.<name>=<value>" lines of replies and event-status parts.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace KORVELPI::ordex2 {

/// Where the lines of one channel begin.
struct SChannelPrefix {
    std::size_t Position = 0;
    std::string Prefix;  ///< "Channel.<number>.", with the point that tells channel 1 from channel 10.
};

/// One entry of a look-up list. The name is the caller's; the value points into the text and is empty for none.
struct SNamedValue {
    std::string_view Name;
    std::string_view Value;
};

std::optional<SChannelPrefix> FindChannelPrefix(int channel, std::string_view text);

/// The value on the first line with that name. A line without its CR LF may have been cut short and does not count.
std::optional<std::string_view> FindChannelValue(const SChannelPrefix& channel, std::string_view name,
                                                 std::string_view text);

/// What follows the first occurrence of `key`, up to CR LF or the end of the text; empty without the key.
std::string_view GetValueAfter(std::string_view text, std::string_view key);

/// The items between the commas. A final comma adds no empty item, and an empty list has none.
std::vector<std::string> SplitList(std::string_view list);

/// Whether the channel has the line "Enable=True".
bool IsChannelEnabled(const SChannelPrefix& channel, std::string_view text);
/// The channels whose detection is switched on, from 0 up to the first one that the text does not mention.
std::vector<int> ParseEnableList(int channelCount, std::string_view text);

}  // namespace KORVELPI::ordex2
