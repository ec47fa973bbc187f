#include <fmt/format.h>
#include <gmock/gmock.h>

#include "common/Text.h"
#include "context/profiles/Ordex1Capabilities.h"
#include "context/profiles/Ordex2CodecInfo.h"

namespace KORVELPI {
namespace {

using ipcam::kCodecH264;
using ipcam::kCodecMjpeg;
using testing::ElementsAre;
using testing::StrEq;

auto FailsWith(const char* text) {
    return testing::ThrowsMessage<std::invalid_argument>(StrEq(text));
}

std::string WithCrLf(std::string_view text) {
    return fmt::to_string(fmt::join(Split(text, "\n"), "\r\n"));
}

/// "[channel viewMode: codec/kind WxH@fps ...]" for each view mode.
std::string Outline(const SStreamCapabilities& table) {
    std::string text;
    for (const auto& view : table.viewModes) {
        text += fmt::format("[{} {}:", view.channel, view.viewMode);
        for (const auto& codec : view.codecs) {
            text += fmt::format(" {}/{}", codec.codec, codec.profile);
            for (const auto& r : codec.resolutions) text += fmt::format(" {}x{}@{}", r.width, r.height, r.maxFrameRate);
        }
        text += "]";
    }
    return text;
}

TEST(StreamCapabilities, FindTheExactViewModeOrElseTheOtherGeneralOne) {
    const auto view = [](int channel, const char* name, int index) {
        return SViewModeCodecs{
            channel, name, {{kCodecH264, "Record", {}}, {kCodecH264, "General", {{index, 640, 480}}}}};
    };
    const SStreamCapabilities table{.viewModes = {view(0, "Overview", 1), view(0, "", 2), view(0, "Quad", 3),
                                                  view(1, "Overview", 4), view(2, "", 5)}};
    const std::tuple<int, const char*, int> cases[] = {
        {0, "Overview", 1}, {0, "", 2}, {0, "Quad", 3}, {1, "", 4}, {2, "Overview", 5}};
    for (const auto& [channel, name, index] : cases) {
        EXPECT_EQ(table.FindResolution(640, 480, channel, name, kCodecH264).value().index, index);
    }

    EXPECT_FALSE(table.FindResolution(640 + 65536, 480, 0, "", kCodecH264));
    const char* noChannel = "invalid channel/codec trying to get a resolution list";
    EXPECT_THAT([&] { table.GetResolutionList(1, "Quad", kCodecH264); }, FailsWith(noChannel));
    EXPECT_THAT([&] { table.FindResolution(640, 480, 3, "", kCodecH264); }, FailsWith(noChannel));
    EXPECT_THAT([&] { table.GetResolutionList(0, "", kCodecMjpeg); },
                FailsWith("invalid codec/profile getting resolution list"));
}

TEST(StreamCapabilities, ListFrameRateSteps) {
    EXPECT_EQ(FormatFrameRateSteps(1, 3), "1,2,3");
    EXPECT_EQ(FormatFrameRateSteps(5, 5), "5");
    EXPECT_EQ(FormatFrameRateSteps(10, 3), "3");
    EXPECT_EQ(FormatFrameRateSteps(65534, 65535), "65534,65535");
}

constexpr std::string_view kOrdex1Text =
    "Video.Encoding:MJPEG,,H.264,H264\nVideo.Compression:1,2,20\nVideo.Framerate:2,x,25\n"
    "Video.Resolution:1920x1080,640X480\nVideo.Resolution.Index:7,3\n"
    "Video.VBR.MaximumBitrate.H264:6000\nVideo.VBR.MaximumBitrate.H.264:640x480:1-2\n"
    "Video.VBR.MaximumBitrate.MJPEG:640x480:100-900\nVideo.VBR.MaximumBitrate.MJPEG:1920x1080:a-b\n"
    "Video.TargetBitrate:1920x1080:512\nVideo.TargetBitrate:640x480:64-2048";

TEST(Ordex1Capabilities, GiveEveryCodecEveryResolutionWithItsBitRates) {
    const auto table = ParseOrdex1Capabilities(WithCrLf(kOrdex1Text));
    ASSERT_EQ(Outline(table),
              "[0 : 0/General 1920x1080@25 640x480@25 5/General 1920x1080@25 640x480@25"
              " -1/General 1920x1080@25 640x480@25]");
    EXPECT_EQ(table.compressionRange, (SStreamCapabilities::CompressionRange{1, 20}));
    EXPECT_EQ(table.viewModes[0].pictureWidth, 1920);
    EXPECT_THAT(table.GetResolutionList(0, "", kCodecMjpeg),
                ElementsAre(SResolutionParameters{7, 1920, 1080, 2, 25, 0, 0, 0, 0},
                            SResolutionParameters{3, 640, 480, 2, 25, 64, 2048, 100, 900}));
    EXPECT_EQ(table.FindResolution(640, 480, 0, "", kCodecH264),
              (SResolutionParameters{3, 640, 480, 2, 25, 64, 2048, 0, 6000}));
}

/// The codec and the record of every resolution, in the table's order.
std::vector<std::pair<int, SResolutionParameters>> Entries(const SStreamCapabilities& table) {
    std::vector<std::pair<int, SResolutionParameters>> entries;
    for (const auto& view : table.viewModes) {
        for (const auto& codec : view.codecs) {
            for (const auto& record : codec.resolutions) entries.emplace_back(codec.codec, record);
        }
    }
    return entries;
}

TEST(Ordex1Capabilities, ReadAFractionalFrameRateStepRoundedInward) {
    const auto withSteps = [](std::string_view steps) {
        return ParseOrdex1Capabilities(WithCrLf(fmt::format("Video.Framerate:{}\n{}", steps, kOrdex1Text)));
    };
    const auto plain = withSteps("1,30");
    const std::tuple<const char*, std::uint16_t, std::uint16_t> cases[] = {
        {"0.5,1,30", 1, 30}, {"1,7.5", 1, 7}, {"12.5,25", 13, 25}, {"0.5,2,29.97", 1, 29}};
    for (const auto& [steps, lowest, highest] : cases) {
        SCOPED_TRACE(steps);
        auto expected = Entries(plain);
        for (auto& [codec, record] : expected) {
            record.minFrameRate = lowest;
            record.maxFrameRate = highest;
        }
        const auto table = withSteps(steps);
        EXPECT_EQ(Entries(table), expected);
        EXPECT_EQ(table.compressionRange, plain.compressionRange);
    }

    // A step that is no number, or no rate, still fails the whole text.
    for (const char* steps : {"fast,30", "1,fast", "1,7.5fps", "1,7.5.0", "-0.5,30", "0.5,70000.5"}) {
        EXPECT_THROW(withSteps(steps), boost::bad_lexical_cast) << steps;
    }
}

TEST(Ordex1Capabilities, SayWhatIsWrongWithTheText) {
    // The first occurrence of a key counts, so a line in front overrides the good one.
    const auto parseWith = [](const char* line) {
        return [line] { return ParseOrdex1Capabilities(WithCrLf(fmt::format("{}\n{}", line, kOrdex1Text))); };
    };
    EXPECT_THAT(parseWith("Video.Framerate:30"), FailsWith("invalid number of frame rate steps"));
    EXPECT_THAT(parseWith("Video.Resolution:1920*1080"), FailsWith("invalid width/height string"));
    EXPECT_THAT(parseWith("Video.Resolution.Index:1"), FailsWith("invalid resolution index field"));
    EXPECT_THROW(parseWith("Video.Resolution:70000x1,1x1")(), boost::bad_lexical_cast);
    EXPECT_THROW(parseWith("Video.TargetBitrate:640x480:1-x")(), boost::bad_lexical_cast);
    EXPECT_EQ(parseWith("Video.Compression:4")().compressionRange, (SStreamCapabilities::CompressionRange{1, 10}));

    EXPECT_THAT([] { ParseOrdex1Capabilities(""); }, FailsWith("invalid ordex 1 capabilities - encodings not found"));
    EXPECT_THAT([] { ParseOrdex1Capabilities("Video.Encoding:MJPEG\r\n"); }, FailsWith("field not found"));
    EXPECT_THAT([] { ParseOrdex1Capabilities("Video.Encoding:MJPEG\r\nVideo.Compression:1"); },
                FailsWith("field invalid"));
    EXPECT_EQ(Outline(ParseOrdex1Capabilities("Video.Encoding:MJPEG")), "");
}

TEST(Ordex2CodecInfo, GroupsBlocksByChannelAndViewModeAndLosesOnlyWhatItCannotRead) {
    const std::string h264 = "Channel.0.EncodingType=H264\nH264.General.640x480.MaxFPS=29970\n";
    const std::string mjpeg = "Channel.0.EncodingType=MJPEG\nMJPEG.General.320X240.MaxFPS=5000\n";
    const std::string unknown = "Channel.0.EncodingType=WAVELET\nWAVELET.General.1x1.MaxFPS=no\n";
    const std::string both = "[0 : 5/General 640x480@29 0/General 320x240@5]";
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"hello\n\n", ""},
        {h264 + "\n" + mjpeg + "\n", both},
        {h264 + mjpeg, both},
        {"stray\n\n" + h264 + "\n\n" + mjpeg, both},
        {h264 + "\n" + unknown + "\n" + mjpeg, both},
        {h264 + "\n" + mjpeg + "\nChannel.0.Enco", both},
        {h264 + "\n" + mjpeg + "MJPEG.General.160x120.MaxFPS=50", both},
        {unknown, ""},
        {h264 + "\nChannel.0.EncodingType=WAVELET\nChannel.0.ViewMode=Quad\n\n" + mjpeg,
         "[0 : 5/General 640x480@29][0 Quad: 0/General 320x240@5]"},
        {h264 + "\nChannel.5.EncodingType=H265\nH265.General.big.Width=1\n",
         "[0 : 5/General 640x480@29][5 : 6/General 1280x1024@30]"},
        {h264 + "H264.General.8x6.MaxFPS=-1000\nH264.Record.8x6.Width=8\nH264.Record.4x3.MaxFPS=2000000000\n",
         "[0 : 5/General 640x480@29 8x6@30 5/Record 4x3@1000]"},
    };
    for (const auto& [text, outline] : cases) EXPECT_EQ(Outline(ParseOrdex2CodecInfo(WithCrLf(text))), outline) << text;
}

