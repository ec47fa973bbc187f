#include "common/Text.h"
#include "models/api2/ImageSettings.h"
#include "models/api2/Ordex2Fixture.h"
#include "models/api2/Ptz.h"

namespace test {
namespace {

using namespace KORVELPI;
using namespace KORVELPI::ordex2;
using testing::ElementsAre;

using Ordex2Controls = Ordex2Test;

TEST_F(Ordex2Controls, RequestsNameTheChannelOfTheBank) {
    UseSecondBank();
    SBacklightState current;
    const std::pair<std::string, std::string> cases[] = {
        {model.GetImageSetRequest(2, 50, -1, 100),
         Cgi("image", "imageenhancements", "set&Channel=6&Brightness=50&Contrast=100")},
        {model.GetImageSetRequest(2, -1, 0, -1), Cgi("image", "imageenhancements", "set&Channel=6&Saturation=1")},
        {model.GetFlipSetRequest(2, kFlipHorizontal),
         Cgi("image", "flip", "set&VerticalFlipEnable=False&HorizontalFlipEnable=True&Channel=6")},
        {model.GetRotateSetRequest(2, 270), Cgi("image", "flip", "set&Rotate=270&Channel=6")},
        {BuildAutoFocusRequest(6, "Once&x=1"), Cgi("image", "focus", "control&Channel=6&Mode=Once%26x%3D1")},
        {model.GetBacklightRequest(2, current, {true, EBacklightMode::None, 3}),
         Cgi("image", "ssdr", "set&Channel=6&Enable=False")},
        {model.GetBacklightRequest(2, current, {true, EBacklightMode::SsdrRanged, 10}),
         Cgi("image", "ssdr", "set&Channel=6&Enable=True&Level=10")},
        {model.GetSavePresetRequest(2, 5), Cgi("ptzconfig", "preset", "add&Channel=6&Preset=5&Name=Ostra5")},
        {model.GetMovePresetRequest(2, 5), Cgi("ptzcontrol", "preset", "control&Channel=6&Preset=5")},
        {model.GetDeletePresetRequest(2, 5), Cgi("ptzconfig", "preset", "remove&Channel=6&Preset=5")},
        {model.GetAreaZoomRequest(2, {1, 2, 3, 4}),
         Cgi("ptzcontrol", "areazoom", "control&Channel=6&X1=1&X2=3&Y1=2&Y2=4")},
        {GetContinuousMoveRequest("", -1, 2, 3), Cgi("ptzcontrol", "continuous", "control&Pan=-1&Tilt=2&Zoom=3")},
        {model.GetPrivacyRemoveUrl(2), Cgi("image", "privacy", "remove&Channel=6&MaskIndex=1")},
        {model.FormatMotionArea(1, {1, 2, 3, 4}), "&ROI.2.Coordinate=1,2,3,4"},
        {model.GetObjectSizeParam(100), "&MinimumObjectSize=48,48&MaximumObjectSize=49,49"},
        {model.GetAlarmOutputRequest(0, true), Cgi("io", "alarmoutput", "control&AlarmOutput.1.State=On")},
        {model.GetNtpSetUrl("a,b &c"), Cgi("system", "date", "set&SyncType=NTP&NTPURLList=a,b%20%26c")},
    };
    for (const auto& [request, expected] : cases) EXPECT_EQ(request, expected);
    EXPECT_EQ(current.level, 10);
}

TEST_F(Ordex2Controls, PanAndZoomAreBothSentAndBothStopped) {
    CPtzState state;
    state.capabilities = std::make_shared<CPtzCapabilities>(CPtzCapabilities{.panTiltSpeedMax = 6, .zoomSpeedMax = 7});
    state.requestedPan = -32;
    state.requestedZoom = 2;
    EXPECT_THAT(model.GetPtzMoveRequest(state).requests,
                ElementsAre(Cgi("ptzcontrol", "continuous", "control&Pan=-3&Tilt=0"),
                            Cgi("ptzcontrol", "continuous", "control&Zoom=3")));

    UseSecondBank();
    state.requestedPan = state.requestedZoom = 0;
    EXPECT_THAT(model.GetPtzMoveRequest(state).requests,
                ElementsAre(Cgi("ptzcontrol", "stop", "control&OperationType=All&Channel=4"),
                            Cgi("ptzcontrol", "continuous", "control&Zoom=0&Channel=4")));
}

TEST_F(Ordex2Controls, OnlyTheBanksWellFormedPresetsAreImported) {
    UseSecondBank();
    model.RequestPresets();
    device.Answer(Cgi("ptzconfig", "preset"),
                  Lines({"Channel.2.Preset.1.Name=Other", "Channel.6.Preset.3.Name=Gate", "Channel.6.Preset.4.Name=a.b",
                         "Channel.6.Preset.-1.Name=None", "Channel.4.Preset.9.Name="}) +
                      "Channel.6.Preset.5.Name=Cut");
    EXPECT_THAT(device.presets, ElementsAre(SPresetName{2, 3, "Gate"}, SPresetName{0, 9, ""}));
}

TEST_F(Ordex2Controls, ImageRepliesTouchOnlyTheChannelsThatTheyList) {
    UseSecondBank();
    const SBacklightState before = device.Input(0).backlight = {true, EBacklightMode::SsdrRanged, 5};
    model.RequestImageSettings({}, 2);

    EXPECT_TRUE(device.Answer(
        Cgi("image", "imageenhancements", "view&Channel=6"),
        Lines({"Channel.6.Brightness=70", "Channel.6.Mode=x", "Channel.2.Saturation=9", "Channel.6.Contrast=40"}) +
            "Channel.6.Gamma=1"));
    EXPECT_EQ(device.Input(2).levels, (SImageEnhancement{6, 70, 50, 50, 40}));

    EXPECT_TRUE(device.Answer(Cgi("image", "flip", "view&Channel=6"),
                              "Channel.6.Rotate=90\nChannel.6.VerticalFlipEnable=True\r\nChannel.2.Rotate=270"));
    EXPECT_EQ(device.Input(2).rotation, 90);
    EXPECT_EQ(device.Input(2).mirrorMode, kFlipVertical);
    EXPECT_EQ(device.flipMode, kFlipVertical);

    device.Answer(Cgi("image", "ssdr", "view&Channel=6"), Lines({"Channel.6.Enable=True", "Channel.6.Level=12"}));
    EXPECT_EQ(device.Input(2).backlight, (SBacklightState{true, EBacklightMode::SsdrRanged, 12}));
    EXPECT_EQ(device.Input(0).backlight, before);
}

TEST_F(Ordex2Controls, ACombinedFlipCountsAsBothAndChangesOnce) {
    device.capabilities.flipMirrorCombined = true;
    for (const bool changed : {true, false}) {
        model.RequestFlip(0);
        EXPECT_EQ(device.Answer("flip", "Channel.0.HorizontalFlipEnable=True"), changed);
        EXPECT_EQ(device.Input(0).mirrorMode, kFlipBoth);
    }
}

TEST_F(Ordex2Controls, WhatWaitsOnTheImageSettingsRunsWhateverTheLastViewSays) {
    for (int reading = 0; reading < 3; ++reading) model.QueryImageSettings([this] { ++completions; }, {});
    model.RequestImageSettings({}, 0);
    device.Answer("ssdr", Lines({"Channel.0.Enable=True"}));
    device.Answer("ssdr", "", 404);
    EXPECT_THROW(device.Answer("ssdr", Lines({"Channel.0.Level=high"})), boost::bad_lexical_cast);
    EXPECT_EQ(completions, 3);
}

TEST_F(Ordex2Controls, TheClockIsCorrectedOnlyWhereItDiffers) {
    const ReplyMap manual{{"SyncType", "Manual"}, {"TimeZoneIndex", "12"}};
    EXPECT_EQ(model.BuildTimeSyncRequest(manual, false).request,
              Cgi("system", "date", "set&TimeZoneIndex=33&SyncType=NTP"));
    EXPECT_EQ(model.BuildTimeSyncRequest(manual, true).request, Cgi("system", "date", "set&SyncType=NTP"));
    EXPECT_EQ(model.BuildTimeSyncRequest(manual, true).ntpServer, std::nullopt);

    const STimeSync sync = model.BuildTimeSyncRequest({{"SyncType", "NTP"}, {"NTPURLList", ",10.0.0.9,b"}}, false);
    EXPECT_EQ(sync.request, "");
    EXPECT_EQ(sync.ntpServer, "10.0.0.9");
}

TEST_F(Ordex2Controls, TheNetworkViewsFollowEachOther) {
    model.RequestNetworkInfo([this] { ++completions; });
    device.Answer(Cgi("network", "interface"), Lines({"MACAddress=02:00"}));
    EXPECT_EQ(device.replies["network"], (ReplyMap{{"MAC", "02:00"}}));
    EXPECT_EQ(completions, 0);
    device.Answer(Cgi("network", "rtsp"), Lines({"Port=8554"}));
    EXPECT_EQ(device.replies["network"], (ReplyMap{{"rtsp_port", "8554"}}));
    EXPECT_EQ(completions, 1);
}

TEST_F(Ordex2Controls, AudioChangesCountOnceTheCameraAgrees) {
    for (const auto& [reply, requests] : {std::pair{"NG", 1U}, {"OK", 2U}}) {
        model.SetAudioOutput(false, 0);
        device.Answer("audiooutput", reply);
        EXPECT_EQ(device.requests.front(), Cgi("media", "audiooutput", "set&Enable=False"));
        EXPECT_EQ(device.TakeRequests().size(), requests);
    }
    for (const auto& [status, state] : {std::pair{500, ECallState::StopSent}, {200, ECallState::Stopped}}) {
        model.StopCallRequest();
        device.Answer(Cgi("network", "sipcall", "control&StopCallRequest=True"), "", status);
        EXPECT_EQ(model.GetCallState(), state);
    }
}

TEST_F(Ordex2Controls, AlarmStatesAreReadInOrderUpToTheBoundary) {
    device.capabilities.alarmInputCount = 4;
    const std::string states = Lines({"AlarmInput.1=False", "AlarmInput.3=True", "AlarmInput.2=True"});
    const std::string part = states + "--KorvelPalmoro\r\n\r\n";
    EXPECT_TRUE(model.IsAlarmInputActive(states));
    EXPECT_FALSE(model.ParseStatus(states));
    EXPECT_FALSE(model.ParseStatus("--KorvelPalmoro\r\n" + states));
    EXPECT_EQ(model.ParseStatus(part).value().used, 0U);

    const SInputStatus status = model.ParseStatus(part + "AlarmInput.3=True").value();
    EXPECT_EQ(status.used, part.size());
    EXPECT_EQ(status.states, (std::map<int, bool>{{1, false}, {2, true}}));
}

}  // namespace
}  // namespace test
