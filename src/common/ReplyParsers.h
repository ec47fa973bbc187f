/// The small text forms of camera replies: key/value lines, versions and number pairs.
#pragma once

#include <compare>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace KORVELPI {

/// A flattened reply. Names may repeat; names and values are kept exactly as they came.
using ReplyMap = std::multimap<std::string, std::string, std::less<>>;

/// The first value of a name; a view into the map.
std::optional<std::string_view> FindValue(const ReplyMap& reply, std::string_view name);
/// The number that it begins with; nothing when the name is absent or its value is no number.
std::optional<int> FindLeadingInt(const ReplyMap& reply, std::string_view name);
/// The whole value as a number; nothing when the name is absent or its value is anything else, such as "1.0".
std::optional<int> FindInt(const ReplyMap& reply, std::string_view name);

/// The lines that end in CR LF, without it. What follows the last one may have been cut short.
std::vector<std::string_view> WholeLines(std::string_view text);
/// Reads "name<separator>value" lines. Only CR LF ends a line; an unterminated last line and a line without the
/// separator are left out.
ReplyMap ParseKeyValueLines(std::string_view text, char separator);

struct SVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;

    bool operator==(const SVersion&) const = default;
};

/// Fills in up to three dotted numbers. A bad one throws boost::bad_lexical_cast, and those before it stay.
void ParseVersionString(SVersion& version, std::string_view text);
bool VersionAtLeast(const SVersion& version, const SVersion& minimum);

/// Width and height, or minimum and maximum.
using IntPair = std::pair<int, int>;

/// (0, 0) unless there are exactly two parts; (-1, -1) when one of the two is no number.
IntPair SplitIntPair(std::string_view text, std::string_view separators);
std::string FormatIntPair(IntPair pair, std::string_view separator);

}  // namespace KORVELPI
