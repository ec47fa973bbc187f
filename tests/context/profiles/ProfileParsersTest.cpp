/*
 * Tests the parsing of camera replies into video profiles for two generations of the protocol. A
 * reply is split into blocks at blank lines, each block into keys and values at ':' or '=', and a
 * per-generation parser turns the block into a profile or drops it. A callback supplies the rate
 * settings, so the helpers here pass small ones whose effect is easy to recognise.
 */
#include "context/profiles/ProfileParsers.h"

#include <gmock/gmock.h>

namespace KORVELPI {
namespace {

using SS::ERateControl;
using testing::ElementsAre;
using testing::Field;

std::vector<VideoProfile> ParseOrdex1(std::string_view text) {
    return ParseVideoProfileList(false, text, ':', [](const ReplyMap& block) {
        return ParseOrdex1Profile(block, 3, [](VideoProfile& profile, const ReplyMap& keys) {
            // The 9 differs from the compression value in the test's text, which proves that the
            // setting came from this callback.
            if (keys.contains("h4_compression")) profile.settings.SetQuality(9);
        });
    });
}

std::vector<VideoProfile> ParseOrdex2(std::string_view text, bool usableOnly = false) {
    return ParseVideoProfileList(usableOnly, text, '=', [](const ReplyMap& block) {
        return ParseOrdex2Profile(block, 3, [](VideoProfile& profile, int bitRate) {
            // 100 and 1000 are the limits that the parsed target bit rate has to carry.
            profile.settings.SetBitrateFromProfile(profile, 100, 1000, bitRate);
        });
    });
}

// Each line repeats the full key prefix, and the empty line at the end closes the block, so blocks
// can be joined by simple addition.
std::string Ordex2Block(int number, std::initializer_list<std::string> lines) {
    std::string block;
    for (const auto& line : lines) block += "Channel.4.Profile." + std::to_string(number) + "." + line + "\r\n";
    return block + "\r\n";
}

auto Numbered(int number) {
    return Field(&VideoProfile::profileNumber, number);
}

TEST(ProfileParsers, ReadTheKeysOfTheFirstGenerationProfilesCodec) {
    // Encoding type 2 selects the h4_ keys, so mp_width is ignored. Numbers are read leniently
    // here: "720px" counts as 720 and "fast" as 0. The block without profile_no is dropped. The
    // last one has no encoding type, so its h4_width cannot be assigned and the width stays -1.
    const auto profiles = ParseOrdex1(
        "profile_no:3\r\nencoding_type:2\r\nmp_width:1\r\nh4_width:1280\r\nh4_height:720px\r\nh4_frate:25\r\n"
        "h4_resolution:4\r\nh4_compression:2\r\nemail_ftp_profile:10\r\nrecord_profile:0\r\n\r\n"
        "profile_name:no number\r\n\r\n"
        "profile_no:4\r\nprofile_name:Yard\r\nencoding_type:7\r\nm4_frate:fast\r\nrecord_profile:1\r\n\r\n"
        "profile_no:5\r\nh4_width:640\r\n");
    ASSERT_THAT(profiles, ElementsAre(Numbered(3), Numbered(4), Numbered(5)));

    // Without a profile_name the name falls back to "Context 3". The role comes from
    // email_ftp_profile, as record_profile is 0.
    VideoProfile first{true, 3, VideoProfile::kEmailFtpRole, ipcam::kCodecH264, 1280, 720, 4, 25, "Context 3"};
    first.settings.SetQuality(9);
    first.settings.Option(ERateControl::CBR).enabled = false;
    EXPECT_EQ(profiles[0], first);

    VideoProfile second{false, 4, VideoProfile::kRecordRole, ipcam::kCodecMpeg4, -1, -1, -1, 0, "Yard"};
    second.settings.Option(ERateControl::CBR).enabled = false;
    EXPECT_EQ(profiles[1], second);

    EXPECT_EQ(profiles[2].codec, ipcam::kCodecUnknown);
    EXPECT_EQ(profiles[2].width, -1);
}

TEST(ProfileParsers, ReadASecondGenerationProfile) {
    VideoProfile expected{true, 7, 0, ipcam::kCodecH265, 1920, 1080, -1, 25, "Door", "Index2", 4};
    expected.settings.SetSelected(ERateControl::CBR);
    expected.settings.TargetBitrate() = {"TargetBitrate", 100, 1000, 512};
    expected.audioInput = EProfileAudio::Disabled;

    // Both codecs have a rate control line, and the one for H265 must win because that is the
    // profile's encoding. With no ViewModeType the view is named after its index, "Index2".
    EXPECT_THAT(ParseOrdex2(Ordex2Block(7, {"Name=Door", "IsFixedProfile=True", "EncodingType=H265", "FrameRate=25",
                                            "Resolution=1920x1080", "ViewModeIndex=2", "H264.BitrateControlType=VBR",
                                            "H265.BitrateControlType=CBR", "Bitrate=512", "AudioInputEnable=no"})),
                ElementsAre(expected));
}

TEST(ProfileParsers, GiveMjpegConstantQualityAndPreferTheViewModesName) {
    const auto profiles =
        ParseOrdex2(Ordex2Block(1, {"EncodingType=MJPEG", "Bitrate=512", "ViewModeIndex=0"}) +
                    Ordex2Block(2, {"EncodingType=MJPEG", "ViewModeIndex=1", "ViewModeType=QuadView"}));
    ASSERT_EQ(profiles.size(), 2U);
    EXPECT_EQ(profiles[0].settings.GetSelected(), ERateControl::CQ);
    EXPECT_EQ(profiles[0].viewMode, "");
    EXPECT_EQ(profiles[1].settings.GetSelected(), ERateControl::None);
    EXPECT_EQ(profiles[1].viewMode, "QuadView");
}

TEST(ProfileParsers, ASecondGenerationNumberThatIsNoWholeNumberCountsAsAbsent) {
    const struct {
        const char* line;
        int frameRate;
        IntPair size;
        std::uint32_t bitRate;
    } cases[] = {
        {"FrameRate=29.97", 1, {-1, -1}, 3071},       {"FrameRate=25fps", 1, {-1, -1}, 3071},
        {"FrameRate=25", 25, {-1, -1}, 3071},         {"Resolution=1920X1080", 1, {-1, -1}, 3071},
        {"Resolution=1920x1080p", 1, {-1, -1}, 3071}, {"Resolution=1920x1080", 1, {1920, 1080}, 3071},
        {"Bitrate=4096k", 1, {-1, -1}, 3071},         {"Bitrate=", 1, {-1, -1}, 3071},
        {"Bitrate=4096", 1, {-1, -1}, 4096},
    };
    for (const auto& [line, frameRate, size, bitRate] : cases) {
        const auto profiles =
            ParseOrdex2(Ordex2Block(2, {"Name=b", "EncodingType=H264", "H264.BitrateControlType=CBR", line}));
        ASSERT_THAT(profiles, ElementsAre(Numbered(2))) << line;
        // The bad value costs just its own field; name and codec of the same block must still be
        // read.
        EXPECT_EQ(profiles[0].name, "b") << line;
        EXPECT_EQ(profiles[0].codec, ipcam::kCodecH264) << line;
        EXPECT_EQ(profiles[0].frameRate, frameRate) << line;
        EXPECT_EQ(IntPair(profiles[0].width, profiles[0].height), size) << line;
        EXPECT_EQ(profiles[0].settings.TargetBitrate().value, bitRate) << line;
    }
}

TEST(ProfileParsers, DropOnlyTheMalformedBlock) {
    // A key without a profile part, a channel that is no number, and an empty block. The
    // neighbours on both sides must survive each of them.
    for (const std::string& bad : {std::string("Channel.4.Name=x\r\n\r\n"),
                                   std::string("Channel.a.Profile.2.Name=x\r\n\r\n"), std::string("\r\n\r\n")}) {
        EXPECT_THAT(ParseOrdex2(Ordex2Block(1, {"Name=a"}) + bad + Ordex2Block(3, {"Name=c"})),
                    ElementsAre(Numbered(1), Numbered(3)))
            << bad;
    }
    EXPECT_TRUE(ParseOrdex2("").empty());
}

TEST(ProfileParsers, CountAProfileAsUsableByItsMarkOrElseByItsNumber) {
    // The mark decides where there is one: 1 is out and 5 is in. Without it the number decides,
    // which admits 3 but not 4.
    const std::string text = Ordex2Block(1, {"IsFixedProfile=False"}) + Ordex2Block(3, {"Name=a"}) +
                             Ordex2Block(4, {"Name=b"}) + Ordex2Block(5, {"IsFixedProfile=True"});
    EXPECT_EQ(ParseOrdex2(text).size(), 4U);
    EXPECT_THAT(ParseOrdex2(text, true), ElementsAre(Numbered(3), Numbered(5)));
}

}  // namespace
}  // namespace KORVELPI
