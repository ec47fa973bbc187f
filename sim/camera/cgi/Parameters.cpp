/*
 * Turns request text into checked values and stores them. Each check is a function that throws
 * Refusal for a bad value and otherwise does nothing. ReadParameters runs them over a whole
 * request before it returns, so a caller that stores its result stores either everything or
 * nothing.
 */
#include "camera/cgi/Parameters.h"

#include <fmt/core.h>

#include <algorithm>
#include <charconv>

#include "camera/cgi/Router.h"

namespace sim {

int ReadNumber(std::string_view text, Range range) {
    int number = 0;
    const auto [end, error] = std::from_chars(text.begin(), text.end(), number);
    // The whole text must be the number: empty text, "12a", " 5" and "+5" are refused, as is a
    // number too large for int. Both ends of the range are allowed.
    if (error != std::errc() || end != text.end() || number < range.min || number > range.max) {
        throw Refusal(fmt::format("'{}' is not a number from {} to {}", text, range.min, range.max));
    }
    return number;
}

std::vector<int> ReadNumbers(std::string_view text, Range range) {
    std::vector<int> numbers;
    // The condition includes the end of the text, so that "1," yields an empty last part, which
    // ReadNumber refuses. For "1,2" the position goes 0, 2, 4 and stops.
    for (size_t at = 0; at <= text.size();) {
        const size_t end = std::min(text.find(',', at), text.size());
        numbers.push_back(ReadNumber(text.substr(at, end - at), range));
        at = end + 1;
    }
    return numbers;
}

Check AnyText() {
    return [](const std::string& value) {
        if (value.empty()) throw Refusal("empty value");
    };
}

Check Within(Range range) {
    return [range](const std::string& value) { ReadNumber(value, range); };
}

Check OneOf(std::vector<std::string> choices) {
    return [choices](const std::string& value) {
        if (std::ranges::count(choices, value) == 0) throw Refusal(fmt::format("'{}' is not a choice", value));
    };
}

Check Points(int count, int longerSide) {
    return [count, longerSide](const std::string& value) {
        // Four points need eight numbers. One limit serves x and y alike.
        if (std::ssize(ReadNumbers(value, {0, longerSide})) != 2 * count) {
            throw Refusal(fmt::format("'{}' is not {} points", value, count));
        }
    };
}

Fields ReadParameters(const HttpRequest& request, const Parameters& known) {
    Fields fields;
    for (const auto& [name, value] : request.query) {
        // These select the request and the channel and are read elsewhere.
        if (name == "msubmenu" || name == "action" || name == "Channel") continue;
        const auto parameter = std::ranges::find(known, name, &Parameter::name);
        // Only names that are present are looked at; a known parameter that is absent causes no
        // refusal here.
        if (parameter == known.end()) throw Refusal("unknown parameter " + name);
        parameter->check(value);
        fields.emplace_back(name, value);
    }
    return fields;
}

void StoreInitial(Settings& settings, const Parameters& parameters, const std::string& keyPrefix) {
    for (const Parameter& parameter : parameters) settings.Set(keyPrefix + parameter.name, parameter.initial);
}

// Adds or replaces the given keys and leaves the others alone, so a request may set part of a
// menu.
void Store(Settings& settings, const Fields& fields, const std::string& keyPrefix) {
    for (const auto& [name, value] : fields) settings.Set(keyPrefix + name, value);
}

}  // namespace sim
