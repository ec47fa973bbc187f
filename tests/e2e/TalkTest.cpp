#include <fmt/core.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "e2e/Cameras.h"

namespace {

using namespace std::chrono_literals;
using test::WaitForVideo;
using test::WaitUntil;
using testing::ElementsAre;
using testing::HasSubstr;

constexpr std::uint32_t kSpeaker = 0x410111;
constexpr std::size_t kBlockSize = 1000;
constexpr std::string_view kDeclined = "Talk is not offered";

/// The levels of ITU-T G.711, decoded here on their own so that what the speaker heard can be set against what the
/// host said.
int MuLawLevel(std::uint8_t code) {
    const int inverted = ~code & 0xFF;
    const int magnitude = ((((inverted & 0x0F) << 3) + 0x84) << ((inverted >> 4) & 0x07)) - 0x84;
    return inverted & 0x80 ? -magnitude : magnitude;
}

int ALawLevel(std::uint8_t code) {
    const int toggled = code ^ 0x55;
    const int segment = (toggled >> 4) & 0x07;
    int magnitude = ((toggled & 0x0F) << 4) + (segment == 0 ? 8 : 0x108);
    if (segment > 1) magnitude <<= segment - 1;
    return toggled & 0x80 ? magnitude : -magnitude;
}

/// Between neighbouring A-law levels: 16 up to 512, then doubling with each power of two.
int ALawStep(int level) {
    const auto magnitude = static_cast<unsigned>(std::abs(level));
    return magnitude < 512 ? 16 : static_cast<int>(std::bit_floor(magnitude) / 16);
}

struct SSpeaker {
    sim::AudioCodec codec;
    std::string_view name;
    std::uint8_t payloadType;  ///< The one that the stand-in offers.
    std::size_t bytesPerSample;
    /// The level of the sample at the start of the bytes.
    int (*level)(std::string_view bytes);
    /// How far a heard level may be from the level said.
    int (*tolerance)(int level);
    /// Named on the back-channel's line ahead of `codec`.
    std::optional<sim::AudioCodec> listedFirst = std::nullopt;
};

void PrintTo(const SSpeaker& speaker, std::ostream* out) {
    *out << speaker.name;
}

constexpr std::array kSpeakers = {
    SSpeaker{sim::AudioCodec::Pcmu, "Pcmu", 0, 1,
             [](std::string_view bytes) { return MuLawLevel(static_cast<std::uint8_t>(bytes[0])); },
             [](int) { return 0; }},
    SSpeaker{sim::AudioCodec::Pcma, "Pcma", 8, 1,
             [](std::string_view bytes) { return ALawLevel(static_cast<std::uint8_t>(bytes[0])); }, ALawStep},
    SSpeaker{sim::AudioCodec::L16, "L16", 99, 2,
             [](std::string_view bytes) {
                 return static_cast<int>(static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[0]) << 8 |
                                                                   static_cast<std::uint8_t>(bytes[1])));
             },
             [](int) { return 0; }},
    SSpeaker{sim::AudioCodec::Pcmu, "G726ThenPcmu", 0, 1,
             [](std::string_view bytes) { return MuLawLevel(static_cast<std::uint8_t>(bytes[0])); },
             [](int) { return 0; }, sim::AudioCodec::G726},
};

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

    /// The requests of one method that asked the camera for its back-channel.
    std::size_t TalkRequests(std::string_view method) {
        return std::ranges::count_if(camera_->Media().Requests(method), [](const sim::RtspRequest& request) {
            return request.Header("require").find("backchannel") != std::string::npos;
        });
    }

    /// Talks on for that long of the driver's time, a block at each step, and gives the camera a moment at each to be
    /// asked for a new call.
    void TalkFor(std::chrono::milliseconds time) {
        constexpr auto kStep = 250ms;
        for (auto passed = 0ms; passed < time; passed += kStep) {
            const std::size_t calls = TalkRequests("DESCRIBE");
            ASSERT_TRUE(recorder_.Host().Write(kSpeaker, std::string(kBlockSize / 4, '\x55')));
            recorder_.Advance(kStep);
            (void)WaitUntil([&] { return TalkRequests("DESCRIBE") > calls; }, 30ms);
        }
    }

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

