#pragma once

#include <array>
#include <chrono>
#include <optional>

#include "platform/rtsp/MediaFrames.h"
#include "rtsp/RtspSettings.h"
#include "rtsp/session/TrackKind.h"

/// Gives the frames of one connection their times on the host's clock. One offset serves all tracks, which keeps
/// sound and picture together.
class FrameClock {
public:
    /// Camera times further than this from ours are shifted onto ours.
    static constexpr std::chrono::milliseconds kMaxDrift{60999};

    explicit FrameClock(ETimeSource source) : source_(source) {}

    /// In whole milliseconds.
    KORVELPI::WallTime Stamp(ETrackKind track, const transport::ReceivedFrame& frame, KORVELPI::WallTime now);

private:
    using Time = std::chrono::sys_time<std::chrono::milliseconds>;

    Time ToLocalTime(Time camera, Time now);

    ETimeSource source_;
    std::array<std::optional<KORVELPI::WallTime>, kTrackKinds> firstTimes_;
    std::chrono::milliseconds offset_{};
};
