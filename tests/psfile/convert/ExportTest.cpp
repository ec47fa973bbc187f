/*
 * Exports recordings to MP4, MOV, AVI and MKV and back into recordings, and checks the results by
 * decoding them with ffmpeg and ffprobe. Most tests first put a recording into in.ps, through
 * Import or by writing a hand-built Recording, then set options_, call Export and compare its
 * return code and the output's picture times, hashes or tone with the source. options_, progress_
 * and converter_ last for a whole test, so a setting made for one export still applies to the next
 * one. Near the end, a fake set of external codecs checks the fallback to avcodec.
 */
#include <cstring>

#include "psfile/convert/Media.h"
#include "psfile/convert/ffmpeg/Loader.h"
#include "psfile/convert/output/ContainerStream.h"
#include "psfile/convert/transcode/ExternalCodecs.h"
#include "support/FileSizeLimit.h"
#include "support/HostCapture.h"
#include "support/RecordingParser.h"

namespace test {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using psfile::FrameKind;
using psfile::StreamType;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::SizeIs;

// JPEG pictures decode independently of each other, so tests built on these helpers can pick
// stream names, times and gaps freely, without caring about key frames.
class ExportTest : public ConverterTest {
protected:
    /// A recording without frames, of JPEG streams with these names.
    static Recording JpegStreams(const std::vector<std::string>& names) {
        Recording recording;
        // The index is both the slot in the stream table and the distance from id 0xE0, so the
        // fourth name gets slot 3 and id 0xE3. There must not be more names than the table has
        // entries.
        for (std::uint8_t i = 0; i < names.size(); ++i) {
            // Sizes are in units of 16 pixels: 11 and 8 stand for 176 by 128.
            recording.streams[i] = {.type = StreamType::MotionJpeg,
                                    .id = static_cast<std::uint8_t>(0xE0 + i),
                                    .name = names[i],
                                    .width16 = 11,
                                    .height16 = 8};
        }
        return recording;
    }

    // Starts ffmpeg on each call and takes the picture from its standard output, so tests that
    // need the same picture repeatedly keep the result.
    static std::string Jpeg() { return RunFfmpeg(kPictures + "-frames:v 1 -f mjpeg -"); }

