/*
 * Checks how motion windows, the privacy mask, picture levels, dynamic range and rotation are
 * turned into a camera's own units and back. The host gives windows in ten-thousandths of the
 * picture and masks in pixels, while cameras differ in grid, corner order and whether their areas
 * turn with a flipped picture. Most tests send a host element through ChangeInput or
 * ChangeChannel, then compare the camera's setting or request and what the host reads back. Tables
 * of models supply the expected texts, and the last fixture runs the same checks on every row of
 * its table.
 */
#include <fmt/core.h>

#include "e2e/api1/FirstGeneration.h"

namespace test {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;

constexpr std::string_view kMotionSet = "/cgi-bin/event.cgi?msubmenu=motion&action=apply";
constexpr std::string_view kMaskAdd = "/cgi-bin/basic.cgi?msubmenu=privacy&action=add&area_name=1&area_color=black";
// Sides are in ten-thousandths of the picture: on 1920 x 1080, Left 1000 is pixel 192 and Top 2000
// is pixel 216.
constexpr std::string_view kWindow =
    R"(<Motion Left="1000" Top="2000" Right="3000" Bottom="4000" Sensitivity="50" Percentage="50"/>)";
// In pixels. Cameras keep the last pixel inclusively, so Left 100 with Width 100 ends at 199, and
// Top 100 with Height 50 ends at 149.
constexpr std::string_view kMask = R"(<Mask Left="100" Top="100" Width="100" Height="50"/>)";

constexpr auto kByName = [](const auto& test) { return test.param.name; };

std::vector<std::string> Windows(const sim::Element& channel) {
    std::vector<std::string> windows;
    for (const sim::Element& window : channel.FindAll("Motion")) {
        windows.push_back(Values(window, {"Left", "Top", "Right", "Bottom", "Sensitivity", "Percentage"}));
    }
    return windows;
}

std::string Mask(const sim::Element& input) {
    return Values(input.Find("Mask"), {"Left", "Top", "Width", "Height"});
}

std::string Mirror(int mode) {
    return fmt::format(R"(<Mirror Value="{}"/>)", mode);
}

/// What the camera keeps of kWindow and kMask, upright and flipped both ways.
struct AreaForm {
    const char* name;
    const char* model;
    int corners;
    const char* maskKey;
    // Index 0 is for the upright picture and 1 for the flipped one, which lets the test index by
    // its loop variable.
    const char* window[2];
    const char* mask[2];
};

class FirstGenerationAreas : public FirstGeneration, public testing::WithParamInterface<AreaForm> {};

// Four corners run from top left down to bottom left, then bottom right and top right. Flipping
// measures from the far edges: the window's right side at 3000 becomes a left side at 7000, which
// is pixel 1344 of 1920. The mask's last column 199 becomes 1720, and its last row 149 becomes 930
// of 1080.
const AreaForm kAreaForms[] = {
    {"TwoCorners",
     "KV01-0001",
     2,
     "area1_pos",
     {"192,216,576,432", "1344,648,1728,864"},
     {"100,100,199,149", "1720,930,1819,979"}},
    {"FourCorners",
     "KV18-0001",
     4,
     "area1_quad_pos",
     {"192,216,192,432,576,432,576,216", "1344,648,1344,864,1728,864,1728,648"},
     {"100,100,100,149,199,149,199,100", "1720,930,1720,979,1819,979,1819,930"}},
};

INSTANTIATE_TEST_SUITE_P(Forms, FirstGenerationAreas, testing::ValuesIn(kAreaForms), kByName);

TEST_P(FirstGenerationAreas, WindowsAndTheMaskGoRoundAlsoWhenFlipped) {
    const AreaForm& form = GetParam();
    const sim::Camera& camera = MakeCamera({.model = form.model, .corners = form.corners});
    ASSERT_TRUE(Connect());
    EXPECT_EQ(camera.Setting("privacy", "use"), "1");

    // The upright pass must come first, because the flipped one begins by checking what became of
    // the areas it left behind.
    for (const int flipped : {0, 1}) {
        SCOPED_TRACE(flipped);
        if (flipped) {
            // The camera's areas stay on the sensor, so they turn with the picture.
            ChangeInput("", Mirror(3));
            // Each side is taken from 10000 and swapped with its opposite: 3000 gives Left 7000
            // and 1000 gives Right 9000.
            EXPECT_THAT(Windows(Channel(0)), testing::Contains("7000,6000,9000,8000,50,50"));
            EXPECT_EQ(Mask(Input()), "1720,930,100,50");
        }
        // Sending the windows again places them anew in the flipped picture, so the host reads its
        // own numbers while the camera holds the turned ones. The second window shows that the
        // list keeps its order and length.
        ChangeChannel(fmt::format(
            R"({}<Motion Left="5000" Top="2500" Right="7500" Bottom="5000" Sensitivity="50" Percentage="50"/>)",
            kWindow));
        EXPECT_EQ(camera.Setting("motion", "area1"), form.window[flipped]);
        EXPECT_THAT(Windows(Channel(0)), ElementsAre("1000,2000,3000,4000,50,50", "5000,2500,7500,5000,50,50"));

        ChangeInput("", kMask);
        EXPECT_EQ(camera.Setting("privacy", form.maskKey), form.mask[flipped]);
        EXPECT_EQ(Mask(Input()), "100,100,100,50");
    }

    // One empty element clears the whole list, both windows included.
    ChangeChannel("<Motion/>");
    EXPECT_THAT(Windows(Channel(0)), testing::IsEmpty());
    // A mask without size deletes the one that the camera has.
    ChangeInput("", R"(<Mask Left="0" Top="0" Width="0" Height="0"/>)");
    EXPECT_EQ(camera.Setting("privacy", form.maskKey), "");
    // The host sends this back with its next change, and it must not become a mask in the opposite corner.
    EXPECT_EQ(Mask(Input()), "0,0,1,1");
}

TEST_F(FirstGeneration, LevelsAndDynamicRangeReachTheCameraAndComeBack) {
    MakeCamera({.model = "KV16-0001"});
    ASSERT_TRUE(Connect());
    const auto levels = [&] { return Values(Input(), {"Brightness", "Saturation", "Contrast"}); };
    EXPECT_EQ(levels(), "50,50,50");

    // Levels are scaled to the camera's ranges: brightness 80 of 100 is 40 of 50, contrast 75 is
    // gamma 12 of 16, and saturation stays at 30.
    EXPECT_THAT(ChangeInput(R"(Brightness="80" Saturation="30" Contrast="75")"),
                Contains("/cgi-bin/system.cgi?msubmenu=camera&brightness=40&saturation=30&gamma=12&action=apply"));
    EXPECT_EQ(levels(), "80,30,75");

    const std::string apply = "/cgi-bin/system.cgi?msubmenu=camera&action=apply";
    const std::string view = "/cgi-bin/system.cgi?msubmenu=camera&action=view";
    // The range is off already, so the driver reads the settings but applies nothing. Switching it
    // on sends the level too, and switching it off sends no level.
    EXPECT_THAT(ChangeInput("", R"(<WDR Value="0"/>)"), ElementsAre(view));
    EXPECT_THAT(ChangeInput("", R"(<WDR Value="5"/>)"), ElementsAre(apply + "&ssdr=1&ssdr_level=5", view));
    EXPECT_EQ(Input().Find("WDR")["Value"], "5");
    EXPECT_THAT(ChangeInput("", R"(<WDR Value="0"/>)"), ElementsAre(apply + "&ssdr=0", view));
}

/// A series that rotates, and what it keeps of kMask.
struct RotatedMask {
    const char* name;
    const char* model;
    const char* mask;
};

class FirstGenerationRotation : public FirstGeneration, public testing::WithParamInterface<RotatedMask> {};

// Both series get the same mask but store it in different frames: the first in the rotated
// picture, the second turned back to the unrotated one.
INSTANTIATE_TEST_SUITE_P(Each, FirstGenerationRotation,
                         testing::Values(RotatedMask{"Phi", "KV20-0001", "50,200,99,298"},
                                         RotatedMask{"LumacorLite", "KV21-0001", "200,901,298,950"}),
                         kByName);

TEST_P(FirstGenerationRotation, ARotatedPictureTakesAreasInItsOwnProportions) {
    // One resolution of 2000 x 1000 keeps the sums short. Turned by 90 degrees, the picture is
    // 1000 wide and 2000 high.
    MakeCamera({.model = GetParam().model, .resolutions = {{2000, 1000}}, .transitional = true});
    ASSERT_TRUE(Connect());
    ChangeInput("", R"(<Rotation Value="90"/>)");
    EXPECT_EQ(camera_->Setting("flip", "Channel.0.Rotate"), "90");
    EXPECT_EQ(Input().Find("Rotation")["Value"], "90");
    EXPECT_EQ(Mask(Input()), "0,0,1,1");

    ChangeChannel(kWindow);
    // The window follows the rotated picture: 1000 ten-thousandths of 1000 is 100, and 2000 of
    // 2000 is 400.
    EXPECT_EQ(camera_->Setting("motion", "area1"), "100,400,300,800");
    EXPECT_THAT(Windows(Channel(0)), ElementsAre("1000,2000,3000,4000,50,50"));
    ChangeInput("", kMask);
    // The host's mask is laid out on 2000 x 1000, so columns are halved and rows doubled: 100 to
    // 199 becomes 50 to 99, and 100 to 149 becomes 200 to 298. The second series swaps the axes,
    // which gives columns 200 to 298 and rows 1000 - 99 = 901 to 1000 - 50 = 950.
    EXPECT_EQ(camera_->Setting("privacy", "area1_pos"), GetParam().mask);
    // A column is lost in halving: 199 became 99, which doubles to 198, so the width from 100 is
    // 99.
    EXPECT_EQ(Mask(Input()), "100,100,99,50");
}

// kWindow on a picture of 2000 x 1000 that is flipped both ways.
constexpr const char* kFlipped = "1400,600,1800,800";
// For series whose windows do not turn with the flipped picture: 1000 ten-thousandths of 2000 is
// 200, and so is 2000 of 1000.
constexpr const char* kUnflipped = "200,200,600,400";
constexpr const char* kFlippedCorners = "1400,600,1400,800,1800,800,1800,600";
// Its object size on a camera that reported one as a percentage.
constexpr const char* kVerticalFirst = "&VSL=1&VSH=50&HSL=1&HSH=50";
// Same values as above in another order, which matters because requests are compared as text.
constexpr const char* kHorizontalFirst = "&HSL=1&HSH=50&VSL=1&VSH=50";
constexpr const char* kPixels = "&min_width=24&max_width=1012&min_height=24&max_height=512";
constexpr const char* kLevel = "&object_size=2";
// kMask on a mirrored picture.
constexpr const char* kMirrored = "&area_pos=1800,100,1899,149";
// Mirrored across 2000 columns, 100 to 199 becomes 1800 to 1899, while the rows stay at 100 to
// 149. This is the form for series that leave the mask unturned.
constexpr const char* kUnmirrored = "&area_pos=100,100,199,149";
constexpr const char* kMirroredCorners = "&area_quad_pos=1800,100,1800,149,1899,149,1899,100";

// Bits that a row may combine, so a new habit takes the next power of two.
enum Habit { kNoGamma = 1, kOneMoveRequest = 2, kMaskNotReadAgain = 4, kRotates = 8, kAlwaysBitrates = 16 };

struct Series {
    const char* name;
    const char* model;
    // What the host's brightness of 100 becomes in the request.
    int brightnessMax;
    int windows;
    int dynamicRangeMax;  ///< -1 when there is no such setting.
    char maskMode;        ///< The one that the driver keeps the camera at.
    // Expected area1 of kWindow. SetUp also compares it with kFlippedCorners to decide between a
    // camera with four corners and one with two, so a new four-corner text must be added there.
    const char* area;
    const char* objectSize;
    // The tail of the request that adds kMask while the picture is mirrored left to right.
    const char* mask;
    int habits = 0;
};

// Some rows use a grid of their own instead of 2000 x 1000. Alpha's is 640 x 480, so a flipped
// Left of 7000 is 448 and the mask starts at 640 - 200 = 440. Gamma's is 704 wide, which gives 493
// and 504. Delta has 704 columns as well but does not turn the window, hence 70. The last row's
// model has no number and expects the same as the first.
const Series kSeries[] = {
    {"Upsilon", "KV01-0006", 100, 4, 15, '1', kFlipped, kVerticalFirst, kMirrored},
    {"Alpha", "KV02-0006", 100, 4, 15, '0', "448,288,576,384", kLevel,
     "&area_quad_pos=440,100,440,149,539,149,539,100"},
    {"Gamma", "KV03-0004", 65, 4, 3, '1', "493,288,634,384", kLevel, "&area_quad_pos=504,100,504,149,603,149,603,100"},
    {"Delta", "KV04-0005", 100, 1, 15, '1', "70,96,211,192", kVerticalFirst, kUnmirrored},
    {"Eta", "KV05-0008", 100, 4, 15, '1', kFlipped, kHorizontalFirst, kMirrored},
    {"Theta", "KV06-0002", 100, 4, 15, '1', kUnflipped, kHorizontalFirst, kUnmirrored},
    {"ThetaZ", "KV07-0001", 100, 4, 15, '1', kFlipped, kHorizontalFirst, kUnmirrored},
    {"Iota", "KV08-0002", 100, 4, 15, '1', kUnflipped, kVerticalFirst, kUnmirrored},
    {"Kappa", "KV09-0001", 100, 4, 15, '1', kUnflipped, kVerticalFirst, kMirrored, kMaskNotReadAgain},
    {"Lambda", "KV10-0002", 100, 1, 15, '1', kUnflipped, kPixels, kUnmirrored},
    {"Nu", "KV11-0007", 100, 1, 15, '1', kUnflipped, kVerticalFirst, kUnmirrored, kNoGamma},
    {"Xi", "KV12-0006", 100, 4, 15, '1', kUnflipped, kVerticalFirst, kMirrored, kNoGamma | kOneMoveRequest},
    {"Epsilon", "KV13-0004", 50, 4, -1, '0', kFlipped, kHorizontalFirst, kMirrored},
    {"Zeta", "KV14-0008", 100, 4, 15, '1', kFlippedCorners, kVerticalFirst, kMirroredCorners},
    {"Omicron", "KV15-0003", 50, 4, -1, '0', kFlipped, kVerticalFirst, kMirrored},
    {"Rho", "KV16-0005", 50, 4, 15, '1', kFlipped, kVerticalFirst, kMirrored},
    {"Sigma", "KV17-0006", 100, 4, 15, '1', kFlippedCorners, kPixels, kMirroredCorners},
    {"Tau", "KV18-0002", 100, 4, 15, '1', kFlippedCorners, kVerticalFirst, kMirroredCorners},
    {"Mu", "KV19-0018", 100, 4, 15, '1', kFlippedCorners, kVerticalFirst, kMirroredCorners},
    {"Phi", "KV20-0003", 100, 4, 15, '1', kFlipped, kVerticalFirst, kUnmirrored, kRotates | kAlwaysBitrates},
    {"LumacorLite", "KV21-0008", 100, 4, 15, '1', kFlipped, kVerticalFirst, kMirrored, kRotates | kAlwaysBitrates},
    {"Unlisted", "KV-UNLISTED", 100, 4, 15, '1', kFlipped, kVerticalFirst, kMirrored},
};

class FirstGenerationSeries : public FirstGeneration, public testing::WithParamInterface<Series> {
protected:
    void SetUp() override {
        sim::Camera& camera = MakeCamera({.model = series_.model,
                                          .resolutions = {{2000, 1000}, {640, 480}, {320, 240}},
                                          .ptz = true,
                                          .corners = std::string_view(series_.area) == kFlippedCorners ? 4 : 2,
                                          .transitional = Has(kRotates)});
        // The camera must have these settings before Connect, so that the driver finds them when
        // it connects. The picture starts flipped both ways, and the object sizes differ from the
        // 2 and 50 that the requests should carry.
        camera.Set("camera", "vflip", "1");
        camera.Set("camera", "hflip", "1");
        camera.Set("motion", "object_size", "5");
        camera.Set("motion", "HSH", "10");
        // Starts at the opposite of the expected mode, so CheckMotion can pass only if the driver
        // has changed it.
        camera.Set("motion", "mask_mode", series_.maskMode == '0' ? "1" : "0");
        ASSERT_TRUE(Connect());
    }

