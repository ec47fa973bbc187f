/*
 * Checks how a camera's profiles are matched to wanted settings and shared out among the streams
 * of an input. The first tests use the profile table alone; the others give profiles to a device's
 * inputs and read back which stream got which. A profile is found by its number, by codec and
 * closeness, or by its saved name, and an enabled stream keeps its profile when another stream
 * wants it.
 */
#include <fmt/format.h>

#include "context/PrimaryContext.h"
#include "device/DeviceFixture.h"

namespace {

using ipcam::kCodecH264;
using ipcam::kCodecH265;
using ipcam::kCodecMjpeg;
using KORVELPI::ProfileTable;
using KORVELPI::VideoProfile;

// The defaults are the same for all profiles, so a test names only what sets a profile apart.
VideoProfile Profile(int number, int codec, int width = 1920, int height = 1080, int frameRate = 30) {
    return {.usable = true,
            .profileNumber = number,
            .codec = codec,
            .width = width,
            .height = height,
            .frameRate = frameRate,
            .name = fmt::format("P{}", number)};
}

ipcam::EncodingTable Codecs(std::string_view names = "MJPEG,H264,H265") {
    ipcam::EncodingTable table;
    ParseEncodingList(table, names);
    return table;
}

TEST(ProfileTable, TheClosestFreeProfileOfTheCodecMatches) {
    test::HostCapture host;
    ProfileTable table;
    const std::vector profiles{Profile(1, kCodecH264, 1280, 720), Profile(2, kCodecH264, 1920, 1080, 25),
                               Profile(3, kCodecH264), Profile(4, kCodecH264), Profile(5, kCodecMjpeg)};
    ASSERT_TRUE(table.Replace(profiles, 0, Codecs()));

    // A wanted number is taken as it is: 5 is returned although its codec differs and nothing is
    // listed as free. With -1 the codec decides, then closeness. 3 and 4 fit equally well and the
    // later one, 4, is chosen; once 4 is taken, the match goes on to 2. The two failures have
    // different logs: profiles of the codec exist but none is free, or there are none at all.
    const struct {
        VideoProfile wanted;
        ProfileTable::Availability free;
        int number;
        std::vector<std::string> logs;
    } cases[] = {
        {Profile(5, kCodecH264), {}, 5, {}},
        {Profile(-1, kCodecH264), {{1, true}, {2, true}, {3, true}, {4, true}}, 4, {}},
        {Profile(-1, kCodecH264),
         {{1, true}, {2, true}, {3, true}, {4, false}},
         2,
         {"Closest profile 2 has Framerate = 25 instead of Framerate = 30"}},
        {Profile(-1, kCodecH264),
         {{1, true}, {5, true}},
         1,
         {"cam - Closest profile 1 has Width = 1280 and Height = 720 instead of Width = 1920 and Height = 1080"}},
        {Profile(-1, kCodecH264), {{5, true}}, -1, {"cam - No reasonable Profile Match fount that is also available."}},
        {Profile(-1, kCodecH265), {{5, true}}, -1, {"cam - No reasonable Profile Matches Found."}},
    };
    for (const auto& c : cases) {
        host.Clear();
        EXPECT_EQ(table.MatchProfile(c.free, c.wanted, "cam").profileNumber, c.number);
        EXPECT_EQ(host.Logs(), c.logs);
    }
}

TEST(ProfileTable, TheDefaultIsTheLowestModernProfileOrTheLastOfThePreferredCodec) {
    const std::vector profiles{Profile(1, kCodecMjpeg), Profile(3, kCodecH264), Profile(2, kCodecH265),
                               Profile(4, kCodecH264)};
    // With H265 in the list, the lowest number among the H264 and H265 profiles wins, which is 2
    // although 3 stands before it. With MJPEG and H264 it is 4, the last H264 profile. MPEG4,
    // which none of them has, leads to profile 1.
    for (const auto& [codecs, number] : {std::pair{"H264,H265", 2}, {"MJPEG,H264", 4}, {"MPEG4", 1}}) {
        ProfileTable table;
        table.Replace(profiles, 0, Codecs(codecs));
        EXPECT_EQ(table.DefaultProfile().profileNumber, number) << codecs;
    }
}

class InputProfiles : public test::DeviceFixture {
protected:
    InputProfiles() {
        // Limits an input to four streams, 0 to 3, which the tests below fill up.
        device_->GetCapabilities().maxProfileCount = 4;
        device_->SelectBank(1);
    }

    // The input must exist, so a test selects the bank before it asks for one.
    CInput& Input(std::uint32_t number = 0) { return *device_->FindInput(number); }
    void SetProfiles(const std::vector<VideoProfile>& profiles) { Input().SetProfiles(profiles, Codecs()); }

