#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace sim {

/// `form` is strptime's. Nothing unless the whole text fits it.
std::optional<std::chrono::sys_seconds> ReadUtc(const std::string& text, const char* form);

}  // namespace sim
