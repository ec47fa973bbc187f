/// Short as an ordinary test; `make soak` runs it for SOAK_SECONDS from SOAK_SEED. SOAK_LOG=1 shows the log.
#include <fmt/core.h>
#include <gmock/gmock.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <map>
#include <thread>

#include "camera/net/Socket.h"
#include "e2e/faults/Victim.h"
#include "support/HeapInUse.h"
#include "support/RecordingParser.h"

namespace {

namespace chrono = std::chrono;
using namespace std::chrono_literals;
using test::Victim;

constexpr int kBystander = 1;
constexpr int kVictims = 6;
/// Tables and buffers keep the size of their busiest moment, in the driver and in the libraries of the stand-ins.
constexpr std::size_t kHeapTolerance = 256 << 10;

unsigned long Setting(const char* name, unsigned long fallback) {
    const char* text = std::getenv(name);
    return text ? std::stoul(text) : fallback;
}

/// Of the whole process.
struct Usage {
    std::size_t heap = test::HeapInUse();
    std::ptrdiff_t descriptors = std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
};

class Soak : public testing::Test {
protected:
    Soak() {
        recorder_.listener = [this](const SHostRecord& record) { Hear(record); };
        recorder_.Start();
        recorder_.Host().Configure(sim::GlobalsConfiguration(R"(SecondsPerConnect="10")"));
    }

    /// From no device and no camera, through that much real time of blows, back to none.
    void Run(chrono::seconds length) {
        sim::Camera bystander({.profiles = {{"H.264", {}}}, .audio = std::nullopt});
        clip_ = &bystander.VideoClip(0, 1);
        pictures_ = 0;
        ASSERT_TRUE(test::StartVideo(recorder_, kBystander, bystander));
        std::deque<Victim> victims;
        for (int index = 0; index < kVictims; ++index) {
            const auto generation = index % 3 == 0 ? sim::Generation::First : sim::Generation::Second;
            victims.emplace_back(recorder_, kBystander + 1 + index, generation, random_);
        }
        ASSERT_NO_FATAL_FAILURE(HealAll(victims));

        for (const auto end = chrono::steady_clock::now() + length; chrono::steady_clock::now() < end;) {
            StrikeOrHeal(victims.at(random_() % victims.size()));
            ASSERT_TRUE(Step(chrono::seconds(1 + random_() % 4), chrono::milliseconds(random_() % 100)));
            recorder_.Clear();
        }
        // However the dice fell, there is a gap to fill.
        for (Victim& victim : victims) victim.Kill();
        ASSERT_TRUE(Step(4s, 0ms));
        ASSERT_NO_FATAL_FAILURE(HealAll(victims));

        EXPECT_EQ(bystander.Media().Count("PLAY"), 1U);
        EXPECT_EQ(picturesOutOfTurn_, 0U);
        for (Victim& victim : victims) victim.Remove();
        recorder_.Configure(fmt::format(R"(<Device Number="{}" ipAddress=""/>)", kBystander));
    }

    /// Lets what lingers run out first.
    Usage UsageAtRest() {
        CloseIdleConnections();
        recorder_.Advance(1min);
        recorder_.Clear();
        return {};
    }

    const unsigned long seed_ = Setting("SOAK_SEED", 1);
    std::map<std::string, int> blows_;
    std::atomic<std::size_t> pictures_ = 0;
    std::atomic<int> backfills_ = 0;
    test::Recorder recorder_{test::Recorder::Starts::Later};

private:
    void StrikeOrHeal(Victim& victim) {
        // Mostly healing, or few cameras would stay well for as long as a backfill takes to begin.
        if (random_() % 3 != 0) return victim.Heal();
        const Victim::Blow& blow = Victim::Blows()[random_() % Victim::Blows().size()];
        ++blows_[blow.name];
        (victim.*blow.strike)();
    }

    /// libcurl keeps idle connections for another transfer, which first closes those that their cameras have
    /// closed. How many wait there depends on how the transfers met. A device that nothing answers makes one and
    /// leaves no connection behind.
    void CloseIdleConnections() {
        const sim::ReservedPort unanswered("127.0.0.1", 0);
        const auto failed = [this] { return recorder_.CountLogs("Initial discovery failed"); };
        const int before = failed();
        recorder_.Configure(fmt::format(R"(<Device Number="{}" Enabled="1" ipAddress="127.0.0.1" Port="{}"/>)",
                                        kBystander, unanswered.Number()));
        EXPECT_TRUE(test::WaitUntil([&] { return failed() > before; }));
        recorder_.Configure(fmt::format(R"(<Device Number="{}" ipAddress=""/>)", kBystander));
    }

