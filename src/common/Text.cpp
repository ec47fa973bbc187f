/*
 * Cuts texts into views and reads numbers with std::from_chars. The functions that return string
 * views copy nothing, so the caller's characters must outlive the result. All number readers share
 * ParseNumber, where the extent decides whether text after the number is an error. Case handling
 * changes ASCII letters alone and leaves other bytes as they are.
 */
#include "common/Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace KORVELPI {
namespace {

constexpr std::string_view kWhiteSpace = " \t\r\n\f\v";

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

enum class Extent { Whole, Leading };

template <typename T>
std::optional<T> ParseNumber(std::string_view text, Extent extent) {
    // Only the leading form skips white space: " 5 fps" reads as 5 there, while the whole form
    // refuses even " 5".
    if (extent == Extent::Leading) text = Trim(text);
    // from_chars takes a minus sign only.
    if (text.starts_with('+') && !text.starts_with("+-")) text.remove_prefix(1);
    T value{};
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    // A number too large for T sets ec and is refused, not clamped. In the whole form "12ab" fails
    // because reading stopped at the "a".
    if (result.ec != std::errc() || (extent == Extent::Whole && result.ptr != end)) return std::nullopt;
    // For a double, from_chars also accepts "inf" and "nan"; integers always pass.
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

std::vector<std::string_view> Split(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t end = text.find_first_of(separators);
        // With no separator left, end is npos and substr takes the whole rest. Thus "a,,b" gives
        // "a", "" and "b", and "a," gives "a" and "".
        parts.push_back(text.substr(0, end));
        if (end == std::string_view::npos) return parts;
        text.remove_prefix(end + 1);
    }
}

std::vector<std::string_view> Tokenize(std::string_view text, std::string_view separators) {
    auto parts = Split(text, separators);
    std::erase(parts, std::string_view());
    return parts;
}

std::string_view Trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kWhiteSpace);
    // Without this, a blank text would make substr start at npos, which throws.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

std::string_view FirstWord(std::string_view text) {
    text = Trim(text);
    return text.substr(0, text.find_first_of(kWhiteSpace));
}

std::string ToLower(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), Lower);
    return result;
}

std::string ToUpper(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), Upper);
    return result;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    // The form of std::equal with both ends treats different lengths as unequal and never reads
    // past the shorter text.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) { return Lower(x) == Lower(y); });
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
    // A text shorter than the prefix is cut to itself and then fails on length; an empty prefix
    // matches every text.
    return EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

std::optional<int> ParseInt(std::string_view text) {
    return ParseNumber<int>(text, Extent::Whole);
}

std::optional<std::int64_t> ParseInt64(std::string_view text) {
    return ParseNumber<std::int64_t>(text, Extent::Whole);
}

int ToInt(std::string_view text) {
    const auto value = ParseInt(text);
    if (!value) throw boost::bad_lexical_cast();
    return *value;
}

std::optional<int> ParseLeadingInt(std::string_view text) {
    return ParseNumber<int>(text, Extent::Leading);
}

std::optional<std::int64_t> ParseLeadingInt64(std::string_view text) {
    return ParseNumber<std::int64_t>(text, Extent::Leading);
}

std::optional<double> ParseLeadingDouble(std::string_view text) {
    return ParseNumber<double>(text, Extent::Leading);
}

std::optional<double> ParseDouble(std::string_view text) {
    return ParseNumber<double>(text, Extent::Whole);
}

}  // namespace KORVELPI
