#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "common/Clock.h"

namespace transport {

/// One reading of both clocks, which the protocol logic is given instead of taking its own.
struct Moment {
    static Moment Now() { return {KORVELPI::Clock::Steady(), KORVELPI::Clock::Wall()}; }

    KORVELPI::SteadyTime steady;
    KORVELPI::WallTime wall;
};

/// The time that a count of ticks takes, limited to ten years either way so that no sum of times overflows.
std::chrono::microseconds TicksToTime(std::int64_t ticks, std::uint32_t clockRate);
/// To the nearest tick.
std::int64_t TimeToTicks(std::chrono::nanoseconds time, std::uint32_t clockRate);

/// Turns a track's wrapping RTP timestamps into times: from the first packet's arrival until a sender report
/// gives the camera's own clock.
class MediaClock {
public:
    explicit MediaClock(std::uint32_t clockRate) : clockRate_(clockRate) {}

    /// Takes effect with the next new timestamp, so that the units of one picture keep one time.
    void Synchronize(std::uint32_t timestamp, KORVELPI::WallTime time) { report_ = {timestamp, time}; }
    /// Moves to a packet. After a restart its timestamp means nothing, and the time that has passed counts.
    void Advance(std::uint32_t timestamp, bool restarted, const Moment& arrival);

    /// Of the current packet, or of a unit that many ticks into it.
    KORVELPI::WallTime Time(std::uint32_t offset = 0) const;
    std::chrono::microseconds PlayTime(std::uint32_t offset = 0) const;
    bool IsSynchronized() const { return synchronized_; }

private:
    struct Report {
        std::uint32_t timestamp;
        KORVELPI::WallTime time;
    };

    std::uint32_t clockRate_;
    std::optional<Report> report_;
    std::optional<std::uint32_t> timestamp_;
    KORVELPI::SteadyTime arrival_;
    std::int64_t ticks_ = 0;  ///< Since the first packet.
    std::int64_t anchorTicks_ = 0;
    KORVELPI::WallTime anchorTime_;
    bool synchronized_ = false;
};

}  // namespace transport
