/// The driver fills gaps in a recording from the storage of stand-in cameras, through the exports.
#pragma once

#include <fmt/chrono.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "camera/storage/UtcText.h"
#include "e2e/Cameras.h"
#include "support/Ffmpeg.h"
#include "support/FileSizeLimit.h"
#include "support/RecordingParser.h"
#include "support/TempDir.h"

namespace sim {
/// So that a failed comparison of replays shows their ranges.
void PrintTo(const Storage::Replay& replay, std::ostream* out);
}  // namespace sim

namespace test::backfill {

namespace chrono = std::chrono;
using namespace std::chrono_literals;
using chrono::sys_seconds;
using sim::Camera;
using sim::Storage;
using test::WaitUntil;
using testing::ElementsAre;
using testing::FieldsAre;
using testing::IsEmpty;
using State = Storage::Replay::State;
using testing::_;
using Habits = Storage::Habits;

/// A decoded picture.
struct Shot {
    std::string hash;
    bool key = false;

    auto operator<=>(const Shot&) const = default;
};

/// The pictures by their times in milliseconds.
using Footage = std::multimap<std::int64_t, Shot>;

constexpr const char* kTimeline = "msubmenu=timeline";
constexpr const char* kReplayPath = "/recording/play.smp";
constexpr const char* kCompleted = "completed successfully";
constexpr const char* kCreated = "was created";
constexpr const char* kAllCompleted = "RimVault - all operations completed.";
constexpr const char* kWillRetry = "Attempt number 1 failed. The operation will be retried.";
constexpr const char* kGivenUp = "Retry limit has been exceeded. This operation has failed.";
/// In a file's name, for a device that has one input.
constexpr std::uint32_t kWholeDevice = 0x80;
constexpr int kLargeScene = 5;
constexpr int kSync = 1;
constexpr int kPredicted = 2;
constexpr auto kZoneOffset = 5h + 30min;
/// From the last key picture, from just after the last picture, and from the next second.
constexpr std::size_t kAsksPerStop = 3;
/// A camera that stops in the gap's last second, short of the next picture on its cadence but where its listing goes
/// on, is asked once more, from just after its last picture, for a recording that may begin off that cadence.
constexpr std::size_t kAskAtTheGapsEnd = 1;

struct Codec {
    sim::VideoCodec id;
    int streamType;
    const char* format;  ///< ffmpeg's name for the bare stream.
};

/// Few pictures, with a key picture at every whole second.
constexpr sim::VideoFormat Stored(int scene, sim::VideoCodec codec = sim::VideoCodec::H264) {
    const bool large = scene == kLargeScene;
    return {.codec = codec, .frameRate = 3, .frames = large ? 3 : 21, .keyInterval = 3, .noisy = large, .scene = scene};
}

/// A picture every few seconds, each a key picture.
constexpr sim::VideoFormat Sparse(int scene = 4) {
    return {.codec = sim::VideoCodec::H264, .frameRate = 3, .frames = 21, .keyInterval = 1, .scene = scene};
}

/// Thirty pictures a second, a key picture every half second.
constexpr sim::VideoFormat Live(int scene) {
    return {.codec = sim::VideoCodec::H264, .frameRate = 30, .frames = 30, .keyInterval = 15, .scene = scene};
}

/// How often a camera records a picture.
struct Rate {
    sim::VideoFormat format;
    chrono::milliseconds period{};  ///< Between pictures; none takes the format's frame rate.
};

/// Thirty a second with a key picture every half second, one a second with one every third, one every five seconds
/// with one every third: from a recording's first picture on.
constexpr Rate kThirty{Live(1)};
constexpr Rate kOne{Stored(1), 1000ms};
constexpr Rate kFifth{Stored(1), 5000ms};

std::string NameOf(const Rate& rate);
void PrintTo(const Codec& codec, std::ostream* out);
std::int64_t Milliseconds(Storage::Time time);
/// What the camera holds for the time, decoded: from where its seek begins for `from`, before `to`.
Footage Held(Camera& camera, int channel, Storage::Time from, Storage::Time to);
/// ... for a gap that ends in the second `end`: the gap takes all of it, since live video may come back anywhere in
/// it, and the next second is the host's.
Footage HeldForGap(Camera& camera, int channel, Storage::Time from, Storage::Time end);
/// The times of the pictures that `wanted` has and `found` lacks.
std::vector<std::int64_t> Missing(const Footage& wanted, const Footage& found);

/// File names are in local time, which must differ from the pictures' UTC for a test to tell.
struct ForeignZone {
    ForeignZone() {
        setenv("TZ", "KVT-5:30", 1);
        tzset();
    }
};

class Backfill : public testing::Test {
protected:
    Backfill() { Start(); }

