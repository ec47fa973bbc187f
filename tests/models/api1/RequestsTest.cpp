#include "ModelFixture.h"
#include "models/api1/PtzSpeeds.h"

namespace test {
namespace {

using namespace KORVELPI;
using testing::ElementsAre;
using testing::FieldsAre;
using testing::IsEmpty;

TEST(Requests, HaveTheCamerasSpelling) {
    Camera camera;
    const CBaseModel& model = *camera.model;
    const std::pair<std::string, const char*> cases[] = {
        {model.GetImageSetRequest(0, 50, -1, 100),
         "cgi-bin/system.cgi?msubmenu=camera&brightness=50&gamma=16&action=apply"},
        {model.GetImageSetRequest(0, -1, 250, 5),
         "cgi-bin/system.cgi?msubmenu=camera&saturation=100&gamma=1&action=apply"},
        {model.GetFlipSetRequest(0, kFlipVertical), "cgi-bin/system.cgi?msubmenu=camera&action=apply&vflip=1&hflip=0"},
        {model.GetRotateSetRequest(0, 270), "qvx-cgi/image.cgi?msubmenu=flip&action=set&Rotate=270"},
        {model.GetAutoFocusRequest(0), "cgi-bin/basic.cgi?msubmenu=focus&action=apply&autofocus=1"},
        {model.GetDateViewUrl(), "cgi-bin/system.cgi?msubmenu=date&action=view"},
        {model.GetNtpSetUrl("a&b c"), "cgi-bin/system.cgi?msubmenu=date&ntpurl1=a%26b%20c&sync_type=0&action=apply"},
        {model.GetInputCheckUrl(), "cgi-bin/control.cgi?msubmenu=input&action=check"},
        {model.GetAlarmOutputRequest(0, true), "cgi-bin/control.cgi?msubmenu=output&action=1:H"},
        {model.GetAlarmOutputRequest(1, false), "cgi-bin/control.cgi?msubmenu=output&action=2:L"},
        {model.GetMotionClearUrl(0), "cgi-bin/event.cgi?msubmenu=motion&delete_area=all&action=apply"},
        {model.GetSavePresetRequest(0, 4), "cgi-bin/ptz.cgi?savepresetno=4"},
        {model.GetMovePresetRequest(0, 5), "cgi-bin/ptz.cgi?movepresetno=5"},
        {model.GetDeletePresetRequest(0, 6), "cgi-bin/ptz.cgi?deletepresetno=6"},
    };
    for (const auto& [request, expected] : cases) EXPECT_EQ(request, expected);
}

TEST(Requests, ViewsReachTheDevicesOwnHandlers) {
    Camera camera;
    camera.model->QueryImageSettings([] {}, {});
    camera.model->RequestNetworkInfo({});
    camera.model->RequestPrivacyMasks(0);
    camera.device.Answer("cgi-bin/system.cgi?msubmenu=camera&action=view", "vflip:1\r\n");
    camera.device.Answer("cgi-bin/basic.cgi?msubmenu=ip&action=view", "rtsp_port:8554\r\n");
    camera.device.Answer("cgi-bin/basic.cgi?msubmenu=privacy&action=view", "use:0\r\n");

    EXPECT_EQ(FindValue(camera.device.replies["image"], "vflip"), "1");
    EXPECT_EQ(FindValue(camera.device.replies["network"], "rtsp_port"), "8554");
    EXPECT_EQ(FindValue(camera.device.replies["privacy"], "use"), "0");
    EXPECT_TRUE(camera.device.steps[EConnectStep::ImageSettings]);
}

TEST(Time, OnlyWhatIsWrongIsCorrected) {
    Camera camera;
    const ReplyMap wrong{{"sync_type", "1"}, {"timezone", "20"}, {"ntpurl1", "10.0.0.1"}};
    EXPECT_THAT(camera.model->BuildTimeSyncRequest(wrong, false),
                FieldsAre("cgi-bin/system.cgi?msubmenu=date&sync_type=0&timezone=33&action=apply", "10.0.0.1"));
    EXPECT_EQ(camera.model->BuildTimeSyncRequest(wrong, true).request,
              "cgi-bin/system.cgi?msubmenu=date&sync_type=0&action=apply");
    EXPECT_THAT(camera.model->BuildTimeSyncRequest({{"timezone", "33"}}, false), FieldsAre("", std::nullopt));
}

TEST(Backlight, EachChangeGivesOneRequestAndIsRemembered) {
    using enum EBacklightMode;
    const struct {
        SBacklightState current;
        SBacklightState wanted;
        std::string parameters;
    } cases[] = {
        {{false, Blc, 1}, {true, Blc, 1}, "&blc=3"},
        {{false, Wdr, 0}, {true, Wdr, 0}, "&wdr=1"},
        {{true, Wdr, 1}, {false, Wdr, 1}, "&wdr=0"},
        {{false, Ssdr15, 3}, {true, Ssdr15, 9}, "&ssdr=1&ssdr_level=9"},
        {{true, Ssdr3, 1}, {true, Ssdr3, 2}, "&ssdr=1&ssdr_level=2"},
        {{true, Ssdr15, 3}, {false, Ssdr15, 0}, "&ssdr=0"},
        {{false, Ssdr15, 3}, {false, Ssdr15, 0}, ""},
        {{true, Ssdr15, 3}, {true, None, 5}, ""},
    };
    Camera camera;
    for (auto c : cases) {
        EXPECT_EQ(camera.model->GetBacklightRequest(0, c.current, c.wanted),
                  c.parameters.empty() ? "" : "cgi-bin/system.cgi?msubmenu=camera&action=apply" + c.parameters);
        EXPECT_EQ(camera.model->GetBacklightRequest(0, c.current, c.wanted), "") << c.parameters;
    }
}

TEST(AlarmInputs, AreReadFromACheckReplyAndFromAStatusPart) {
    Camera camera;
    const ReplyMap reply{{"IO01", "L"}, {"IO02", "2:H"}};
    EXPECT_EQ(camera.model->ParseAlarmInputState(reply, 0), false);
    EXPECT_EQ(camera.model->ParseAlarmInputState(reply, 1), true);
    EXPECT_EQ(camera.model->ParseAlarmInputState(reply, 2), std::nullopt);

    const std::string part = "IO01:H\r\nIO02:L\r\nIO01:L\r\n--KorvelPalmoro";
    EXPECT_FALSE(camera.model->ParseStatus(part));
    EXPECT_FALSE(camera.model->ParseStatus("--KorvelPalmoro\r\n"));
    EXPECT_THAT(camera.model->ParseStatus(part + "\r\n\r\nIO03:H\r\n"),
                testing::Optional(FieldsAre(part.size() + 4, std::map<int, bool>{{1, true}, {2, false}})));
}

TEST(Ptz, SpeedsSpanTheCamerasScaleAndNeverRoundToAStop) {
    for (const auto& [value, speed] : {std::pair{0, 0}, {1, 1}, {13, 1}, {14, 2}, {63, 5}, {64, 6}, {-100, -6}}) {
        EXPECT_EQ(ScalePtzSpeed(value, 6), speed) << value;
    }
    for (const auto& [value, speed] : {std::pair{0, 0}, {2, 3}, {-3, -5}, {9, 7}}) {
        EXPECT_EQ(ScaleZoomSpeed(value, 7), speed) << value;
    }
    EXPECT_EQ(ScaleZoomSpeed(-1, 3), -1);
}

TEST(Ptz, AxesThatChangeTogetherAreAllSent) {
    Camera camera;
    CPtzState state;
    state.capabilities = std::make_shared<CPtzCapabilities>(CPtzCapabilities{.panTiltSpeedMax = 10, .zoomSpeedMax = 8});
    const auto move = [&](int pan, int tilt, int zoom) {
        state.requestedPan = pan;
        state.requestedTilt = tilt;
        state.requestedZoom = zoom;
        return camera.model->GetPtzMoveRequest(state);
    };
    const std::string ptz = "cgi-bin/ptz.cgi?";

    EXPECT_THAT(move(64, -1, -4),
                FieldsAre(ElementsAre(ptz + "pan=10&tilt=-1&duration=0", ptz + "zoom=out&speed=8"), true));
    EXPECT_THAT(move(64, -1, 0), FieldsAre(ElementsAre(ptz + "zoom=stop"), true));
    EXPECT_THAT(move(64, -1, 3), FieldsAre(ElementsAre(ptz + "zoom=in&speed=6"), true));
    EXPECT_THAT(move(0, 0, 0), FieldsAre(ElementsAre(ptz + "move=stop", ptz + "zoom=stop"), false));
    EXPECT_THAT(move(0, 0, 0), FieldsAre(IsEmpty(), false));

    EXPECT_THAT(move(5, 0, 2), FieldsAre(ElementsAre(ptz + "pan=1&tilt=0&duration=0", ptz + "zoom=in&speed=4"), true));
    // The stop may halt every axis, so the zoom that the host still holds goes again.
    EXPECT_THAT(move(0, 0, 2), FieldsAre(ElementsAre(ptz + "move=stop", ptz + "zoom=in&speed=4"), true));
    EXPECT_THAT(move(0, 0, 2), FieldsAre(IsEmpty(), true));
}

}  // namespace
}  // namespace test
