#include <functional>

#include "analytics/rules/MetadataDefinition.h"
#include "common/Text.h"
#include "models/api2/Ordex2Fixture.h"

namespace test {
namespace {

using namespace KORVELPI;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;

const std::string kAlarmInputs = Cgi("eventsources", "alarminput");
const std::string kAlarmOutputs = Cgi("io", "alarmoutput");
const std::string kCodecInfo = Lines({"Channel.0.EncodingType=H264", "H264.General.640x480.MaxFPS=30000", ""});
constexpr std::string_view kMotionOnChannel0 = R"({"VideoAnalysis":[{"Channel":0,"DetectionType":"MotionDetection",
    "ROIs":[{"ROI":1,"Coordinates":[{"x":0,"y":0},{"x":10,"y":10}]}]}]})";

using ConnectChain = Ordex2Test;

TEST_F(ConnectChain, AnUnlistedCameraGetsTheModelOfItsGeneration) {
    EXPECT_EQ(CreateModel("KV-UNLISTED", false, device.capabilities, device)->GetReplySeparator(), '=');
    EXPECT_EQ(CreateModel("KV-UNLISTED", true, device.capabilities, device)->GetReplySeparator(), ':');
}

TEST_F(ConnectChain, GoesFromTheDocumentToProfilesAndAlarms) {
    Connect();
    EXPECT_EQ(completions, 1);
    EXPECT_THAT(device.TakeRequests(), ElementsAre(Cgi("media", "videooutput"), "qvx-cgi/attributes.cgi",
                                                   Cgi("media", "videocodecinfo", "view&ViewMode=All")));

    device.Answer("videocodecinfo", kCodecInfo);
    EXPECT_THAT(device.TakeRequests(), ElementsAre(Cgi("media", "videoprofilepolicy"), Cgi("media", "videoprofile"),
                                                   kAlarmInputs, kAlarmOutputs));
    EXPECT_EQ(device.streams.maxResolution, (SResolution{1024, 768}));

    device.Answer("alarminput",
                  Lines({"AlarmInput.1.Enable=True", "AlarmInput.2.Enable=False", "AlarmInput.4.Enable=True"}));
    device.Answer("alarmoutput", Lines({"AlarmOutput.1.Type=Open"}));
    EXPECT_EQ(device.capabilities.alarmInputCount, 2U);
    EXPECT_EQ(device.capabilities.alarmOutputCount, 1U);
    device.Answer(Cgi("eventstatus", "eventstatus", "check"), Lines({"AlarmInput.2=True"}));
    EXPECT_EQ(model.ParseAlarmInputState(device.replies["alarms"], 1), true);
    EXPECT_EQ(model.ParseAlarmInputState(device.replies["alarms"], 0), std::nullopt);
}

TEST_F(ConnectChain, EveryConnectionLeavesOneAlarmInputBitForEachInput) {
    const auto connect = [this](std::initializer_list<std::string_view> inputs) {
        Connect();
        device.Answer("videocodecinfo", kCodecInfo);
        device.Answer("alarminput", Lines(inputs));
        device.TakeRequests();
    };
    for (int connection = 0; connection < 20; ++connection) {
        connect({"AlarmInput.1.Enable=True", "AlarmInput.2.Enable=True"});
    }
    EXPECT_EQ(model.GetMotionCellCount(), 2U);

    connect({"AlarmInput.1.Enable=True"});
    EXPECT_EQ(model.GetMotionCellCount(), 1U);
    connect({});
    EXPECT_EQ(model.GetMotionCellCount(), 0U);
}

TEST_F(ConnectChain, TheTwoVersionThresholdsDiffer) {
    UseSecondBank();
    for (const auto& [patch, tail, lacksWindows] :
         {std::tuple{0, "", true}, {1, "&ViewMode=All", true}, {2, "&ViewMode=All", false}}) {
        device.capabilities.cgiVersion = {2, 5, patch};
        Connect(8);
        EXPECT_EQ(device.TakeRequests().back(), Cgi("media", "videocodecinfo", "view&Channel=4,5,6,7") + tail);
        EXPECT_EQ(model.LacksMotionWindows(), lacksWindows);
    }
}