    /// It becomes the next device, from 1 on. Returns when it is streaming and known to record.
    Camera& AddCamera(int channels = 1, const test::Access& access = {}) {
        Camera& camera = cameras_.emplace_back(sim::CameraOptions{.cgiVersion = cgiVersion_,
                                                                  .channels = channels,
                                                                  .profiles = {{"Main", {codec_.id}}},
                                                                  .audio = std::nullopt,
                                                                  .storage = true});
        camera.MakeClips();
        camera.Card().SetClock([this] { return chrono::system_clock::now() + ahead_.load(); });
        const int number = static_cast<int>(cameras_.size());
        recorder_.Configure(test::DeviceElement(number, camera, access));
        // Every input streams before a test cuts the camera off: one that connects after the cut seems lost later,
        // which opens a second gap.
        EXPECT_TRUE(WaitUntil([&] {
            const std::vector<sim::Element> inputs = recorder_.Device(number).FindAll("Video/Input");
            return Logged("device is recording") == number && !inputs.empty() &&
                   std::ranges::all_of(inputs, [&](const sim::Element& input) {
                       return LiveFrames(number, std::stoi(input["Number"])) > 0;
                   });
        }));
        return camera;
    }

    /// All cameras leave the network. Returns the second in which they did.
    sys_seconds LoseCamerasFor(chrono::seconds outage) {
        const sys_seconds lost = Now();
        for (Camera& camera : cameras_) {
            camera.Stop();
            camera.Media().ClearLog();
        }
        EXPECT_TRUE(WaitUntil([&] { return SavedState().FindAll("Devices/Device").size() == cameras_.size(); }));
        noticed_ = Now();
        Advance(outage);
        return lost;
    }

    /// The cameras come back on the network and are asked for live video, which they hold back until the driver's
    /// clock is `into` a second; the driver is handed their first picture a few milliseconds later. Returns the
    /// driver's time at that, as the host heard of the gap that it closes.
    Storage::Time ReturnCamerasAt(chrono::milliseconds into) {
        for (Camera& camera : cameras_) {
            camera.Media().HoldPlays();
            camera.Start();
        }
        const auto asked = [this] {
            return std::ranges::all_of(cameras_, [](Camera& camera) { return camera.Media().HeldPlays() > 0; });
        };
        // The driver connects again when its waits, which the clock shortens, are over.
        for (int step = 0; !WaitUntil(asked, 20ms); Advance(1s)) {
            if (++step > 90) {
                ADD_FAILURE() << "The driver did not ask for live video";
                break;
            }
        }
        const Storage::Time now = recorder_.Now();
        Storage::Time release = chrono::floor<chrono::seconds>(now) + into;
        if (release < now) release += 1s;
        Advance(release - now);
        for (Camera& camera : cameras_) camera.Media().ReleasePlays();
        EXPECT_TRUE(WaitUntil([this] { return recorder_.LoggedAt(kCreated).has_value(); }));
        return recorder_.LoggedAt(kCreated).value_or(Storage::Time());
    }

    /// The driver's clock, and with it the cameras'.
    void Advance(chrono::nanoseconds step) {
        recorder_.Advance(step);
        ahead_.store(ahead_.load() + step);
    }

    /// Moves the driver's clock until the condition holds, but never so fast that a camera would seem silent. A camera
    /// that sends in real time sends what falls due in a step only once the step is made, so for one the steps are
    /// shorter than the driver's shortest wait for a next picture.
    [[nodiscard]] bool RunUntil(const std::function<bool()>& done) {
        const bool paced =
            std::ranges::any_of(cameras_, [](Camera& camera) { return camera.Card().GetHabits().sendsInRealTime; });
        // Fill times are measured to the second.
        const chrono::seconds step = paced || std::getenv("BACKFILL_FILL_TIMES") ? 1s : 5s;
        for (const auto deadline = chrono::steady_clock::now() + 90s; !done(); Advance(step)) {
            if (chrono::steady_clock::now() > deadline) return false;
            for (int number = 1; number <= static_cast<int>(cameras_.size()); ++number) {
                const std::size_t before = LiveFrames(number);
                if (!WaitUntil([&] { return !IsContacted(number) || LiveFrames(number) > before; })) return false;
            }
            if (!WaitUntil([this] { return ReplaysAtRest(); })) return false;
            // So that the driver has read what the cameras sent before its clock jumps past its short waits.
            recorder_.Sync();
            if (done()) break;
        }
        return true;
    }