/// A speaker in each codec that talk can be converted to, also behind one that it cannot, reached on the video's own
/// session or on a call's.
class Speaker : public Talk, public testing::WithParamInterface<std::tuple<SSpeaker, bool>> {
protected:
    /// Every code of mu-law 16 times over, none of them next to itself, beginning unlike the hum.
    static std::string Speech() {
        std::string speech(16 * 256, '\0');
        for (std::size_t at = 0; at < speech.size(); ++at) speech[at] = static_cast<char>(at * 101 % 256);
        return speech;
    }

    /// The packet at which the speech begins in what the speaker heard.
    std::optional<std::size_t> FindSpeech(const std::vector<sim::HeardPacket>& packets, std::string_view speech) const {
        const SSpeaker& speaker = std::get<0>(GetParam());
        std::vector<int> heard;
        std::vector<std::size_t> packetStarts;
        for (const sim::HeardPacket& packet : packets) {
            packetStarts.push_back(heard.size());
            for (std::size_t at = 0; at + speaker.bytesPerSample <= packet.payload.size();
                 at += speaker.bytesPerSample) {
                heard.push_back(speaker.level(std::string_view(packet.payload).substr(at)));
            }
        }
        const auto matches = [&](std::size_t start) {
            for (std::size_t at = 0; at < speech.size(); ++at) {
                const int said = MuLawLevel(static_cast<std::uint8_t>(speech[at]));
                const int level = heard[start + at];
                if (std::abs(level - said) > speaker.tolerance(std::max(std::abs(level), std::abs(said)))) {
                    return false;
                }
            }
            return true;
        };
        for (std::size_t packet = 0; packet < packetStarts.size(); ++packet) {
            if (packetStarts[packet] + speech.size() <= heard.size() && matches(packetStarts[packet])) return packet;
        }
        return std::nullopt;
    }

    /// For when the speech was not found: what came after the hum.
    std::string DescribeHeard(const std::vector<sim::HeardPacket>& packets, std::string_view speech) const {
        const SSpeaker& speaker = std::get<0>(GetParam());
        std::string payloads;
        for (const sim::HeardPacket& packet : packets) payloads += packet.payload;
        std::size_t at = 0;
        while (at + speaker.bytesPerSample < payloads.size() &&
               payloads.compare(at + speaker.bytesPerSample, speaker.bytesPerSample, payloads, 0,
                                speaker.bytesPerSample) == 0) {
            at += speaker.bytesPerSample;
        }
        at += speaker.bytesPerSample;
        std::string text = fmt::format("said {} samples:", speech.size());
        for (std::size_t sample = 0; sample < 4; ++sample) {
            text += fmt::format(" {}", MuLawLevel(static_cast<std::uint8_t>(speech[sample])));
        }
        text += fmt::format("; heard {} samples after the hum:", (payloads.size() - at) / speaker.bytesPerSample);
        for (; at + speaker.bytesPerSample <= payloads.size() && text.size() < 120; at += speaker.bytesPerSample) {
            text += fmt::format(" {}", speaker.level(std::string_view(payloads).substr(at)));
        }
        return text;
    }
};

INSTANTIATE_TEST_SUITE_P(Talk, Speaker, testing::Combine(testing::ValuesIn(kSpeakers), testing::Bool()),
                         [](const auto& test) {
                             return std::string(std::get<0>(test.param).name) +
                                    (std::get<1>(test.param) ? "Call" : "Plain");
                         });

