/// Splitting, trimming and number reading. Nothing here depends on the locale, which is the host's.
#pragma once

#include <boost/lexical_cast/bad_lexical_cast.hpp>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace KORVELPI {

/// Every one of the separator characters ends a part, so parts may be empty and there is always at least one.
std::vector<std::string_view> Split(std::string_view text, std::string_view separators);
/// Split without the empty parts.
std::vector<std::string_view> Tokenize(std::string_view text, std::string_view separators);
/// Split, with a run of separators counting as one: only the first and the last part may be empty.
inline std::vector<std::string_view> SplitRuns(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> parts = Split(text, separators);
    if (parts.size() > 2) {
        parts.erase(std::remove(parts.begin() + 1, parts.end() - 1, std::string_view()), parts.end() - 1);
    }
    return parts;
}
std::string_view Trim(std::string_view text);
/// Words are parted by white space; a blank text gives an empty one.
std::string_view FirstWord(std::string_view text);
std::string ToLower(std::string_view text);
std::string ToUpper(std::string_view text);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix);

inline bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

/// What stands before and after the first separator; without one, the text and nothing.
inline std::pair<std::string_view, std::string_view> SplitAt(std::string_view text, char separator) {
    const std::size_t at = text.find(separator);
    if (at == std::string_view::npos) return {text, {}};
    return {text.substr(0, at), text.substr(at + 1)};
}

/// The whole text as a decimal number with an optional sign; nothing else, not even a space, is accepted.
std::optional<int> ParseInt(std::string_view text);
std::optional<std::int64_t> ParseInt64(std::string_view text);
/// ParseInt, throwing boost::bad_lexical_cast (which is no std::invalid_argument).
int ToInt(std::string_view text);

/// The number that a text begins with, after white space; what follows is ignored. Nothing when it is out of range.
std::optional<int> ParseLeadingInt(std::string_view text);
std::optional<std::int64_t> ParseLeadingInt64(std::string_view text);
/// Finite numbers only.
std::optional<double> ParseLeadingDouble(std::string_view text);
/// The whole text as a finite number, such as "7.5"; like ParseInt, nothing else is accepted.
std::optional<double> ParseDouble(std::string_view text);

}  // namespace KORVELPI
