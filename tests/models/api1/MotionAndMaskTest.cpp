#include <limits>

#include "ModelFixture.h"
#include "models/api1/MotionLevels.h"

namespace test {
namespace {

using namespace KORVELPI;
using testing::ElementsAre;
using testing::FieldsAre;
using testing::IsEmpty;

TEST(Motion, TheViewBecomesWindowsAndItsSwitchesAreCorrected) {
    Camera camera;
    EXPECT_FALSE(camera.model->HasMotionDetection(0));
    EXPECT_THAT(camera.ReadMotion("mode:0\r\nsens:3\r\nobject_size:1\r\narea1:200,100,400,300\r\narea3:20,7\r\n"),
                ElementsAre(SMotionWindow{1, false, 50, 30, {1000, 1000, 2000, 3000}},
                            SMotionWindow{2, false, 50, 30, {5, 70, 100, 0}}));
    EXPECT_TRUE(camera.model->HasMotionDetection(0));
    EXPECT_FALSE(camera.model->HasMotionDetection(1));
    EXPECT_THAT(camera.device.requests, IsEmpty());

    EXPECT_THAT(camera.ReadMotion("mode:1\r\ndevice:0\r\narea1:200,100,400,300\r\n"), IsEmpty());
    EXPECT_THAT(camera.device.requests, IsEmpty());

    camera.ReadMotion("mode:3\r\ndevice:0\r\nactive:schedule\r\nmask_mode:1\r\n");
    EXPECT_THAT(camera.device.requests,
                ElementsAre("cgi-bin/event.cgi?msubmenu=motion&device=1&active=always&action=apply"));
}

TEST(Motion, TheObjectSizeIsWrittenInTheFormItWasReadIn) {
    const struct {
        const char* view;
        int rotation;
        int percent;
        const char* fullSize;
    } cases[] = {
        {"object_size:4", 0, 90, "&object_size=4"},
        {"object_size:5", 0, -1, "&object_size=4"},
        {"object_size:5\r\nHSH:3", 0, 97, "&VSL=1&VSH=2&HSL=1&HSH=2"},
        {"HSH:2", 0, 100, "&VSL=1&VSH=2&HSL=1&HSH=2"},
        {"HSH:100", 0, 1, "&VSL=1&VSH=2&HSL=1&HSH=2"},
        {"HSH:9\r\nmax_width:1012", 0, 50, "&min_width=24&max_width=63&min_height=24&max_height=43"},
        {"max_width:512", 90, 50, "&min_width=24&max_width=43&min_height=24&max_height=63"},
    };
    for (const auto& c : cases) {
        Camera camera;
        camera.device.Input(0).rotation = c.rotation;
        EXPECT_EQ(camera.ReadMotion(std::string("area1:0,0,9,9\r\n") + c.view).at(0).Threshold, c.percent) << c.view;
        EXPECT_EQ(camera.model->GetObjectSizeParam(100), c.fullSize) << c.view;
    }
}

TEST(Motion, OnlyChangedValuesDecideTheSharedLevels) {
    Camera camera;
    const MotionWindows current{{1, false, 90, 10, {0, 0, 5000, 5000}}, {2, false, 30, 70, {0, 0, 10000, 10000}}};
    const auto request = [&](const MotionWindows& from, const MotionWindows& to) {
        return After(kMotionSet + "&area1=0,0,1000,500&area2=0,0,1999,999",
                     camera.model->GetMotionSetRequest(0, from, to));
    };
    MotionWindows wanted = current;
    wanted[1].Sensitivity = 21;
    wanted[1].Threshold = 60;

    EXPECT_EQ(request({}, current), "&sens=5&object_size=0");
    EXPECT_EQ(request(current, current), "");
    EXPECT_EQ(request(current, wanted), "&sens=2&object_size=2");
    wanted[1].Threshold = ordex2::kLevelNotGiven;
    EXPECT_EQ(request(current, wanted), "&sens=2");
    EXPECT_EQ(camera.model->GetMotionSetRequest(0, current, {}), "");
}

TEST(Motion, AWindowHasChangedWhenTheCameraWouldNotice) {
    const SMotionWindow window{1, false, 21, 41, {0, 0, 50, 50}};
    EXPECT_FALSE(ordex1::IsMotionConfigChanged(window, {1, false, 40, 60, {0, 0, 50, 50}}));
    EXPECT_TRUE(ordex1::IsMotionConfigChanged(window, {1, false, 20, 41, {0, 0, 50, 50}}));
    EXPECT_TRUE(ordex1::IsMotionConfigChanged(window, {1, false, 21, 41, {0, 0, 51, 50}}));
}

TEST(Motion, UselessSizesAndAreasAreSurvived) {
    Camera camera("KV17-0001");
    SViewModeCodecs& picture = camera.device.streams.viewModes[0];
    picture.pictureWidth = 23;
    EXPECT_THAT(camera.ReadMotion("max_width:9\r\nsens:2147483647\r\narea1:\r\narea2:2147483647,0\r\n"),
                ElementsAre(testing::Field(&SMotionWindow::Threshold, -1)));

    picture.pictureWidth = 0;
    EXPECT_EQ(camera.model->ScaleAreaToGrid({0, 0, 1023, 767}, kFlipNone, false), (SRect{0, 0, 9990, 9986}));
    using Limits = std::numeric_limits<int>;
    EXPECT_EQ(
        camera.model->MapAreaToSensor({Limits::min(), Limits::min(), Limits::max(), Limits::max()}, kFlipBoth, true),
        (SRect{0, 0, 767, 1023}));
}

TEST(Geometry, RectanglesTurnWithThePicture) {
    const struct {
        int rotation;
        SRect grid;
        SRect sensor;
    } cases[] = {
        {90, {9600, 100, 9800, 300}, {600, 100, 800, 300}},      {-270, {9600, 100, 9800, 300}, {1600, 100, 1800, 300}},
        {270, {200, 9700, 400, 9900}, {200, 1700, 400, 1900}},   {-90, {200, 9700, 400, 9900}, {200, 700, 400, 900}},
        {180, {9700, 9600, 9900, 9800}, {700, 1600, 900, 1800}}, {45, {0, 0, 1, 1}, {100, 200, 300, 400}},
    };
    Camera camera;
    for (const auto& c : cases) {
        SRect rect{100, 200, 300, 400};
        MotionWindows windows{{.Rect = rect}};
        camera.model->RotateAreas(windows, c.rotation, kFlipNone);
        camera.model->RotateSensorRect(rect, c.rotation);
        EXPECT_EQ(windows[0].Rect, c.grid) << c.rotation;
        EXPECT_EQ(rect, c.sensor) << c.rotation;
    }

    MotionWindows mirrored{{.Rect = {100, 200, 300, 400}}};
    camera.model->RotateAreas(mirrored, 90, kFlipHorizontal);
    EXPECT_EQ(mirrored[0].Rect, (SRect{200, 9700, 400, 9900}));
}

TEST(Mask, IsClampedThenScaledAndMirrored) {
    Camera camera;
    CBaseModel& model = *camera.model;
    const int huge = std::numeric_limits<int>::max();
    EXPECT_EQ(After(kMaskAdd, model.GetPrivacyAddRequest(0, -5, 900, huge, huge, kFlipNone)),
              "&area_pos=0,900,1997,998");
    EXPECT_EQ(model.GetPrivacyAddRequest(0, 0, 0, 0, 0, kFlipNone),
              "cgi-bin/basic.cgi?msubmenu=privacy&delete_area=1&action=apply");

    camera.device.Input(0).rotation = 90;
    EXPECT_EQ(After(kMaskAdd, model.GetPrivacyAddRequest(0, 100, 100, 101, 51, kFlipHorizontal)),
              "&area_pos=50,699,100,799");
}

TEST(Mask, TheViewGivesTwoCornersAndSwitchesMaskingOn) {
    Camera camera;
    EXPECT_THAT(camera.model->ParsePrivacyView({{"use", "1"}, {"area1_pos", "10,10,100,100"}}),
                FieldsAre("", "10,10,100,100"));
    EXPECT_THAT(camera.model->ParsePrivacyView({{"use", "0"}, {"area1_quad_pos", "100,200,300,50,200,400"}}),
                FieldsAre("cgi-bin/basic.cgi?msubmenu=privacy&use=1&action=apply", "100,50,300,400"));
    EXPECT_THAT(camera.model->ParsePrivacyView({{"area1_quad_pos", ""}}), FieldsAre("", ""));
}

}  // namespace
}  // namespace test
