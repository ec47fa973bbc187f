/*
 * Drives a stream context through its whole life and checks the requests it sends, the addresses
 * it builds, and the logs and events the host receives. A request leaves a handler in model_, and
 * a test answers by calling that handler itself, so it decides when and in which order answers
 * arrive. Sent() hands over what was sent since the previous call, so each check covers just the
 * steps since then. Time moves by loop_.Advance, while connections make progress in loop_.Pass and
 * loop_.RunUntil. The tests on Talk add a call button to the device and follow a call through an
 * input state in sink_.
 */
#include "context/ContextFixture.h"
#include "plugin/host/PluginSettings.h"
#include "rtsp/Bitstreams.h"
#include "support/ScriptedCamera.h"

namespace test {
namespace {

using namespace std::chrono_literals;
using SS::ERateControl;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using transport::ETransportKind;

using Context = ContextFixture;

TEST_F(Context, OnlyTheFirstStreamOfTheFirstInputStartsEnabled) {
    EXPECT_TRUE(Primary().IsEnabled());
    EXPECT_FALSE(CPrimaryContext(device_, AddInput(1)).IsEnabled());

    // The profile and the address request are both in place while the context is disabled, so
    // enabling it is enough to send "address 3" without a further call.
    CContext secondary(device_, input_, 2);
    secondary.SetProfile(Profile(3), true);
    secondary.RequestStreamUri();
    EXPECT_THAT(Sent(), IsEmpty());

    secondary.SetEnabled(true);
    EXPECT_THAT(Sent(), ElementsAre("address 3"));
    // Neither motion nor loss was set here; enabling alone reports both states to the host.
    EXPECT_THAT(host_.Events(), ElementsAre(HasSubstr("Motion"), HasSubstr("Loss")));
}

TEST_F(Context, BuildsTheAddressThatSuitsHowTheDeviceWasReached) {
    using ipcam::EHttpConfig;
    using ipcam::EScheme;
    // The endpoint's port 8443 becomes the tunnel port where the configuration or the option
    // settles the transport. With Either the kind stays unpinned and the port is 443, plain TCP
    // has port 0, and an explicit tunnelport=99 wins over 8443.
    const struct {
        EScheme scheme;
        EHttpConfig config;
        const char* options;
        ETransportKind kind;
        int tunnelPort;
        bool pinned, verified;
    } cases[] = {
        {EScheme::Http, EHttpConfig::Http, "", ETransportKind::Tcp, 0, false, false},
        {EScheme::Http, EHttpConfig::Http, "#transport=rtsph", ETransportKind::HttpTunnel, 8443, true, false},
        {EScheme::Https, EHttpConfig::Either, "", ETransportKind::HttpsTunnel, 443, false, false},
        {EScheme::Https, EHttpConfig::HttpsVerified, "", ETransportKind::HttpsTunnel, 8443, true, true},
        {EScheme::Https, EHttpConfig::Https, "#tunnelport=99", ETransportKind::HttpsTunnel, 99, true, false},
    };
    Primary().SetPassword("s3cret");
    for (const auto& c : cases) {
        device_.https = c.scheme == EScheme::Https;
        device_.endpoint = {"camera.test", static_cast<std::uint32_t>(c.config), 8443};
        device_.endpoint.SetOptions(c.options);
        Open();

        const auto& uri = Primary().Uri();
        EXPECT_EQ(std::tie(uri.host, uri.path, uri.password), std::make_tuple("camera.test", "media", "s3cret"));
        EXPECT_EQ(std::tie(uri.kind, uri.tunnelPort, uri.kindPinned), std::tie(c.kind, c.tunnelPort, c.pinned));
        EXPECT_EQ(Primary().Settings().stream.verifyCertificate, c.verified);
    }
    // One line for each of the five cases. The password is part of every address built above, yet
    // must not show up in a log line.
    EXPECT_EQ(host_.CountLogs("Opening RTSP stream - rtsp://camera.test"), 5);
    EXPECT_EQ(host_.CountLogs("s3cret"), 0);
}

TEST_F(Context, AsksForTheBackChannelUnlessTheCameraHasACallButton) {
    Primary().SetAudioOutEnabled(true);
    Open();
    EXPECT_EQ(Primary().Uri().GetOption("bc_audio"), "supported");

    device_.GetCapabilities().hasCallRequest = true;
    // The capability counts when an address is built, so the stream has to be opened again before
    // the option disappears. It is then absent altogether, not empty.
    Open();
    EXPECT_EQ(Primary().Uri().GetOption("bc_audio"), std::nullopt);
}

TEST_F(Context, OnlyTheLatestAnswerToALivingContextCounts) {
    auto context = std::make_unique<CContext>(device_, input_, 0);
    context->SetProfile(Profile(1), true);
    context->RequestStreamUri();
    context->RequestStreamUri();
    // Handler 0 belongs to the request that the second one replaced, so its answer must leave the
    // address alone even though it arrives first.
    model_.addressHandlers[0]("old");
    model_.addressHandlers[1]("new");
    EXPECT_EQ(context->Uri().path, "new");

    // The change leaves a profile read waiting, so that both kinds of handler are outstanding when
    // the context is destroyed.
    context->ApplyStreamSettingsXml(Element(R"(<Channel Framerate="5"/>)"), false);
    context->RequestStreamUri();
    context.reset();
    // Both handlers outlive the context and must cope with that: the address is dropped, and the
    // profile handler returns false. The single opening logged comes from "new".
    model_.addressHandlers[2]("late");
    EXPECT_FALSE(model_.profileHandlers.at(0)(Profile(1)));
    EXPECT_EQ(host_.CountLogs("Opening RTSP stream"), 1);
}

TEST_F(Context, AsksAgainUntilTheCameraAnswers) {
    const std::chrono::seconds retry(ipPlugin::Settings().SecondsPerConnect);
    Primary().SetProfile(Profile(2), true);
    // After this change the outstanding question is the profile read, so that is what must be
    // repeated, not the address request. The Sent() below discards the first round.
    Primary().ApplyStreamSettingsXml(Element(R"(<Channel Framerate="5"/>)"), false);
    Sent();

    // One second short of the interval nothing may go out; the next second completes it.
    loop_.Advance(retry - 1s);
    EXPECT_THAT(Sent(), IsEmpty());
    loop_.Advance(1s);
    EXPECT_THAT(Sent(), ElementsAre("profile 2"));

    EXPECT_TRUE(model_.profileHandlers.front()(Profile(2)));
    loop_.Advance(retry);
    // One request follows from the profile's arrival, the other from the interval that passed
    // without an address.
    EXPECT_THAT(Sent(), ElementsAre("address 2", "address 2"));

    model_.addressHandlers.back()("media");
    // With the address answered and the reconnect cancelled, a further full interval stays silent.
    Primary().CancelReconnect();
    loop_.Advance(retry);
    EXPECT_THAT(Sent(), IsEmpty());
}

TEST_F(Context, KeepsTheHostsSettingOfTheRateControlThatTheCameraDoesNotReport) {
    KORVELPI::VideoProfile constant = Profile(1);
    constant.settings.SetSelected(ERateControl::CBR);
    constant.settings.TargetBitrate().value = 4000;
    KORVELPI::VideoProfile variable = Profile(1);
    variable.settings.SetQuality(8);
    // A reference to the live settings, so each check below sees the result of the latest
    // SetProfile.
    const auto& settings = Primary().GetCurrentProfile().settings;

    Primary().SetProfile(constant, true);
    Primary().SetProfile(variable, true);
    // The quality comes from the new profile, while the 4000 of the earlier one survives without
    // being selected. Going back to constant bit rate below keeps the 8 in the same way.
    EXPECT_EQ(settings.GetQuality(true), 8);
    EXPECT_EQ(settings.TargetBitrate().value, 4000U);
    EXPECT_FALSE(settings.Option(ERateControl::CBR).selected);

    Primary().SetProfile(constant, true);
    EXPECT_EQ(settings.GetSelected(), ERateControl::CBR);
    EXPECT_EQ(settings.GetQuality(), 8);
}

TEST_F(Context, AnswersAConnectTimeoutAndARefusedBackChannel) {
    Primary().OnTransportError(28, "Connect Timeout");
    EXPECT_EQ(device_.postedRestarts, 1);

    const KORVELPI::DescriptorSet none;
    Open();
    // The same code 503 is told apart by its text: "Audio" changes nothing, while "Backchannel
    // Audio" makes the next Perform return true once and sends "speaker off". The address is kept
    // throughout.
    Primary().OnTransportError(503, "Audio");
    EXPECT_FALSE(Primary().Perform(none));
    Primary().OnTransportError(503, "Backchannel Audio");
    EXPECT_TRUE(Primary().Perform(none));
    EXPECT_FALSE(Primary().Perform(none));
    EXPECT_THAT(Sent(), ElementsAre("speaker off"));
    EXPECT_FALSE(Primary().Uri().host.empty());
}

TEST_F(Context, ReportsMotionAndChangesOfVideoLossOnlyWhileEnabled) {
    // The first round reports motion and loss. The second reports motion again, but not loss,
    // which has not changed. That makes three events, and none is added once the context is
    // disabled.
    for (int i = 0; i < 2; ++i) {
        Primary().SetMotionState(true);
        Primary().SetVideoLoss(true);
    }
    Primary().SetEnabled(false);
    Primary().SetMotionState(false);
    Primary().SetVideoLoss(false);
    EXPECT_THAT(host_.Events(), ElementsAre(HasSubstr("Motion"), HasSubstr("Loss"), HasSubstr("Motion")));
}

TEST_F(Context, DropsAConnectionAttemptForAnotherProfileOrWhenDisabled) {
    const SilentServer camera;
    device_.rtspPort = camera.Port();
    Open();
    loop_.Pass();
    ASSERT_TRUE(Primary().HasClient());

    // Opening another profile drops the running attempt at once, and the next pass starts a new
    // one. After disabling, the test runs a pass before it expects the client to be gone.
    Open(Profile(2));
    EXPECT_FALSE(Primary().HasClient());
    loop_.Pass();
    ASSERT_TRUE(Primary().HasClient());

    Primary().SetEnabled(false);
    loop_.Pass();
    EXPECT_FALSE(Primary().HasClient());
}

TEST_F(Context, AsksForAStatusWhenTheStreamShowsAnotherSizeButNotForAnotherFrameRate) {
    ScriptedCamera camera;
    int statuses = 0;
    loop_.process = [&](const KORVELPI::DescriptorSet& descriptors) {
        camera.Serve();
        // Perform returns true when a status is wanted, so the sum counts those requests over all
        // passes.
        statuses += Primary().Perform(descriptors);
    };
    const auto awaitPlay = [&](int count) { return loop_.RunUntil([&] { return camera.Count("PLAY ") == count; }); };
    KORVELPI::VideoProfile profile = Profile(1);
    profile.width = 320;
    profile.height = 240;
    device_.rtspPort = camera.Port();
    Open(profile);
    ASSERT_TRUE(awaitPlay(1));

    // H.264 timing gives time scale / (2 * units per tick), here 24 / (2 * 1) = 12 frames a
    // second. The stream is played again at that rate without asking for a status.
    camera.SendPayloads({h264::TimedSps(1, 24), h264::Slice(h264::I)});
    ASSERT_TRUE(awaitPlay(2));
    EXPECT_EQ(Primary().Expected().frameRate, 12);
    EXPECT_EQ(statuses, 0);

    // This picture size differs from the profile's 320x240, so besides the third PLAY one status
    // is due.
    camera.SendPayloads({h264::Sps(40, 30), h264::Slice(h264::I)});
    ASSERT_TRUE(awaitPlay(3));
    EXPECT_EQ(statuses, 1);
}

// The call button keeps the back channel out of the video stream's address, so talk needs a
// session of its own. The constructor sets it before a test opens anything.
class Talk : public ContextFixture {
protected:
    Talk() { device_.GetCapabilities().hasCallRequest = true; }

