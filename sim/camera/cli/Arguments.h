#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>

#include "camera/CameraOptions.h"

namespace sim {

/// The command line of korvel-camera.
struct Arguments {
    CameraOptions camera;
    int count = 1;
    std::chrono::seconds motionPeriod{0};
    std::chrono::seconds outageStart{0};
    std::chrono::seconds outageEnd{0};
    std::chrono::seconds lifetime{0};
    std::optional<std::string> shown;
    bool help = false;
};

/// Throws for an argument that it cannot use.
Arguments ParseArguments(std::span<char*> words);
std::string Usage();

}  // namespace sim