    /// One JPEG stream with pictures at these times.
    static void RecordPictures(const std::vector<std::int64_t>& times) {
        // Each frame holds the same picture, so a check on such a recording has to look at times
        // and counts, not at content.
        Recording recording = JpegStreams({"Door"});
        const std::string picture = Jpeg();
        for (const std::int64_t time : times) recording.frames.push_back({.time = time, .payload = picture});
        recording.Write("in.ps");
    }
};

// Equal hashes mean that the video was copied, as encoding it again would change the pixels. The
// audio depends on the container: MP4 turns mu-law into AAC but keeps its 8000 Hz, AVI turns AAC
// into mu-law, and MKV keeps codec and rate of both.
TEST_F(ExportTest, H264WithAudioGivesTheSourcesPicturesAndToneInEveryContainer) {
    // Stereo is recorded as mu-law, mono as AAC.
    const std::pair<std::string, std::map<std::string, std::string>> cases[] = {
        {"-ac 2", {{"out.mp4", "aac,8000"}, {"out.avi", "pcm_mulaw,8000"}, {"out.mkv", "pcm_mulaw,8000"}}},
        {"-ar 22050", {{"out.mp4", "aac,22050"}, {"out.avi", "pcm_mulaw,8000"}, {"out.mkv", "aac,22050"}}}};
    for (const auto& [audio, outputs] : cases) {
        Import(kPictures + kTone + kH264 + audio + " a.mp4");
        const auto hashes = FrameHashes("a.mp4");
        for (const auto& [file, codec] : outputs) {
            SCOPED_TRACE(audio + " " + file);
            ASSERT_EQ(Export(file), 0);
            EXPECT_EQ(progress_.Position, progress_.Total);
            EXPECT_EQ(FrameHashes(file), hashes);
            EXPECT_THAT(Probe(file, "a", "stream=codec_name,sample_rate"), ElementsAre(codec));
            // The tone is measured between 0.4 and 1.9 seconds, away from both ends, where an
            // audio encoder may add padding or fade.
            EXPECT_NEAR(Pitch(Samples("-i " + file), 0.4, 1.9), kToneHz, 2);
        }
    }
}

TEST_F(ExportTest, BFramesAreShownInTheirOrderAndTheSizeIsThePicturesOwn) {
    // 0.28 seconds at 25 pictures a second give 7 pictures, hence the times 0 to 240. Neither 72
    // nor 1080 is a multiple of 16, so width16 and height16 cannot express this size exactly.
    Import("-f lavfi -i testsrc2=s=72x1080:r=25:d=0.28 " + kH264 + "a.mp4");
    ASSERT_EQ(Export("out.mp4"), 0);
    // Probe returns text. These times are all below one second and have the same number of digits,
    // so comparing them as strings gives the numeric order.
    EXPECT_THAT(Probe("out.mp4", "v", "frame=pts_time"),
                testing::Truly([](auto times) { return std::ranges::is_sorted(times); }));
    EXPECT_THAT(PictureTimes("out.mp4"), ElementsAre(0, 40, 80, 120, 160, 200, 240));
    // ffprobe would tell the decoder's size, so this reads the sample description.
    const std::string file = ReadFile("out.mp4");
    // The type "avc1" is followed by 8 bytes of common fields and 16 more before the width, so the
    // size starts 4 + 8 + 16 = 28 bytes after the match: 0x0048 is 72 and 0x0438 is 1080. The
    // search runs from the end because the brands at the start of an MP4 may contain "avc1" too.
    // The literal needs its s suffix, or it would end at the leading zero byte.
    EXPECT_EQ(file.substr(file.rfind("avc1") + 28, 4), "\x00\x48\x04\x38"s);
}

// The text shows the time of day, so the zone is pinned to UTC; otherwise the expected hours would
// depend on the machine.
TEST_F(ExportTest, H265IsTaggedHvc1AndEachFrameHasItsText) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    Import(kPictures + kH265 + "a.mp4");
    const auto hashes = FrameHashes("a.mp4");
    PSConvert::OverlayStyles styles(1);
    styles[0].enabled = styles[0].showTime = true;
    const std::pair<std::string, std::string> outputs[] = {
        {"out.mp4", "mov_text,tx3g"}, {"out.mov", "mov_text,text"}, {"out.mkv", "ass,[0][0][0][0]"}};
    for (const auto& [file, text] : outputs) {
        SCOPED_TRACE(file);
        ASSERT_EQ(Export(file, styles), 0);
        EXPECT_EQ(FrameHashes(file), hashes);
        EXPECT_THAT(Probe(file, "s", "stream=codec_name,codec_tag_string"), ElementsAre(text));
        const std::string subtitles = RunFfmpeg("-i " + file + " -map 0:s -c:s text -f srt -");
        // Text 26 belongs to the picture at 25 * 40 = 1000 ms and lasts for that picture's 40 ms.
        // Its clock reads 07:08:10.000, so the recording starts at 07:08:09. Text 50 is the last
        // one, at 49 * 40 = 1960 ms.
        EXPECT_THAT(subtitles, HasSubstr("26\n00:00:01,000 --> 00:00:01,040\nInput 1 07:08:10.000"));
        EXPECT_THAT(subtitles, HasSubstr("50\n00:00:01,960 --> 00:00:02,000\nInput 1 07:08:10.960"));
    }
    // MP4 allows both hev1 and hvc1 for H.265, but some players accept hvc1 alone.
    EXPECT_THAT(Probe("out.mp4", "v", "stream=codec_tag_string"), ElementsAre("hvc1"));
}

