/// What is left beside a recording, as the sweep at the end of a backfill finds and settles it.
#include <gmock/gmock.h>

#include <array>
#include <filesystem>

#include "psfile/PsFile.h"
#include "psfile/SideFile.h"
#include "support/TempDir.h"

namespace psfile {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::IsEmpty;

const KORVELPI::WallTime kStart(1'767'225'600s);

/// That many pictures, a quarter of a second apart.
void Record(const std::string& path, std::uint32_t pictures) {
    std::array<_PSFILE_STREAM_DESC, kStreamCount> streams{};
    streams[0] = {.type = StreamType::H264, .id = kFirstVideoStreamId};
    _PSFILE file;
    ASSERT_EQ(psfile_create(file, path, {}, streams), Result::Ok);
    const std::string body(100, 'x');
    for (std::uint32_t number = 0; number < pictures; ++number) {
        _PSFILE_PACKET packet{.kind = number == 0 ? FrameKind::Sync : FrameKind::Predicted,
                              .payload = KORVELPI::AsBytes(body)};
        psfile_packet_set_time(packet, kStart + number * 250ms);
        ASSERT_EQ(psfile_write_packet(file, packet), Result::Ok);
    }
    ASSERT_EQ(psfile_close(file), Result::Ok);
}

std::uint64_t FramesOf(const std::string& path) {
    _PSFILE file;
    return psfile_open(file, path) == Result::Ok ? psfile_get_frame_count(file, kWholeFile) : 0;
}

std::vector<std::string> Files() {
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(".")) files.push_back(entry.path().filename().string());
    std::ranges::sort(files);
    return files;
}

class SideFile : public testing::Test {
protected:
    test::TempDir directory_;
};

TEST_F(SideFile, ASideIndexWithoutItsDataFinishesTheSwapOnlyForANameWithoutAnIndex) {
    // Cut between the renames: the name's data is the side's, whose index is still beside it.
    Record("cut.ps", 8);
    fs::rename("cut.psi", "cut.ps.pendingi");
    // A name with its own index keeps it.
    Record("whole.ps", 3);
    Record("other.ps", 8);
    fs::rename("other.psi", "whole.ps.pendingi");
    fs::remove("other.ps");

    EXPECT_TRUE(SettleSide("cut.ps"));
    EXPECT_TRUE(SettleSide("whole.ps"));
    EXPECT_THAT(Files(), ElementsAre("cut.ps", "cut.psi", "whole.ps", "whole.psi"));
    EXPECT_EQ(FramesOf("cut.ps"), 8U);
    EXPECT_EQ(FramesOf("whole.ps"), 3U);
}

TEST_F(SideFile, TheRecordingsWithSomethingBesideThemAreFoundByEitherSideFile) {
    fs::create_directory("hour");
    for (const char* name : {"a.ps", "a.ps.pending", "a.ps.pendingi", "b.ps", "c.ps.pendingi", "d.ps.pending",
                             ".pending", "e.ps.pending.old"}) {
        test::WriteFile(fs::path("hour") / name, "");
    }
    EXPECT_THAT(RecordingsWithSides("hour"), ElementsAre("hour/a.ps", "hour/c.ps", "hour/d.ps"));
    EXPECT_THAT(RecordingsWithSides("missing"), IsEmpty());
}

}  // namespace
}  // namespace psfile
