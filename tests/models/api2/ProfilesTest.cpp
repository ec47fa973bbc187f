/*
 * Scripts a device's replies and checks how the model turns stream addresses, profile policies and
 * profile blocks into the host's values, and how it writes a changed profile back as a request.
 * The fixture's tests work on input 2 of a second bank, which the device knows as channel 6, so a
 * mix-up of the two numbers shows. Where a reply is needed, the model's call comes first and the
 * scripted answer second, because the answer is what runs the callback or fills the device's
 * state.
 */
#include "models/api2/Profiles.h"

#include "models/api2/Ordex2Fixture.h"

namespace test {
namespace {

using namespace KORVELPI;
using SS::ERateControl;
using testing::ElementsAre;

class Ordex2Profiles : public Ordex2Test {
protected:
    Ordex2Profiles() {
        // Has to run first: it assigns the four view modes, and index 2 below is the one for
        // channel 6.
        UseSecondBank();
        // The CBR and VBR limits differ, so a bit rate judged by the wrong pair changes the
        // result. The VBR range makes quality and bit rate easy to convert: 3000 is quality 3, and
        // quality 7 is 7000.
        const SResolutionParameters vga{.width = 640,
                                        .height = 480,
                                        .minCBRTargetBitrate = 64,
                                        .maxCBRTargetBitrate = 4096,
                                        .minVBRTargetBitrate = 1000,
                                        .maxVBRTargetBitrate = 10000};
        // H265 is not listed and 640x480 is the one listed size; the tests below rely on both for
        // their unlisted cases.
        device.streams.viewModes[2].codecs = {{ipcam::kCodecH264, "General", {vga}},
                                              {ipcam::kCodecMjpeg, "General", {vga}}};
    }