TEST_F(ExportTest, ACroppedAndScaledPictureIsTheCornerThatWasAskedFor) {
    // White in the top left quarter only.
    Import("-f lavfi -i color=black:s=320x240:r=25:d=0.4,drawbox=0:0:176:128:white:fill " + kH264 + "a.mp4");
    // 161 by 120 from the top left lies wholly inside the white 176 by 128. A crop from another
    // corner, or the whole picture scaled down, would bring in black. The height of 49 comes out
    // as 48.
    options_.TargetSizes = {.crop = {161, 120}, .scale = {64, 49}};
    ASSERT_EQ(Export("out.avi"), 0);
    EXPECT_THAT(Probe("out.avi", "v", "stream=codec_name,width,height"), ElementsAre("mjpeg,64,48"));
    // With -xerror a decoding error makes ffmpeg fail, and passthrough keeps it from repeating or
    // dropping pictures. The byte count therefore tells how many pictures the file has: 0.4
    // seconds at 25 a second are 10.
    const std::string pixels = RunFfmpeg("-xerror -i out.avi -fps_mode passthrough -pix_fmt gray -f rawvideo -");
    EXPECT_EQ(pixels.size(), 10U * 64 * 48);
    EXPECT_TRUE(std::ranges::all_of(pixels, [](unsigned char pixel) { return pixel > 240; }));

    // The extension selects a recording as output even in capitals. The scaled picture is stored
    // as Motion JPEG, and 64 by 48 becomes 4 and 3 in units of 16.
    ASSERT_EQ(Export("out.PSX"), 0);
    const Recording rewritten = Recording::Read("out.PSX");
    const _PSFILE_STREAM_DESC& video = rewritten.streams[0];
    EXPECT_EQ(std::tuple(video.type, video.width16, video.height16), std::tuple(StreamType::MotionJpeg, 4, 3));
    EXPECT_EQ(rewritten.streams[1].type, StreamType::Unused);
    EXPECT_THAT(FrameHashes("mjpeg", rewritten.Bytes(0)), SizeIs(10));

    // This replaces the whole struct, so the earlier scale is gone as well. A crop larger than the
    // 320 by 240 source has to fail instead of being reduced to fit.
    options_.TargetSizes = {.crop = {640, 480}};
    EXPECT_LT(Export("large.avi"), 0);
}

TEST_F(ExportTest, ReEncodingScalesPicturesOfANewSizeToTheFirst) {
    // Three pictures, white in their left half.
    const auto clip = [this](const std::string& size) {
        // 0.12 seconds are 3 pictures. Without B-frames they are stored in the order in which they
        // are shown, so the two clips can be joined by shifting times alone.
        return Import("-f lavfi -i color=black:r=25:d=0.12:s=" + size + ",drawbox=0:0:iw/2:ih:white:fill " + kH264 +
                      "-bf 0 a.mp4");
    };
    Recording recording = clip("64x48");
    for (Frame frame : clip("128x96").frames) {
        // The first clip takes up 3 * 40 = 120 ms, so the second one continues right after it.
        frame.time += 120;
        recording.frames.push_back(frame);
    }
    recording.Write("in.ps");
    options_.EncodeVideo = true;
    ASSERT_EQ(Export("out.avi"), 0);

    // ffmpeg would normally scale later pictures to the size of the first and so hide a change of
    // size in the file. With -autoscale 0 a picture left at 128 by 96 shows up in the byte count.
    const std::string pixels = RunFfmpeg("-xerror -i out.avi -autoscale 0 -pix_fmt gray -f rawvideo -");
    ASSERT_EQ(pixels.size(), 6U * 64 * 48);
    // The last 64 bytes are the bottom row of a picture from the larger clip. Scaled to 64
    // columns, its white half ends at column 32, so column 24 is white and column 40 black. Had
    // the picture been cropped instead, its white half would fill all 64 columns.
    const std::string lastRow = pixels.substr(pixels.size() - 64);
    EXPECT_GT(static_cast<unsigned char>(lastRow[24]), 240);
    EXPECT_LT(static_cast<unsigned char>(lastRow[40]), 16);
}

TEST_F(ExportTest, ReEncodingRepeatsThePictureOverAGapAndCopyingOnlyMovesOn) {
    // Between 120 and 320 the pictures for 160, 200, 240 and 280 are absent.
    RecordPictures({0, 40, 80, 120, 320, 360});
    ASSERT_EQ(Export("copy.mp4"), 0);
    EXPECT_THAT(PictureTimes("copy.mp4"), ElementsAre(0, 40, 80, 120, 320, 360));

    options_.CodecOption = 0;
    for (const StreamType type : {StreamType::MotionJpeg, StreamType::Mpeg4, StreamType::H264, StreamType::H265}) {
        SCOPED_TRACE(static_cast<int>(type));
        options_.TargetType = type;
        ASSERT_EQ(Export("out.mp4"), 0);
        // The gap is filled at 160, 200 and 240, which makes nine pictures of the six recorded.
        // Counting the hashes as well shows that the repeated ones decode.
        EXPECT_THAT(PictureTimes("out.mp4"), ElementsAre(0, 40, 80, 120, 160, 200, 240, 320, 360));
        EXPECT_THAT(FrameHashes("out.mp4"), SizeIs(9));
    }
    // An audio type is no target for video, so the export is refused as a whole.
    options_.TargetType = StreamType::MuLaw;
    EXPECT_EQ(Export("out.mkv"), -1);
}

