/// The form of the inputs that hold more than one thing: steps, each a line "@@ <verb> <argument>" and its bytes.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

struct Step {
    std::string_view Text() const { return {body.data(), body.size()}; }
    /// The argument as a number of milliseconds, from none to an hour.
    std::chrono::milliseconds Time() const;

    std::string verb;
    std::string argument;
    std::vector<char> body;  ///< A block of its own, so that the sanitizer sees a read past its end.
};

using Script = std::vector<Step>;

/// The line feed before a step's line belongs to that line. Steps beyond a limit are left out.
Script ParseScript(std::string_view text);

/// A file of fuzz/scenes, read once.
const Script& Scene(const std::string& name);

}  // namespace fuzz