    /// Moves the driver's clock, but never so fast that the bystander would seem silent.
    [[nodiscard]] bool Step(chrono::seconds step, chrono::milliseconds pause) {
        std::this_thread::sleep_for(pause);
        return test::StreamFor(recorder_, step, {test::VideoAddress(kBystander)});
    }

    /// Every victim must come back and every backfill end. The steps slow down while no backfill does.
    void HealAll(std::deque<Victim>& victims) {
        constexpr int kPatience = 80;
        for (Victim& victim : victims) victim.Heal();
        std::string unwell(victims.size(), 'X');
        for (int idle = 0, ended = backfills_;; ++idle) {
            recorder_.Clear();
            // Those that stream set the pace. A clock that ran ahead of their pictures would have them seem silent,
            // and each gap that this leaves would start one more backfill.
            for (std::size_t index = 0; index < victims.size(); ++index) {
                if (unwell[index] == '.') victims[index].AwaitPicture();
            }
            ASSERT_TRUE(Step(4s, idle * 10ms));
            if (std::exchange(ended, backfills_) != ended) idle = 0;

            unwell.clear();
            for (Victim& victim : victims) unwell += victim.IsWell() ? '.' : 'X';
            const std::string state = test::ReadFile("rimvault_KorvelPI.xml");
            if (unwell.find('X') == unwell.npos && !sim::Element::Parse(state).Find("*")) return;
            ASSERT_LT(idle, kPatience) << "victims: " << unwell << "\n" << state;
        }
    }

    void Hear(const SHostRecord& record) {
        const std::string_view data(static_cast<const char*>(record.payload), record.length);
        if (record.kind == EHostRecordKind::Log) {
            backfills_ += data.find("completed successfully") != data.npos;
            if (verbose_) fmt::print("driver: {}\n", sim::TextOf(record));
        }
        if (record.kind != EHostRecordKind::Video || record.source != test::VideoAddress(kBystander)) return;
        // Start codes and parameter sets may differ from the clip's, the end of a picture does not.
        constexpr std::size_t kTail = 16;
        const std::string& expected = clip_.load()->frames[pictures_++ % clip_.load()->frames.size()].bytes;
        picturesOutOfTurn_ += !data.ends_with(std::string_view(expected).substr(expected.size() - kTail));
    }

    const bool verbose_ = Setting("SOAK_LOG", 0) != 0;
    std::mt19937 random_{seed_};
    std::atomic<const sim::Clip*> clip_ = nullptr;
    std::atomic<std::size_t> picturesOutOfTurn_ = 0;
};

TEST_F(Soak, RandomBlowsSpareTheBystanderAndLeaveNothingBehind) {
    const chrono::seconds length(Setting("SOAK_SECONDS", 12));
    fmt::print("soak: SEED={} SECONDS={}\n", seed_, length.count());
    std::fflush(stdout);

    // The libraries allocate much at their first use, and keep it.
    ASSERT_NO_FATAL_FAILURE(Run(0s));
    const Usage before = UsageAtRest();
    ASSERT_NO_FATAL_FAILURE(Run(length));
    Usage after;
    EXPECT_TRUE(test::WaitUntil([&] {
        after = UsageAtRest();
        return after.descriptors <= before.descriptors && after.heap <= before.heap + kHeapTolerance;
    }));

    const auto files = test::FindRecordings(recorder_.Disk().Folder());
    EXPECT_THAT(files, testing::Not(testing::IsEmpty()));
    for (const auto& file : files) EXPECT_NO_THROW(test::ParseRecording(file)) << file;
    for (const auto& request : recorder_.Disk().Requests()) EXPECT_EQ(request.releases, 1) << request.guid;

    for (const auto& [name, count] : blows_) fmt::print("soak: {} {}\n", count, name);
    fmt::print("soak: {} backfills, {} files, {} pictures of the bystander\n", backfills_.load(), files.size(),
               pictures_.load());
    fmt::print("soak: heap {} -> {} KiB, descriptors {} -> {}\n", before.heap >> 10, after.heap >> 10,
               before.descriptors, after.descriptors);
}

}  // namespace