TEST_F(ExportTest, ALongPauseBecomesOneSecondAndEqualStampsStillRise) {
    // The step from 40 to 5040 is 5000 ms and shrinks to 1000, so later pictures move forward by
    // 4000: 5040 becomes 1040 and 5080 becomes 1080. The two pictures at 40 are equal in whole
    // milliseconds, but muxing needs decode stamps that rise, so both must still be accepted.
    RecordPictures({0, 40, 40, 5040, 5080});
    ASSERT_EQ(Export("out.mp4"), 0);
    EXPECT_THAT(PictureTimes("out.mp4"), ElementsAre(0, 40, 40, 1040, 1080));
}

TEST_F(ExportTest, LostAudioBecomesSilenceSoThatTheRestStaysInStep) {
    // Each entry completes the ffmpeg command with a codec and a file whose container can hold it.
    for (const char* codec : {"pcm_mulaw a.mov", "aac a.mov", "g726 -b:a 32k a.mkv", "pcm_s16le a.mov"}) {
        Recording recording = Import(kPictures + "-f lavfi -i sine=r=8000:d=2 -c:v mpeg4 -c:a " + codec);
        // Takes out about one second of sound from the middle; the pictures stay, so they still
        // give the running time.
        std::erase_if(recording.frames,
                      [](const Frame& f) { return f.stream == kAudio && f.time > 400 && f.time < 1400; });
        // Shorter than an AU header.
        if (recording.streams[kAudio].type == StreamType::Aac)
            recording.frames.push_back({kAudio, FrameKind::Audio, 1990, "xy"});
        // In the AAC case the recording now also ends in a damaged frame of two bytes. It must not
        // make the exports below fail.
        recording.Write("in.ps");
        for (const std::string& file : {"out.avi"s, "out.mp4"s}) {
            SCOPED_TRACE(codec + " "s + file);
            ASSERT_EQ(Export(file), 0);
            const auto samples = Samples("-i " + file);
            // Pitch gives 0 for silence. If the sound after the loss were simply joined on, the
            // tone would be heard here and be missing at 1.7 seconds. The second check allows 15
            // Hz because a tenth of a second holds few periods.
            EXPECT_EQ(Pitch(samples, 0.9, 1.0), 0);
            EXPECT_NEAR(Pitch(samples, 1.7, 1.8), kToneHz, 15);
        }
    }
}

TEST_F(ExportTest, MicrosoftAdpcmLosesItsPrefix) {
    constexpr std::size_t kBlock = 1024;
    RunFfmpeg("-f lavfi -i sine=r=8000:d=2 -c:a adpcm_ms a.wav");
    // The data format writes the packets without any header, so the blocks lie back to back and
    // can be cut out by their size.
    const std::string blocks = RunFfmpeg("-i a.wav -map 0 -c copy -f data -");
    Recording recording;
    recording.streams[kAudio] = {.type = StreamType::MsAdpcm, .id = 0xC0, .sampleRate = 8000};
    // A mono block of 1024 bytes has a 7-byte header with two samples in it and two samples in
    // each other byte: 2 + 2 * 1017 = 2036 samples, or about 254 ms at 8000 Hz. Two seconds are
    // 16000 samples, which gives seven whole blocks.
    for (std::int64_t i = 0; i < 7; ++i) {
        recording.frames.push_back(
            {kAudio, FrameKind::Audio, i * 254, std::string(28, 'p') + blocks.substr(i * kBlock, kBlock)});
    }
    recording.Write("in.ps");
    for (const std::string& file : {"out.avi"s, "out.mp4"s}) {
        ASSERT_EQ(Export(file), 0) << file;
        // A decoder expects its header at the start of a block, so the tone would be lost if the
        // 28 bytes in front were passed on. Seven blocks last about 1.78 seconds, which covers the
        // measured range.
        EXPECT_NEAR(Pitch(Samples("-i " + file), 0.5, 1.5), kToneHz, 2) << file;
    }
}

