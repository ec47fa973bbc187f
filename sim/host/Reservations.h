#pragma once

#include <korvelpi/korvelpi.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sim {

/// The recorder's disk space, of which the driver asks for some before it fills a gap. Any thread.
class Reservations {
public:
    struct Request {
        std::string guid;
        long long gigabytes = 0;
        bool granted = false;
        int releases = 0;  ///< 1 once a grant has been given back as it should.
    };

    /// Grants name `folder` for the recordings, and "tmp" in it for work files. Neither is created.
    explicit Reservations(std::filesystem::path folder) : folder_(std::move(folder)) {}

    const std::filesystem::path& Folder() const { return folder_; }
    /// Refuses the next requests, as if the disk were full.
    void Refuse(int times);

    /// Takes every record of the driver. Returns the command document that answers it, when it is a request.
    std::optional<std::string> Hear(const SHostRecord& record);
    /// Oldest first. A release of something that was never asked for counts as a request for nothing.
    std::vector<Request> Requests() const;

private:
    std::string Reserve(const std::string& guid, long long gigabytes);
    void Release(const std::string& guid);

    const std::filesystem::path folder_;
    mutable std::mutex mutex_;
    int refusals_ = 0;
    std::vector<Request> requests_;
};

}  // namespace sim