    bool Has(Habit habit) const { return (series_.habits & habit) != 0; }

    void CheckMotion() {
        EXPECT_EQ(camera_->Setting("motion", "mask_mode"), std::string{series_.maskMode});
        EXPECT_EQ(Channel(0).Number("MotionWindows"), series_.windows);
        // Sensitivity 50 is sent as level 3. The size and area texts come from the row.
        EXPECT_THAT(ChangeChannel(kWindow),
                    Contains(fmt::format("{}&area1={}&sens=3{}", kMotionSet, series_.area, series_.objectSize)));
        const sim::Element window = Channel(0).Find("Motion");
        for (const auto& [side, place] : {std::pair{"Left", 1000}, {"Top", 2000}, {"Right", 3000}, {"Bottom", 4000}}) {
            // Whole pixels cost precision: on 704 columns, 1000 becomes pixel 70, which reads back
            // as about 994.
            EXPECT_NEAR(window.Number(side), place, 11) << side;
        }
    }

    void CheckMaskAndRotation() {
        // Leaves only the left-to-right mirror of the two flips that SetUp made, which is why the
        // mask's rows are expected unturned.
        ChangeInput("", Mirror(1));
        EXPECT_EQ(Input().Find("Rotation")["Steps"], Has(kRotates) ? "0,90,270" : "");
        const auto requests = ChangeInput("", kMask);
        EXPECT_THAT(requests, Contains(fmt::format("{}{}", kMaskAdd, series_.mask)));
        // After adding a mask the driver reads the masks back once, except in the series that does
        // without.
        EXPECT_THAT(requests, Contains(HasSubstr("privacy&action=view")).Times(Has(kMaskNotReadAgain) ? 0 : 1));
    }