    [[nodiscard]] bool RunUntilLogged(std::string_view text, int times = 1) {
        return RunUntil([&] { return Logged(text) >= times; });
    }

    void Reload() {
        recorder_.Stop();
        asksBeforeReload_ += Asks();
        Start();
    }

    /// As the driver logged it when the camera came back: the gap's last instant, in the second that the search gives.
    sys_seconds LoggedGapEnd() const {
        constexpr std::string_view kEnd = "gap end time ";
        constexpr std::size_t kTimeLength = std::string_view("2026-12-19T10:00:00Z").size();
        for (const std::string& line : recorder_.Logs()) {
            const size_t at = line.find(kEnd);
            if (at == std::string::npos || line.find(kCreated) == std::string::npos) continue;
            if (const auto end = sim::ReadUtc(line.substr(at + kEnd.size(), kTimeLength), "%Y-%m-%dT%H:%M:%SZ")) {
                return *end;
            }
        }
        ADD_FAILURE() << "No gap was created";
        return {};
    }

    /// The gap as the camera's first timeline request gives it: the driver searches a second past the gap's end.
    static std::pair<sys_seconds, sys_seconds> Searched(Camera& camera) {
        const sim::HttpRequest request = camera.Http().Requests(kTimeline).at(0);
        const auto time = [&](const char* name) {
            return sim::ReadUtc(request.Parameter(name), "%Y-%m-%d %H:%M:%S").value();
        };
        return {time("FromDate"), time("ToDate") - 1s};
    }

    /// What the files of one address decode to. Each must be finished, named for its first picture, and in order.
    Footage OnDisk(int device, std::uint32_t subAddress) {
        const std::string suffix = fmt::format("-0041{:02X}{:02X}e.ps", device, subAddress);
        std::vector<std::pair<std::int64_t, bool>> pictures;
        std::string video;
        for (const std::filesystem::path& file : Files()) {
            if (!file.string().ends_with(suffix)) continue;
            const test::ParsedRecording recording = test::ParseRecording(file);
            const std::tm local = fmt::gmtime(Storage::Time(recording.frames.at(0).time + kZoneOffset));
            EXPECT_EQ(file, recorder_.Disk().Folder() / fmt::format("{:%Y/%m/%d/%H/%M%S}{}", local, suffix));
            EXPECT_THAT(recording.streams, ElementsAre(testing::Key(0)));
            EXPECT_THAT(recording.streams.at(0), FieldsAre(codec_.streamType, 0xE0, _, 320, 240, _, _, _, _, 0, 0));
            EXPECT_EQ(recording.frames[0].kind, kSync);

            std::int64_t previous = std::numeric_limits<std::int64_t>::min();
            for (const test::RecordedFrame& frame : recording.frames) {
                const std::int64_t time = Milliseconds(frame.time);
                EXPECT_GT(time, previous) << file;
                previous = time;
                EXPECT_THAT(frame.kind, testing::AnyOf(kSync, kPredicted)) << time;
                pictures.emplace_back(time, frame.kind == kSync);
                video += frame.payload;
                EXPECT_EQ(frame.channel, static_cast<int>(subAddress % kWholeDevice));
                largestPicture_ = std::max(largestPicture_, frame.payload.size());
            }
        }
        const auto hashes = test::FrameHashes(codec_.format, video);
        EXPECT_EQ(hashes.size(), pictures.size());
        Footage footage;
        for (std::size_t at = 0; at < std::min(hashes.size(), pictures.size()); ++at) {
            footage.emplace(pictures[at].first, Shot{hashes[at], pictures[at].second});
        }
        return footage;
    }