    void OpenAt(std::uint16_t port) {
        device_.rtspPort = port;
        Open();
        // Without this, the long time steps in these tests would set off the address retry.
        Primary().CancelReconnect();
    }
    void Speak() { Primary().SendAudioOut(KORVELPI::AsBytes("audio")); }
    // An input that was not reported yet counts as no call.
    bool InCall() const { return sink_.GetInputState(KORVELPI::kCallInProgressInput).value_or(false); }
};

TEST_F(Talk, ACallLastsFromItsBackChannelUntilTheHostsSilence) {
    ScriptedCamera camera;
    camera.tracks = ScriptedCamera::kTalkTrack;
    loop_.process = [&](const KORVELPI::DescriptorSet& descriptors) {
        camera.Serve();
        Primary().Perform(descriptors);
    };
    OpenAt(camera.Port());
    TiXmlElement audio("Audio");
    // Writing the audio output status must not count as a call.
    Primary().WriteAudioOutputXml(audio);
    EXPECT_FALSE(InCall());

    for (int call = 0; call < 2; ++call) {
        // The previous round leaves the state at AudioEnded, so each call starts from Idle again.
        model_.SetCallState(ECallState::Idle);
        Speak();
        EXPECT_FALSE(InCall());
        ASSERT_TRUE(loop_.RunUntil([&] { return InCall(); }));
        for (int block = 0; block < 3; ++block) {
            // Each block keeps the call alive: three gaps of 2 s add up to 6 s, yet the call goes
            // on.
            Speak();
            loop_.Advance(2s);
            loop_.Pass();
            ASSERT_TRUE(InCall());
        }
        // The last block is now 2000 + 2001 = 4001 ms old, which must end the call.
        loop_.Advance(2001ms);
        ASSERT_TRUE(loop_.RunUntil([&] { return !InCall(); }));
        EXPECT_EQ(model_.GetCallState(), ECallState::AudioEnded);
    }
    EXPECT_EQ(host_.CountLogs("127.0.0.1: Opening RTSP stream"), 2);
    EXPECT_EQ(camera.Count("TEARDOWN "), 2);
}

TEST_F(Talk, ACallTakesABackChannelOnlyAtTheTalkRateOfTheVideosSession) {
    ScriptedCamera camera;
    loop_.process = [&](const KORVELPI::DescriptorSet& descriptors) {
        camera.Serve();
        Primary().Perform(descriptors);
    };
    Primary().Settings().backchannel.sampleRate = 16000;
    for (const auto& [track, taken] : {
             std::pair("m=audio 0 RTP/AVP 97\r\na=rtpmap:97 PCMU/16000\r\na=sendonly\r\na=control:talk\r\n", true),
             {ScriptedCamera::kTalkTrack, false},
         }) {
        camera.tracks = track;
        camera.ForgetRequests();
        OpenAt(camera.Port());
        // The log keeps the lines of earlier rounds, so a refusal shows as a count above this one.
        const int declined = host_.CountLogs("Talk is not offered");
        Speak();
        ASSERT_TRUE(loop_.RunUntil([&] { return InCall() || host_.CountLogs("Talk is not offered") > declined; }));
        EXPECT_EQ(InCall(), taken) << track;
        // A refused track is given up before SETUP; ForgetRequests keeps the count to this round.
        EXPECT_EQ(camera.Count("SETUP "), taken ? 1 : 0) << track;
        // The host's pause ends the call, or lets the camera be asked anew.
        loop_.Advance(3s);
        ASSERT_TRUE(loop_.RunUntil([&] { return !InCall(); }));
    }
    EXPECT_EQ(host_.CountLogs("Talk is not offered: the camera's back-channel takes PCMU/8000, and talk goes out only "
                              "as PCMU, PCMA or L16, in one channel at 16000 samples a second"),
              1);
}

TEST_F(Talk, ACameraThatCannotBeReachedEndsTheCallAndIsTriedAgain) {
    const sim::ReservedPort closed("127.0.0.1", 0);
    OpenAt(closed.Number());
    const auto opened = [&] { return host_.CountLogs("127.0.0.1: Opening RTSP stream"); };
    Speak();
    ASSERT_TRUE(loop_.RunUntil([&] { return host_.CountLogs("Audio Out - [-111]") == 1; }));
    // The call ends on the next pass.
    loop_.Pass();

    Speak();
    // The clock has not moved since the failure, so speaking again opens nothing. One second later
    // it does.
    EXPECT_EQ(opened(), 1);
    loop_.Advance(1s);
    Speak();
    EXPECT_EQ(opened(), 2);
    // No call had a way to the speaker.
    EXPECT_FALSE(InCall());
}

// libcurl's own time-out of a tunnel's TLS handshake is no connect time-out of the session's, and the clock stands.
TEST_F(Talk, ATunnelWhoseHandshakeIsNeverAnsweredEndsTheStreamAndTheCallButRestartsNothing) {
    const SilentServer camera;
    device_.https = true;
    device_.endpoint = {"127.0.0.1", static_cast<std::uint32_t>(ipcam::EHttpConfig::Https), camera.Port()};
    Open();
    loop_.Pass();
    ASSERT_TRUE(Primary().HasClient());
    Speak();

    // The stream's and the call's.
    ASSERT_TRUE(
        loop_.RunUntil([&] { return !Primary().HasClient() && host_.CountLogs("Transport error 3028 - ") == 2; }));
    // Compare the "Connect Timeout" error with code 28, which does post a restart.
    EXPECT_EQ(device_.postedRestarts, 0);
    EXPECT_FALSE(InCall());
    loop_.Advance(std::chrono::seconds(ipPlugin::Settings().SecondsPerConnect));
    EXPECT_TRUE(Primary().HasClient());
}

TEST_F(Talk, StopsTheRingingAtMostEveryThreeSeconds) {
    // Without a pressed call button there is no ringing to stop.
    Speak();
    EXPECT_THAT(Sent(), IsEmpty());

    sink_.OnInputState(KORVELPI::kCallButtonInput, true);
    // Blocks arrive at seconds 0 to 5. Those at 0 and 3 send "stop call"; the next would be due at
    // 6, after the loop.
    for (int second = 0; second < 6; ++second) {
        Speak();
        loop_.Advance(1s);
    }
    EXPECT_THAT(Sent(), ElementsAre("stop call", "stop call"));

    // Once the call is stopped, even a block long after the three seconds sends nothing.
    model_.SetCallState(ECallState::Stopped);
    loop_.Advance(10s);
    Speak();
    EXPECT_THAT(Sent(), IsEmpty());
}

}  // namespace
}  // namespace test
