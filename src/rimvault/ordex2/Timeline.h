/// What a camera of the second generation says about its own storage, and which stretches of it fill a gap.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/Clock.h"
#include "rimvault/PieceStart.h"

namespace KORVELPI::ordex2 {

namespace detail {

struct SRecordingInterval {
    std::uint32_t number = 0;
    WallTime start;
    WallTime end;
    std::string type;

    bool operator==(const SRecordingInterval&) const = default;
};

/// The recordings of one of the camera's channels.
struct STimelineResult {
    std::uint32_t channel = 0;
    std::vector<SRecordingInterval> intervals;

    bool operator==(const STimelineResult&) const = default;
};

}  // namespace detail

using Timeline = std::vector<detail::STimelineResult>;

/// Recordings that overlap, nest or meet within the listing's second, as the camera holds them: one run of pictures,
/// whose recordings may each end its replay.
struct SStretch {
    WallTime start;
    WallTime end;  ///< As listed.
    /// The latest start of its recordings, where one may begin off the cadence of the one before.
    WallTime latestStart;

    bool operator==(const SStretch&) const = default;
};

/// What one replay asks for. Where two pieces of a stretch meet, they meet at a key picture.
struct SPiece {
    /// In whole seconds, unless it begins where the piece before it ended inside the stretch, and then so.
    ipcam::SPieceStart start;
    WallTime end;  ///< In whole seconds, or the last instant of the gap's last second.
    /// The listed end of its stretch, short of which a replay that has shown it has nothing more is not whole.
    WallTime recordingEnd;
    /// The latest listed start in its stretch.
    WallTime latestRecordingStart;
    /// It goes on to the first key picture at or after `end`, where the next piece begins. Otherwise a picture at
    /// `end` is its own.
    bool meetsNext = false;

    bool operator==(const SPiece&) const = default;
};

std::string StorageViewRequest();
bool IsStorageEnabled(std::string_view body);

std::string TimelineRequest(WallTime from, WallTime to);
/// Channels and recordings in the order of the reply. Recordings that do not end after they start are left out, and
/// so are channels that have no other. An empty time stands for `now`; an unreadable one throws std::invalid_argument.
Timeline ParseTimelineResponse(std::string_view body, WallTime now);
/// ISO 8601, in UTC unless it names a zone.
WallTime ParseTimelineTime(std::string_view text, WallTime now);

std::size_t CountRecordings(const Timeline& timeline);
/// No later than `limit`.
WallTime EarliestRecordingStart(const Timeline& timeline, WallTime limit);
WallTime LatestRecordingEnd(const Timeline& timeline);

/// In whole seconds and in the order of their starts. Listings are in whole seconds, truncated or rounded, so a
/// recording that begins at most a second after another has ended may hold the picture after its last.
std::vector<SStretch> Stretches(std::span<const detail::SRecordingInterval> intervals);
/// The first piece between the two times that begins with recorded video. Each stretch has pieces of its own, which
/// end a second after its listed end at the latest, and the gap with the second in which `to` lies; a break between
/// stretches is left out. Where `from` is where a piece before ended inside its stretch, the next piece of that
/// stretch begins there, as that one ended.
std::optional<SPiece> NextPiece(std::span<const detail::SRecordingInterval> intervals, const ipcam::SPieceStart& from,
                                WallTime to);

/// It has filed what is left of the gap on its channel, up to the end of the second in which the gap ends.
bool EndsGap(const SPiece& piece, WallTime gapEnd);

std::uint64_t EstimateRecordingBytes(std::uint32_t width, std::uint32_t height, std::uint32_t frameRate,
                                     std::chrono::seconds duration);

}  // namespace KORVELPI::ordex2
