/*
 * Checks the text of the requests that set motion windows on a camera. Windows come in on a 10000
 * by 10000 grid; GridRectToDevice mirrors and scales them into pixels, and two builders put the
 * results into query strings of different form. Config supplies the camera's limits and
 * orientation from plain members, so a test changes just what it is about. The builders are
 * compared as whole strings where the order of parameters matters, and by a fragment where only
 * the coordinates do.
 */
#include "analytics/VideoAnalysisRequests.h"

#include <gmock/gmock.h>

#include <array>
#include <climits>

namespace KORVELPI::ordex2 {
namespace {

using testing::EndsWith;
using testing::HasSubstr;
using Rectangle = ipcam::SGenericRectangle<int>;
using Windows = std::vector<SVaRegion>;

// The arrays hold four inputs and at() throws beyond them, so a builder given channel 6 has to
// reduce it to input 2 before it asks. The window list and the type are returned as views of the
// members, which must stay unchanged while a builder runs.
struct Config : IDeviceConfig {
    std::span<const SVaRegion> GetCurrentWindows() const override { return current; }
    std::string_view GetDetectionType() const override { return type; }
    int GetMaxMotionWindows() const override { return 4; }
    IntPair GetObjectWidthRange() const override { return {24, 1014}; }
    IntPair GetMaximumObjectSize() const override { return {1920, 1080}; }
    bool SupportsThresholdLevel() const override { return threshold; }
    IntPair GetSensitivityRange() const override { return sensitivity; }
    int GetCoordinatePointCount() const override { return points; }
    bool GetClientAdjustsCoordinates(std::uint32_t input) const override { return adjusts.at(input); }
    // With this size, kArea's 1000, 2000, 3000, 4000 become the pixels 200, 200, 600, 400 that
    // recur in the expected texts.
    IntPair GetPictureSize() const override { return {2000, 1000}; }
    int GetInputRotation(std::uint32_t input) const override { return rotation.at(input); }
    int GetInputMirrorMode(std::uint32_t input) const override { return mirror.at(input); }
    bool IsMultiChannel() const override { return multiChannel; }