    /// "stream:profile", with "+" for an enabled stream.
    std::string Streams(std::uint32_t input = 0) {
        std::vector<std::string> streams;
        for (const auto& [stream, context] : Input(input).Contexts()) {
            streams.push_back(fmt::format("{}:{}{}", stream, context->GetCurrentProfile().profileNumber,
                                          context->IsEnabled() ? "+" : ""));
        }
        return fmt::format("{}", fmt::join(streams, " "));
    }
};

TEST_F(InputProfiles, SpareProfilesBecomeStreamsUpToTheCamerasRangeAndLeaveWithTheirProfile) {
    SetProfiles({Profile(1, kCodecMjpeg), Profile(2, kCodecH264), Profile(0, kCodecH265), Profile(3, kCodecH265),
                 Profile(12, kCodecH264), Profile(5, kCodecH264)});
    // Stream 0 takes 2, the lowest H264 or H265 profile, as number 0 is passed over. The rest
    // follow in list order, and 5 finds no stream left.
    EXPECT_EQ(Streams(), "0:2+ 1:1 2:3 3:12");
    EXPECT_EQ(Input().GetEncodingTable().DescribeCodecSet(), "0,6");

    SetProfiles({Profile(2, kCodecH264), Profile(12, kCodecH264), Profile(5, kCodecH264)});
    // Streams 1 and 2 lost their profiles. Profile 12 stays on stream 3, and 5 moves into the
    // lowest free number, 1, so the numbers may have gaps.
    EXPECT_EQ(Streams(), "0:2+ 1:5 3:12");
    EXPECT_EQ(host_.CountLogs("deleting context MJPEG-P1:1920x1080 @ 30fps", LogLevel::Warning), 1);
}

TEST_F(InputProfiles, SavedStreamsFindTheirProfilesByCodecAndName) {
    // The saved streams arrive before any profile is known. Once the profiles come, stream 0 finds
    // profile 3 by its codec and stream 2 finds profile 1 by its name, while the spare profile 2
    // gets the unused number 1, disabled.
    Configure({}, R"(<Codec><Encoder><Channel Number="0" Enabled="1" Standard="6"/></Encoder></Codec>
                     <Context Number="2" Name="P1"><Codec><Encoder><Channel Number="0" Enabled="1"/></Encoder></Codec>
                     </Context>)",
              true);
    SetProfiles({Profile(1, kCodecMjpeg), Profile(2, kCodecH264), Profile(3, kCodecH265)});
    EXPECT_EQ(Streams(), "0:3+ 1:2 2:1+");
}

TEST_F(InputProfiles, AnInputTakesOnlyTheProfilesOfItsChannel) {
    Configure(R"(ipAddress="cam#bank=2")");
    device_->SelectBank(8);
    std::vector profiles{Profile(1, kCodecH264), Profile(2, kCodecH264)};
    // Profile channels count from 0, and bank 2 starts at 4: channel 5 is input 5 - 4 = 1, while
    // channel 1 belongs to the first bank. Input 2 is left without a profile, shown as -1.
    profiles[0].channel = 1;
    profiles[1].channel = 5;
    for (const auto& [number, input] : device_->Inputs()) input->SetProfiles(profiles, Codecs());

    EXPECT_EQ(Streams(1), "0:2+");
    EXPECT_EQ(Streams(2), "0:-1");
}

TEST_F(InputProfiles, ACodecChangeExchangesProfilesOnlyWithADisabledStream) {
    SetProfiles({Profile(1, kCodecMjpeg), Profile(2, kCodecH264), Profile(3, kCodecH265)});
    Input().EnableContext(*Input().GetContext(1), true);
    Input().OnContextProfileChanged(Input().GetPrimaryContext(), kCodecMjpeg);
    // The MJPEG profile is on stream 1, which was just enabled, so the request changes nothing.
    EXPECT_EQ(Streams(), "0:2+ 1:1+ 2:3");

    Input().OnContextProfileChanged(Input().GetPrimaryContext(), kCodecH265);
    // The H265 profile was on the disabled stream 2, so the two streams swap. The codec set then
    // leaves out both the primary's own codec and that of the enabled stream.
    EXPECT_EQ(Streams(), "0:3+ 1:1+ 2:2");
    EXPECT_EQ(Input().GetEncodingTable().DescribeCodecSet(), "5");
}

TEST_F(InputProfiles, DefaultNamesCountTheCamerasChannelsAndYieldToTheHosts) {
    Configure(R"(ipAddress="cam#bank=2")", R"(<Video><Input Number="0" Name="Gate"/></Video>)");
    device_->SelectBank(6);
    device_->SetAudioInputCount(2);
    for (const auto& [number, input] : device_->Inputs()) input->SetInputNames("Cam", true, 2);

    // Six channels leave two for bank 2, the camera's fifth and sixth. The joined text is two
    // names, "Gate" from the host and "Cam V6" as the default.
    EXPECT_EQ(test::Values(Status().FindAll("Video/Input"), "Name"), "Gate Cam V6");
    EXPECT_EQ(Status().Find("Audio/Input[Number=1]")["Name"], "Cam A6");
}

TEST_F(InputProfiles, TheCamerasPresetNamesFillOnlyGaps) {
    KORVELPI::CPtzState& state = device_->GetInputSettings(0);
    state.SetPresetName(1, "Mine");
    device_->ImportPreset({{0, 1, "Theirs"}, {0, 2, "Gate"}, {1, 3, "Elsewhere"}});
    // "Mine" was there first and stays, and the entry for input 1 does not reach input 0.
    EXPECT_EQ(state.presetNames, (std::map<int, std::string>{{1, "Mine"}, {2, "Gate"}}));

    for (int preset = 3; preset < 5000; ++preset) device_->ImportPreset({{0, preset, "Endless"}});
    // The loop offers 4997 more names to the two already there; the map stops growing at 4096.
    EXPECT_EQ(state.presetNames.size(), 4096U);
}

TEST(ImageLevelToPercent, StaysBetweenOneAndAHundred) {
    // Zero is raised to 1 and 300 of 100 is cut to 100. A maximum of 0 must not be divided by, and
    // two billion times 100 does not fit into a 32-bit int.
    const std::array<int, 3> cases[] = {{8, 16, 50}, {0, 100, 1}, {300, 100, 100}, {5, 0, 100}, {2000000000, 1, 100}};
    for (const auto& [level, maximum, percent] : cases) EXPECT_EQ(ImageLevelToPercent(level, maximum), percent);
}

}  // namespace
