#include <fmt/core.h>
#include <gmock/gmock.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <random>

#include "e2e/Cameras.h"
#include "psfile/PsFile.h"
#include "support/RecordingParser.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kStateFile = "rimvault_KorvelPI.xml";
constexpr const char* kGuid = "5f0e3c1a-7b2d-4e69-9a41-0c8d2b6f7e13";

/// Returns how many frames the file has, each of which must be readable.
std::uint64_t ReadEveryFrame(const std::filesystem::path& path) {
    SCOPED_TRACE(path.string());
    _PSFILE file;
    EXPECT_EQ(psfile_open(file, path), psfile::Result::Ok);
    std::vector<std::uint8_t> buffer(1 << 20);
    const std::uint64_t count = psfile_get_frame_count(file, 0);
    for (std::uint32_t number = 0; number < count; ++number) {
        _PSFILE_PACKET packet{.frameNumber = number, .frameBuffer = buffer};
        EXPECT_EQ(psfile_read_packet(file, packet), psfile::Result::Ok) << number;
    }
    return count;
}

TEST(Kill, InMidSaveAndMidDownloadLosesNoDeviceNoBackfillAndNoRecording) {
    sim::Camera source(test::SmallCamera(sim::Generation::Second));
    sim::Camera switched(test::SmallCamera(sim::Generation::Second));
    test::Recorder recorder;
    ASSERT_TRUE(test::StartVideo(recorder, 1, source));
    ASSERT_TRUE(test::StartVideo(recorder, 2, switched));
    recorder.Stop();

    // A gap too long to be filled here, in files so small that a kill also meets their opening and closing.
    const auto end = std::chrono::floor<std::chrono::seconds>(recorder.Now()) - 1h;
    const auto start = end - 240h;
    const sim::VideoFormat stored{.frameRate = 3, .frames = 21, .keyInterval = 3};
    sim::GetClip(stored);
    for (auto time = start; time < end; time += 10min) source.Card().Add({0, time, time + 10s, stored});
    test::WriteFile(kStateFile, fmt::format(R"(<eRCD><Operations><Operation Device="1" GUID="{}" StartTime="{}" )"
                                            R"(EndTime="{}"/></Operations></eRCD>)",
                                            kGuid, start.time_since_epoch().count(), end.time_since_epoch().count()));

    std::random_device random;
    std::uint64_t frames = 0;
    // The first kill comes as a file is opened. The last waits longer each time, until there are frames to read.
    for (int round = 0; (round < 6 || frames == 0) && !HasFailure(); ++round) {
        ASSERT_LT(round, 12);
        const int microseconds = std::uniform_int_distribution(0, 20'000 * round * round)(random);
        SCOPED_TRACE(fmt::format("round {}, killed after {} us", round, microseconds));
        const int status = std::system(fmt::format("exec '{}' {}", DOOMED_HOST, microseconds).c_str());
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << test::ReadFile("host.log");

        for (const auto& path : test::FindRecordings(recorder.Disk().Folder())) frames += ReadEveryFrame(path);

        recorder.Start();
        recorder.Sync();
        EXPECT_EQ(recorder.Device(1).Number("Port"), source.Http().Port());
        EXPECT_EQ(recorder.Device(1)["password"], source.Options().login.password);
        EXPECT_EQ(recorder.Device(2).Number("Port"), switched.Http().Port());
        // What is saved at the end must come from what was loaded.
        std::filesystem::remove(kStateFile);
        recorder.Stop();
        const sim::Element operation = sim::Element::Parse(test::ReadFile(kStateFile)).Find("Operations/Operation");
        EXPECT_THAT(operation["GUID"], testing::StrCaseEq(kGuid));
        EXPECT_EQ(operation.Number("EndTime"), end.time_since_epoch().count());
    }
}

}  // namespace
