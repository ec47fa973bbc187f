// The picture's settings and the camera's clock.
#include "e2e/api2/SecondGeneration.h"

namespace test {
namespace {

using testing::ElementsAre;

class CameraSettings : public SecondGeneration {
protected:
    /// Brightness, contrast, saturation, mirror mode, rotation and dynamic range.
    std::vector<long long> Picture(int number) const {
        // Looked up once, so that the six numbers belong to the same state of the input.
        const sim::Element input = Input(number);
        return {input.Number("Brightness"),
                input.Number("Contrast"),
                input.Number("Saturation"),
                input.Find("Mirror").Number("Value"),
                input.Find("Rotation").Number("Value"),
                input.Find("WDR").Number("Value")};
    }

    // Reads the requests without removing them; TakeChanges is what empties the log between two
    // steps of a test.
    std::vector<std::string> DateRequests() { return camera_->Http().Targets("date&action=set"); }
    static std::string DateRequest(const std::string& parameters) { return Cgi("system", "date", "set&" + parameters); }
};

TEST_F(CameraSettings, ThePictureOfOneInputReachesItsChannelAndComesBack) {
    const auto untouched = ElementsAre(50, 50, 50, 0, 0, 0);
    const auto changed = ElementsAre(70, 20, 50, 1, 90, 12);
    // Input 1 of the second bank is the camera's channel 5, which is the number expected in each
    // request below.
    ASSERT_TRUE(Connect({.channels = 8}, kSecondBank));
    ExpectSoon([&] { return Picture(1); }, untouched);
    EXPECT_EQ(Input(1).Find("Mirror")["Steps"], "0, 1, 2, 3");
    EXPECT_EQ(Input(1).Find("Rotation")["Steps"], "0,90,180,270");
    EXPECT_EQ(Input(1).Find("WDR")["Max"], "15");
    TakeChanges();

    ConfigureInput(1, R"(Brightness="70" Contrast="20")",
                   R"(<Mirror Value="1"/><Rotation Value="90"/><WDR Value="12"/>)");
    // One document becomes four requests in a fixed order. Saturation goes along at its old value
    // of 50, mirror and rotation are sent apart although both belong to flip, and the dynamic
    // range of 12 becomes a switch and a level.
    EXPECT_THAT(TakeChanges(4),
                ElementsAre(Cgi("image", "imageenhancements", "set&Channel=5&Brightness=70&Contrast=20&Saturation=50"),
                            Cgi("image", "flip", "set&VerticalFlipEnable=False&HorizontalFlipEnable=True&Channel=5"),
                            Cgi("image", "flip", "set&Rotate=90&Channel=5"),
                            Cgi("image", "ssdr", "set&Channel=5&Enable=True&Level=12")));
    ExpectSoon([&] { return Picture(1); }, changed);

    // A reply about another channel leaves this one alone.
    ConfigureInput(3, R"(Saturation="100")");
    ExpectSoon([&] { return Picture(3); }, ElementsAre(50, 50, 100, 0, 0, 0));
    EXPECT_THAT(Picture(1), changed);

    // After the device is added anew the values can come only from the camera, and input 0 must
    // still show its defaults.
    ASSERT_TRUE(Rejoin(kSecondBank));
    ExpectSoon([&] { return Picture(1); }, changed);
    EXPECT_THAT(Picture(0), untouched);
}

TEST_F(CameraSettings, TheStatusFollowsTheCameraWhereItDoesNotObey) {
    ASSERT_TRUE(Connect());
    // Every set is refused from here on, while views still work.
    camera_->Http().Fail("action=set", sim::Fault::Status(500));
    // Changed in the simulated camera itself, past the driver. The 33 in the status then proves
    // that the settings were read again after the refusal, and the 50 that the refused brightness
    // was not kept.
    camera_->Set("imageenhancements", "Channel.0.Contrast", "33");
    ConfigureInput(0, R"(Brightness="70")", R"(<Mirror Value="2"/><Rotation Value="270"/>)");
    ExpectSoon([&] { return Picture(0); }, ElementsAre(50, 33, 50, 0, 0, 0));
    EXPECT_TRUE(WaitForVideo(recorder_, kVideo));
}

TEST_F(CameraSettings, AutoFocusUsesAModeThatTheCameraOffers) {
    ASSERT_TRUE(Connect());
    // The command is sent only when the status offers focus, which shows that the driver has
    // learnt the camera's modes.
    ExpectSoon([&] { return static_cast<bool>(Input(0).Find("Focus")); }, true);
    TakeChanges();
    Command(R"(<Video><Input Number="0"><Focus/></Input></Video>)");
    EXPECT_THAT(TakeChanges(1), ElementsAre(Cgi("image", "focus", "control&Channel=0&Mode=SimpleFocus")));
}

TEST_F(CameraSettings, TheClockFollowsTheHostUntilItNamesAnotherServer) {
    ASSERT_TRUE(Connect());
    // Time zone and server go out as two requests. The server is the host's own address until the
    // host names another.
    EXPECT_THAT(DateRequests(), ElementsAre(DateRequest("TimeZoneIndex=33&SyncType=NTP"),
                                            DateRequest("SyncType=NTP&NTPURLList=127.0.0.1")));
    TakeChanges();

    ASSERT_TRUE(recorder_.Host().Configure(sim::GlobalsConfiguration(R"(IPCameraNTPAddress="192.0.2.7")")));
    // The zone is unchanged, so just the server is sent.
    EXPECT_THAT(TakeChanges(1), ElementsAre(DateRequest("SyncType=NTP&NTPURLList=192.0.2.7")));

    ASSERT_TRUE(Rejoin());
    // The camera already has the right clock settings: one look at them is enough, and nothing is
    // set.
    EXPECT_EQ(camera_->Http().Count("date&action=view"), 1U);
    EXPECT_THAT(DateRequests(), testing::IsEmpty());
}

TEST_F(CameraSettings, ACameraWithoutDynamicRangeIsSynchronisedAndMayKeepItsZone) {
    // The missing page must not stop the connection: the clock is still set, and the input just
    // has no WDR element.
    camera_.emplace().Http().Fail("ssdr", sim::Fault::Status(404));
    ASSERT_TRUE(Join({.options = "#timezone=camera"}));
    // With this option the first request leaves out the time zone index, so the camera's zone
    // stays.
    EXPECT_THAT(DateRequests(),
                ElementsAre(DateRequest("SyncType=NTP"), DateRequest("SyncType=NTP&NTPURLList=127.0.0.1")));
    EXPECT_FALSE(Input(0).Find("WDR"));
}

}  // namespace
}  // namespace test