TEST(Ordex2CodecInfo, ReadsTheLimitsOfEachResolution) {
    const auto table = ParseOrdex2CodecInfo(
        WithCrLf("Channel.0.EncodingType=H264\nH264.General.8x6.Width=8\nH264.General.4x3.MinCBRTargetBitrate=1\n"
                 "H264.General.4x3.MaxCBRTargetBitrate=2\nH264.General.4x3.MinVBRTargetBitrate=3\n"
                 "H264.General.4x3.MaxVBRTargetBitrate=4\nH264.General.4x3.IsTruncated=Crop\n"));
    EXPECT_THAT(
        table.GetResolutionList(0, "", kCodecH264),
        ElementsAre(SResolutionParameters{0, 8, 6},
                    SResolutionParameters{1, 4, 3, 1, 30, 1, 2, 3, 4, SResolutionParameters::Truncation::Crop}));
}

TEST(Ordex2CodecInfo, KeepsOnlyTheFirstOfEndlessResolutions) {
    std::string text = "Channel.0.EncodingType=H264\r\n";
    for (int width = 1; width <= 300; ++width) text += fmt::format("H264.General.{}x1.MaxFPS=1000\r\n", width);
    EXPECT_EQ(ParseOrdex2CodecInfo(text).GetResolutionList(0, "", kCodecH264).back().width, 256);
}

