/*
 * Measures the longest pause in live video and checks that recordings fill it. Hear times the
 * video and queues answers to disk space requests, and Answer sends them. Ended turns true at the
 * first release, and Check compares the pictures in the folder with the pause. mutex_ guards the
 * queue and the pause.
 */
#include "host/command/Backfill.h"

#include <fmt/chrono.h>

#include <algorithm>
#include <fstream>
#include <utility>

#include "host/command/Console.h"
#include "support/RecordingParser.h"

namespace sim {
namespace {

using namespace std::chrono_literals;
using Time = std::chrono::system_clock::time_point;

/// The driver asks for whole seconds, up to its reconnection, which comes a moment before the first live picture.
constexpr auto kTolerance = 2s;

std::string Span(Time from, Time to) {
    return fmt::format("{:%T} to {:%T} UTC", fmt::gmtime(from), fmt::gmtime(to));
}

/// The longest stretch of the range that has none of the times, which are in order.
Time::duration LongestHole(const std::vector<Time>& times, Time from, Time to) {
    Time::duration longest{};
    Time previous = from;
    for (const Time time : times) {
        // Times outside the range move to its ends. For 10 to 20 with times 8, 12, 19 and 25 the
        // steps are 0, 2, 7 and 1, so the result is 7.
        const Time inside = std::clamp(time, from, to);
        longest = std::max(longest, inside - std::exchange(previous, inside));
    }
    // Covers the stretch after the last time; without times it is the whole range.
    return std::max(longest, to - previous);
}

/// Returns the times of the pictures.
std::vector<Time> Unpack(const std::filesystem::path& folder, std::ostream& video) {
    std::vector<Time> times;
    for (const std::filesystem::path& file : test::FindRecordings(folder)) {
        const auto frames = test::ParseRecording(file).frames;
        if (frames.empty()) continue;
        Say(fmt::format("{}: {} pictures, {}", file.string(), frames.size(),
                        Span(frames.front().time, frames.back().time)));
        for (const test::RecordedFrame& frame : frames) {
            times.emplace_back(frame.time);
            video << frame.payload;
        }
    }
    // LongestHole needs the times in order, which several files need not give. The video keeps the
    // order in which the files were found.
    std::ranges::sort(times);
    return times;
}

}  // namespace

void Backfill::Hear(const SHostRecord& record) {
    const std::lock_guard lock(mutex_);
    if (record.kind == EHostRecordKind::Video) OnVideo(record.source);
    if (record.kind == EHostRecordKind::Log && !quiet_ &&
        record.media.value < static_cast<std::uint64_t>(kWarningLevel) &&
        TextOf(record).find("RimVault") != std::string_view::npos) {
        Say(fmt::format("log {}: {}", record.media.value, TextOf(record)));
    }
    if (auto answer = reservations_.Hear(record)) answers_.push_back(std::move(*answer));
}

void Backfill::Answer(Host& host) {
    std::unique_lock lock(mutex_);
    const auto answers = std::exchange(answers_, {});
    // Unlocked before Command, since the driver may send a record during it, and Hear would wait
    // for this mutex.
    lock.unlock();
    for (const std::string& answer : answers) {
        Say("granting disk space in " + reservations_.Folder().string());
        host.Command(answer);
    }
}

bool Backfill::Ended() const {
    return std::ranges::any_of(reservations_.Requests(), [](const auto& request) { return request.releases > 0; });
}

void Backfill::Check() const {
    const std::lock_guard lock(mutex_);
    const auto [from, to] = longest_;
    // A pause counts only once video returns, because OnVideo measures it at the next record.
    if (to - from <= kTolerance) throw std::runtime_error("live video did not go and come back");
    Say("live video was missing from " + Span(from, to));

    std::ofstream video(reservations_.Folder() / "gap.video", std::ios::binary);
    const auto hole = LongestHole(Unpack(reservations_.Folder(), video), from, to);
    const auto seconds = std::chrono::duration<double>(hole).count();
    if (hole > kTolerance)
        throw std::runtime_error(fmt::format("the gap is not filled: {:.1f} s are missing", seconds));
    Say(fmt::format("the gap is filled: the longest time without a picture is now {:.2f} s", seconds));
}

void Backfill::OnVideo(std::uint64_t source) {
    const Time now = std::chrono::system_clock::now();
    // A source's first record inserts now, so its pause is 0. Sources are timed apart, so one
    // stream cannot hide a pause in another. The caller holds mutex_.
    const Time previous = std::exchange(latestVideo_.try_emplace(source, now).first->second, now);
    if (now - previous > longest_.to - longest_.from) longest_ = {previous, now};
}

}  // namespace sim