TEST_F(ConnectChain, StartsOverWhenAnEssentialReplyFails) {
    const auto answerDocument = [this](std::string_view body, int status) {
        model.RequestCapabilities({});
        device.Answer("videooutput", "", 404);
        device.Answer("attributes.cgi", body, status);
        EXPECT_THAT(device.TakeRequests(), SizeIs(2));
        return std::exchange(device.scheduledRestarts, 0);
    };
    EXPECT_EQ(answerDocument("", 500), 1);
    EXPECT_EQ(answerDocument("<capabilities><cgis", 200), 1);
    EXPECT_EQ(answerDocument("", 401), 0);

    Connect();
    device.Answer("videocodecinfo", "", 503);
    EXPECT_EQ(device.scheduledRestarts, 1);
}

TEST_F(ConnectChain, NumbersThatAreNoWholeNumbersDoNotEndIt) {
    model.RequestCapabilities([this] { ++completions; });
    device.Answer("videooutput", "");
    device.Answer("attributes.cgi", R"(<capabilities><cgis><cgi name="image"><submenu name="ssdr">
        <action name="set"><parameter name="Level"><dataType><int min="1.0" max="15.0"/></dataType></parameter>
        </action></submenu></cgi></cgis></capabilities>)");
    EXPECT_EQ(completions, 1);
    EXPECT_THAT(device.TakeRequests(), testing::Contains(Cgi("media", "videocodecinfo", "view&ViewMode=All")));

    device.Answer("videocodecinfo", Lines({"Channel.0.EncodingType=H264", "H264.General.640x480.MaxFPS=30000",
                                           "H264.General.640x480.MaxCBRTargetBitrate=4096k", ""}));
    EXPECT_THAT(device.TakeRequests(), ElementsAre(Cgi("media", "videoprofilepolicy"), Cgi("media", "videoprofile"),
                                                   kAlarmInputs, kAlarmOutputs));
    EXPECT_THAT(device.streams.viewModes, SizeIs(1));
    EXPECT_EQ(device.scheduledRestarts, 0);
}

/// A device that fails in the middle of a reply's handling, in a way that no reply could have caused.
class BrokenDevice : public FakeDevice {
public:
    void SelectBank(int count) override {
        if (bankFails) throw std::runtime_error("no bank");
        FakeDevice::SelectBank(count);
    }
    void MakeProfileRequest(std::string, char, bool, ProfileParser) override { throw std::length_error("no room"); }

    bool bankFails = true;
};

TEST(ConnectChainOfABrokenDevice, RestartsTheDeviceInsteadOfStoppingHalfWay) {
    const HostCapture host;
    BrokenDevice device;
    COrdex2Model model(device.capabilities, device);
    model.SetDeviceName("cam");
    int completions = 0;
    const auto answerDocument = [&] {
        model.RequestCapabilities([&] { ++completions; });
        device.Answer("videooutput", "");
        EXPECT_NO_THROW(device.Answer("attributes.cgi", "<capabilities/>"));
        EXPECT_EQ(std::exchange(completions, 0), 1);
    };
    answerDocument();
    EXPECT_EQ(device.scheduledRestarts, 1);
    EXPECT_EQ(host.CountLogs("cam - Unable to apply the capability document (no bank).", LogLevel::Error), 1);

    device.bankFails = false;
    answerDocument();
    EXPECT_NO_THROW(device.Answer("videocodecinfo", kCodecInfo));
    EXPECT_EQ(device.scheduledRestarts, 2);
    EXPECT_EQ(host.CountLogs("cam - Unable to apply the codec information (no room).", LogLevel::Error), 1);
}

