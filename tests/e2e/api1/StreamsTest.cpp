/*
 * Follows a simulated camera's video and its two event streams, for motion and for alarm inputs,
 * through to the host. The video tests connect, select a profile or use the default, and compare
 * the requests sent, the pictures received and the values reported. The event tests first bring
 * both streams to a known idle state, then push raw parts or change the camera's state and read
 * the host's events as strings of ones and zeros. Those strings grow until the recorder is
 * cleared, so each round clears it first.
 */
#include <fmt/core.h>

#include "e2e/api1/FirstGeneration.h"

namespace test {
namespace {

using namespace std::chrono_literals;
using sim::EventStream;
using testing::ElementsAre;

TEST_F(FirstGeneration, ACameraOnItsOwnPortsStreamsAndGetsItsClockCorrected) {
    sim::Camera& camera = MakeCamera({.model = "KV01-0001"});
    ASSERT_TRUE(Connect(Video::On));

    // The profiles are read before the RTSP port is.
    ExpectItsH264ProfileOnTheHost(camera);

    EXPECT_EQ(camera.Http().Count("qvx-cgi"), 1U);
    EXPECT_EQ(camera.Http().Count("/cgi-bin/about.cgi?msubmenu=capability&action=view"), 2U);
    // The match covers every date request in order: the clock is read, the time zone is set, and
    // then the time server.
    EXPECT_THAT(camera.Http().Targets("msubmenu=date"),
                ElementsAre("/cgi-bin/system.cgi?msubmenu=date&action=view",
                            "/cgi-bin/system.cgi?msubmenu=date&sync_type=0&timezone=33&action=apply",
                            "/cgi-bin/system.cgi?msubmenu=date&ntpurl1=127.0.0.1&sync_type=0&action=apply"));

    // A new time server in the host's global settings must reach a camera that is already
    // connected, with no reconnection asked for.
    recorder_.Host().Configure(sim::GlobalsConfiguration(R"(IPCameraNTPAddress="192.0.2.7")"));
    EXPECT_TRUE(WaitUntil([&] { return camera.Setting("date", "ntpurl1") == "192.0.2.7"; }));
}

TEST_F(FirstGeneration, ACameraWhoseRatesBeginBelowOnePerSecondPlaysItsH264Profile) {
    // The list holds fractions, 0.5 and 7.5, yet the host must still be told the whole rate of 30.
    sim::Camera& camera = MakeCamera({.model = "KV01-0001", .frameRateSteps = "0.5,1,2,3,5,7.5,10,15,20,25,30"});
    ASSERT_TRUE(Connect(Video::On));
    ExpectItsH264ProfileOnTheHost(camera);
}

/// The parameter says whether the camera takes compression levels.
class FirstGenerationRates : public FirstGeneration, public testing::WithParamInterface<bool> {};

INSTANTIATE_TEST_SUITE_P(Each, FirstGenerationRates, testing::Bool(),
                         [](const auto& test) { return test.param ? "Compression" : "Bitrate"; });

TEST_P(FirstGenerationRates, AFreeProfileTakesANewCodecAndSizeInOneRequest) {
    MakeCamera({.model = "KV01-0001", .compressionLevels = GetParam()});
    sim::GetClip({.codec = sim::VideoCodec::Mpeg4, .width = 640, .height = 480, .frameRate = 15});
    ASSERT_TRUE(Connect());
    // The stream's number is looked up by its context's name, so the test does not depend on the
    // order of streams.
    const int stream = static_cast<int>(recorder_.Device(1).Find("Context[Name=Mobile]").Number("Number"));

    ConfigureChannel(stream, R"(Enabled="1" Standard="4" Width="640" Height="480" Framerate="15")");
    ASSERT_TRUE(WaitForVideo(recorder_, VideoAddress(1, 0, static_cast<std::uint32_t>(stream))));
    // A single element means that codec, size and rate travel together. Standard 4 is sent as
    // encoding type 1 with m4_ parameters, and the rate control is a compression level or a
    // bitrate according to the test's parameter.
    EXPECT_THAT(camera_->Http().Targets("msubmenu=video&profile_no"),
                ElementsAre(fmt::format("/cgi-bin/basic.cgi?msubmenu=video&profile_no=4&encoding_type=1"
                                        "&m4_bit_control=1&m4_{}&m4_resolution=3&m4_frate=15&action=apply",
                                        GetParam() ? "compression=9" : "bitrate=2048")));
    EXPECT_EQ(Values(Channel(stream), {"Standard", "Width", "Height", "Framerate"}), "4,640,480,15");
}

TEST_F(FirstGeneration, AFreeProfileKeepsItsCodecWhenAskedForOneThatTheCameraLacks) {
    MakeCamera({.model = "KV01-0001"});
    ASSERT_TRUE(Connect());
    const int stream = static_cast<int>(recorder_.Device(1).Find("Context[Name=Mobile]").Number("Number"));

    // Video must still arrive although the codec is refused: no profile request is sent, the
    // camera stays at H.264, and the host reads back 5 instead of its own 6.
    ConfigureChannel(stream, R"(Enabled="1" Standard="6")");
    ASSERT_TRUE(WaitForVideo(recorder_, VideoAddress(1, 0, static_cast<std::uint32_t>(stream))));
    EXPECT_THAT(camera_->Http().Targets("msubmenu=video&profile_no"), testing::IsEmpty());
    EXPECT_EQ(camera_->GetProfile(0, 4).video.codec, sim::VideoCodec::H264);
    EXPECT_EQ(Values(Channel(stream), {"Standard"}), "5");
    EXPECT_EQ(recorder_.CountLogs("Profile 4 cannot take codec 6, which the camera does not offer; it keeps codec 5."),
              1);
}

class FirstGenerationEvents : public FirstGeneration {
protected:
    void SetUp() override {
        camera_->VideoClip(0, 2);
        ASSERT_TRUE(Connect(Video::On));
        // Each stream begins with its present states. A change that has arrived shows that those are through.
        for (const bool active : {true, false}) {
            camera_->SetMotion(active);
            camera_->SetAlarmInput(3, active);
        }
        ASSERT_TRUE(WaitUntil([&] { return Motion().ends_with("10") && Alarms(2).ends_with("10"); }));
        recorder_.Clear();
    }

