/// Splitting, trimming and number reading. Nothing here depends on the locale, which is the host's.
#pragma once

#include <boost/lexical_cast/bad_lexical_cast.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace KORVELPI {

/// Every one of the separator characters ends a part, so parts may be empty and there is always at least one.
std::vector<std::string_view> Split(std::string_view text, std::string_view separators);
/// Split without the empty parts.
std::vector<std::string_view> Tokenize(std::string_view text, std::string_view separators);
std::string_view Trim(std::string_view text);
std::string ToLower(std::string_view text);
std::string ToUpper(std::string_view text);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix);

inline bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

/// The whole text as a decimal number with an optional sign; nothing else, not even a space, is accepted.
std::optional<int> ParseInt(std::string_view text);
std::optional<std::int64_t> ParseInt64(std::string_view text);
/// Finite numbers only.
std::optional<double> ParseDouble(std::string_view text);
/// ParseInt, throwing boost::bad_lexical_cast (which is no std::invalid_argument).
int ToInt(std::string_view text);

/// The number that a text begins with, after white space; what follows is ignored. Nothing when it is out of range.
std::optional<int> ParseLeadingInt(std::string_view text);
std::optional<std::int64_t> ParseLeadingInt64(std::string_view text);
std::optional<double> ParseLeadingDouble(std::string_view text);

}  // namespace KORVELPI
