#include "host/command/Console.h"

#include <fmt/core.h>

#include <chrono>
#include <cstdio>

namespace sim {

void Say(std::string_view line) {
    static const auto start = std::chrono::steady_clock::now();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    fmt::print("{:6.1f} s  {}\n", elapsed.count(), line);
    std::fflush(stdout);
}

}  // namespace sim
