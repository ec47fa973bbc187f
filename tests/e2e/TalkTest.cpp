#include <gmock/gmock.h>

#include "e2e/Cameras.h"

namespace {

using namespace std::chrono_literals;
using test::WaitForVideo;
using test::WaitUntil;
using testing::ElementsAre;
using testing::HasSubstr;

constexpr std::uint32_t kSpeaker = 0x410111;
constexpr std::size_t kBlockSize = 1000;

class Talk : public test::OneCamera {
protected:
    /// Hums until the camera hears it, as a talker's first words may come before the way is open.
    [[nodiscard]] bool GetThrough() {
        const std::size_t before = camera_->Media().BackchannelAudio().size();
        const auto heard = [&] { return camera_->Media().BackchannelAudio().size() > before; };
        return WaitUntil([&] {
            EXPECT_TRUE(recorder_.Host().Write(kSpeaker, std::string(kBlockSize / 4, '\x55')));
            return WaitUntil(heard, 30ms);
        });
    }

    void ExpectToBeHeard() {
        ASSERT_TRUE(GetThrough());
        std::string speech;
        while (speech.size() < 3 * kBlockSize) speech += std::to_string(++word_) + ' ';
        for (std::size_t at = 0; at < speech.size(); at += kBlockSize) {
            ASSERT_TRUE(recorder_.Host().Write(kSpeaker, speech.substr(at, kBlockSize)));
        }
        // A packet leaves when it is full.
        ASSERT_TRUE(recorder_.Host().Write(kSpeaker, std::string(kBlockSize, '\xFF')));
        EXPECT_TRUE(WaitUntil([&] { return camera_->Media().BackchannelAudio().find(speech) != std::string::npos; }));
    }

    /// Every change of the alarm input "Call In Progress" that the host has been told of.
    std::vector<std::string> CallStates() const {
        const std::string number = recorder_.Device(1).Find("Trigger/Input[Name=Call In Progress]")["Number"];
        std::vector<std::string> states;
        for (const auto& event : recorder_.Events("Devices/Device/Trigger/Input[Number=" + number + "]")) {
            if (event["Alarm"] != (states.empty() ? "0" : states.back())) states.push_back(event["Alarm"]);
        }
        return states;
    }

    std::size_t VideoConnections() const { return recorder_.CountLogs("Context 0 is connected"); }

private:
    int word_ = 0;
};

TEST_F(Talk, APlainCameraHearsItOnTheVideosOwnSession) {
    ASSERT_TRUE(Start({.audioOut = true}));
    EXPECT_TRUE(recorder_.Device(1).Find("Audio/Input[Output=1][Ondemand=0]"));
    EXPECT_EQ(recorder_.Device(1).Find("Codec/Encoder/AudioChannel[Number=1][Enabled=1]").Number("ID"), kSpeaker);

    ExpectToBeHeard();
    EXPECT_TRUE(WaitForVideo(recorder_, kVideo));
    EXPECT_EQ(camera_->Media().Count("PLAY"), 1U);
}

TEST_F(Talk, ARefusedBackChannelIsSwitchedOffAndTheVideoComes) {
    camera_.emplace(sim::CameraOptions{.audioOut = true});
    camera_->Media().Fail("SETUP", "stream=2", 503);
    camera_->MakeClips();
    recorder_.Configure(test::DeviceElement(1, *camera_));
    ASSERT_TRUE(WaitUntil([&] {
        return recorder_.Device(1).Find("Codec/Encoder/AudioChannel[Number=1][Enabled=0]") &&
               camera_->Setting("audiooutput", "Channel.0.Enable") == "False";
    }));
    EXPECT_TRUE(WaitForVideo(recorder_, kVideo));
}

class Call : public Talk, public testing::WithParamInterface<int> {};

INSTANTIATE_TEST_SUITE_P(Talk, Call, testing::Values(1, 3),
                         [](const auto& test) { return test.param == 1 ? "Http" : "Https"; });

TEST_P(Call, HasASessionOfItsOwnThatEndsAfterTwoSilentSeconds) {
    ASSERT_TRUE(Start({.audioOut = true, .callButton = true}, {.httpConfig = GetParam()}));
    EXPECT_TRUE(recorder_.Device(1).Find("Audio/Input[Output=1][Ondemand=1]"));
    EXPECT_THAT(CallStates(), ElementsAre());
    camera_->Media().ClearLog();

    for (std::size_t call = 1; call <= 2; ++call) {
        ExpectToBeHeard();
        EXPECT_EQ(camera_->Media().Playing(), 2U);
        EXPECT_EQ(CallStates().size(), 2 * call - 1);
        // Only the back-channel is set up.
        EXPECT_EQ(camera_->Media().Count("SETUP"), call);

        recorder_.Advance(2s);
        ASSERT_TRUE(WaitUntil([&] { return CallStates().size() == 2 * call; }));
        EXPECT_EQ(camera_->Media().Count("TEARDOWN"), call);
        EXPECT_TRUE(WaitUntil([&] { return camera_->Media().Playing() == 1; }));
    }
    EXPECT_TRUE(WaitForVideo(recorder_, kVideo));
    EXPECT_EQ(VideoConnections(), 1U);
}

TEST_F(Talk, AnsweringACallStopsTheRinging) {
    ASSERT_TRUE(Start({.audioOut = true, .callButton = true}));
    const std::string button = recorder_.Device(1).Find("Trigger/Input[Name=Call Button]")["Number"];
    camera_->SetEvents({{"Channel.0.CallRequest", "True"}});
    ASSERT_TRUE(WaitUntil(
        [&] { return !recorder_.Events("Devices/Device/Trigger/Input[Alarm=1][Number=" + button + "]").empty(); }));

    ExpectToBeHeard();
    ASSERT_TRUE(WaitForRequests("sipcall"));
    EXPECT_THAT(camera_->Http().Targets("sipcall"), ElementsAre(HasSubstr("&StopCallRequest=True")));
}

TEST_F(Talk, ACallTriesTheOtherTransportsWhenOneIsRefused) {
    ASSERT_TRUE(Start({.audioOut = true, .callButton = true}));
    camera_->Media().ClearLog();
    camera_->Media().Fail("SETUP", "", 461, 2);
    ExpectToBeHeard();
    EXPECT_THAT(camera_->Media().Requests("SETUP").back().Header("transport"), HasSubstr("client_port="));
    EXPECT_EQ(VideoConnections(), 1U);
}

TEST_F(Talk, DisablingTheDeviceEndsACall) {
    ASSERT_TRUE(Start({.audioOut = true, .callButton = true}));
    ASSERT_TRUE(GetThrough());
    recorder_.Configure(R"(<Device Number="1" Enabled="0"/>)");
    EXPECT_THAT(CallStates(), ElementsAre("1", "0"));
    EXPECT_TRUE(WaitUntil([&] { return camera_->Media().Playing() == 0; }));
}

}  // namespace
