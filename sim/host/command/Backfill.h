#pragma once

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/Host.h"
#include "host/Reservations.h"

namespace sim {

/// The recorder's side of one backfill: grants the disk space, notes when live video was missing, and looks for that
/// time in the files that the driver wrote. Any thread.
class Backfill {
public:
    /// Unless `quiet`, it prints the driver's notes on the backfill, which are below the level that is always shown.
    Backfill(const std::filesystem::path& folder, bool quiet) : reservations_(folder), quiet_(quiet) {}

    void Hear(const SHostRecord& record);
    void Answer(Host& host);
    /// True once the driver has given its disk space back.
    bool Ended() const;
    /// Lists the recordings, and writes their pictures to the bare stream "gap.video" beside them. Throws when one
    /// is damaged, or when they do not cover the longest pause of the live video.
    void Check() const;

private:
    using Time = std::chrono::system_clock::time_point;

    struct Pause {
        Time from;
        Time to;
    };

    void OnVideo(std::uint64_t source);

    Reservations reservations_;
    const bool quiet_;
    mutable std::mutex mutex_;
    std::vector<std::string> answers_;
    std::unordered_map<std::uint64_t, Time> latestVideo_;  ///< By stream, since the others go on.
    Pause longest_;
};

}  // namespace sim
