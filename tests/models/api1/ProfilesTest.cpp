#include <fmt/core.h>

#include "ModelFixture.h"

namespace test {
namespace {

using namespace KORVELPI;
using SS::ERateControl;
using testing::ElementsAre;

VideoProfile Profile(int codec, std::uint32_t quality, ERateControl control = ERateControl::CQ) {
    VideoProfile profile{.profileNumber = 3, .codec = codec, .width = 640, .height = 480, .frameRate = 15};
    profile.settings.SetQuality(quality);
    profile.settings.SetSelected(control);
    return profile;
}

TEST(Capabilities, TheModelAndTheDeviceEachReadAReply) {
    FakeDevice device;
    CBaseModel model(device.capabilities, device);
    bool done = false;
    model.RequestCapabilities([&] { done = true; });
    const std::string request = "cgi-bin/about.cgi?msubmenu=capability&action=view";
    EXPECT_THAT(device.requests, ElementsAre(request, request));

    device.Answer(request, kCapabilityText);
    EXPECT_EQ(device.capabilities.encoding.DescribeCodecs(), "0,5");
    EXPECT_EQ(device.capabilities.encoding.DescribeCodecSet(), "0,5");
    device.Answer(request, kCapabilityText);
    EXPECT_EQ(FindValue(device.replies["capabilities"], "Video.Compression"), "1,20");
    device.steps.at(EConnectStep::Capabilities)();
    EXPECT_TRUE(done);
}

TEST(Capabilities, EitherRequestFailingRestartsTheDeviceUnlessTheLoginWasRefused) {
    for (const auto& [status, restarts] : {std::pair{0, 2}, {500, 2}, {401, 0}}) {
        FakeDevice device;
        CBaseModel model(device.capabilities, device);
        model.RequestCapabilities({});
        device.Answer("capability", "", status);
        device.Answer("capability", "", status);
        EXPECT_EQ(device.scheduledRestarts, restarts) << status;
    }
}

TEST(Capabilities, ARejectedReplyLeavesTheTable) {
    Camera camera;
    camera.device.Answer("capability", "");
    camera.model->RequestCapabilities({});
    EXPECT_THROW(camera.device.Answer("capability", "NG\r\n"), std::invalid_argument);
    EXPECT_EQ(camera.device.streams.viewModes.size(), 1U);
}

TEST(Profiles, TheCamerasRateIsReadAsAQuality) {
    const struct {
        ERateControlKind kind;
        const char* lines;
        std::uint32_t quality;
    } cases[] = {
        {ERateControlKind::Compression, "h4_compression:2\r\n", 10},
        {ERateControlKind::Compression, "h4_compression:20\r\n", 1},
        {ERateControlKind::Compression, "h4_compression:21\r\n", 6},
        {ERateControlKind::Bitrate, "h4_bit_control:1\r\nh4_bitrate:500\r\n", 1},
        {ERateControlKind::Bitrate, "h4_bit_control:1\r\nh4_bitrate:1999\r\n", 1},
        {ERateControlKind::Bitrate, "h4_bit_control:1\r\nh4_bitrate:2000\r\n", 2},
        {ERateControlKind::Bitrate, "h4_bit_control:1\r\nh4_bitrate:20000\r\n", 10},
        {ERateControlKind::Bitrate, "h4_bit_control:0\r\nh4_bitrate:500\r\n", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        Camera camera;
        camera.device.capabilities.rateControlKind = c.kind;
        VideoProfile read;
        camera.model->RequestProfile(0, 3, [&](const VideoProfile& profile) {
            read = profile;
            return true;
        });
        EXPECT_TRUE(camera.device.Answer(
            "cgi-bin/basic.cgi?msubmenu=video&action=view2&profile_no=3",
            std::string("profile_no:3\r\nencoding_type:2\r\nh4_width:640\r\nh4_height:480\r\n") + c.lines));
        EXPECT_EQ(read.settings.GetSelected(), ERateControl::CQ);
        EXPECT_EQ(read.settings.Quality().value, c.quality);
    }
}

TEST(Profiles, OneProfileForEachCodecIsFixedAndOneOfAnUnlistedCodecIsSkipped) {
    Camera camera("KV21-0001");
    camera.model->RefreshProfiles(0);
    camera.device.Answer("cgi-bin/basic.cgi?msubmenu=video&action=view_all",
                         "profile_no:1\r\nencoding_type:1\r\nm4_bitrate:9\r\n\r\nprofile_no:2\r\n\r\nprofile_no:3\r\n");
    ASSERT_EQ(camera.device.profiles.size(), 2U);
    EXPECT_TRUE(camera.device.profiles[0].usable);
    EXPECT_FALSE(camera.device.profiles[1].usable);
}

TEST(Profiles, AnUpdateIsWrittenInTheSeriesForm) {
    const char* const kBase = "KV-UNLISTED";
    const char* const kPhi = "KV20-0001";
    const char* const kBitrates = "KV21-0001";
    const struct {
        const char* name;
        VideoProfile wanted;
        const char* parameters;
    } cases[] = {
        {kBase, Profile(0, 1), "&mp_compression=19&mp_resolution=3&mp_frate=15"},
        {kBase, Profile(5, 10), "&encoding_type=2&h4_bit_control=1&h4_compression=1&h4_resolution=3&h4_frate=15"},
        {kBitrates, Profile(5, 10), "&encoding_type=2&h4_bit_control=1&h4_bitrate=10000&h4_resolution=3&h4_frate=15"},
        {kBitrates, Profile(5, 2, ERateControl::CBR),
         "&encoding_type=2&h4_bit_control=0&h4_bitrate=200&h4_resolution=3&h4_frate=15"},
        {kPhi, Profile(5, 1), "&encoding_type=2&m4_bit_control=1&h4_bitrate=1000&h4_resolution=3&h4_frate=15"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Camera(c.name).model->GetProfileSetRequest(Profile(0, 5), c.wanted),
                  std::string("cgi-bin/basic.cgi?msubmenu=video&profile_no=3") + c.parameters + "&action=apply");
    }
}

TEST(Profiles, AChangeToACodecThatTheCameraDoesNotOfferIsRefused) {
    for (const int codec : {ipcam::kCodecH265, ipcam::kCodecMpeg4}) {
        Camera camera;
        camera.model->SetDeviceName("yard");
        VideoProfile wanted = Profile(codec, 5);
        wanted.frameRate = 30;
        EXPECT_EQ(camera.model->GetProfileSetRequest(Profile(5, 5), wanted), "") << codec;
        EXPECT_EQ(camera.host.CountLogs(fmt::format("yard - Profile 3 cannot take codec {}, which the camera does not "
                                                    "offer; it keeps codec 5.",
                                                    codec),
                                        LogLevel::Warning),
                  1);
    }
}

TEST(Profiles, AnUpdateLeavesOutWhatTheCameraDoesNotOffer) {
    Camera camera;
    camera.model->SetDeviceName("yard");
    camera.device.streams.compressionRange = {};
    VideoProfile wanted = Profile(5, 5);
    wanted.width = 641;
    EXPECT_EQ(camera.model->GetProfileSetRequest(wanted, wanted),
              "cgi-bin/basic.cgi?msubmenu=video&profile_no=3&h4_frate=15&action=apply");
    EXPECT_EQ(camera.host.CountLogs("yard - Requested resolution 641 x 480 not available for this device"), 1);
}

}  // namespace
}  // namespace test