TEST_F(ConnectChain, ARefusedCodecListLeavesAFallbackAndStillReadsAlarms) {
    Connect();
    device.TakeRequests();
    device.Answer("videocodecinfo", Lines({"NG", "Error Code: 600"}));
    EXPECT_THAT(device.streams.viewModes, SizeIs(1));
    EXPECT_EQ(device.streams.maxResolution, (SResolution{1024, 768}));
    EXPECT_THAT(host.Logs(LogLevel::Error), SizeIs(1));

    device.Answer("alarminput", Lines({"AlarmInput.2.Enable=True"}));
    EXPECT_THAT(device.TakeRequests(), ElementsAre(kAlarmInputs, kAlarmOutputs));

    // The table outlives the connection, and a camera that goes on refusing adds nothing to it.
    for (int connection = 0; connection < 20; ++connection) {
        Connect();
        device.Answer("videocodecinfo", Lines({"NG", "Error Code: 600"}));
    }
    EXPECT_THAT(device.streams.viewModes, SizeIs(1));
}

TEST_F(ConnectChain, PicturesAreFoundByChannelAndTheBankHasItsOwnLargest) {
    SStreamCapabilities streams{.viewModes = {{.channel = 6}, {.channel = 0}, {.channel = 4}}};
    ordex2::SetPictureSizes(streams, {{0, {4000, 3000}}, {6, {1280, 720}}}, 1);
    EXPECT_EQ(streams.maxResolution, (SResolution{1280, 720}));
    EXPECT_EQ(ordex2::ClampToLimits({9999, 9999, 9999, 9999}, *ordex2::FindChannelViewMode(streams, 4), false),
              (SRect{1022, 767, 1023, 767}));
}

TEST_F(ConnectChain, OnlyADefiniteApplicationStatusLetsRulesBeRemoved) {
    for (const auto& [status, update] : {std::pair{503, ERuleUpdate::AddOnly}, {404, ERuleUpdate::AddAndRemove}}) {
        host.Clear();
        Connect(1, true);
        device.Answer(Cgi("opensdk", "apps"), "", status);
        EXPECT_EQ(host.CountLogs("cam - OpenSDK app status query failed (", LogLevel::Error), 1);
        AnswerDiscovery(kMotionOnChannel0);
        EXPECT_EQ(device.Input(0).ruleUpdate, update) << status;
    }
}

TEST_F(ConnectChain, ACameraWithoutApplicationsDoesNotInheritTheLastOnesRunningApplication) {
    device.capabilities.openSdkAppRunning = true;
    Connect();
    EXPECT_FALSE(device.capabilities.openSdkAppRunning);
}

TEST_F(ConnectChain, ACancelledApplicationQueryStartsNothing) {
    Connect(1, true);
    device.Complete("opensdk", {.connectionStatus = ipcam::EConnectionStatus::Closed});
    EXPECT_THAT(channel->sent, IsEmpty());
}

TEST_F(ConnectChain, MasksOfATurnedPictureAreReadAgainOnceItsSizeIsKnown) {
    for (const auto& [rotation, views] : {std::pair{90, 1}, {0, 0}}) {
        device.Input(0).rotation = rotation;
        Connect();
        device.Answer("videocodecinfo", kCodecInfo);
        EXPECT_THAT(device.TakeRequests(), testing::Contains(Cgi("image", "privacy")).Times(views));
    }
}

TEST_F(ConnectChain, MasksThatWereReadWithAFallbackTableAreReadAgain) {
    for (const auto& [reply, views] : {std::pair<std::string, int>{"NG\r\n", 0}, {kCodecInfo, 1}}) {
        Connect();
        device.Answer("videocodecinfo", reply);
        EXPECT_THAT(device.TakeRequests(), testing::Contains(Cgi("image", "privacy")).Times(views));
    }
}