TEST_F(ExportTest, FramesBeforeTheFirstKeyFrameAreCopiedButNotReEncoded) {
    Recording recording = Import(kPictures + kH264 + "a.mp4");
    // The 50 pictures have key frames at 0 and 25. Without the first 20, five pictures precede the
    // next key frame: copying keeps all 30, while encoding starts at the key frame and gives 25.
    recording.frames.erase(recording.frames.begin(), recording.frames.begin() + 20);
    recording.Write("in.ps");
    ASSERT_EQ(Export("out.mkv"), 0);
    EXPECT_THAT(PictureTimes("out.mkv"), SizeIs(30));
    options_.EncodeVideo = true;
    ASSERT_EQ(Export("out.avi"), 0);
    EXPECT_THAT(FrameHashes("out.avi"), SizeIs(25));
}

TEST_F(ExportTest, JpegPicturesReachTheFileAsTheyAreRead) {
    Recording recording = JpegStreams({"Door"});
    // Zeros behind the end of a JPEG do not disturb its decoding. They make each picture so large
    // that ordinary file buffering cannot hide whether data is written in time.
    const std::string picture = Jpeg() + std::string(100'000, '\0');
    for (int i = 0; i < 60; ++i) recording.frames.push_back({.time = 40 * i, .payload = picture});
    recording.Write("in.ps");
    progress_.onUpdate = [&] {
        // The file may lag behind by five pictures at most: at position 40 it must already hold
        // the bytes of 35. An export that gathered its output in memory until the end would fail
        // here.
        EXPECT_GE(fs::file_size("out.mp4") + 5 * picture.size(), progress_.Position * picture.size());
    };
    ASSERT_EQ(Export("out.mp4"), 0);
    EXPECT_EQ(progress_.Position, 60U);
}

TEST_F(ExportTest, EachVideoStreamGetsAFileOfItsOwnInThePatternsDirectory) {
    // Covers a repeated name, a name that would lead out of the directory, and a stream that gets
    // no frames and must get no file.
    Recording recording = JpegStreams({"Input 1", "../x", "Input 1", "Empty"});
    const std::string picture = Jpeg();
    for (std::uint16_t stream = 0; stream < 3; ++stream)
        recording.frames.push_back({.stream = stream, .payload = picture});
    recording.Write("in.ps");
    const auto exported = [this](const std::string& pattern) {
        // Starts from an empty directory, so the names found come from this export alone.
        fs::remove_all("out");
        fs::create_directory("out");
        EXPECT_EQ(Export("out/" + pattern), 0);
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator("out")) names.insert(entry.path().filename());
        return names;
    };
    // Without %s the name is appended after an underscore. Both dots and the slash of "../x"
    // become underscores, which makes four in a row. The second "Input 1" gets _2 so that it does
    // not overwrite the first.
    EXPECT_THAT(exported("clip.mp4"), ElementsAre("clip_Input 1.mp4", "clip_Input 1_2.mp4", "clip____x.mp4"));
    // The first %s alone is replaced; %n and the second %s stay as ordinary text.
    EXPECT_THAT(exported("%s%n%s.avi"), ElementsAre("Input 1%n%s.avi", "Input 1_2%n%s.avi", "___x%n%s.avi"));
    // The dot in "./" belongs to the directory and does not count as an extension, so no container
    // can be chosen.
    EXPECT_EQ(Export("./clip"), -1);

    // Now the video streams share one file under the plain name, hence three widths. The name also
    // stays plain when a single stream is selected.
    converter_.singleFileExport = true;
    EXPECT_THAT(exported("clip.mp4"), ElementsAre("clip.mp4"));
    EXPECT_THAT(Probe("out/clip.mp4", "v", "stream=width"), SizeIs(3));
    options_.VideoSelect = 1;
    EXPECT_THAT(exported("clip.mp4"), ElementsAre("clip.mp4"));
}

