#pragma once

#include <filesystem>

namespace sim {

/// Enters the folder where the driver is to keep its files. Without one it makes a private, temporary one: the saved
/// configuration holds the cameras' passwords, which this host only scrambles.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::filesystem::path& folder);
    ~WorkingDirectory();
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    std::filesystem::path temporary_;
};

}  // namespace sim
