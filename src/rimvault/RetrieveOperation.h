#pragma once

#include <any>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/Clock.h"
#include "rimvault/Guid.h"
#include "rimvault/PieceStart.h"

namespace ipcam {

/// One gap of one device, to be filled from the device's own storage. The engine, the device and the storage
/// protocol share it.
struct SRetrieveOperation {
    enum class State { Runnable, Running, Interrupted, WaitingForRetry, Completing, Finished, Removed };

    std::uint32_t device = 0;
    Guid guid{};
    KORVELPI::WallTime gapStart;  ///< Moves on as pieces are filed.
    KORVELPI::WallTime gapEnd;
    /// Where the gap began, from which the operation's end settles what its attempts left beside its recordings.
    /// None where gapStart is as far back as is known.
    std::optional<KORVELPI::WallTime> firstGapStart;
    /// Where one channel's pieces met inside a stretch at gapStart, its next piece begins there as they met, with
    /// the fraction of a second that a saved gapStart lacks; the other channels begin at gapStart as anywhere.
    struct SSeam {
        /// None in a state saved without it, which leaves the seam to the channel that the search lists last.
        std::optional<std::uint32_t> channel;
        SPieceStart start;

        bool operator==(const SSeam&) const = default;
    };
    std::optional<SSeam> seam;
    int attempts = 0;
    std::chrono::nanoseconds retryDelay = std::chrono::seconds(30);
    State state = State::Runnable;
    bool reservationRequested = false;  ///< The host's answer is awaited.
    bool reservationHeld = false;
    std::string outputDirectory;     ///< This attempt's grant.
    std::string temporaryDirectory;  ///< This attempt's grant.
    /// Where the attempts wrote, saved with the operation so that its end settles what they left there.
    std::string recordingDirectory;
    std::any protocolData;  ///< The storage protocol's own; empty until the search of each attempt.
};

using RetrieveOperationPtr = std::shared_ptr<SRetrieveOperation>;

}  // namespace ipcam