TEST(Ordex2CodecInfo, FailsForARefusal) {
    EXPECT_THAT([] { ParseOrdex2CodecInfo("NG\r\n"); }, FailsWith("NG"));
    EXPECT_THAT([] { ParseOrdex2CodecInfo("NG\r\nError 600\r\nNo such menu"); }, FailsWith("Error 600 No such menu"));
}

TEST(Ordex2CodecInfo, ANumberThatIsNoWholeNumberCountsAsAbsent) {
    const std::pair<const char*, SResolutionParameters> cases[] = {
        {"640x480.MaxFPS=15000.0", {0, 640, 480, 1, 30}},
        {"640x480.MaxFPS=x", {0, 640, 480, 1, 30}},
        {"640x480.MinCBRTargetBitrate=256\nH264.General.640x480.MaxCBRTargetBitrate=4096k",
         {0, 640, 480, 1, 30, 256, 0}},
        {"640x480.MinVBRTargetBitrate=5e2\nH264.General.640x480.MaxVBRTargetBitrate=", {0, 640, 480}},
        {"640x480i.MaxFPS=15000", {0, 1280, 1024, 1, 15}},
        {"70000x480.MaxFPS=15000", {0, 1280, 1024, 1, 15}},
    };
    for (const auto& [line, resolution] : cases) {
        const auto table =
            ParseOrdex2CodecInfo(WithCrLf(fmt::format("Channel.0.EncodingType=H264\nH264.General.{}\n", line)));
        EXPECT_THAT(table.GetResolutionList(0, "", kCodecH264), ElementsAre(resolution)) << line;
    }

    // Without its channel a block belongs nowhere.
    const std::string h264 = "Channel.one.EncodingType=H264\nH264.General.640x480.MaxFPS=15000\n\n";
    const std::string mjpeg = "Channel.1.EncodingType=MJPEG\nMJPEG.General.320x240.MaxFPS=5000\n\n";
    EXPECT_EQ(Outline(ParseOrdex2CodecInfo(WithCrLf(h264 + mjpeg))), "[1 : 0/General 320x240@5]");
    EXPECT_EQ(Outline(ParseOrdex2CodecInfo(WithCrLf(mjpeg + h264))), "[1 : 0/General 320x240@5]");
}

}  // namespace
}  // namespace KORVELPI
