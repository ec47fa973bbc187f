/*
 * Turns what a simulated camera has recorded into footage that can be compared with what the
 * driver wrote. Held pairs each recorded picture with the hash of its decoded clip frame, keyed by
 * milliseconds, and HeldForGap widens that to a whole gap. Missing then lists the differences,
 * while the printers and NameOf make results and test names readable.
 */
#include "e2e/Backfill.h"

#include <deque>

#include "support/Ffmpeg.h"

namespace sim {

void PrintTo(const Storage::Replay& replay, std::ostream* out) {
    const auto utc = [](Storage::Time time) {
        // The calendar part has whole seconds only, so the milliseconds are appended: 200 ms past
        // 10:00:00 prints as 10:00:00.200.
        return fmt::format("{:%H:%M:%S}.{:03}", fmt::gmtime(std::chrono::system_clock::to_time_t(time)),
                           test::backfill::Milliseconds(time) % 1000);
    };
    *out << "channel " << replay.channel << " from " << utc(replay.from) << " to " << utc(replay.to) << " state "
         << static_cast<int>(replay.state);
}

}  // namespace sim

namespace test::backfill {

std::string NameOf(const Rate& rate) {
    // A zero period means the format's own rate: kOne gives Every1000ms, kThirty gives 30ASecond.
    if (rate.period != 0ms) return fmt::format("Every{}ms", rate.period.count());
    return fmt::format("{}ASecond", rate.format.frameRate);
}

void PrintTo(const Codec& codec, std::ostream* out) {
    *out << codec.format;
}

std::int64_t Milliseconds(Storage::Time time) {
    return chrono::floor<chrono::milliseconds>(time).time_since_epoch().count();
}

Footage Held(Camera& camera, int channel, Storage::Time from, Storage::Time to) {
    // Kept for the whole process, so each distinct format is decoded once however many tests ask
    // for it.
    static std::deque<std::pair<sim::VideoFormat, std::vector<std::string>>> hashes;
    Footage footage;
    for (const Storage::Picture& picture : camera.Card().Recorded(channel, from, to)) {
        auto known = std::ranges::find(hashes, picture.video, [](const auto& clip) { return clip.first; });
        if (known == hashes.end()) {
            known = hashes.emplace(hashes.end(), picture.video, test::FrameHashes(sim::GetClip(picture.video).path));
        }
        const std::vector<std::string>& clip = known->second;
        // The picture's number indexes the clip's hashes; one past its end throws instead of
        // yielding a wrong hash.
        footage.emplace(Milliseconds(picture.time), Shot{clip.at(picture.number), picture.key});
    }
    return footage;
}

Footage HeldForGap(Camera& camera, int channel, Storage::Time from, Storage::Time end) {
    // Held stops before its end time, so a gap ending in second 5 includes 5.999 but not 6.000.
    return Held(camera, channel, from, end + 1s);
}

std::vector<std::int64_t> Missing(const Footage& wanted, const Footage& found) {
    std::vector<std::int64_t> times;
    for (const auto& picture : wanted) {
        const auto match = found.find(picture.first);
        // A picture at the right time still counts as missing if its hash or key flag differs.
        // Extra pictures in `found` go unreported here; ExpectOnDiskExactly catches them by
        // comparing sizes.
        if (match == found.end() || *match != picture) times.push_back(picture.first);
    }
    return times;
}

}  // namespace test::backfill
