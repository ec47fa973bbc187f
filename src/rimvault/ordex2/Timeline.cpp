#include "rimvault/ordex2/Timeline.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <utility>

#include "common/CgiQuery.h"
#include "common/ReplyParsers.h"
#include "common/Text.h"
#include "common/Times.h"

namespace KORVELPI::ordex2 {
namespace {

using detail::SRecordingInterval;
using detail::STimelineResult;

constexpr std::string_view kRecordingCgi = "qvx-cgi/recording.cgi";
constexpr std::chrono::seconds kLongestPiece{300};
constexpr std::chrono::seconds kListedEndResolution{1};
/// Holds two pictures of a camera that records one every five seconds.
constexpr std::chrono::seconds kShortestRemainder{10};
constexpr std::uint64_t kPixelsPerByte = 500;

std::string EscapeSpaces(std::string_view text) {
    return fmt::to_string(fmt::join(Split(text, " "), "%20"));
}

/// "2026-12-19%2010:00:00": the camera expects the colons bare.
std::string QueryTime(WallTime time) {
    std::string text = FormatIso8601Utc(time);
    text.pop_back();
    std::ranges::replace(text, 'T', ' ');
    return EscapeSpaces(text);
}

WallTime WholeSecond(WallTime time) {
    return std::chrono::floor<std::chrono::seconds>(time);
}

/// The gap ends with the camera's first live picture, which may come anywhere in its second; the host records from
/// that picture on. So the gap takes the whole of that second, and the next whole second is the host's.
WallTime LastInstantOfGap(WallTime gapEnd) {
    return WholeSecond(gapEnd) + std::chrono::seconds(1) - WallTime::duration(1);
}

/// At most kLongestPiece after the start, but never so that a piece of a few seconds would be left before `limit`:
/// it could hold a single picture, which tells nothing of where the next one was due.
WallTime PieceEnd(WallTime start, WallTime limit) {
    if (limit - start <= kLongestPiece) return limit;
    if (limit - (start + kLongestPiece) >= kShortestRemainder) return start + kLongestPiece;
    return start + std::chrono::floor<std::chrono::seconds>((limit - start) / 2);
}

/// Gathers lines such as "Channel.0.Result.1.StartTime=2026-12-19 10:02:00", in whatever order they come.
class TimelineBuilder {
public:
    explicit TimelineBuilder(WallTime now) : now_(now) {}

    void ParseTimelineLine(std::string_view line) {
        enum Field { kChannel = 1, kNumber = 3, kKey = 4, kFieldCount = 5 };
        const auto [name, value] = SplitAt(line, '=');
        const std::vector<std::string_view> fields = Split(name, ".");
        if (name.size() == line.size() || fields.size() != kFieldCount) return;

        const std::int64_t channel = ParseLeadingInt64(fields[kChannel]).value_or(0);
        SRecordingInterval& interval =
            Interval(std::in_range<std::uint32_t>(channel) ? static_cast<std::uint32_t>(channel) : 0,
                     static_cast<std::uint32_t>(ParseLeadingInt(fields[kNumber]).value_or(1)));
        if (fields[kKey] == "StartTime") interval.start = ParseTimelineTime(value, now_);
        if (fields[kKey] == "EndTime") interval.end = ParseTimelineTime(value, now_);
        if (fields[kKey] == "Type") interval.type = value;
    }

    Timeline Finish() && {
        for (STimelineResult& result : timeline_) {
            // A recording that has not ended is given no end, and may hold the whole gap: it runs until now.
            for (SRecordingInterval& interval : result.intervals) {
                const bool running = interval.end == WallTime() && interval.start != WallTime();
                if (running) interval.end = std::max(now_, interval.start);
            }
            std::erase_if(result.intervals, [](const auto& interval) { return interval.end <= interval.start; });
        }
        std::erase_if(timeline_, [](const STimelineResult& result) { return result.intervals.empty(); });
        return std::move(timeline_);
    }

private:
    SRecordingInterval& Interval(std::uint32_t channel, std::uint32_t number) {
        const auto [channelAt, newChannel] = channels_.try_emplace(channel, timeline_.size());
        if (newChannel) timeline_.push_back({.channel = channel});
        std::vector<SRecordingInterval>& intervals = timeline_[channelAt->second].intervals;

        const auto [intervalAt, newInterval] = intervals_.try_emplace({channel, number}, intervals.size());
        if (newInterval) intervals.push_back({.number = number});
        return intervals[intervalAt->second];
    }

