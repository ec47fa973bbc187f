#pragma once

#include <korvelpi/korvelpi.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "host/Document.h"

namespace sim {

/// Measures the video and audio that the driver delivers, and writes the video to files. Any thread.
class Streams {
public:
    /// Without a folder nothing is written.
    explicit Streams(std::filesystem::path clipFolder);

    void Hear(const SHostRecord& record);
    /// Prints a line for each stream: its format as the status has it, its rates as measured since the last report.
    void Report(const Element& status);
    bool HadVideo() const;
    /// Says where the clips are. Throws when one could not be written.
    void CloseClips(const Element& status);

private:
    struct Stream {
        bool video = false;
        /// The measurement runs from one frame's time to another's, so it does not depend on when it is reported.
        std::chrono::milliseconds since{};
        std::chrono::milliseconds latest{};
        std::size_t frames = 0;
        std::size_t bytes = 0;
        std::ofstream clip;
    };

    std::filesystem::path ClipPath(std::uint64_t address) const;

    const std::filesystem::path clipFolder_;
    mutable std::mutex mutex_;
    std::map<std::uint64_t, Stream> streams_;  ///< By host address.
};

}  // namespace sim
