#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/command/Console.h"

namespace sim {

/// A camera as a recorder's operator enters it.
struct CameraAccess {
    static constexpr int kHttp = 1;
    static constexpr int kHttpsUnverified = 3;
    static constexpr int kHttps = 4;

    std::string address;  ///< Empty when no camera was named.
    std::optional<int> port;
    int httpConfig = kHttp;
    std::string user = "admin";
    std::optional<std::string> password;
};

/// The command line of korvel-host. Paths are absolute, since the working directory becomes the driver's.
struct HostArguments {
    std::filesystem::path library;
    std::filesystem::path directory;
    std::filesystem::path clipFolder;
    std::filesystem::path backfillFolder;
    CameraAccess camera;
    bool allStreams = false;
    bool pan = false;
    std::vector<std::string> configurations;
    std::vector<std::string> commands;
    std::optional<std::chrono::seconds> lifetime;
    bool verbose = false;
    int logLevel = kWarningLevel;  ///< Of the log lines printed when not verbose.
    bool help = false;
};

/// Asks on the terminal for a camera's password that was not given. Throws for an argument that it cannot use.
HostArguments ParseHostArguments(std::span<char*> words);
std::string HostUsage();

}  // namespace sim