TEST_P(Speaker, HearsTheHostInItsOwnCodecAtItsOwnPace) {
    const auto& [speaker, call] = GetParam();
    ASSERT_TRUE(Start(
        {.audioOut = true, .speaker = speaker.codec, .speakerListsFirst = speaker.listedFirst, .callButton = call}));
    ASSERT_TRUE(GetThrough());
    const std::string speech = Speech();
    for (std::size_t at = 0; at < speech.size(); at += kBlockSize) {
        ASSERT_TRUE(recorder_.Host().Write(kSpeaker, speech.substr(at, kBlockSize)));
    }
    ASSERT_TRUE(recorder_.Host().Write(kSpeaker, std::string(kBlockSize, '\xFF')));

    std::vector<sim::HeardPacket> packets;
    std::optional<std::size_t> first;
    ASSERT_TRUE(WaitUntil([&] {
        packets = camera_->Media().BackchannelPackets();
        first = FindSpeech(packets, speech);
        return first.has_value();
    })) << DescribeHeard(packets, speech);
    if (speaker.codec == sim::AudioCodec::Pcmu) {
        EXPECT_NE(camera_->Media().BackchannelAudio().find(speech), std::string::npos);
    }

    for (std::size_t packet = 0; packet < packets.size(); ++packet) {
        EXPECT_EQ(packets[packet].payloadType, speaker.payloadType);
        if (packet == 0) continue;
        const sim::HeardPacket& before = packets[packet - 1];
        EXPECT_EQ(packets[packet].sequence, static_cast<std::uint16_t>(before.sequence + 1)) << packet;
        // The hum may have paused before the speech; the speech itself is one stretch.
        if (packet <= *first) continue;
        EXPECT_EQ(packets[packet].timestamp - before.timestamp, before.payload.size() / speaker.bytesPerSample)
            << packet;
        EXPECT_LE(packets[packet].arrival - before.arrival, 200ms) << packet;
    }
}

/// G.726 is not encoded, so a speaker that takes nothing else is left alone, on the video's session or on a call's.
class G726Speaker : public Talk, public testing::WithParamInterface<bool> {
protected:
    /// Talks, as a call's first words are lost while it opens, until the speaker hears it or the log says why not.
    [[nodiscard]] bool Say() {
        const auto answered = [&] {
            return recorder_.CountLogs(kDeclined) > 0 || !camera_->Media().BackchannelAudio().empty();
        };
        return WaitUntil([&] {
            EXPECT_TRUE(recorder_.Host().Write(kSpeaker, std::string(kBlockSize / 4, '\x55')));
            return WaitUntil(answered, 30ms);
        });
    }
};

INSTANTIATE_TEST_SUITE_P(Talk, G726Speaker, testing::Bool(),
                         [](const auto& test) { return test.param ? "Call" : "Plain"; });

TEST_P(G726Speaker, GetsNoPacketAndTheLogSaysWhyOnce) {
    ASSERT_TRUE(Start({.audioOut = true, .speaker = sim::AudioCodec::G726, .callButton = GetParam()}));
    camera_->Media().ClearLog();
    for (std::size_t attempt = 0; attempt < 2; ++attempt) {
        ASSERT_TRUE(Say());
        // Long enough for the audio to have left, had there been a way.
        EXPECT_TRUE(WaitForVideo(recorder_, kVideo, 10));
        EXPECT_EQ(camera_->Media().BackchannelAudio().size(), 0U);
        if (GetParam()) {
            // The camera is asked once while the host talks, and again only after the host has paused as long as
            // a call's end takes; the host is not told of a call that has no way to the speaker.
            TalkFor(4s);
            ASSERT_TRUE(WaitUntil([&] { return TalkRequests("DESCRIBE") > attempt; }));
            EXPECT_EQ(TalkRequests("DESCRIBE"), attempt + 1);
            EXPECT_THAT(CallStates(), ElementsAre());
            // Nothing was set up, so there is nothing to play.
            EXPECT_EQ(TalkRequests("PLAY"), 0U);
            recorder_.Advance(3s);
        } else {
            const std::size_t connections = VideoConnections();
            camera_->Media().DropConnections();
            ASSERT_TRUE(Eventually(recorder_, [&] { return VideoConnections() > connections; }));
        }
    }
    EXPECT_EQ(recorder_.CountLogs(kDeclined, 50), 1);
    // The speaker works and may yet be given another codec, so it is not switched off, nor is talk for the host.
    EXPECT_EQ(camera_->Setting("audiooutput", "Channel.0.Enable"), "True");
    EXPECT_TRUE(recorder_.Device(1).Find("Codec/Encoder/AudioChannel[Number=1][Enabled=1]"));
    // A call without a back-channel ends before it asks to play what it has not set up.
    EXPECT_EQ(recorder_.CountLogs("Audio Out"), 0);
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