    void CheckImage() {
        EXPECT_EQ(Input().Find("WDR").Number("Max"), series_.dynamicRangeMax);
        // Full levels show the top of each range: contrast 100 is gamma 16, and a series without
        // gamma must leave the parameter out.
        EXPECT_THAT(
            ChangeInput(R"(Brightness="100" Saturation="100" Contrast="100")"),
            Contains(fmt::format("/cgi-bin/system.cgi?msubmenu=camera&brightness={}&saturation=100{}&action=apply",
                                 series_.brightnessMax, Has(kNoGamma) ? "" : "&gamma=16")));
    }

    void CheckRateControlAndMove() {
        // The same quality is sent as a bitrate or as a compression level, depending on the
        // series.
        EXPECT_THAT(Change(R"(<Codec><Encoder><Channel Number="0" Quality="10"/></Encoder></Codec>)"),
                    Contains(HasSubstr(Has(kAlwaysBitrates) ? "&h4_bitrate=5120&" : "&h4_compression=1&")));
        Change(R"(<PTZ Enabled="1"/>)");
        EXPECT_THAT(Order(R"(<Video><Input Number="0" Opcode="34" Parm="63"/></Video>)", 1),
                    ElementsAre(Has(kOneMoveRequest) ? "/cgi-bin/ptzmove.cgi?pan=8&tilt=0&z=0"
                                                     : "/cgi-bin/ptz.cgi?pan=8&tilt=0&duration=0"));
    }

    const Series& series_ = GetParam();
};

INSTANTIATE_TEST_SUITE_P(Each, FirstGenerationSeries, testing::ValuesIn(kSeries), kByName);

TEST_P(FirstGenerationSeries, HasItsOwnLimitsAndForms) {
    // Must run before the mask check, which changes the mirroring that the expected areas depend
    // on.
    CheckMotion();
    CheckMaskAndRotation();
    CheckImage();
    CheckRateControlAndMove();
}

}  // namespace
}  // namespace test