    const WallTime now_;
    Timeline timeline_;
    /// Positions, since a camera that records on motion lists thousands of recordings.
    std::map<std::uint32_t, std::size_t> channels_;
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::size_t> intervals_;
};

}  // namespace

std::string StorageViewRequest() {
    return CgiQuery(kRecordingCgi, "storage", "view").Text();
}

bool IsStorageEnabled(std::string_view body) {
    return Contains(body, "Enable=True");
}

std::string TimelineRequest(WallTime from, WallTime to) {
    return CgiQuery(kRecordingCgi, "timeline", "view")
        .Add("Type", "All")
        .Append("&FromDate=" + QueryTime(from) + "&ToDate=" + QueryTime(to))
        .Text();
}

Timeline ParseTimelineResponse(std::string_view body, WallTime now) {
    TimelineBuilder builder(now);
    for (const std::string_view line : WholeLines(body)) builder.ParseTimelineLine(line);
    return std::move(builder).Finish();
}

WallTime ParseTimelineTime(std::string_view text, WallTime now) {
    if (text.empty()) return now;
    if (const std::optional<WallTime> utc = ParseIso8601Time(std::string(text) + 'Z')) return *utc;
    return ParseIso8601OrThrow(text);
}

std::size_t CountRecordings(const Timeline& timeline) {
    std::size_t count = 0;
    for (const STimelineResult& result : timeline) count += result.intervals.size();
    return count;
}

WallTime EarliestRecordingStart(const Timeline& timeline, WallTime limit) {
    for (const STimelineResult& result : timeline) {
        for (const SRecordingInterval& interval : result.intervals) limit = std::min(limit, interval.start);
    }
    return limit;
}

WallTime LatestRecordingEnd(const Timeline& timeline) {
    WallTime latest;
    for (const STimelineResult& result : timeline) {
        for (const SRecordingInterval& interval : result.intervals) latest = std::max(latest, interval.end);
    }
    return latest;
}

std::vector<SStretch> Stretches(std::span<const SRecordingInterval> intervals) {
    // Cameras list their recordings in any order.
    std::vector<SStretch> byStart;
    for (const SRecordingInterval& interval : intervals) {
        byStart.push_back({WholeSecond(interval.start), WholeSecond(interval.end), WholeSecond(interval.start)});
    }
    std::ranges::sort(byStart, {}, &SStretch::start);

    std::vector<SStretch> stretches;
    for (const SStretch& recording : byStart) {
        if (stretches.empty() || recording.start > stretches.back().end + kListedEndResolution) {
            stretches.push_back(recording);
        } else {
            stretches.back().end = std::max(stretches.back().end, recording.end);
            stretches.back().latestStart = recording.start;
        }
    }
    return stretches;
}

std::optional<SPiece> NextPiece(std::span<const SRecordingInterval> intervals, const ipcam::SPieceStart& from,
                                WallTime to) {
    // Listings and searches are in whole seconds; only where the piece before ended does a piece keep the fraction,
    // so that the pictures before it stay in the piece before.
    const WallTime exactFrom = from.time;
    const WallTime second = WholeSecond(from.time);
    to = LastInstantOfGap(to);
    for (const SStretch& stretch : Stretches(intervals)) {
        const WallTime reach = stretch.end + kListedEndResolution;
        const bool meets = from.kind != ipcam::EPieceStart::Plain && stretch.start <= second && exactFrom < reach;
        const WallTime start = meets ? exactFrom : std::max(second, stretch.start);
        if (reach <= start) continue;
        // The gap's end is its last instant, where a recording or a meeting may begin.
        if (start > to || exactFrom > to) return std::nullopt;
        const WallTime limit = std::min(to, reach);
        const WallTime end = PieceEnd(WholeSecond(start), limit);
        return SPiece{meets ? from : ipcam::SPieceStart{start}, end, stretch.end, stretch.latestStart, end < limit};
    }
    return std::nullopt;
}

bool EndsGap(const SPiece& piece, WallTime gapEnd) {
    return !piece.meetsNext && piece.end >= LastInstantOfGap(gapEnd);
}

std::uint64_t EstimateRecordingBytes(std::uint32_t width, std::uint32_t height, std::uint32_t frameRate,
                                     std::chrono::seconds duration) {
    return std::uint64_t{width} * height * frameRate * static_cast<std::uint64_t>(duration.count()) / kPixelsPerByte;
}

}  // namespace KORVELPI::ordex2