    std::string Motion() const { return States("Video/Input[Number=0]", "Motion"); }
    std::string Alarms(int input) const { return States(fmt::format("Trigger/Input[Number={}]", input), "Alarm"); }

    // This initializer creates the camera, so it must stay declared before inputs_, which uses it.
    // Both run before SetUp.
    EventStream& motion_ = MakeCamera({.model = "KV05-0001", .alarmInputs = 3}).MotionStream();
    EventStream& inputs_ = camera_->InputStream();
};

TEST_F(FirstGenerationEvents, EachChangeReachesTheHostOnceHoweverThePartsAreCut) {
    std::string motion;
    // Five parts make four events, "1010", because the repeated H changes nothing.
    for (const char* part : {"motion:H\r\n", "motion:H\r\n", "motion:L\r\n", "motion:H\r\n", "motion:L\r\n"}) {
        motion += EventStream::FormatPart(part);
    }
    std::string inputs;
    // The first input goes H, H, L and the second L, H, L. Both give "10", since a part that
    // repeats the present state makes no event.
    for (const char* part : {"IO01:H\r\nIO02:L\r\n", "IO01:H\r\nIO02:H\r\n", "IO01:L\r\nIO02:L\r\n"}) {
        inputs += EventStream::FormatPart(part);
    }

    // Pieces of one byte and of seven split parts at awkward places. Both sequences end at L, so
    // the next round starts idle again.
    for (const std::size_t pieceSize : {std::size_t{1}, std::size_t{7}, EventStream::kWhole}) {
        SCOPED_TRACE(pieceSize);
        recorder_.Clear();
        motion_.PushBytes(motion, pieceSize);
        inputs_.PushBytes(inputs, pieceSize);
        // Waits for at least the expected length, and the exact comparison after Sync then catches
        // surplus events.
        ASSERT_TRUE(WaitUntil([&] { return Motion().size() >= 4 && Alarms(1).size() >= 2; }));
        recorder_.Sync();
        EXPECT_EQ(Motion(), "1010");
        EXPECT_EQ(Alarms(0), "10");
        EXPECT_EQ(Alarms(1), "10");
        EXPECT_EQ(Alarms(2), "");
    }
    // One opening in all three rounds shows that no cut made the driver reconnect.
    EXPECT_EQ(motion_.Opened(), 1U);
}

TEST_F(FirstGenerationEvents, MotionResumesAfterABadPartAndAnErrorOfTheInputStream) {
    // This part is no valid motion state, so the driver logs it and closes the connection itself.
    motion_.PushPart("busy\r\n");
    ASSERT_TRUE(WaitUntil([&] { return motion_.Clients() == 0; }));
    EXPECT_EQ(recorder_.CountLogs("127.0.0.1 - Failed to parse motion metadata response length", 75), 1);
    inputs_.Drop();
    ASSERT_TRUE(WaitUntil([&] { return recorder_.CountLogs(" in the metadata stream", 50) == 1; }));

    // Changed before the clock is advanced. A stream begins with its present states, so a reopened
    // one delivers both changes.
    camera_->SetMotion(true);
    camera_->SetAlarmInput(1, true);
    EXPECT_TRUE(recorder_.AdvanceUntil([&] { return Motion() == "1" && Alarms(0) == "1"; }, 15s));
    // The first opening and one reconnection, so the driver did not retry more than needed.
    EXPECT_EQ(motion_.Opened(), 2U);
}

}  // namespace
}  // namespace test
