/*
 * Converts media files made by ffmpeg into recordings and checks the stream table, the kinds,
 * times and contents of the frames, and the return codes for damaged input, full disks and
 * cancelling. Most tests create an input file, convert it to in.ps through Import or converter_,
 * and read that back as a Recording. Pictures are compared by hashes of their decoded form, sound
 * by its pitch. One test feeds FrameQueues directly, and the last one reads packets from a media
 * file and a recording through the same source interface.
 */
#include "common/Text.h"
#include "psfile/convert/FrameQueues.h"
#include "psfile/convert/Media.h"
#include "psfile/convert/PacketTime.h"
#include "psfile/convert/PsFileWrapper.h"
#include "support/FileSizeLimit.h"

namespace test {
namespace {

using namespace std::string_literals;
using psfile::FrameKind;
using psfile::StreamType;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;

using ImportTest = ConverterTest;

/// As ffprobe names them, in the order of the file.
std::string PictureTypes(const std::string& file) {
    // ffprobe lists frames as they are shown, while the coded number gives their place in the
    // file; the map sorts by it. The lines "I,0", "B,2", "B,3", "P,1" become "IPBB". Each line has
    // the type at 0 and the number from 2 on.
    std::map<int, char> byPosition;
    for (const std::string& line : Probe(file, "v", "frame=pict_type,coded_picture_number")) {
        byPosition[KORVELPI::ParseLeadingInt(line.substr(2)).value()] = line[0];
    }
    std::string types;
    for (const auto& entry : byPosition) types += entry.second;
    return types;
}

std::string Kinds(const std::vector<Frame>& frames) {
    std::string kinds;
    // The number of the kind picks the letter, so the kinds must have the values 0 to 3 in this
    // order. The letters are those of ffprobe, which makes the result comparable with
    // PictureTypes.
    for (const Frame& frame : frames) kinds += "AIPB"[static_cast<int>(frame.kind)];
    return kinds;
}

void ExpectMuLawTone(const Recording& recording) {
    const _PSFILE_STREAM_DESC& audio = recording.streams[kAudio];
    EXPECT_EQ(std::tuple(audio.type, audio.id, audio.sampleRate, audio.stereo),
              std::tuple(StreamType::MuLaw, 0, 8000, false));
    const auto samples = Samples("-f mulaw -ar 8000 -i -", recording.Bytes(kAudio));
    // Mu-law has one byte per sample, so two seconds at 8000 Hz give 16000. The margin of 600
    // allows for padding added by audio encoders.
    EXPECT_NEAR(static_cast<double>(samples.size()), 16000, 600);
    EXPECT_NEAR(Pitch(samples, 0.25, 1.75), kToneHz, 2);

    // Counts the bytes before each frame. Eight bytes are one millisecond, so a frame after 800
    // bytes must be stamped 100, give or take one.
    std::size_t before = 0;
    for (const Frame& frame : recording.Of(kAudio)) {
        EXPECT_EQ(frame.kind, FrameKind::Audio);
        EXPECT_NEAR(static_cast<double>(frame.time), static_cast<double>(before) / 8, 1);
        before += frame.payload.size();
    }
}

TEST_F(ImportTest, H264WithBFramesAndStereoAudioKeepsItsPicturesKindsAndTone) {
    const std::pair<std::string, std::string> containers[] = {
        {"a.mp4", "aac"}, {"a.ts", "aac"}, {"b.ts", "mp2"}, {"a.avi", "pcm_s16le"}, {"a.mkv", "flac"}};
    std::string outputs;
    // One run of ffmpeg writes all five files, each with its own output arguments. Stereo keeps
    // even the AAC sound from being copied, so ExpectMuLawTone fits each of them.
    for (const auto& [file, audio] : containers) outputs += kH264 + "-ac 2 -c:a " + audio + " " + file + " ";
    RunFfmpeg(kPictures + kTone + outputs);
    // The encoder makes the same pictures for each.
    const auto hashes = FrameHashes("a.mp4");
    const std::string types = PictureTypes("a.mp4");

    for (const auto& [file, audio] : containers) {
        SCOPED_TRACE(file);
        ASSERT_EQ(converter_.Convert(file, "in.ps"), 0);
        const Recording recording = Recording::Read("in.ps");
        const _PSFILE_STREAM_DESC& video = recording.streams[0];
        EXPECT_EQ(std::tuple(video.type, video.id, video.name), std::tuple(StreamType::H264, 0xE0, "Input 1"));

        const auto pictures = recording.Of(0);
        ASSERT_THAT(pictures, SizeIs(50));
        EXPECT_EQ(Kinds(pictures), types);
        EXPECT_THAT(Kinds(pictures), testing::StartsWith("IPBBPBB"));
        // Pictures are stored in decoding order, with P before the B pictures shown earlier, and
        // yet their times rise: time is the decode time, not the time of showing.
        EXPECT_TRUE(std::ranges::is_sorted(pictures, {}, &Frame::time));
        // Decodes the bare stream taken from the recording, so nothing from the original container
        // can help.
        EXPECT_EQ(FrameHashes("h264", recording.Bytes(0)), hashes);
        // The second key frame brings all that it needs.
        EXPECT_THAT(FrameHashes("h264", pictures[25].payload), SizeIs(1));
        ExpectMuLawTone(recording);
    }
}

TEST_F(ImportTest, Mp4KeepsDecodeAndPresentationTimesAndItsSubtitlesStayOutOfTheRecording) {
    WriteFile("a.srt", "1\n00:00:01,000 --> 00:00:01,500\nHello, world\n");
    RunFfmpeg(kPictures + kTone + "-i a.srt " + kH264 + "-ac 2 -c:s mov_text a.mp4");
    PSConvert::OverlayTracks tracks(1);
    ASSERT_EQ(converter_.Convert("a.mp4", "in.ps", &tracks), 0);
    // The subtitle starts one second into the file. The entry holds it as a clock time in seconds,
    // counted from the start of the recording.
    EXPECT_THAT(tracks[0].Entries, ElementsAre(PSConvertOverlayEntry{kStartMs / 1000 + 1, "Hello, world"}));
    EXPECT_EQ(progress_.Total, 2U);
    EXPECT_EQ(progress_.Position, 2U);

    const Recording recording = Recording::Read("in.ps");
    const auto pictures = recording.Of(0);
    // No frame is left over besides pictures and audio, so the subtitles did not become a stream
    // of their own.
    EXPECT_EQ(pictures.size() + recording.Of(kAudio).size(), recording.frames.size());
    // The unary plus turns the table's small fields into int, the type of the numbers they are
    // compared with.
    EXPECT_EQ(std::pair(+recording.streams[0].width16, +recording.streams[0].height16), std::pair(11, 8));
    // MP4 puts a length before each H.264 unit and keeps the parameter sets apart. The recording
    // needs start codes, and 0x67 shows that the second key frame begins with a parameter set.
    EXPECT_THAT(pictures.at(25).payload, testing::StartsWith("\0\0\0\1\x67"s));
    const auto stamps = Probe("a.mp4", "v", "packet=pts,dts");
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        // Each line is "pts,dts", in units of 1/12800 second. A difference of 512 is 512 * 1000 /
        // 12800 = 40 ms, which the frame stores as its offset to the decode time.
        const auto [pts, dts] = KORVELPI::SplitAt(stamps.at(i), ',');
        EXPECT_EQ(pictures[i].time, 40 * static_cast<std::int64_t>(i));
        EXPECT_EQ(pictures[i].offset,
                  (*KORVELPI::ParseLeadingInt(pts) - *KORVELPI::ParseLeadingInt(dts)) * 1000 / 12800);
    }
}

TEST_F(ImportTest, TheOtherVideoCodecsDecodeFromTheRecordingAlone) {
    // Motion JPEG is numbered from 0xD0, the other video types from 0xE0.
    const std::tuple<std::string, const char*, StreamType, int> cases[] = {
        {kH265 + "a.mp4", "hevc", StreamType::H265, 0xE0},
        {kH265 + "a.ts", "hevc", StreamType::H265, 0xE0},
        {"-c:v mpeg4 b.mp4", "m4v", StreamType::Mpeg4, 0xE0},
        {"-c:v mjpeg a.avi", "mjpeg", StreamType::MotionJpeg, 0xD0}};
    for (const auto& [arguments, format, type, id] : cases) {
        SCOPED_TRACE(arguments);
        const Recording recording = Import(kPictures + "-frames:v 12 " + arguments);
        EXPECT_EQ(std::pair(recording.streams[0].type, +recording.streams[0].id), std::pair(type, id));
        EXPECT_EQ(recording.frames.at(0).kind, FrameKind::Sync);
        // The name of the source file is what follows the last space of the arguments.
        EXPECT_EQ(FrameHashes(format, recording.Bytes(0)), FrameHashes(arguments.substr(arguments.rfind(' ') + 1)));
    }
}

TEST_F(ImportTest, MonoAacIsCopiedBehindAuHeadersAndWhatTheTableCannotDescribeBecomesMuLaw) {
    const Recording aac = Import(kTone + "a.mp4");
    const _PSFILE_STREAM_DESC& audio = aac.streams[kAudio];
    EXPECT_EQ(std::tuple(audio.type, audio.sampleRate, audio.frameSize), std::tuple(StreamType::Aac, 44100, 1024));
    // One frame for each packet: AAC is copied, neither merged nor split.
    ASSERT_THAT(aac.frames, SizeIs(Probe("a.mp4", "a", "packet=size").size()));
    for (const Frame& frame : aac.frames) {
        // The upper 16 bits are 0x0010, the header's length in bits; below them stands the size of
        // the AAC data, shifted left by 3. For 200 bytes that is 0x00100000 | 1600 = 0x00100640.
        // The 4 bytes of the header itself are not counted.
        EXPECT_EQ(KORVELPI::ByteReader(KORVELPI::AsBytes(frame.payload)).U32Be(), 0x100000 | (frame.payload.size() - 4)
                                                                                                 << 3);
    }

    // Being mono is not enough to be copied: this ADPCM track and PCM at 96000 Hz are both
    // converted.
    for (const char* arguments : {"-c:a adpcm_ms a.avi", "-ar 96000 -c:a pcm_s16le a.mov"}) {
        SCOPED_TRACE(arguments);
        ExpectMuLawTone(Import(kTone + arguments));
    }
}

TEST_F(ImportTest, AudioThatChangesItsRateGoesOn) {
    // Each ADTS frame carries its own rate and channel count, so the two parts can simply be
    // joined.
    WriteFile("a.aac", RunFfmpeg("-f lavfi -i sine=r=44100:d=1 -f adts -") +
                           RunFfmpeg("-f lavfi -i sine=r=32000:d=1 -ac 2 -f adts -"));
    ASSERT_EQ(converter_.Convert("a.aac", "in.ps"), 0);
    const auto samples = Samples("-f mulaw -ar 8000 -i -", Recording::Read("in.ps").Bytes(kAudio));
    EXPECT_NEAR(Pitch(samples, 0.2, 0.8), kToneHz, 4);
    // If the second part were still treated as 44100 Hz, its pitch would be about 1.38 times too
    // high. Both ranges keep clear of the joint at one second.
    EXPECT_NEAR(Pitch(samples, 1.3, 1.9), kToneHz, 4);
}

TEST_F(ImportTest, TheOptionsNumberNameAndSelectTheStreams) {
    // Slots 0 to 15 are for video, so starting at 14 leaves room for two streams. The first of the
    // four is MPEG-2 and takes no slot. Channel 4 is named "Input 5", one higher.
    options_.FirstVideoStream = 14;
    options_.VideoChannel = 4;
    options_.AudioSelect = 17;
    // The third video stream has no number left, and MPEG-2 is not counted.
    const Recording recording = Import(
        kPictures + kTone + "-map 0 -map 0 -map 0 -map 0 -map 1 -map 1 -t 0.4 -c:v mpeg4 -c:v:0 mpeg2video a.mov");
    std::vector<std::tuple<int, int, int, std::string>> used;
    for (std::uint16_t i = 0; i < psfile::kStreamCount; ++i) {
        const auto& stream = recording.streams[i];
        // A table entry is in use exactly when the stream has frames.
        EXPECT_EQ(recording.Of(i).empty(), stream.type == StreamType::Unused) << i;
        if (stream.type != StreamType::Unused) used.emplace_back(i, stream.id, stream.channel, stream.name);
    }
    // Selecting 17 leaves out the audio in slot 16 and keeps the second one, with channel 1.
    EXPECT_THAT(used, ElementsAre(std::tuple(14, 0xEE, 4, "Input 5"), std::tuple(15, 0xEF, 5, "Input 6"),
                                  std::tuple(17, 1, 1, "Input 2")));
}

TEST_F(ImportTest, ASeventeenthTextTrackAndAStreamThatAppearsLateAreSkipped) {
    WriteFile("a.srt", "1\n00:00:00,000 --> 00:00:01,000\nText\n");
    std::string maps;
    for (int i = 0; i < 17; ++i) maps += "-map 1 ";
    RunFfmpeg(kPictures + "-i a.srt -map 0 " + maps + "-c:v mpeg4 -c:s mov_text a.mp4");
    PSConvert::OverlayTracks tracks;
    for (int i = 0; i < 17; ++i) tracks.push_back({.Index = i});
    // Track 15 is the sixteenth and the last to be filled; track 16 stays empty without making the
    // conversion fail.
    ASSERT_EQ(converter_.Convert("a.mp4", "in.ps", &tracks), 0);
    EXPECT_THAT(tracks[15].Entries, SizeIs(1));
    EXPECT_THAT(tracks[16].Entries, IsEmpty());

    // The second half uses other stream numbers, so its pictures belong to a stream that was not
    // there at the start. The 50 frames of the first half are what remains.
    WriteFile("a.ts", RunFfmpeg(kPictures + kH264 + "-f mpegts -") +
                          RunFfmpeg(kPictures + kH264 + "-mpegts_start_pid 0x200 -f mpegts -"));
    ASSERT_EQ(converter_.Convert("a.ts", "in.ps"), 0);
    EXPECT_THAT(Recording::Read("in.ps").frames, SizeIs(50));
}

TEST_F(ImportTest, AFileThatIsCutShortIsAFailureAndKeepsTheFramesBeforeTheCut) {
    for (const std::string& codec : {kH264, "-c:v mjpeg "s}) {
        // The index has to stand at the front, or the cut would remove it and the file could not
        // be opened at all.
        RunFfmpeg(kPictures + codec + "-movflags faststart a.mp4");
        const std::string whole = ReadFile("a.mp4");
        const auto positions = Probe("a.mp4", "v", "packet=pos");
        // Cuts inside frame 30, exactly before it, and inside the first frame. The first two keep
        // frames 0 to 29 and give 1; the last keeps nothing and gives -13.
        for (const auto& [frame, into] : {std::pair(30, 9), std::pair(30, 0), std::pair(0, 9)}) {
            SCOPED_TRACE(testing::Message() << codec << frame << "+" << into);
            WriteFile("cut.mp4", whole.substr(0, std::stoul(positions.at(frame)) + into));
            EXPECT_EQ(converter_.Convert("cut.mp4", "in.ps"), frame == 0 ? -13 : 1);
            EXPECT_THAT(Recording::Read("in.ps").frames, SizeIs(frame));
        }
    }
}

TEST_F(ImportTest, AFrameTooLargeForARecordingIsAFailure) {
    RunFfmpeg("-f lavfi -i testsrc2=s=176x136 -frames:v 1 a.jpg");
    // The picture itself is valid and small; the 4 MiB behind its end are what makes the frame too
    // large. As it is the only frame, the result is the one for a recording without frames.
    WriteFile("a.jpg", ReadFile("a.jpg") + std::string(4 << 20, 'x'));
    RunFfmpeg("-f image2 -i a.jpg -c copy a.avi");
    EXPECT_EQ(converter_.Convert("a.avi", "in.ps"), -13);
}

TEST(FrameQueues, AStreamWithoutKeyFramesDoesNotGatherInMemory) {
    struct Output final : psfilewrapper {
        using psfilewrapper::psfilewrapper;
        // Counts the bytes instead of writing them, so the file is never opened and the test can
        // see how much the queues have passed on.
        Result WritePacket(const _PSFILE_PACKET& packet) override {
            written += packet.payload.size();
            return Result::Ok;
        }
        std::size_t written = 0;
    };
    _PSFILE file;
    Output output(file);
    psconvert::FrameQueues queues(output);
    const std::vector<std::uint8_t> payload(1 << 20);
    for (std::size_t queued = 1; queued <= 70; ++queued) {
        queues.QueuePacket({.kind = FrameKind::Predicted, .payload = payload});
        // Everything queued but not yet written is still held. With 1 MiB for each packet and
        // never a key frame, waiting for one would hold all 70 MiB.
        ASSERT_LE(queued * payload.size() - output.written, psconvert::FrameQueues::kMaxHeldBytes);
    }
    // Some packets must still be waiting here; otherwise the limit would be kept merely by not
    // queueing anything. FlushAll then has to deliver the rest.
    EXPECT_LT(output.written, 70 * payload.size());
    queues.FlushAll();
    EXPECT_EQ(output.written, 70 * payload.size());
}

TEST_F(ImportTest, AFullDiskIsAFailureWhereverItStrikes) {
    Import(kPictures + kH264 + "a.mp4");
    const auto size = std::filesystem::file_size("in.ps");
    // The last frames are queued ones.
    for (const auto& [limit, result] : {std::pair(size - 1, -5), std::pair(size / 2, -5), std::pair(100UL, -1)}) {
        const FileSizeLimit full(limit);
        EXPECT_EQ(converter_.Convert("a.mp4", "in.ps"), result) << limit;
    }
}

TEST_F(ImportTest, WhatIsNoUsableFileGivesMinusOne) {
    WriteFile("a.srt", "1\n00:00:00,000 --> 00:00:01,000\nText\n");
    WriteFile("junk.mp4", "junk");
    RunFfmpeg(kTone + "a.mp4");
    // The last name would be a valid address for ffmpeg, as a.mp4 exists. It must be taken as a
    // plain file name, which does not exist. The subtitle file opens but has neither video nor
    // audio.
    for (const char* input : {"missing.mp4", "junk.mp4", "a.srt", "concat:a.mp4"}) {
        EXPECT_EQ(converter_.Convert(input, "in.ps"), -1) << input;
    }
    EXPECT_FALSE(std::filesystem::exists("in.ps"));
    EXPECT_EQ(converter_.Convert("a.mp4", "missing/in.ps"), -1);
}

TEST_F(ImportTest, CancellingKeepsWhatWasReadInTheCallersOutput) {
    RunFfmpeg(kPictures + kH264 + "a.mp4");
    progress_.cancelAt = 7;
    _PSFILE file;
    auto output = std::make_unique<psfilewrapper>(file);
    // The reference is used after output has been moved away, so ConvertInto must keep the object
    // alive beyond its return.
    const IPSFile& view = *output;
    progress_.onUpdate = [&] {
        EXPECT_TRUE(view.IsWriting());
        // While writing, the only range is still unfinished, so it counts in the second number
        // alone.
        EXPECT_EQ(std::pair(view.GetRangeCount(), view.GetRangeCountWithOpen()), std::pair(0UL, 1UL));
    };
    EXPECT_EQ(converter_.ConvertInto(std::move(output), "a.mp4", "in.ps"), -10);
    EXPECT_FALSE(view.IsOpen());
    EXPECT_THAT(Recording::Read("in.ps").frames, SizeIs(7));
}

TEST_F(ImportTest, BothSourcesSeekBackAfterTheirEnd) {
    Import(kPictures + kTone + kH264 + "-ac 2 a.mp4");
    for (const char* path : {"a.mp4", "in.ps"}) {
        const auto source = converter_.OpenSource(path);
        ASSERT_TRUE(source);
        const auto rest = [&] {
            std::vector<std::pair<std::uint16_t, std::int64_t>> frames;
            _PSFILE_PACKET packet;
            int error = 0;
            // Reads from the current position to the end. The loop also stops on a failure, so
            // error has to be checked to tell the two apart.
            while (source->GetNextPacket(packet, error))
                frames.emplace_back(packet.stream, psconvert::MillisecondsOf(packet));
            EXPECT_EQ(error, 0);
            return frames;
        };
        const auto all = rest();
        source->SeekToPacket(0);
        EXPECT_EQ(rest(), all) << path;
        source->SeekToPacket(100);
        // Skipping 100 packets may miss by one.
        EXPECT_NEAR(static_cast<double>(rest().size()), static_cast<double>(all.size()) - 100, 1) << path;
    }
    EXPECT_FALSE(converter_.OpenSource("missing.PS"));
}

}  // namespace
}  // namespace test