    // Number 1 with H264 gives lines such as "Channel.6.Profile.1.H264.BitrateControlType=VBR".
    // The bit rate is 3000 in each block, and a blank line ends it.
    static std::string Block(int number, std::string_view codec, std::string_view control, std::string_view size) {
        return fmt::format(
            "{0}IsFixedProfile=True\r\n{0}EncodingType={1}\r\n{0}{1}.BitrateControlType={2}\r\n"
            "{0}Resolution={3}\r\n{0}Bitrate=3000\r\n\r\n",
            fmt::format("Channel.6.Profile.{}.", number), codec, control, size);
    }
};

// Host and port are dropped, also for a bracketed IPv6 host, while a query stays with the path. An
// address on the second line does not count, even after an empty "URI=".
TEST(StreamAddress, IsTheRestOfTheFirstLine) {
    const std::pair<std::string_view, std::optional<std::string>> cases[] = {
        {"URI=rtsp://10.0.0.1:554/0/profile2/media\r\n", "0/profile2/media"},
        {"URI=rtsp://10.0.0.1/live?track=2&x=y\r\nOther=1\r\n", "live?track=2&x=y"},
        {"URI=rtsp://[::1]:554/live", "live"},
        {"NG\r\nError Code: 604\r\n", std::nullopt},
        {"URI=\r\nrtsp://10.0.0.1/live", std::nullopt},
    };
    for (const auto& [body, path] : cases) EXPECT_EQ(ordex2::ParseStreamPath(body), path) << body;
}

// The space in the first host makes the address unreadable. The callback is then not run at all,
// and the log names the profile number alone, because the address may carry a user name and
// password.
TEST_F(Ordex2Profiles, AnUnreadableAddressIsLoggedWithoutItsText) {
    std::vector<std::string> paths;
    for (const char* reply : {"URI=rtsp://admin:secret@ camera/live", "URI=rtsp://camera/live"}) {
        model.RequestStreamUri(2, 3, [&](const std::string& path) { paths.push_back(path); });
        device.Answer(Cgi("media", "streamuri",
                          "view&Channel=6&Profile=3&MediaType=Live&Mode=Full&StreamType=RTPUnicast"
                          "&TransportProtocol=TCP&RTSPOverHTTP=False"),
                      reply);
    }
    EXPECT_THAT(paths, ElementsAre("live"));
    EXPECT_THAT(host.Logs(), ElementsAre("cam - Unable to read the stream address of profile 3."));
}

TEST_F(Ordex2Profiles, BitRatesAreReadInTheHostsTermsAndAnUnlistedCodecCostsOnlyItsProfile) {
    model.RefreshProfiles(2);
    // The entry for channel 2 must have no effect on input 2. If it were taken for this input,
    // profile 1 would become the record profile instead of profile 3.
    device.Answer("videoprofilepolicy", Lines({"Channel.2.RecordProfile=1", "Channel.6.RecordProfile=3"}));
    device.Answer(Cgi("media", "videoprofile", "view&Channel=6"),
                  Block(1, "H264", "VBR", "640x480") + Block(2, "H265", "VBR", "640x480") +
                      Block(3, "H264", "CBR", "640x480") + Block(4, "H264", "VBR", "320x240"));

    // Profile 2 is gone for its H265 codec, so index 1 holds profile 3. Profile 4 stays although
    // its size is not listed; that costs one log line.
    ASSERT_EQ(device.profiles.size(), 3U);
    EXPECT_EQ(device.profiles[0].settings.GetQuality(true), 3);
    EXPECT_FALSE(device.profiles[0].inputRecordProfile);
    const SS::RangeVariable& target = device.profiles[1].settings.TargetBitrate();
    EXPECT_EQ(std::tuple(target.min, target.value, target.max), std::tuple(64U, 3000U, 4096U));
    EXPECT_TRUE(device.profiles[1].inputRecordProfile);
    EXPECT_EQ(host.CountLogs("cam - resolution 320 x 240 not available"), 1);
}

// Both "2.0" and "x" are read as -1, without harm to the valid number beside them. Channels 4 and
// 6 are inputs 0 and 2 of this bank.
TEST_F(Ordex2Profiles, AProfileNumberThatIsNoWholeNumberCountsAsAbsent) {
    model.RefreshProfiles(2);
    device.Answer("videoprofilepolicy", Lines({"Channel.4.EventProfile=2.0", "Channel.4.RecordProfile=3",
                                               "Channel.6.EventProfile=1", "Channel.6.RecordProfile=x"}));
    EXPECT_EQ(std::pair(device.Input(0).eventProfile, device.Input(0).recordProfile), std::pair(-1, 3));
    EXPECT_EQ(std::pair(device.Input(2).eventProfile, device.Input(2).recordProfile), std::pair(1, -1));
}

TEST_F(Ordex2Profiles, OneProfileIsDeliveredOnlyWhenTheReplyHoldsIt) {
    std::vector<int> numbers;
    for (const std::string& reply : {Lines({"NG"}), Block(3, "H264", "CBR", "640x480")}) {
        model.RequestProfile(2, 3,
                             [&](const VideoProfile& profile) { return numbers.emplace_back(profile.profileNumber); });
        device.Answer(Cgi("media", "videoprofile", "view&Channel=6&Profile=3"), reply);
    }
    EXPECT_THAT(numbers, ElementsAre(3));
}

TEST_F(Ordex2Profiles, AnUpdateNamesOnlyWhatChanged) {
    VideoProfile current{.profileNumber = 2, .codec = ipcam::kCodecH264, .width = 640, .height = 480, .channel = 6};
    // Quality 5 would mean a bit rate of 5000, while the target is 2000, so the expected text
    // tells which of the two a request was built from.
    current.settings.SetSelected(ERateControl::CQ);
    current.settings.Quality().value = 5;
    current.settings.TargetBitrate().value = 2000;

    // Under CQ the target bit rate is not sent, and quality is turned into a VBR bit rate held
    // within the limits: 11 gives 10000 and 0 gives 1000. MJPEG gets a bit rate but no control
    // type. For H265 or 640x360 there are no limits to convert with, so the bit rate is left out.
    const std::pair<void (*)(VideoProfile&), std::string_view> cases[] = {
        {[](auto& p) { p.settings.TargetBitrate().value = 9; }, ""},
        {[](auto& p) { p.frameRate = 15; }, "&FrameRate=15"},
        {[](auto& p) { p.audioInput = EProfileAudio::Disabled; }, "&AudioInputEnable=False"},
        {[](auto& p) { p.usable = true, p.codec = ipcam::kCodecH265; }, ""},
        {[](auto& p) { p.settings.Quality().value = 0; }, "&H264.BitrateControlType=VBR&Bitrate=1000"},
        {[](auto& p) { p.settings.Quality().value = 11; }, "&H264.BitrateControlType=VBR&Bitrate=10000"},
        {[](auto& p) { p.settings.SetSelected(ERateControl::CBR); }, "&H264.BitrateControlType=CBR&Bitrate=2000"},
        {[](auto& p) { p.settings.Quality().value = 7, p.inputRecordProfile = true; }, ""},
        {[](auto& p) { p.settings.Quality().value = 7, p.codec = ipcam::kCodecMjpeg; },
         "&EncodingType=MJPEG&Bitrate=7000"},
        {[](auto& p) { p.settings.Quality().value = 7, p.codec = ipcam::kCodecH265; },
         "&EncodingType=H265&H265.BitrateControlType=VBR"},
        {[](auto& p) { p.settings.Quality().value = 7, p.height = 360; },
         "&Resolution=640x360&H264.BitrateControlType=VBR"},
    };
    for (const auto& [change, expected] : cases) {
        VideoProfile wanted = current;
        change(wanted);
        EXPECT_EQ(After(Cgi("media", "videoprofile", "update&Channel=6&Profile=2"),
                        model.GetProfileSetRequest(current, wanted)),
                  expected);
    }
}

}  // namespace
}  // namespace test