    /// With BACKFILL_FILL_TIMES set, prints how long the driver took by its clock from the camera's return until all
    /// its operations had completed, as RunUntil saw it: a figure to compare between versions, not a check.
    void PrintFillTime(Storage::Time returned) const {
        if (!std::getenv("BACKFILL_FILL_TIMES")) return;
        const testing::TestInfo& test = *testing::UnitTest::GetInstance()->current_test_info();
        fmt::print("fill time of {}.{}: {:.0f} s\n", test.test_suite_name(), test.name(),
                   chrono::duration<double>(recorder_.Now() - returned).count());
    }

    void ExpectOnDiskExactly(int device, const Footage& held, std::uint32_t subAddress = kWholeDevice) {
        const Footage written = OnDisk(device, subAddress);
        EXPECT_THAT(held, testing::Not(IsEmpty()));
        EXPECT_THAT(Missing(held, written), IsEmpty());
        EXPECT_EQ(written.size(), held.size());
    }

    /// The one camera's gap is filled once, with every picture that it holds for it, and nothing failed. Returns the
    /// gap as it was searched.
    std::pair<sys_seconds, sys_seconds> ExpectFilledOnceWithoutAFailure(Camera& camera) {
        EXPECT_EQ(Logged(kCompleted), 1);
        EXPECT_EQ(LoggedByBackfill("failed"), 0);
        const auto searched = Searched(camera);
        ExpectOnDiskExactly(1, HeldForGap(camera, 0, searched.first, searched.second));
        return searched;
    }

    /// Every replay that the driver has asked for has been answered, none is being sent (one sent in real time may
    /// wait for the clock), and the driver has seen every connection that the camera closed end.
    bool ReplaysAtRest() {
        int answered = 0;
        for (Camera& camera : cameras_) {
            if (camera.Card().IsSending() || camera.Card().ClosingConnections() > 0) return false;
            for (const sim::RtspRequest& play : camera.Media().Requests("PLAY")) {
                answered += play.url.find(kReplayPath) != std::string::npos;
            }
        }
        return Asks() + asksBeforeReload_ <= answered;
    }

    std::vector<std::filesystem::path> Files() { return test::FindRecordings(recorder_.Disk().Folder()); }
    static sim::Element SavedState() { return sim::Element::Parse(test::ReadFile("rimvault_KorvelPI.xml")); }
    /// Of the one device that is lost, and so the start of its gap.
    static sys_seconds SavedLossTime() {
        return sys_seconds(chrono::seconds(SavedState().Find("Devices/Device").Number("DisconnectTime")));
    }
    /// Neither an operation nor a lost device.
    static bool HasSavedNoWork() { return SavedState() && !SavedState().Find("*"); }
    sys_seconds Now() const { return chrono::floor<chrono::seconds>(recorder_.Now()); }
    int Logged(std::string_view text) const { return recorder_.CountLogs(text); }
    /// Of the backfill's own lines: on a busy machine a camera's other work may fail and be retried.
    int LoggedByBackfill(std::string_view text) const {
        return static_cast<int>(std::ranges::count_if(recorder_.Logs(), [&](const std::string& line) {
            return line.find("RimVault") != std::string::npos && line.find(text) != std::string::npos;
        }));
    }

    std::size_t LiveFrames(int number, int input = 0) const {
        return recorder_.CountFrames(EHostRecordKind::Video, test::VideoAddress(number, input));
    }

    ForeignZone zone_;
    /// How far the fixture has moved the driver's clock, for the cameras' threads. Outlives the cameras.
    std::atomic<chrono::nanoseconds> ahead_{};
    Codec codec_{sim::VideoCodec::H264, 133, "h264"};
    std::string cgiVersion_ = sim::CameraOptions().cgiVersion;
    std::deque<Camera> cameras_;
    test::Recorder recorder_{test::Recorder::Starts::Later};
    sys_seconds noticed_;  ///< By when the driver knew of the loss.
    std::size_t largestPicture_ = 0;

private:
    void Start() {
        recorder_.Start();
        EXPECT_TRUE(recorder_.Host().Configure(sim::GlobalsConfiguration(R"(SecondsPerConnect="1")")));
    }

    bool IsContacted(int number) { return cameras_.at(number - 1).Media().Count() > 0; }

    /// Each piece asks for a replay, and so does each take-up of one that stopped short.
    int Asks() const { return Logged("filling gap") + Logged("; asking again from"); }

    int asksBeforeReload_ = 0;
};

}  // namespace test::backfill
