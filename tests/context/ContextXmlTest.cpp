/*
 * Feeds settings as XML into contexts and compares both the XML they write back and the requests
 * that reach the camera. The last argument of the Apply methods chooses the path: true restores
 * saved settings and sends nothing in these tests, false is a live change that may send requests.
 * Written collects the output of one Write method, and Normal prepares the expected text for the
 * comparison. A live change is not taken over directly; the context shows it after the camera's
 * answer has come through a handler in model_.
 */
#include "context/ContextFixture.h"

namespace test {
namespace {

using ipcam::kCodecH264;
using ipcam::kCodecH265;
using ipcam::kCodecMjpeg;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

using ContextXml = ContextFixture;

TEST_F(ContextXml, TheSavedStreamSettingsSendNothingAndGoBackIntoTheStatus) {
    CContext context(device_, AddInput(1), 2);
    // A context without a profile still writes a full element, with 0 for size and frame rate and
    // -1 for the quality.
    EXPECT_EQ(Written(context, &CContext::WriteVideoXml),
              Normal(R"(<E Number="1" Enabled="0" Standard="5" Width="0" Height="0" Framerate="0" Quality="-1"
                           ID="541131009"/>)"));

    const std::string saved = Normal(R"(
        <E Number="1" Enabled="1" Standard="6" Width="1280" Height="720" Framerate="12" Quality="-1" ID="541131009">
          <StreamSettings><RateControl>
            <CQ><Quality Value="7" Min="1" Max="10"/></CQ>
            <CBR Selected="1"><TargetBitrate Value="900" Min="64" Max="4000"/></CBR>
          </RateControl></StreamSettings>
        </E>)");
    // The limits and the selected rate control must survive the round trip as well, since the text
    // written is compared with the whole saved text.
    EXPECT_TRUE(context.ApplyStreamSettingsXml(Element(saved), true));
    EXPECT_THAT(Sent(), IsEmpty());
    EXPECT_EQ(Written(context, &CContext::WriteVideoXml), saved);
}

TEST_F(ContextXml, ALiveChangeGoesToTheCameraAndIsReadBack) {
    // A new size also reads the motion windows again, and a quality of 11 is sent as 10. For a new
    // codec the usable flag decides: an unusable profile is set to codec 6 directly, while a
    // usable one is exchanged and then set with its old codec 5. The last three rows send nothing,
    // as their values equal the current ones, are incomplete or out of range, or are not numbers.
    const struct {
        const char* attributes;
        bool usable;
        Texts sent;
    } cases[] = {
        {R"(Width="1280" Height="720")", true, {"set 2: 5 1280x720@25 q5 a0", "motion", "profile 2"}},
        {R"(Framerate="10")", true, {"set 2: 5 1920x1080@10 q5 a0", "profile 2"}},
        {R"(Quality="11")", true, {"set 2: 5 1920x1080@25 q10 a0", "profile 2"}},
        {R"(Standard="6")", false, {"set 2: 6 1920x1080@25 q5 a0", "profiles"}},
        {R"(Standard="6")", true, {"exchange 6", "set 2: 5 1920x1080@25 q5 a0", "profiles"}},
        {R"(Standard="5" Width="1920" Height="1080" Framerate="25" Quality="5")", true, {}},
        {R"(Standard="7" Width="640" Quality="-1")", false, {}},
        {R"(Standard="H265" Framerate="fast")", false, {}},
    };
    for (const auto& c : cases) {
        KORVELPI::VideoProfile profile = Profile(2);
        profile.usable = c.usable;
        Open(profile);

        EXPECT_FALSE(Primary().ApplyStreamSettingsXml(Element(fmt::format("<Channel {}/>", c.attributes)), false));
        EXPECT_EQ(Sent(), c.sent) << c.attributes;
        // Whatever was sent invalidates the address, so it is empty exactly in the cases with
        // requests.
        EXPECT_EQ(Primary().Uri().host.empty(), !c.sent.empty()) << c.attributes;
        // The current profile stays as it was, because no handler has delivered the camera's
        // answer yet.
        EXPECT_EQ(Primary().GetCurrentProfile(), profile) << c.attributes;
    }
}

TEST_F(ContextXml, ALiveChangeWithoutAProfileSendsNothing) {
    // No SetProfile came before, so there is no profile to which the change could be sent.
    Primary().ApplyStreamSettingsXml(Element(R"(
        <Channel Standard="6" Width="640" Height="480" Framerate="5">
          <StreamSettings><RateControl><CBR Selected="1"><TargetBitrate Value="900"/></CBR></RateControl></StreamSettings>
        </Channel>)"),
                                     false);
    EXPECT_THAT(Sent(), IsEmpty());
}

TEST_F(ContextXml, OffersTheCodecsThatTheProfileCanChangeTo) {
    for (const int codec : {kCodecMjpeg, kCodecH264, kCodecH265}) input_.encodings.Add(codec);
    // With all three codecs known, an unusable profile may change to each of them, a usable one
    // just to its own codec 5 or to a member of this set. The "Quad" view leaves the one codec in
    // both cases.
    input_.encodings.CodecSet() = {kCodecH265};
    const std::tuple<bool, const char*, const char*> cases[] = {
        {false, "", R"(<E MinStandard="0" MaxStandard="6" Steps="0,5,6"/>)"},
        {true, "Overview", R"(<E MinStandard="5" MaxStandard="6" Steps="5,6"/>)"},
        {true, "Quad", R"(<E MinStandard="5" MaxStandard="5" Steps="5"/>)"},
        {false, "Quad", R"(<E MinStandard="5" MaxStandard="5" Steps="5"/>)"},
    };
    for (const auto& [usable, viewMode, expected] : cases) {
        KORVELPI::VideoProfile profile = Profile(1);
        profile.usable = usable;
        profile.viewMode = viewMode;
        Primary().SetProfile(profile, true);
        EXPECT_EQ(Written(Primary(), &CContext::WriteResolutionsXml), Normal(expected));
    }
}

TEST_F(ContextXml, ListsTheResolutionsOfItsBankAndSkipsAChannelThatTheTableLacks) {
    // Bank 1 reaches over channels 4 to 7 here, so channel 0 with its 100x100 and 60 frames must
    // leave no trace. Channel 6 has no entry in the table and is passed over.
    device_.bank = 1;
    device_.channelCount = 8;
    const auto view = [](int channel, int codec, std::vector<KORVELPI::SResolutionParameters> sizes) {
        return KORVELPI::SViewModeCodecs{channel, "", {{codec, "General", std::move(sizes)}}};
    };
    device_.GetStreamCapabilities().viewModes = {
        view(0, kCodecH264, {{0, 100, 100, 1, 60}}), view(4, kCodecH264, {{0, 1920, 1080, 1, 2}, {1, 640, 480, 1, 1}}),
        view(5, kCodecMjpeg, {{0, 320, 240, 1, 1}}), view(7, kCodecH264, {{0, 480, 640, 1, 3}})};
    // The second input runs MJPEG, which brings in the 320x240 of channel 5.
    KORVELPI::VideoProfile stills = Profile(1);
    stills.codec = kCodecMjpeg;
    AddInput(1).primary.SetProfile(stills, true);
    Primary().SetProfile(Profile(1), true);

    // The rates 1 to 2, 1 to 1 and 1 to 3 unite to "1,2,3". The upright 480x640 of channel 7 adds
    // its rate but no size of its own, and the sizes come out in ascending order. No encodings
    // were added to the input, hence the -1 limits and empty steps.
    EXPECT_EQ(Written(Primary(), &CContext::WriteResolutionsXml), Normal(R"(
        <E MinStandard="-1" MaxStandard="-1" Steps="">
          <Framerate Steps="1,2,3"/>
          <Resolution Width="320" Height="240" Name="320x240"/>
          <Resolution Width="640" Height="480" Name="640x480"/>
          <Resolution Width="1920" Height="1080" Name="1920x1080"/>
        </E>)"));
}

TEST_F(ContextXml, DescribesItsInputOnceTheHostHasNamedIt) {
    CContext context(device_, input_, 1);
    EXPECT_EQ(Written(context, &CContext::WriteInputXml), Normal("<E/>"));

    EXPECT_TRUE(context.ApplyVideoInputXml(
        Element(R"(<Input Name="Door"><OSD Time="1"/><Motion PostMotion="5"/></Input>)"), false));
    // The same name again yields false. The OSD and Motion values, missing from this element, keep
    // what the first one set.
    EXPECT_FALSE(context.ApplyVideoInputXml(Element(R"(<Input Name="Door"/>)"), false));
    // Where the host gave no schedule, hours 0 to 167 are recorded, which is 7 * 24 = 168 hours or
    // one week.
    EXPECT_EQ(Written(context, &CContext::WriteInputXml), Normal(R"(
        <E><Input Number="0" Name="Door">
          <Schedule><Entry FirstHour="0" LastHour="167" Record="1"/></Schedule>
          <Motion PreMotion="1000" PostMotion="5"/>
          <DigPTZ><Presets MaxPresets="16"/></DigPTZ>
          <OSD Time="1"/>
        </Input></E>)"));
}

TEST_F(ContextXml, KeepsTheSavedAudioOutputWhileTheCameraIsUnknown) {
    device_.SetAudioInputCount(2);
    CContext& context = AddInput(1).primary;
    context.ApplyAudioOutputXml(Element(R"(<Input Ondemand="1" Name="Gate"><Schedule A="1"/></Input>)"), true);
    context.ApplyAudioOutputEnableXml(Element(R"(<AudioChannel Enabled="1"/>)"), true);

    // Outputs are numbered after the audio inputs: 2 inputs plus index 1 gives 3. Name and
    // schedule come back as saved, while Ondemand is written as 0.
    EXPECT_EQ(Written(context, &CContext::WriteAudioOutputXml),
              Normal(R"(<E><Input Number="3" Output="3" Ondemand="0" Name="Gate"><Schedule A="1"/></Input></E>)"));
    EXPECT_EQ(
        Written(context, &CContext::WriteAudioOutChannelXml),
        Normal(R"(<E Number="3" ID="4260114" Enabled="1" Standard="0" SampleRate="8000" BufSizeSamples="1000"/>)"));
    // Enabling the output leaves the input channel disabled; the input keeps its own number 1.
    EXPECT_EQ(
        Written(context, &CContext::WriteAudioInChannelXml),
        Normal(R"(<E Number="1" ID="4260113" Enabled="0" Standard="0" SampleRate="8000" BufSizeSamples="800"/>)"));
}

TEST_F(ContextXml, SwitchesAudioInTheCameraWhenItsProfilesCarryIt) {
    const TiXmlElement on = Element(R"(<AudioChannel Enabled="1"/>)");
    KORVELPI::VideoProfile profile = Profile(2);
    Open(profile);
    // This profile does not say whether it carries audio, so the wish is kept in the settings and
    // a new address is requested.
    Primary().ApplyAudioInputEnableXml(on, false);
    EXPECT_THAT(Sent(), ElementsAre("address 2"));
    EXPECT_TRUE(Primary().Settings().audioWanted);

    // Now the profile reports audio as switched off, so the switch is made in the camera ("a1")
    // and the local wish stays false.
    profile.audioInput = KORVELPI::EProfileAudio::Disabled;
    Open(profile);
    Primary().ApplyAudioInputEnableXml(on, false);
    Primary().ApplyAudioOutputEnableXml(on, false);
    EXPECT_THAT(Sent(), ElementsAre("set 2: 5 1920x1080@25 q5 a1", "profile 2", "speaker on"));
    EXPECT_FALSE(Primary().Settings().audioWanted);

    profile.audioInput = KORVELPI::EProfileAudio::Enabled;
    // The enabled state in the XML follows the profile that the camera reports back.
    model_.profileHandlers.back()(profile);
    EXPECT_THAT(Written(Primary(), &CContext::WriteAudioInChannelXml), HasSubstr(R"(Enabled="1")"));
}

}  // namespace
}  // namespace test
