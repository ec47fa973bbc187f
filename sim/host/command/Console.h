#pragma once

#include <string_view>

namespace sim {

/// The driver's level for a warning, from which its log lines are printed unless asked otherwise.
inline constexpr int kWarningLevel = 50;

/// Prints a line at once, behind the time since the first one. Any thread.
void Say(std::string_view line);

}  // namespace sim
