/// What the command lines of korvel-host and korvel-camera share. Whatever cannot be used throws.
#pragma once

#include <fmt/core.h>

#include <functional>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sim::cli {

/// Keeps a password off the command line, which every user of the machine can read.
inline constexpr char kPasswordVariable[] = "KORVEL_PASSWORD";

using Value = const std::string&;

struct Option {
    std::string_view name;
    std::string_view value;  ///< Empty for a switch.
    std::string_view help;
    std::function<void(Value)> apply;
};

void ApplyOptions(std::span<const Option> options, std::span<char*> words);
/// One line for each.
std::string DescribeOptions(std::span<const Option> options);

int Number(Value word, int min, int max);
std::string FileText(Value path);
std::string FirstLine(Value path);

template <typename Choice>
Choice Choose(Value word, const std::map<std::string, Choice>& choices) {
    if (!choices.contains(word)) throw std::invalid_argument(fmt::format("'{}' is not a choice", word));
    return choices.at(word);
}

}  // namespace sim::cli