TEST_F(ConnectChain, DiscoveryWithoutViewModesGivesEventsButNoWindows) {
    Connect();
    AnswerDiscovery(kMotionOnChannel0);
    EXPECT_THAT(device.Input(0).eventNames, ElementsAre("MotionDetection"));
    EXPECT_THAT(device.Input(0).windows, IsEmpty());
    EXPECT_TRUE(device.statusChanged);
    EXPECT_EQ(model.GetMotionSetRequest(0, {}, {}), "");

    device.firstConnect = false;
    Connect();
    EXPECT_THAT(channel->sent, SizeIs(1));
}

class Attributes : public Ordex2Test {
protected:
    void Apply(const ReplyMap& map) { ordex2::ApplyAttributes(map, device, model, attributes); }

    ordex2::SModelAttributes attributes;
    const SDeviceCapabilities& capabilities = device.capabilities;
};

TEST_F(Attributes, TheSecondBankReadsItsOwnChannels) {
    device.bank = 1;
    device.ptz = std::make_shared<CPtzCapabilities>(CPtzCapabilities{.enabled = true});
    Apply({{"Cgi.MaxChannel", "6"},
           {"Cgi.Audio.0.MaxAudioInput", "1"},
           {"Cgi.Audio.4.MaxAudioInput", "0"},
           {"Cgi.Audio.5.MaxAudioInput", "2"},
           {"Cgi.Audio.MaxAudioOutput", "1"},
           {"Cgi.PTZ.4.Continuous", "True"},
           {"Cgi.PTZ.4.MaxPreset", "0"},
           {"Cgi.PTZ.5.Continuous", "True"},
           {"Cgi.PTZ.5.MaxPreset", "255"},
           {"Cgi.PTZ.ZoomSpeed.Max", "7"},
           {"Cgi.Media.4.VideoLoss", "False"},
           {"Cgi.Motion.0.ClientAdjustsCoordinates", "False"},
           {"Cgi.Motion.5.ClientAdjustsCoordinates", "False"},
           {"Cgi.Video.4.MaxResolution", "0x0"},
           {"Cgi.Video.5.MaxResolution", "1280X720"}});

    EXPECT_EQ(device.audioInputs, 1U);
    const CPtzCapabilities& ptz = *device.ptz;
    EXPECT_EQ(std::tuple(ptz.inputMask, ptz.enabled, ptz.maxPresets, ptz.panTiltSpeedMax, ptz.zoomSpeedMax),
              std::tuple(2U, true, 255, 6, 7));
    EXPECT_EQ(device.Input(1).ptz.capabilities, device.ptz);
    EXPECT_THAT(capabilities.videoLossSupported, ElementsAre(true, false, false, false));
    EXPECT_THAT(capabilities.clientAdjustsCoordinates, ElementsAre(true, false, true, true));
    EXPECT_EQ(attributes.maxResolutions, (ordex2::MaxResolutions{{4, {1920, 1080}}, {5, {1280, 720}}}));
    EXPECT_EQ(host.CountLogs("cam - MaxResolution parsing failed"), 1);

    device.Answer(Cgi("media", "audiooutput"), Lines({"Channel.4.DecodingType=G711", "Channel.4.Enable=False",
                                                      "Channel.5.DecodingType=G711", "Channel.5.Enable=True"}));
    EXPECT_EQ(device.audioOutputs, 2U);
    EXPECT_FALSE(device.Input(0).audioOutAvailable);
    EXPECT_TRUE(device.Input(1).audioOutAvailable);
}

