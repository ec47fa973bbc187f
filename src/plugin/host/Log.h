#pragma once

#include <cstdint>

enum class LogLevel : std::uint32_t { Notice = 0, Information = 25, Warning = 50, Error = 75, Critical = 100 };

namespace ipPlugin {

/// Sends one line, cut at 511 characters, to the host's log. Any thread.
[[gnu::format(printf, 2, 3)]] void Log(LogLevel level, const char* format, ...) noexcept;

}  // namespace ipPlugin
