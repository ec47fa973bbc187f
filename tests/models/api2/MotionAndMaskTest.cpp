#include "common/Text.h"
#include "models/api2/Ordex2Fixture.h"
#include "models/api2/PrivacyMasks.h"

namespace test {
namespace {

using namespace KORVELPI;
using namespace KORVELPI::ordex2;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

class Ordex2Masks : public Ordex2Test {
protected:
    Ordex2Masks() { UseSecondBank(); }

    std::string Add(int left, int top, int width, int height) {
        return After(
            Cgi("image", "privacy", "add&Channel=6&MaskName=Ostra&MaskIndex=1&MaskColor=Black&MaskCoordinate="),
            model.GetPrivacyAddRequest(2, left, top, width, height, kFlipNone));
    }

    SMaskRect Read(const std::string& view) {
        model.RequestPrivacyMasks(2);
        device.TakeRequests();
        device.Answer(Cgi("image", "privacy", "view&Channel=6"), view);
        return device.Input(2).mask;
    }
};

TEST_F(Ordex2Masks, CoverTheSameSceneOnASmallerPictureAndReadBack) {
    for (const auto& [rotation, coordinates] :
         {std::pair{0, "100,50,300,150"}, {90, "50,100,150,300"}, {180, "700,350,900,450"}, {270, "50,100,150,300"}}) {
        device.Input(2).rotation = rotation;
        EXPECT_EQ(Add(200, 100, 401, 201), coordinates) << rotation;
        EXPECT_EQ(Read(Lines({"Channel.6.MaskIndex=1", std::string("Channel.6.MaskCoordinate=") + coordinates})),
                  (SMaskRect{200, 100, 600, 300}))
            << rotation;
        EXPECT_EQ(Read(Lines({"Channel.6.Enable=True"})), SMaskRect{}) << rotation;
    }
}

TEST_F(Ordex2Masks, StayWithinTheLimitsOfTheTurnedPicture) {
    constexpr int kHuge = std::numeric_limits<int>::max();
    EXPECT_EQ(model.GetPrivacyAddRequest(2, 0, 0, 0, 0, kFlipNone), "");
    EXPECT_EQ(Add(kHuge, -9, kHuge, 0), "998,0,999,1");
    device.Input(2).rotation = 90;
    device.capabilities.privacyCoordinatePoints = 4;
    EXPECT_EQ(Add(0, 0, 9000, 9000), "0,0,0,999,499,999,499,0");

    device.streams.viewModes.clear();
    EXPECT_EQ(Add(1, 2, 3000, 3000), "1,2,1,3001,3000,3001,3000,2");
}

TEST_F(Ordex2Masks, EachInputGetsItsFirstMaskAndMaskingIsSwitchedOn) {
    Read(Lines({"Channel.1.Enable=False", "Channel.4.Enable=True", "Channel.4.MaskIndex=1",
                "Channel.4.MaskCoordinate=30,5,10,40,20,20,7", "Channel.4.MaskIndex=2",
                "Channel.4.MaskCoordinate=1,1,2,2", "Channel.5.Enable=False", "Channel.5.MaskIndex=1"}));
    EXPECT_EQ(device.Input(0).mask, (SMaskRect{10, 5, 30, 40}));
    EXPECT_EQ(device.Input(1).mask, (SMaskRect{0, 0, 1, 1}));
    EXPECT_THAT(device.TakeRequests(), ElementsAre(Cgi("image", "privacy", "set&Enable=True&Channel=5")));

    EXPECT_THROW(Read(Lines({"Channel.5.Enable=False", "Channel.6.MaskCoordinate=1,x"})), boost::bad_lexical_cast);
    EXPECT_THAT(device.TakeRequests(), IsEmpty());
}

TEST_F(Ordex2Masks, EachChannelsMasksStartEmpty) {
    const std::string first =
        "Channel.4.MaskIndex=0\r\nChannel.4.MaskName=Door\r\nChannel.4.MaskCoordinate=10,20,30,40\r\n";
    const std::pair<std::string, SMaskRect> cases[] = {
        {first + Lines({"Channel.5.MaskIndex=1"}), {0, 0, 1, 1}},
        {first + Lines({"Channel.5.MaskIndex=0", "Channel.5.MaskName=Gate"}), {0, 0, 1, 1}},
        {first + Lines({"Channel.5.Enable=True"}), {0, 0, 0, 0}},
    };
    for (const auto& [view, second] : cases) {
        Read(view);
        EXPECT_EQ(device.Input(0).mask, (SMaskRect{10, 20, 30, 40})) << view;
        EXPECT_EQ(device.Input(1).mask, second) << view;
    }
}

class Ordex2Motion : public Ordex2Test {
protected:
    void Discover(int patch, std::string_view view) {
        UseSecondBank();
        device.capabilities.cgiVersion = {2, 5, patch};
        Connect(8);
        AnswerDiscovery(view);
    }

