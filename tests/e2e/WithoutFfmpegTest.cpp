/*
 * Inspects the built library with readelf and nm, then streams one simulated camera if the process
 * runs without FFmpeg.
 */
#include "support/WithoutFfmpeg.h"

#include <gmock/gmock.h>

#include "e2e/Cameras.h"
#include "support/Ffmpeg.h"

namespace {

using testing::ContainsRegex;
using testing::HasSubstr;
using testing::Not;

TEST(WithoutFfmpeg, TheLibraryHoldsTheConverterAndNeedsNoFfmpegFileOrSymbol) {
    const std::string library = test::ProductLibrary();
    // Finding libcurl proves that readelf printed something, since the negative match alone would
    // pass on empty output.
    EXPECT_THAT(test::RunProgram({"readelf", "--dynamic", library}),
                testing::AllOf(HasSubstr("libcurl"), Not(ContainsRegex("lib(av|sw)"))));
    EXPECT_THAT(test::RunProgram({"nm", "--dynamic", library}), Not(ContainsRegex(" (av[a-z]*|swr)_")));
    EXPECT_NE(test::RunProgram({"nm", library}).find("ConvertFromSplitter"), std::string::npos);
}

TEST(WithoutFfmpeg, VideoStreamsAsUsual) {
    // In an ordinary run the test passes here without streaming.
    if (!test::RunsWithoutFfmpeg()) return;
    sim::Camera camera;
    test::Recorder recorder;
    ASSERT_TRUE(test::StartVideo(recorder, 1, camera));
    EXPECT_TRUE(test::WaitForVideo(recorder, test::VideoAddress(1), 10));
}

}  // namespace
