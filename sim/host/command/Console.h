#pragma once

#include <string_view>

namespace sim {

/// Prints a line at once, behind the time since the first one. Any thread.
void Say(std::string_view line);

}  // namespace sim