    const MotionWindows& windows = device.Input(2).windows;
};

TEST_F(Ordex2Motion, JsonWindowsAreScaledAndAReplyKeepsOtherChannelsTypes) {
    Discover(2, R"({"VideoAnalysis":[{"Channel":1,"DetectionType":"MotionDetection"},
        {"Channel":4,"DetectionType":"MD,IV"}, {"Channel":6,"DetectionType":"MDAndIV"}]})");
    EXPECT_TRUE(model.HasMotionDetection(2));
    EXPECT_FALSE(model.HasMotionDetection(1));
    EXPECT_FALSE(model.HasMotionPercentageOption());

    device.Input(2).mirrorMode = kFlipHorizontal;
    model.RequestMotionSettings(2);
    device.Answer(Cgi("eventsources", "videoanalysis2", "view&Channel=6"),
                  R"({"VideoAnalysis":[{"Channel":6,"DetectionType":"MotionDetection","ROIs":[
        {"ROI":1,"SensitivityLevel":5,"ThresholdLevel":7,"Coordinates":[{"x":100,"y":100},{"x":300,"y":400}]},
        {"ROI":5,"Mode":"Outside","Coordinates":[{"x":0,"y":0},{"x":500,"y":250}]}]}]})");
    ASSERT_THAT(windows, ElementsAre(SMotionWindow{1, false, 51, 7, {7000, 2000, 9000, 8000}},
                                     SMotionWindow{5, true, -1, -1, {5000, 0, 10000, 5000}}));
    EXPECT_TRUE(model.HasMotionPercentageOption());

    EXPECT_EQ(model.GetMotionClearUrl(2), Cgi("eventsources", "videoanalysis2", "remove&Channel=6&ROIIndex=All"));
    EXPECT_EQ(model.GetMotionSetRequest(2, {}, windows),
              Cgi("eventsources", "videoanalysis2",
                  "set&DetectionType=MotionDetection&Channel=6&ROI.1.SensitivityLevel=5"
                  "&ROI.1.Coordinate=100,100,300,400&ROI.5.Coordinate=0,0,500,250"));
    EXPECT_THAT(model.GetMotionSetRequest(0, {}, {}), HasSubstr("&DetectionType=MD,IV&"));

    device.TakeRequests();
    device.Input(1).windows = windows;
    model.RequestMotionSettings(1);
    EXPECT_THAT(device.Input(1).windows, IsEmpty());
    EXPECT_THAT(device.requests, IsEmpty());
}

TEST_F(Ordex2Motion, TheTextFormKeepsItsLevelsAndNamesTheChannel) {
    const auto view = [](std::string_view level) {
        return Lines({"Channel.6.DetectionType=MDAndIV", fmt::format("Channel.6.Sensitivity={}", level),
                      "Channel.6.MinimumObjectSize=48,48", "Channel.6.ROI.1.Coordinate=100,200,300,400"});
    };
    Discover(1, view("High"));
    EXPECT_THAT(windows, ElementsAre(SMotionWindow{1, false, 75, 100, {1000, 4000, 3000, 8000}}));

    model.RequestMotionSettings(2);
    device.Answer(Cgi("eventsources", "videoanalysis", "view&Channel=6"), view("Low"));
    EXPECT_EQ(windows.at(0).Sensitivity, 25);
    EXPECT_EQ(model.GetMotionClearUrl(2), Cgi("eventsources", "videoanalysis", "remove&ROIIndex=All&Channel=6"));
    EXPECT_EQ(model.GetMotionSetRequest(2, windows, windows),
              Cgi("eventsources", "videoanalysis",
                  "set&DetectionType=MDAndIV&ROIMode=Inside&ROI.1.Coordinate=100,200,300,400&Channel=6"));
}

TEST_F(Ordex2Motion, OnlyQuarterTurnsExchangeTheAxes) {
    const CMotionSettings motion(model, device);
    const SViewModeCodecs view{.areaWidth = 1280, .areaHeight = 960};
    const SRect pixels{0, 0, 640, 480};
    const std::pair<SWindowTransform, SRect> cases[] = {
        {{kFlipNone, 0}, {0, 0, 5000, 5000}},
        {{kFlipNone, 90}, {0, 0, 6666, 3750}},
        {{kFlipNone, 180}, {0, 0, 5000, 5000}},
        {{kFlipVertical, 270}, {0, 6250, 6666, 10000}},
    };
    for (const auto& [transform, grid] : cases) {
        EXPECT_EQ(motion.ScaleMotionWindow(view, pixels, transform), grid);
        EXPECT_EQ(motion.UnscaleMotionWindow(view, grid, transform), pixels);
    }

    EXPECT_EQ(motion.ScaleMotionWindow({.areaWidth = 0}, {640, 480, 0, 0}, {}), pixels);
    EXPECT_EQ(host.CountLogs("cam - Error scaling Motion window"), 1);
}

}  // namespace
}  // namespace test