TEST_F(ExportTest, TheResultTellsWhichStreamsWereExported) {
    Recording recording = Import(kPictures + kTone + "-c:v mpeg4 a.mp4");
    // With this value the output has no audio stream, which still counts as full success.
    options_.AudioSelect = psconvert::kAllStreams;
    ASSERT_EQ(Export("silent.mp4"), 0);
    EXPECT_THAT(Probe("silent.mp4", "a", "stream=index"), IsEmpty());
    EXPECT_EQ(FrameHashes("silent.mp4"), FrameHashes("a.mp4"));
    EXPECT_EQ(Export("out.unknown"), -1);
    EXPECT_EQ(Export("missing/out.mp4"), -1);

    // H.263 knows only a few picture sizes. The audio alone would be no export.
    options_.AudioSelect = kAudio;
    // 176 by 128 is not among the sizes of H.263, so the video cannot be encoded although the
    // audio could be written.
    options_.TargetType = StreamType::H263;
    EXPECT_EQ(Export("out.avi"), -1);

    options_.TargetType = StreamType::Other;
    recording.streams[0].type = StreamType::Other;
    recording.Write("in.ps");
    // Here the recorded video itself has a type that cannot be exported. The code -12, unlike -1,
    // goes with a usable file: the tone is in it.
    EXPECT_EQ(Export("tone.mp4"), -12);
    EXPECT_NEAR(Pitch(Samples("-i tone.mp4"), 0.4, 1.9), kToneHz, 2);
}

TEST_F(ExportTest, AStreamThatNoContainerTakesDoesNotHoldUpTheOthers) {
    Recording recording = JpegStreams({"Odd", "Door"});
    recording.streams[0].type = StreamType::Other;
    recording.frames = {{.stream = 0, .payload = "unknown"}, {.stream = 1, .payload = Jpeg()}};
    recording.Write("in.ps");
    // The result is -12 although Door.mp4 is complete, and no empty file is left behind for the
    // stream that was skipped.
    EXPECT_EQ(Export("%s.mp4"), -12);
    EXPECT_FALSE(fs::exists("Odd.mp4"));
    EXPECT_THAT(FrameHashes("Door.mp4"), SizeIs(1));
}

TEST_F(ExportTest, TheStreamTellsItsRateAndTimeAndPassesFormatOptionsOn) {
    RecordPictures({0, 100, 200});
    _PSFILE file;
    ASSERT_EQ(psfile_open(file, "in.ps"), psfile::Result::Ok);
    PSFileSplitter splitter(file);
    // The recording has no stream 3. That must be noticed before the output file is created.
    EXPECT_EQ(converter_.ConvertToContainer(splitter, 3, "none.mp4"), -11);
    EXPECT_FALSE(fs::exists("none.mp4"));

    PSConvertAVCodecStream stream;
    EXPECT_TRUE(stream.IsFormatSupported("a.mkv") && !stream.IsFormatSupported("a.unknown"));
    options_.MinFrameRate = 12.5;
    ASSERT_EQ(stream.Open(options_, splitter, "out.mp4"), 0);
    // Options can still be set after Open, because the header is not written before the first
    // packet.
    stream.SetFormatOptions({{"brand", "abcd"}});
    // The packet's payload is read into this one buffer, which must hold the largest possible
    // frame and is reused for each packet.
    std::vector<std::uint8_t> buffer(psfile::kMaxFrameLength);
    _PSFILE_PACKET packet{.frameBuffer = buffer};
    for (std::uint32_t i = 0; splitter.ReadPacket(packet, i, 0); ++i) ASSERT_EQ(stream.WritePacket(packet, ""), 0);
    // Pictures 100 ms apart make 10 a second, so the minimum of 12.5 applies. One picture then
    // lasts 80 ms, and the stream ends at 200 + 80 = 280. Stream 1 does not exist and has rate 0.
    EXPECT_EQ(std::pair(stream.GetFrameRate(0), stream.GetFrameRate(1)), std::pair(12.5, 0.0));
    EXPECT_EQ(stream.GetStreamTime(0), 280);
    ASSERT_EQ(stream.Close(), 0);
    // An MP4 starts with a 4-byte box size, then "ftyp" and the main brand.
    EXPECT_EQ(ReadFile("out.mp4").substr(4, 8), "ftypabcd");

    // Set before Open this time, so Open must keep the options. After the header has failed, the
    // stream refuses packets.
    stream.SetFormatOptions({{"movflags", "nonsense"}});
    ASSERT_EQ(stream.Open(options_, splitter, "out.mp4"), 0);
    EXPECT_EQ(stream.WriteHeader(), -2);
    EXPECT_EQ(stream.WritePacket(packet, ""), -1);
}

