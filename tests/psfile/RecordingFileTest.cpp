/*
 * Records frames to a .ps data file and its .psi index, then reads them back after a normal close,
 * a kill, a full disk, a damaged byte or a merge into one container. Most tests go through the
 * same helpers: Write creates a file and leaves it open, Record also closes it, and ReadAll turns
 * what the reader returns back into Frame values that compare directly with the input. Byte
 * offsets and sizes are checked as well, since they are part of the format. The last tests cover
 * the naming of files and hour folders by local time.
 */
#include <gmock/gmock.h>

#include <csignal>
#include <fstream>

#include "common/Times.h"
#include "psfile/CombinedFile.h"
#include "psfile/PsFile.h"
#include "psfile/RecordingNames.h"
#include "support/FileSizeLimit.h"
#include "support/RecordingParser.h"
#include "support/TempDir.h"

namespace psfile {
namespace {

using namespace std::chrono_literals;
using KORVELPI::WallTime;
using testing::ElementsAre;

// It is 40 ms before midnight UTC, so the frame at 20 ms still belongs to the old day and the one
// at 40 ms falls exactly on 00:00:00.000 of the next.
const WallTime kStart = KORVELPI::ParseIso8601OrThrow("2026-03-10T23:59:59.960Z");
// Frames start after the stream table, whose 32 entries of 58 bytes begin at 122: 122 + 32 * 58 =
// 1978.
constexpr std::size_t kDataBase = 1978;

// A packet in comparable form: the time is relative to kStart and the payload is owned, so a Frame
// outlives the buffer it was read from.
struct Frame {
    std::uint16_t stream;
    FrameKind kind;
    std::chrono::milliseconds at;
    std::string payload;
    std::uint16_t presentationOffset = 0;