    Windows current;
    std::string type;
    bool threshold = true;
    IntPair sensitivity{1, 10};
    int points = 2;
    std::array<bool, 4> adjusts{};
    std::array<int, 4> rotation{};
    std::array<int, 4> mirror{};
    bool multiChannel = false;
};

constexpr Rectangle kArea{1000, 2000, 3000, 4000};
const Windows kWindows{{1, false, 50, 11, kArea}, {2, true, -1, -1, kArea}, {3, false, 100, 21, kArea}};

TEST(GridRectToDevice, MirrorsScalesAndStaysInsideThePicture) {
    // Mode 1 mirrors x, 2 mirrors y, 3 does both, and 7 does neither. For mode 1, x becomes 10000
    // - 3000 = 7000, and 7000 * 1920 / 10000 = 1344. The swap exchanges width and height first,
    // hence 7000 * 1080 / 10000 = 756. A first corner ends at most one pixel before the last, and
    // a second corner starts at 1 or later; corners given in reverse are not exchanged.
    const std::tuple<Rectangle, int, bool, Rectangle> cases[] = {
        {{0, 0, 10000, 10000}, 0, false, {0, 0, 1919, 1079}},
        {{10000, 10000, 0, 0}, 0, false, {1918, 1078, 1, 1}},
        {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, 3, false, {0, 0, 1919, 1079}},
        {kArea, 1, false, {1344, 216, 1728, 432}},
        {kArea, 2, false, {192, 648, 576, 864}},
        {kArea, 3, true, {756, 1152, 972, 1536}},
        {{3, 4, 8, 14}, 7, false, {1, 0, 2, 2}},
    };
    for (const auto& [grid, mode, swap, expected] : cases) {
        EXPECT_EQ(GridRectToDevice({1920, 1080}, grid, mode, swap), expected) << grid.x1 << " mode " << mode;
    }
}

TEST(VideoAnalysis2Request, NumbersExcludingWindowsAfterTheOthers) {
    // The camera allows 4 windows, so the first excluding one becomes 5, while window 3 moves up
    // to 2. The text still follows the order of the list. Sensitivity 50 percent of 1 to 10 is
    // sent as 5.
    EXPECT_EQ(BuildVideoAnalysis2Request(Config(), 0, kWindows),
              "qvx-cgi/eventsources.cgi?msubmenu=videoanalysis2&action=set&DetectionType=MotionDetection&Channel=0"
              "&ROI.1.SensitivityLevel=5&ROI.1.ThresholdLevel=11&ROI.1.Coordinate=200,200,600,400"
              "&ROI.5.Coordinate=200,200,600,400"
              "&ROI.2.SensitivityLevel=10&ROI.2.ThresholdLevel=21&ROI.2.Coordinate=200,200,600,400");
}

TEST(VideoAnalysis2Request, FollowsTheCamerasLimitsAndEncodesItsDetectionType) {
    Config config;
    config.type = "MD,IV&x=1";
    config.threshold = false;
    config.sensitivity = {1, 100};
    config.points = 4;
    // The ampersand and equals sign are encoded, or the type would add a parameter; the comma
    // stays. Four points walk around the rectangle from the top left, going down first.
    EXPECT_THAT(BuildVideoAnalysis2Request(config, 6, std::span(kWindows).first(1)),
                EndsWith("&DetectionType=MD,IV%26x%3D1&Channel=6&ROI.1.SensitivityLevel=50"
                         "&ROI.1.Coordinate=200,200,200,400,600,400,600,200"));
}

TEST(VideoAnalysisRequests, UseTheOrientationOfTheEditedInput) {
    const std::tuple<bool, int, std::string> cases[] = {
        {false, 0, "200,200,600,400"},  {true, 0, "1400,200,1800,400"},  {false, 180, "200,200,600,400"},
        {false, 90, "100,400,300,800"}, {false, 270, "100,400,300,800"},
    };
    for (const auto& [adjusts, rotation, expected] : cases) {
        Config config;
        // Channel 6 must use the entries at index 2. The others differ, so reading a wrong one
        // would change the coordinates. The mirror mode counts only where adjusts is true, and 90
        // or 270 degrees swap the picture to 1000 by 2000.
        config.mirror = {2, 0, 1, 0};
        config.adjusts = {true, false, adjusts, false};
        config.rotation = {90, 0, rotation, 0};
        EXPECT_THAT(BuildVideoAnalysis2Request(config, 6, kWindows), HasSubstr("&ROI.1.Coordinate=" + expected + "&"));
        EXPECT_THAT(BuildVideoAnalysisRequest(config, 6, kWindows), HasSubstr("&ROI.1.Coordinate=" + expected + "&"));
    }
}

TEST(VideoAnalysisRequest, SendsOnlyTheLevelsThatChanged) {
    const std::string start =
        "qvx-cgi/eventsources.cgi?msubmenu=videoanalysis&action=set&DetectionType=MotionDetection&ROIMode=Inside"
        "&ROI.1.Coordinate=200,200,600,400&ROI.2.Coordinate=200,200,600,400&ROI.3.Coordinate=200,200,600,400";
    // With nothing current, all levels go out: VeryHigh from window 3's 100, and 124 from window
    // 1's 11, as 24 + 990 * 10 / 99. In the third row window 1 changes only its sensitivity, from
    // 1 to 50. In the last, window 3 keeps 100 but goes from 1 to 21, which gives 24 + 990 * 20 /
    // 99 = 224.
    const std::pair<Windows, const char*> cases[] = {
        {{}, "&Sensitivity=VeryHigh&MinimumObjectSize=124,124&MaximumObjectSize=1920,1080"},
        {kWindows, ""},
        {{{1, false, 1, 11}}, "&Sensitivity=Medium"},
        {{{2, false, 50, 50}, {3, false, 100, 1}}, "&MinimumObjectSize=224,224&MaximumObjectSize=1920,1080"},
    };
    for (const auto& [current, levels] : cases) {
        Config config;
        config.current = current;
        EXPECT_EQ(BuildVideoAnalysisRequest(config, 0, kWindows), start + levels);
        config.multiChannel = true;
        EXPECT_EQ(BuildVideoAnalysisRequest(config, 5, kWindows), start + levels + "&Channel=5");
    }
}

}  // namespace
}  // namespace KORVELPI::ordex2
