/*
 * Walks the command words, finds each option in a table by its exact name and calls its action;
 * Number, FileText and FirstLine check or read the values for such actions.
 */
#include "cli/CommandLine.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

namespace sim::cli {

void ApplyOptions(std::span<const Option> options, std::span<char*> words) {
    for (size_t at = 0; at < words.size(); ++at) {
        const auto option = std::ranges::find(options, std::string_view(words[at]), &Option::name);
        if (option == options.end()) throw std::invalid_argument(fmt::format("unknown option {}", words[at]));
        // The index moves on only for an option with a value, so apply gets the next word, while a
        // switch gets its own name.
        if (!option->value.empty() && ++at == words.size()) {
            throw std::invalid_argument(fmt::format("{} needs {}", option->name, option->value));
        }
        option->apply(words[at]);
    }
}

std::string DescribeOptions(std::span<const Option> options) {
    std::string text;
    for (const Option& option : options) {
        text += fmt::format("  {:<31} {}\n", fmt::format("{} {}", option.name, option.value), option.help);
    }
    return text;
}

int Number(Value word, int min, int max) {
    int number = 0;
    const char* const end = word.data() + word.size();
    const auto [stop, error] = std::from_chars(word.data(), end, number);
    // "80x" fails since parsing stops at the x, and 70000 with a maximum of 65535 since clamp
    // changes it.
    if (error == std::errc() && stop == end && std::clamp(number, min, max) == number) return number;
    throw std::invalid_argument(fmt::format("'{}' is not a number from {} to {}", word, min, max));
}

std::string FileText(Value path) {
    const std::ifstream file(path);
    if (!file) throw std::invalid_argument("cannot read " + path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string FirstLine(Value path) {
    const std::string text = FileText(path);
    // Without a line break find_first_of gives npos, and substr returns the whole text.
    return text.substr(0, text.find_first_of("\r\n"));
}

}  // namespace sim::cli