    bool operator==(const Frame&) const = default;
};

void PrintTo(const Frame& frame, std::ostream* out) {
    *out << "stream " << frame.stream << " at " << frame.at.count() << " ms, " << frame.payload.size() << " bytes";
}

/// Two video streams and audio, over midnight, with a pause and a picture above 2 MiB.
const std::vector<Frame> kFrames = {
    {0, FrameKind::Sync, 0ms, std::string(100, 'a')},
    {16, FrameKind::Audio, 20ms, std::string(160, 'b')},
    {0, FrameKind::Predicted, 40ms, std::string(3'000'001, 'c'), 80},
    {1, FrameKind::Sync, 50ms, ""},
    {0, FrameKind::BiPredicted, 1040ms, std::string(32, 'd')},
    {0, FrameKind::Sync, 2041ms, "e"},
    {16, FrameKind::Audio, 3050ms, "f"},
};

std::vector<_PSFILE_STREAM_DESC> Streams() {
    // Entries left at their defaults are unused streams, and a packet for one of them is refused.
    std::vector<_PSFILE_STREAM_DESC> streams(kStreamCount);
    streams[0] = {.type = StreamType::H264, .id = 0xE0, .name = std::string(32, 'n'), .width16 = 120, .height16 = 67};
    streams[1] = {.type = StreamType::MotionJpeg, .id = 0xE1};
    streams[16] = {.type = StreamType::Aac, .id = 0xC0, .stereo = true, .frameSize = 1024, .sampleRate = 44100};
    return streams;
}

// The packet's payload only points into the frame's string, so the frame has to outlive the
// packet.
_PSFILE_PACKET PacketOf(const Frame& frame) {
    _PSFILE_PACKET packet{.stream = frame.stream,
                          .kind = frame.kind,
                          .presentationOffset = frame.presentationOffset,
                          .payload = KORVELPI::AsBytes(frame.payload)};
    psfile_packet_set_time(packet, kStart + frame.at);
    return packet;
}

// The file stays open for the caller to close, measure or abandon. A failed ASSERT returns from
// this helper only, not from the test that called it.
void Write(_PSFILE& file, const std::string& path, const std::vector<Frame>& frames, std::int64_t expectedSize = 0) {
    ASSERT_EQ(psfile_create(file, path, {}, Streams(), expectedSize), Result::Ok);
    for (const Frame& frame : frames) ASSERT_EQ(psfile_write_packet(file, PacketOf(frame)), Result::Ok);
}

void Record(const std::string& path, const std::vector<Frame>& frames = kFrames) {
    _PSFILE file;
    Write(file, path, frames);
    ASSERT_EQ(psfile_close(file), Result::Ok);
}

Frame FrameOf(const _PSFILE_PACKET& packet) {
    // Asking for 1000 units per second gives milliseconds since the epoch, which undoes the time
    // setting in PacketOf.
    const WallTime time{std::chrono::milliseconds(psfile_packet_time(packet, 1000))};
    return {packet.stream, packet.kind, std::chrono::duration_cast<std::chrono::milliseconds>(time - kStart),
            std::string(KORVELPI::AsText(packet.payload)), packet.presentationOffset};
}

std::vector<Frame> ReadAll(_PSFILE& file, std::uint16_t stream = kWholeFile) {
    // Large enough for the longest frame and reused for each read; FrameOf copies the payload out
    // before the next read overwrites it.
    std::vector<std::uint8_t> buffer(kMaxFrameLength);
    std::vector<Frame> frames;
    for (std::uint32_t number = 0; number < psfile_get_frame_count(file, stream); ++number) {
        _PSFILE_PACKET packet{.stream = stream, .frameNumber = number, .frameBuffer = buffer};
        // Unreadable frames are skipped, so the size of the result is the number of frames that
        // survived. Frame numbers count within the given stream, or over the whole file for
        // kWholeFile.
        if (psfile_read_packet(file, packet) == Result::Ok) frames.push_back(FrameOf(packet));
    }
    return frames;
}

/// "<stream> <first second>-<last second>" of every range.
std::vector<std::string> Ranges(const _PSFILE& file) {
    std::vector<std::string> ranges;
    // The number of ranges collected so far is the index of the next one, and the first result
    // other than Ok ends the loop.
    for (_PSFILE_RANGE_INFO range; psfile_read_range(file, ranges.size(), range) == Result::Ok;) {
        ranges.push_back(std::to_string(range.stream) + " " + std::to_string(range.first.tm_sec) + "-" +
                         std::to_string(range.last.tm_sec));
    }
    return ranges;
}

void Patch(const std::string& path, std::size_t offset, std::string_view bytes) {
    // Opening for both input and output keeps the existing content, so just these bytes change.
    // The temporary stream writes them out when it is destroyed at the end of the statement.
    std::fstream(path, std::ios::in | std::ios::out | std::ios::binary).seekp(static_cast<long>(offset)) << bytes;
}

class RecordingFile : public testing::Test {
protected:
    test::TempDir directory_;
    _PSFILE file_;
};

TEST_F(RecordingFile, EveryByteIsWhereTheHostExpectsIt) {
    Write(file_, "a.ps", kFrames, 30'000'000);
    // Measured while the file is still open: the expected size of 30,000,000 has already reserved
    // far more than the roughly 3 MB of frames need.
    EXPECT_EQ(std::filesystem::file_size("a.ps"), 19'513'344U);
    ASSERT_EQ(psfile_close(file_), Result::Ok);

    std::vector<Frame> parsed;
    // The frames are read by the tests' own parser, so a mistake shared by the library's writer
    // and reader would still show.
    for (const test::RecordedFrame& frame : test::ParseRecording("a.ps").frames) {
        parsed.push_back({static_cast<std::uint16_t>(frame.stream), static_cast<FrameKind>(frame.kind),
                          std::chrono::floor<std::chrono::milliseconds>(frame.time - kStart), frame.payload,
                          static_cast<std::uint16_t>(frame.presentationOffset.count())});
    }
    EXPECT_EQ(parsed, kFrames);

    const std::string data = test::ReadFile("a.ps");
    // Stream 16's table entry starts at 122 + 16 * 58 = 1050. The length is given because the
    // bytes include zeros, which would otherwise end the literal early.
    EXPECT_EQ(data.substr(122 + 16 * 58, 8), std::string("\x94\xC0\x00\x36\x04\x00\xAC\x4C", 8));
    EXPECT_EQ(data.substr(kDataBase + 19, 13), "\x0F\x8B\xFF\xFF\xFF\x80\x08\xA0\x1D\xC0\xDC\x6A\x34");
}

TEST_F(RecordingFile, ClosedKilledAndUnindexedFilesReadBackTheSame) {
    Record("closed.ps");
    // The statement runs in a child process, and SIGKILL leaves no chance for a close or a
    // destructor. What the test reads later is what had reached the files by then.
    EXPECT_EXIT(
        {
            Write(file_, "killed.ps", kFrames);
            std::raise(SIGKILL);
        },
        testing::KilledBySignal(SIGKILL), "");
    // Killed between the ranges and the header.
    Record("closing.ps");
    // The index header takes 1088 bytes. Putting the killed file's header over a properly closed
    // index leaves the ranges in place under a header that was not finished.
    Patch("closing.psi", 0, test::ReadFile("killed.psi").substr(0, 1088));
    // This copy has no index, so its frames must be found from the data alone, and the 64 bytes of
    // filler at the end must not be taken for another frame.
    test::WriteFile("bare.ps", test::ReadFile("closed.ps") + std::string(64, '\xA0'));

    for (const std::string name : {"closed.ps", "killed.ps", "closing.ps", "bare.ps"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(psfile_open(file_, name), Result::Ok);
        EXPECT_EQ(psfile_get_frame_count(file_, kWholeFile), kFrames.size());
        EXPECT_EQ(ReadAll(file_), kFrames);
        EXPECT_THAT(ReadAll(file_, 16), ElementsAre(kFrames[1], kFrames[6]));

        _PSFILE_PACKET first;
        _PSFILE_PACKET last;
        ASSERT_EQ(psfile_get_time_range(file_, 1, first, last), Result::Ok);
        EXPECT_EQ(FrameOf(last).at, 50ms);
        const std::int64_t start = KORVELPI::UnixSeconds(kStart);
        // The pairs fit one rule: take the first frame at or after the given second, then step
        // back to the nearest sync frame. Start + 2 is 00:00:01, where frame 4 lies, and the sync
        // frame before it is 3. After the last frame the result is the frame count, 7.
        const std::pair<int, int> syncFrames[] = {{-1, 0}, {1, 0}, {2, 3}, {3, 5}, {5, 7}};
        for (const auto& [second, frame] : syncFrames) EXPECT_EQ(psfile_find_sync_frame(file_, start + second), frame);

        _PSFILE_STREAM_DESC stream;
        for (const std::uint16_t index : {0, 16}) {
            ASSERT_EQ(psfile_get_stream_info(file_, index, stream), Result::Ok);
            EXPECT_EQ(stream, Streams()[index]);
        }
        if (name == "bare.ps") continue;
        // Stream 0 steps by exactly 1000 ms from frame 2 to frame 4 and stays in one range. The
        // next step, to frame 5, is 1001 ms and begins a new one.
        EXPECT_THAT(Ranges(file_), ElementsAre("0 59-1", "16 59-59", "0 2-2", "1 0-0", "16 3-3"));
    }
}

TEST_F(RecordingFile, AMergedReadReachesAnyFrameFromAnyOther) {
    Record("a.ps");
    ASSERT_EQ(psfile_open(file_, "a.ps"), Result::Ok);
    // A repeated stream and one that does not exist must change nothing: the merged sequence is
    // still the three frames of streams 16 and 1.
    const std::uint16_t streams[] = {16, 1, 16, 99};
    const std::chrono::milliseconds times[] = {20ms, 50ms, 3050ms};
    // The order covers steps forward and back, a repeat and jumps across the middle, so a read
    // cannot depend on having just read its neighbour.
    for (const std::uint32_t target : {0, 1, 2, 2, 1, 0, 2, 0}) {
        _PSFILE_PACKET packet{.frameNumber = target};
        ASSERT_EQ(psfile_read_next_packet(file_, packet, streams), Result::Ok);
        EXPECT_EQ(FrameOf(packet).at, times[target]);
        // The number goes in as a position in the merged sequence and comes back as a position in
        // the frame's own stream. Merged frame 2 is the second frame of stream 16, hence 1.
        EXPECT_EQ(packet.frameNumber, target == 2 ? 1U : 0U);
        EXPECT_EQ(psfile_get_read_position(file_, streams), target);
    }
    // Positions run from 0 to 2, so 3 is the first one past the end.
    _PSFILE_PACKET beyond{.frameNumber = 3};
    EXPECT_EQ(psfile_read_next_packet(file_, beyond, streams), Result::BadArgument);
}

TEST_F(RecordingFile, OnAFullDiskTheIndexListsWholeFramesOnly) {
    // The first fills the data file's share of the limit, the second the index's.
    const std::pair<std::size_t, rlim_t> cases[] = {{1000, 6000}, {0, 2100}};
    for (const auto& [size, limit] : cases) {
        const Frame frame{0, FrameKind::Sync, 0ms, std::string(size, 'x')};
        std::size_t written = 0;
        Result closed{};
        {
            const test::FileSizeLimit full(limit);
            Write(file_, "a.ps", {});
            while (psfile_write_packet(file_, PacketOf(frame)) == Result::Ok) ++written;
            // The close reports the failure too, so a caller that ignored the write's result still
            // learns of it. The limit is lifted after this, before the file is opened again.
            closed = psfile_close(file_);
        }
        EXPECT_EQ(closed, Result::WriteFailed);
        ASSERT_EQ(psfile_open(file_, "a.ps"), Result::Ok);
        EXPECT_EQ(written, 3U);
        EXPECT_EQ(psfile_get_frame_count(file_, kWholeFile), written);
        EXPECT_EQ(ReadAll(file_), std::vector(written, frame));
        // A frame is a 32-byte header plus its payload, rounded up to a multiple of 32: 1000 bytes
        // become 1032 and then 1056, and an empty payload takes 32. The exact size shows that no
        // part of the failed frame stays behind.
        EXPECT_EQ(std::filesystem::file_size("a.ps"), kDataBase + written * ((size + 63) / 32 * 32));
    }
}

TEST_F(RecordingFile, WhatCannotBeStoredIsRefusedAndLeavesNoTrace) {
    Write(file_, "a.ps", {});
    std::vector<std::uint8_t> bytes(kMaxFrameLength);
    // Each function spoils one thing in a packet that is otherwise accepted. Stream 32 is past the
    // table and 17 is unused. The payload of kMaxFrameLength - 31 bytes is one too long once the
    // 32-byte header is added, and a length of 31 is shorter than that header.
    const std::function<void(_PSFILE_PACKET&)> spoilers[] = {
        [](auto& packet) { packet.stream = 32; },
        [](auto& packet) { packet.stream = 17; },
        [](auto& packet) { packet.year = 1999; },
        [](auto& packet) { packet.year = 2128; },
        [&](auto& packet) { packet.items = std::span(bytes).first(90); },
        [&](auto& packet) { packet.items = std::span(bytes).first(4); },
        [&](auto& packet) { packet.payload = std::span(bytes).subspan(31); },
        [&](auto& packet) { packet.frameBuffer = std::span(bytes).first(32), packet.length = 64; },
        [&](auto& packet) { packet.frameBuffer = bytes, packet.length = 31; },
    };
    for (const auto& spoil : spoilers) {
        _PSFILE_PACKET packet = PacketOf(kFrames[0]);
        spoil(packet);
        // The pointer difference is the spoiler's position in the array, printed to identify a
        // failing case.
        EXPECT_EQ(psfile_write_packet(file_, packet), Result::BadArgument) << &spoil - spoilers;
    }
    EXPECT_EQ(psfile_write_raw_frame(file_, std::span(bytes).first(16)), Result::BadArgument);
    // The total is the empty data file's 1978 bytes plus the index header's 1088, so none of the
    // refused frames added anything.
    EXPECT_EQ(psfile_get_total_size(file_), kDataBase + 1088);

    EXPECT_EQ(psfile_create(file_, "a.ps", {.flag = 1}, Streams()), Result::BadArgument);
    // The refused create must not have touched the file that already has this name.
    EXPECT_EQ(std::filesystem::file_size("a.ps"), kDataBase);
    EXPECT_EQ(psfile_create(file_, "missing/a.ps", {}, Streams()), Result::OpenFailed);
}

TEST_F(RecordingFile, FramesThatWereReadCanBeWrittenAgainWholeOrRaw) {
    std::vector<std::uint8_t> items = {1, 0x82, 0xFC};
    Write(file_, "a.ps", {kFrames[0]});
    _PSFILE_PACKET withItems = PacketOf(kFrames[1]);
    withItems.items = items;
    ASSERT_EQ(psfile_write_packet(file_, withItems), Result::Ok);
    psfile_close(file_);
    ASSERT_EQ(psfile_open(file_, "a.ps"), Result::Ok);

    _PSFILE whole;
    _PSFILE raw;
    Write(whole, "whole.ps", {});
    Write(raw, "raw.ps", {});
    std::vector<std::uint8_t> buffer(256);
    // Room for more than the three bytes stored. The reader narrows the packet's items to what the
    // frame holds, which is nothing for frame 0, so the packet is built anew for each read.
    std::vector<std::uint8_t> itemsRead(9);
    for (const std::uint32_t number : {0, 1}) {
        _PSFILE_PACKET packet{.stream = kWholeFile, .frameNumber = number, .frameBuffer = buffer, .items = itemsRead};
        ASSERT_EQ(psfile_read_packet(file_, packet), Result::Ok);
        EXPECT_THAT(packet.items, testing::ElementsAreArray(number == 0 ? decltype(items)() : items));
        EXPECT_EQ(psfile_write_packet(whole, packet), Result::Ok);
        // A raw frame goes out with its padding, so the length is rounded up to 32. Frame 0 has 32
        // + 100 = 132 bytes and 160 are written.
        EXPECT_EQ(psfile_write_raw_frame(raw, std::span(buffer).first((packet.length + 31) / 32 * 32)), Result::Ok);
    }
    // Both copies must be closed before the comparison, as the source was, or their indexes would
    // not be in the same final state.
    psfile_close(whole);
    psfile_close(raw);
    for (const std::string copy : {"whole.ps", "raw.ps"}) {
        EXPECT_EQ(test::ReadFile(copy), test::ReadFile("a.ps")) << copy;
        EXPECT_EQ(test::ReadFile(copy + "i"), test::ReadFile("a.psi")) << copy;
    }
}

TEST_F(RecordingFile, TheStreamTableThatWasReadIsWrittenAgainAsItWas) {
    Record("a.ps");
    ASSERT_EQ(psfile_open(file_, "a.ps"), Result::Ok);
    std::vector<_PSFILE_STREAM_DESC> streams(kStreamCount);
    for (std::uint16_t stream = 0; stream < kStreamCount; ++stream) {
        ASSERT_EQ(psfile_get_stream_info(file_, stream, streams[stream]), Result::Ok);
    }
    // What the reader says of an unused audio stream.
    EXPECT_EQ(streams[17].sampleRate, 8000);

    _PSFILE copy;
    // Unused entries go back in with the values the reader filled in, such as that sample rate,
    // and must still be accepted and stored as unused.
    ASSERT_EQ(psfile_create(copy, "b.ps", {}, streams), Result::Ok);
    ASSERT_EQ(psfile_close(copy), Result::Ok);
    // The copy has no frames, so it equals just the part of the source in front of the first
    // frame.
    EXPECT_EQ(test::ReadFile("b.ps"), test::ReadFile("a.ps").substr(0, kDataBase));
    EXPECT_NO_THROW(test::ParseRecording("b.ps"));
}

TEST_F(RecordingFile, DamageIsReportedAndCostsOnlyWhatItTouches) {
    // Damage to a file's own tables stops the open, while damage to one frame or one entry costs
    // that frame and leaves 6 of the 7. The byte 0x20 makes the stream number 32, one past the
    // table.
    const struct {
        const char* file;
        std::size_t offset;
        std::string bytes;
        Result open;
        std::size_t readable;
    } cases[] = {
        {"a.ps", 20, "\x07\xA5", Result::ReadFailed, 0},   // The map's length.
        {"a.ps", 24, "\xFF\xFF", Result::ReadFailed, 0},   // The file information's.
        {"a.ps", kDataBase + 8, "\xFF", Result::Ok, 6},    // A frame header's.
        {"a.psi", 12, "\x10", Result::BadArgument, 0},     // The size of an entry.
        {"a.psi", 23, "\x7F", Result::ReadFailed, 0},      // The frame count.
        {"a.psi", 1088 + 32, "\x20", Result::Ok, 6},       // An entry's stream.
        {"a.psi", 1088 + 32 + 15, "\x7F", Result::Ok, 6},  // Its offset.
    };
    for (const auto& c : cases) {
        // Both files are written afresh for each case, so the damage does not add up.
        Record("a.ps");
        Patch(c.file, c.offset, c.bytes);
        EXPECT_EQ(psfile_open(file_, "a.ps"), c.open) << c.file << c.offset;
        // Reading goes ahead after a failed open as well: the file object must then hold no
        // frames, not those of the previous case.
        EXPECT_EQ(ReadAll(file_).size(), c.readable) << c.file << c.offset;
    }
}

TEST_F(RecordingFile, ACombinedFileIsReadInPlace) {
    Record("a.ps");
    test::WriteFile("player", "lead-in");
    for (const bool longHeader : {false, true}) {
        ContainerParts parts;
        psfile_container_set_parts(parts, std::fopen("player", "rb"), std::fopen("a.ps", "rb"),
                                   std::fopen("a.psi", "rb"), nullptr);
        EXPECT_EQ(psfile_container_write(parts, std::fopen("all", "wb"), longHeader, 77, 9), ContainerResult::Ok);
        // Writes to /dev/full fail for lack of space. The same parts have just been copied once,
        // so they must be usable for a second pass.
        EXPECT_NE(psfile_container_write(parts, std::fopen("/dev/full", "wb"), longHeader, 77, 9), ContainerResult::Ok);
        psfile_container_close_parts(parts);

        const std::string all = test::ReadFile("all");
        // The container's header follows the 7 bytes of "lead-in". It begins with the index
        // offset, and the data offset comes after 4 more bytes.
        KORVELPI::ByteReader header(KORVELPI::AsBytes(all).subspan(7));
        const std::uint32_t indexOffset = header.U32Le();
        header.Skip(4);
        // The index follows the header directly, so the offset shows the header's size: 96 bytes
        // in the long form and 80 in the short one. Offsets count from the start of the combined
        // file, lead-in included.
        EXPECT_EQ(indexOffset, longHeader ? 7 + 96U : 7 + 80U);
        ASSERT_EQ(psfile_open_ex(file_, "all", header.U32Le(), indexOffset), Result::Ok);
        EXPECT_EQ(ReadAll(file_), kFrames);
    }
}

TEST_F(RecordingFile, TheRepeatedAutumnHourDoesNotOverwriteTheHourBefore) {
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    // This is 02:34:56 local summer time. One hour later the clock has gone back and reads
    // 02:34:56 again, so both recordings belong in the same hour folder.
    const WallTime summer = KORVELPI::ParseIso8601OrThrow("2026-10-25T00:34:56.789Z");
    const auto record = [](WallTime start) {
        const auto name = KORVELPI::MakeDeviceRecordingFileName(start, "base", 0x410000, 0x1A);
        // Creating a recording in a missing folder fails, so the folder has to be made first.
        std::filesystem::create_directories(name.directory);
        Record(name.Path(), {{0, FrameKind::Sync, std::chrono::floor<std::chrono::milliseconds>(start - kStart), "x"}});
        return name.Path().string();
    };
    // The second round meets the files of the first and must get the same names: a name follows
    // from the start time and address, not from what is already on disk.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(record(summer), "base/2026/10/25/02/3456-00411A80e.ps");
        EXPECT_EQ(record(summer + 1h), "base/2026/10/25/02/3457-00411A80e.ps");
    }
    ::unsetenv("TZ");
}

// Each span lists the folders in order, one for each local hour it touches and none twice. From
// 23:50 to 01:10 local time, whole-hour steps reach 23:50 and 00:50 and then pass the end, yet
// folder 01 must be listed. In March hour 02 does not exist, and in October both passes through it
// share one folder.
TEST_F(RecordingFile, TheHourFoldersOfATimeSpanFollowLocalTime) {
    const struct {
        const char* zone;
        const char* from;
        const char* to;
        std::vector<std::string> folders;
    } spans[] = {
        {"CET-1CEST,M3.5.0,M10.5.0/3",
         "2026-01-31T22:50:00Z",
         "2026-02-01T00:10:00Z",
         {"b/2026/01/31/23", "b/2026/02/01/00", "b/2026/02/01/01"}},
        {"CET-1CEST,M3.5.0,M10.5.0/3",
         "2026-03-29T00:30:00Z",
         "2026-03-29T01:30:00Z",
         {"b/2026/03/29/01", "b/2026/03/29/03"}},
        {"CET-1CEST,M3.5.0,M10.5.0/3", "2026-10-25T00:30:00Z", "2026-10-25T01:30:00Z", {"b/2026/10/25/02"}},
        // Half an hour is skipped in spring, so an hour later is in the hour after next.
        {"<+1030>-10:30<+11>-11,M10.1.0,M4.1.0",
         "2026-10-03T15:20:00Z",
         "2026-10-03T16:20:00Z",
         {"b/2026/10/04/01", "b/2026/10/04/02", "b/2026/10/04/03"}},
        {"UTC0", "2026-05-01T07:10:00Z", "2026-05-01T07:10:00Z", {"b/2026/05/01/07"}},
    };
    for (const auto& span : spans) {
        SCOPED_TRACE(span.from);
        ::setenv("TZ", span.zone, 1);
        std::vector<std::string> folders;
        for (const auto& folder : KORVELPI::RecordingDirectories("b", KORVELPI::ParseIso8601OrThrow(span.from),
                                                                 KORVELPI::ParseIso8601OrThrow(span.to))) {
            folders.push_back(folder.string());
        }
        EXPECT_EQ(folders, span.folders);
    }
    ::unsetenv("TZ");
}

TEST_F(RecordingFile, ADevicesRecordingsAreKnownByTheAddressInTheirNames) {
    // The digits before the dash are free, and so are the two in front of the "e". The address
    // 00411A between them must match exactly, and a missing dash, a missing digit or a space
    // inside makes the name foreign.
    const std::pair<const char*, bool> names[] = {{"0005-00411A80e.ps", true},  {"5958-00411A02e.ps", true},
                                                  {"0005-00411B80e.ps", false}, {"0005-00421A80e.ps", false},
                                                  {"0005-00411A8e.ps", false},  {"000500411A80e.ps", false},
                                                  {"notes.txt", false},         {"0005-0041 1A80e.ps", false}};
    for (const auto& [name, ofDevice] : names)
        EXPECT_EQ(KORVELPI::IsDeviceRecordingName(name, 0x410000, 0x1A), ofDevice) << name;
}

}  // namespace
}  // namespace psfile