TEST_F(ExportTest, AFullDiskAnUnreadableFrameAndCancellingAreFailures) {
    const Recording recording = Import(kPictures + kTone + kH264 + "a.mp4");
    for (const char* file : {"out.mp4", "out.avi", "out.mkv"}) {
        ASSERT_EQ(Export(file), 0);
        const auto size = fs::file_size(file);
        // Half the size fails in the middle of the export. One byte too few fails at its very end,
        // so errors while finishing the file must be reported too.
        for (const auto limit : {size / 2, size - 1}) {
            const FileSizeLimit full(limit);
            EXPECT_EQ(Export(file), -EFBIG) << file << " " << limit;
        }
    }
    ASSERT_EQ(Export("copy.ps"), 0);
    EXPECT_THAT(Recording::Read("copy.ps").frames, testing::UnorderedElementsAreArray(recording.frames));

    // Cuts into the last frame. An export to a container then gives -2, while rewriting into a
    // recording gives 1.
    fs::resize_file("in.ps", fs::file_size("in.ps") - 40);
    EXPECT_EQ(Export("out.mp4"), -2);
    EXPECT_EQ(Export("copy.ps"), 1);
    // The update counter keeps running through the exports above, so the limit is relative to it.
    // The cancelling comes long before the cut frame is reached; otherwise that error would be
    // reported instead.
    progress_.cancelAt = progress_.updates + 3;
    EXPECT_EQ(Export("out.mp4"), -10);
}

TEST_F(ExportTest, ARecordingRewrittenIntoARecordingKeepsItsStreamTableAndItsFrames) {
    // Turns the table into plain tuples that can be compared and printed, keyed by stream index.
    const auto describe = [](const ParsedRecording& parsed) {
        std::map<int, std::tuple<int, int, std::string, int, int, int, int, bool, int>> streams;
        for (const auto& [index, s] : parsed.streams) {
            streams[index] = {s.type,           s.id,         s.name,   s.width,  s.height,
                              s.audioFrameSize, s.sampleRate, s.stereo, s.channel};
        }
        return streams;
    };
    const Recording recording = Import(kPictures + kTone + kH264 + "a.mp4");
    const auto streams = describe(ParseRecording("in.ps"));
    ASSERT_THAT(streams, ElementsAre(testing::Key(0), testing::Key(kAudio)));

    // The ways into the converter: by output pattern, by open file and by splitter. Each has to
    // give the same recording.
    enum class Entry { Pattern, Handle, Splitter };
    const std::pair<const char*, Entry> rewrites[] = {{"copy.ps", Entry::Pattern},
                                                      {"copy.PSX", Entry::Pattern},
                                                      {"handle.ps", Entry::Handle},
                                                      {"splitter.ps", Entry::Splitter}};
    for (const auto& [output, entry] : rewrites) {
        SCOPED_TRACE(output);
        _PSFILE file;
        ASSERT_EQ(psfile_open(file, "in.ps"), psfile::Result::Ok);
        PSFileSplitter splitter(file);
        const int result = entry == Entry::Pattern  ? converter_.ConvertFromSplitter(splitter, output)
                           : entry == Entry::Handle ? converter_.ConvertPSFile(file, output)
                                                    : converter_.SplitterToPS(splitter, output);
        ASSERT_EQ(result, 0);
        // The parser also requires every entry of a stream not in use to be zeros.
        ParsedRecording copy;
        ASSERT_NO_THROW(copy = ParseRecording(output));
        EXPECT_EQ(describe(copy), streams);
        // The order is left open because audio and video may be interleaved differently in the
        // copy.
        EXPECT_THAT(Recording::Read(output).frames, testing::UnorderedElementsAreArray(recording.frames));
    }
}

