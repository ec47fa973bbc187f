/*
 * Runs the server's file conversion from request to finished recording, with real clips in a
 * temporary directory. A test makes a clip, describes it with Request and passes it to Convert,
 * which returns only after the server has been destroyed and its workers are done. The callbacks
 * collect results and log lines under a mutex, and the tests then compare these with the files on
 * disk.
 */
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <mutex>

#include "psfile/PsFile.h"
#include "rimvault/ConvertRequest.h"
#include "rimvault/RimVaultServerImpl.h"
#include "support/Ffmpeg.h"
#include "support/RecordingParser.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using ipcam::PsConvertResult;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr std::int64_t kStartMs = 1'709'622'489'250;  // 2024-03-05 07:08:09.250 UTC

class Conversion : public testing::Test {
protected:
    // The recording's directories and name are made from the start time, and the expected paths
    // are in UTC.
    Conversion() { ::setenv("TZ", "UTC", 1); }

    // Ten pictures a second, so the length in seconds fixes the count that a test expects: "0.5"
    // gives 5 and "2" gives 20.
    static void MakeClip(const std::string& name, const std::string& seconds = "1") {
        test::RunFfmpeg("-f lavfi -i testsrc=s=160x120:r=10:d=" + seconds + " -f lavfi -i sine=d=" + seconds +
                        " -c:v mpeg4 -ac 2 " + name);
    }

    ipcam::SConvertRequest Request(const std::string& source, std::uint32_t channel) {
        return {.pluginId = 0x410000,
                .device = 7,
                .sourcePath = source,
                .baseDirectory = "out",
                .channel = channel,
                .startTime = KORVELPI::WallTime(std::chrono::milliseconds(kStartMs)),
                .recordingType = ipcam::ERecordingType::Event,
                .onComplete = [this](PsConvertResult result) {
                    // Workers may report at the same time. After Convert has returned they are
                    // gone, so the tests read the lists without the lock.
                    const std::lock_guard lock(mutex_);
                    results_.push_back(result);
                }};
    }

    /// The server is destroyed at once, and has to wait for its workers.
    void Convert(const std::vector<ipcam::SConvertRequest>& requests) {
        ipcam::CRimVaultServerImpl server({}, [this](LogLevel level, const std::string& text) {
            // Holds for every test here: a log line of another level fails it.
            EXPECT_EQ(level, LogLevel::Error);
            const std::lock_guard lock(mutex_);
            logs_.push_back(text);
        });
        for (const auto& request : requests) server.ConvertFile(request);
    }

    test::TempDir directory_;
    std::mutex mutex_;
    std::vector<PsConvertResult> results_;
    std::vector<std::string> logs_;
};

TEST_F(Conversion, DownloadsBecomeRecordingsOfTheirChannelsAndAreRemoved) {
    MakeClip("a.mp4");
    fs::copy("a.mp4", "b.mp4");
    auto unreported = Request("b.mp4", 3);
    // A request without a callback still has to be carried out, so there are two recordings but
    // only one result.
    unreported.onComplete = nullptr;
    // This mask would cut a file created with 0644 down to 0600, yet the recording and its index
    // must end up with 0644.
    const mode_t mask = ::umask(0077);
    Convert({Request("a.mp4", 2), unreported});
    ::umask(mask);

    EXPECT_THAT(results_, ElementsAre(PsConvertResult::Success));
    EXPECT_THAT(logs_, IsEmpty());
    EXPECT_FALSE(fs::exists("a.mp4") || fs::exists("b.mp4"));
    EXPECT_TRUE(fs::exists("out/2024/03/05/07/0809-00410703e.ps"));

    // The directories are year, month, day and hour. In the name, 0809 is the minute and second,
    // followed by 0041 from the plugin id, 07 for the device and 02 for the channel.
    const std::string path = "out/2024/03/05/07/0809-00410702e.ps";
    for (const auto& file : {path, path + "i"}) EXPECT_EQ(fs::status(file).permissions(), fs::perms{0644}) << file;
    EXPECT_NO_THROW(test::ParseRecording(path));
    _PSFILE recording;
    ASSERT_EQ(psfile_open(recording, path), psfile::Result::Ok);
    EXPECT_EQ(psfile_get_frame_count(recording, 0), 10U);
    for (const std::uint16_t stream : {0, 16}) {
        _PSFILE_PACKET first{.stream = stream};
        ASSERT_EQ(psfile_read_packet(recording, first), psfile::Result::Ok);
        // Picture and sound both begin at the requested time, down to its 250 ms.
        EXPECT_EQ(psfile_packet_time(first, 1000), kStartMs);
        EXPECT_EQ(first.channel, 2);
        EXPECT_EQ(first.flags, 0x80);
    }
}