TEST_F(Attributes, ALaterDocumentKeepsTheLimitsThatItOmits) {
    Apply({{"Cgi.Codec.Encoders", "H264"},
           {"Cgi.Codec.Encoders", "MJPEG"},
           {"Cgi.Motion.MaxWindows", "6"},
           {"Cgi.Motion.SensitivityMax", "100"},
           {"Cgi.Motion.ThresholdMin", "3"},
           {"Cgi.Video.Focus", "SimpleFocus"},
           {"Cgi.Video.Focus", "Reset"},
           {"Cgi.Video.RotationSteps", "0,90"},
           {"Cgi.Video.WDR.Support", "False"},
           {"Cgi.Video.WDR.max", "20"}});
    EXPECT_EQ(capabilities.encoding.DescribeCodecs(), "0,5");
    EXPECT_TRUE(capabilities.focusSupported && capabilities.rotationSupported && capabilities.flipMirrorCombined);
    EXPECT_FALSE(capabilities.motionThresholdSupported);

    Apply({});
    EXPECT_FALSE(capabilities.focusSupported || capabilities.rotationSupported);
    EXPECT_EQ(model.GetMotionWindowCount(), 6);
    EXPECT_EQ(capabilities.motionSensitivityMax, 100);
    EXPECT_EQ(attributes.focusMode, "SimpleFocus");
    EXPECT_EQ(attributes.backlightMode, EBacklightMode::None);
    EXPECT_EQ(attributes.ssdrLevelRange, IntPair(1, 20));
    EXPECT_THAT(device.requests, IsEmpty());
}

TEST_F(Attributes, ANumberThatIsNoWholeNumberCountsAsAbsentAndTheRestStillApplies) {
    const auto ptz = [this] {
        return fmt::format("{} {} {}", device.ptz->inputMask, device.ptz->maxPresets, device.ptz->panTiltSpeedMax);
    };
    const struct {
        ReplyMap map;
        std::function<std::string()> read;
        std::string absent;
    } cases[] = {
        {{{"Cgi.Video.WDR.min", "2.5"}, {"Cgi.Video.WDR.max", "12.0"}},
         [&] { return FormatIntPair(attributes.ssdrLevelRange, "-"); },
         "1-15"},
        {{{"Cgi.Motion.MinimumObjectSize.MinWidth", "24.0"}, {"Cgi.Motion.MinimumObjectSize.MaxHeight", "1079px"}},
         [&] { return fmt::format("{} {}", capabilities.motionObjectMinWidth, capabilities.motionObjectMaxHeight); },
         "1 48"},
        {{{"Cgi.Motion.SensitivityMax", "high"}, {"Cgi.Motion.CoordinateNumPoints", "4 points"}},
         [&] { return fmt::format("{} {}", capabilities.motionSensitivityMax, capabilities.motionCoordinatePoints); },
         "10 2"},
        {{{"Cgi.Video.RotationSteps", "0,90.0, 180 ,x"}}, [&] { return FormatRotationList(capabilities); }, "0,180"},
        // The channel still moves; only the number of its presets is unknown.
        {{{"Cgi.PTZ.0.Continuous", "True"}, {"Cgi.PTZ.0.MaxPreset", "255.0"}}, ptz, "1 0 6"},
        {{{"Cgi.PTZ.0.Continuous", "True"}, {"Cgi.PTZ.0.MaxPreset", "8"}, {"Cgi.PTZ.PanSpeed.Max", "9.5"}},
         ptz,
         "1 8 6"},
        {{{"Cgi.MaxChannel", "2.0"}}, [&] { return std::to_string(device.channelCount); }, "1"},
    };
    for (auto [map, read, absent] : cases) {
        SCOPED_TRACE(map.begin()->first);
        device.capabilities.hasCallRequest = false;
        map.emplace("Cgi.Event.0.CallRequest", "True");
        EXPECT_NO_THROW(Apply(map));
        EXPECT_EQ(read(), absent);
        EXPECT_TRUE(capabilities.hasCallRequest);
    }
}

TEST_F(Attributes, TheProfileCountIsTheEndOfItsRange) {
    for (const auto& [range, count] : {std::pair{"1-16", 16U}, {"1-many", 10U}, {"16", 0U}}) {
        Apply({{"Cgi.Codec.ProfileRange", range}});
        EXPECT_EQ(capabilities.maxProfileCount, count) << range;
    }
}

}  // namespace
}  // namespace test