/// Decodes every picture to grey, halves its brightness, and encodes so many pictures as "xxx" before it fails.
struct Codecs final : IExternalCodecFactory {
    struct Decoder final : IExternalVideoDecoder {
        bool Initialize(StreamType type, SPictureSize) override { return type == StreamType::MotionJpeg; }
        // Ignores the packet and always gives 64 by 64, unlike the recorded 176 by 128. Format and
        // size must be set first, as av_frame_get_buffer allocates according to them.
        bool Decode(const AVPacket&, AVFrame& picture) override {
            picture.format = AV_PIX_FMT_GRAY8;
            picture.width = picture.height = 64;
            Av().av_frame_get_buffer(&picture, 0);
            std::memset(picture.buf[0]->data, 128, picture.buf[0]->size);
            return true;
        }
    };
    struct Converter final : IExternalPixelConverter {
        // The crop height of 32 plus 17 makes 49, which is reduced to the 48 that the encoder
        // checks for.
        int ExtraHeight() const override { return 17; }
        // The order matters: first everything becomes 128, which is neutral for the colour planes,
        // then the brightness plane at the start is overwritten with half the decoded value, 128 /
        // 2 = 64.
        void Convert(const AVFrame& picture, AVFrame& converted) override {
            std::memset(converted.buf[0]->data, 128, converted.buf[0]->size);
            std::memset(converted.data[0], picture.data[0][0] / 2,
                        static_cast<std::size_t>(converted.linesize[0] * converted.height));
        }
    };
    struct Encoder final : IExternalVideoEncoder {
        explicit Encoder(int pictures) : left(pictures) {}
        bool Initialize(StreamType, SPictureSize size, int quality) override {
            EXPECT_EQ(std::tuple(size.width, size.height, quality), std::tuple(32, 48, 80));
            return left > 0;
        }
        // Fills the whole buffer but reports 3 bytes, so the frame must be "xxx". With left at 2,
        // two calls succeed and the third reports failure; at 0, Initialize has already refused.
        Output Encode(const Picture& picture, std::span<std::uint8_t> buffer) override {
            EXPECT_EQ(picture.format, Format::I420);
            std::ranges::fill(buffer, 'x');
            return {.failed = left-- == 0, .size = 3, .keyFrame = true};
        }
        int left;
    };

    std::unique_ptr<IExternalVideoDecoder> CreateDecoder() override { return std::make_unique<Decoder>(); }
    std::unique_ptr<IExternalPixelConverter> CreateConverter() override { return std::make_unique<Converter>(); }
    std::unique_ptr<IExternalVideoEncoder> CreateEncoder() override { return std::make_unique<Encoder>(pictures); }

    int pictures = 0;
};

TEST_F(ExportTest, ExternalCodecsAreUsedUntilTheyGiveUp) {
    const HostCapture host;
    RecordPictures({0, 40, 80});
    Codecs codecs;
    // The options hold a plain pointer, so codecs must live until the last export is done.
    options_.CodecFactory = &codecs;
    options_.TargetSizes.crop = {32, 32};
    for (const int pictures : {0, 2}) {
        codecs.pictures = pictures;
        ASSERT_EQ(Export("out.ps"), 0);
        const auto frames = Recording::Read("out.ps").frames;
        ASSERT_THAT(frames, SizeIs(3));
        // With 0 the encoder is refused at once, and avcodec makes all three frames. With 2
        // avcodec takes over at the third, which must not be lost.
        EXPECT_EQ(std::ranges::count(frames, "xxx", &Frame::payload), pictures);
        // Frame 2 comes from avcodec in both passes. Its last pixel lies in the added rows and is
        // still about 64, so the external decoder and converter stay in use after the encoder has
        // given up.
        const std::string pixels = RunFfmpeg("-f mjpeg -i - -pix_fmt gray -f rawvideo -", frames[2].payload);
        ASSERT_EQ(pixels.size(), 32U * 48);
        EXPECT_NEAR(pixels.back(), 64, 4);
    }
    // One message for each pass, in the order of the loop; the fallback is not logged again for
    // later frames.
    EXPECT_THAT(host.Logs(),
                ElementsAre("Falling back to avcodec encoding after failing to initialize external encoder",
                            "Falling back to avcodec encoding after attempting to encode"));
}

}  // namespace
}  // namespace test
