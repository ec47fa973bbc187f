/*
 * Tests loading ffmpeg's libraries at run time and what conversions do with them. The plain tests
 * build a loader or library wrapper of their own, or turn error codes into results. The fixture
 * tests use the shared Av() and run real imports and exports, one of them only where a library is
 * missing.
 */
#include "psfile/convert/Media.h"
#include "psfile/convert/ffmpeg/Handles.h"
#include "support/WithoutFfmpeg.h"

namespace test {
namespace {

using LoaderTest = ConverterTest;

TEST(Loader, UnloadingClearsEveryPointerAndReloadingBringsThemBack) {
    EXPECT_EQ(LibWrapper::MakeLibraryName("swresample", "4"), "libswresample.so.4");
    EXPECT_EQ(LibWrapper::MakeLibraryName("swresample", nullptr), "libswresample.so");
    av_init loader;
    ASSERT_TRUE(loader.AllLoaded());
    loader.UnloadAll();
    // The expression is false only if all three parts are, so one pointer left set fails the test.
    EXPECT_FALSE(loader.AllLoaded() || loader.avcodec_open2 || loader.swr_init);
    EXPECT_TRUE(loader.Reload() && loader.avcodec_open2 && loader.swr_init);
    loader.UnloadAll();
    EXPECT_TRUE(static_cast<AVUtilLib&>(loader).Load() && loader.AllLoaded());
}

TEST(Loader, ALibraryThatLacksOneFunctionIsNotLoaded) {
    struct MathLib final : LibWrapper {
        MathLib() : LibWrapper("m", "6") {}
        void LoadSymbols() override {
            Resolve(missing, "no_such_function");
            // Resolved after the missing function, so finding it set shows that a failed lookup
            // does not end the search.
            Resolve(present, "cos");
        }
        double (*missing)(double) = nullptr;
        double (*present)(double) = nullptr;
    } library;
    EXPECT_FALSE(library.Load());
    EXPECT_TRUE(library.present);
}

TEST(Loader, FfmpegsCodesAreNeverTakenForOurOwn) {
    const auto passedUp = [](int code) { return psconvert::ResultOf([code] { psconvert::Check(code); }); };
    EXPECT_EQ(passedUp(AVERROR(EAGAIN)), -1);
    EXPECT_EQ(passedUp(AVERROR(ENOMEM)), -1);
    EXPECT_EQ(passedUp(AVERROR(ENOSPC)), -ENOSPC);
}

TEST_F(LoaderTest, TheHostsLogLevelIsBackAfterAConversion) {
    Av().av_log_set_level(AV_LOG_DEBUG);
    Import(kPictures + kTone + kH264 + "-ac 2 a.mp4");
    options_.EncodeVideo = true;
    EXPECT_EQ(Export("out.mp4"), 0);
    EXPECT_EQ(Export("out.ps"), 0);
    EXPECT_EQ(Av().av_log_get_level(), AV_LOG_DEBUG);
    // The level belongs to the whole process, and later fixture tests expect nothing on stderr.
    Av().av_log_set_level(AV_LOG_INFO);
}

TEST_F(LoaderTest, WithOneLibraryMissingAllThatNeedsFfmpegGivesMinusOne) {
    if (!RunsWithoutFfmpeg()) return;
    EXPECT_TRUE(Av().AVCodecLib::IsLoaded() && Av().SWResampleLib::IsLoaded() && !Av().AVFilterLib::IsLoaded());
    RunFfmpeg(kTone + "a.mp4");
    EXPECT_EQ(converter_.Convert("a.mp4", "out.ps"), -1);
    EXPECT_FALSE(converter_.OpenSource("a.mp4"));

    // Written by hand, because Import needs a working converter.
    Recording recording{.frames = {{.payload = "picture"}}};
    recording.streams[0] = {.type = psfile::StreamType::MotionJpeg, .id = 0xE0};
    recording.Write("in.ps");
    EXPECT_EQ(Export("out.mp4"), -1);
    // Copying coded frames needs no ffmpeg; with EncodeVideo set, the same export fails.
    EXPECT_EQ(Export("out.ps"), 0);
    EXPECT_EQ(Recording::Read("out.ps").frames, recording.frames);
    options_.EncodeVideo = true;
    EXPECT_EQ(Export("out.ps"), -1);
}

}  // namespace
}  // namespace test