TEST_F(Conversion, ALaterConversionOfTheSameNameReplacesTheRecordingOnlyWhenItHoldsAllOfIt) {
    const std::string path = "out/2024/03/05/07/0809-00410702e.ps";
    // The second clip has only 5 pictures, so the recording with 10 stays; the third has 20 and
    // replaces it.
    const std::pair<const char*, std::uint64_t> conversions[] = {{"1", 10}, {"0.5", 10}, {"2", 20}};
    for (const auto& [seconds, pictures] : conversions) {
        // Made anew in each pass, because a successful conversion removes its source.
        MakeClip("a.mp4", seconds);
        Convert({Request("a.mp4", 2)});
        _PSFILE recording;
        ASSERT_EQ(psfile_open(recording, path), psfile::Result::Ok);
        EXPECT_EQ(psfile_get_frame_count(recording, 0), pictures) << seconds;
        // The two entries are the recording and its index, so nothing temporary is left behind.
        EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(path).parent_path()), {}), 2) << seconds;
    }
    EXPECT_THAT(results_, testing::Each(PsConvertResult::Success));
}

TEST_F(Conversion, WhatAKilledConversionLeftBesideTheNameIsSettledBeforeTheNextOneWrites) {
    const std::string name = "2024/03/05/07/0809-00410702e.ps";
    const std::string path = "out/" + name;
    // One conversion left ten pictures under the name, and a later one was killed with twenty beside them.
    for (const auto& [seconds, base] : {std::pair{"1", "earlier"}, std::pair{"2", "killed"}}) {
        MakeClip("a.mp4", seconds);
        auto request = Request("a.mp4", 2);
        // Separate base directories keep the two recordings apart, although their names are the
        // same.
        request.baseDirectory = base;
        Convert({request});
    }
    fs::create_directories(fs::path(path).parent_path());
    for (const std::string index : {"", "i"}) {
        fs::rename("earlier/" + name + index, path + index);
        // The index letter comes after ".pending", so the index is called "….ps.pendingi".
        fs::rename("killed/" + name + index, path + ".pending" + index);
    }

    // Only 5 pictures, so the 20 found below can come only from the pending recording, which took
    // the place of the 10 and was then kept.
    MakeClip("a.mp4", "0.5");
    Convert({Request("a.mp4", 2)});
    _PSFILE recording;
    ASSERT_EQ(psfile_open(recording, path), psfile::Result::Ok);
    EXPECT_EQ(psfile_get_frame_count(recording, 0), 20U);
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(path).parent_path()), {}), 2);
    EXPECT_THAT(results_, testing::Each(PsConvertResult::Success));
}

TEST_F(Conversion, AFailureIsReportedAndKeepsItsSource) {
    test::WriteFile("a\"&.mp4", "no container");
    Convert({Request("a\"&.mp4", 0)});
    EXPECT_THAT(results_, ElementsAre(PsConvertResult::Failure));
    // In the logged name an ampersand stands before each quote and each ampersand: a"&.mp4 becomes
    // a&"&&.mp4.
    EXPECT_THAT(logs_,
                ElementsAre(R"(RimVault psconvert return error code -1 attempting to convert the file '"a&"&&.mp4"')"));
    EXPECT_TRUE(fs::exists("a\"&.mp4"));
}

TEST_F(Conversion, ASourceThatCannotBeRemovedIsLoggedOnceAndStillASuccess) {
    MakeClip("a.mp4");
    // Readable, and not even root can remove it.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen("a.mp4", "rbe"), std::fclose);
    // The path leads to the clip only while the descriptor is open, so the file has to stay open
    // until Convert returns.
    Convert({Request("/proc/self/fd/" + std::to_string(::fileno(file.get())), 0)});
    EXPECT_THAT(results_, ElementsAre(PsConvertResult::Success));
    EXPECT_THAT(logs_,
                ElementsAre(testing::MatchesRegex("RimVault error '.+' attempting to delete the file '\"/proc/.*")));
}

}  // namespace
