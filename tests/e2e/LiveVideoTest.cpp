/*
 * Tests the path of video and audio from the camera's profiles to the host's stream addresses, and
 * the path of settings back to the camera. A test starts device 1, changes a channel through the
 * recorder, waits for the status or for frames, and then checks the camera's request log.
 * ExpectPictures compares decoded pictures with the clip that the camera serves. The counts of
 * PLAY and probe requests tell whether a stream or the whole device was connected anew.
 */
#include <fmt/core.h>
#include <gmock/gmock.h>

#include <map>
#include <span>

#include "e2e/Cameras.h"
#include "support/Ffmpeg.h"

namespace {

using namespace std::chrono_literals;
using test::AudioAddress;
using test::VideoAddress;
using test::WaitForVideo;
using test::WaitUntil;
using testing::Each;
using testing::ElementsAre;
using testing::EndsWith;
using testing::IsEmpty;

/// The stand-in's profiles. H.264 becomes stream 0, and the others follow in their order.
enum Profile { kJpegProfile = 1, kH264Profile, kH265Profile, kMobileProfile };
// The numbers differ from the profiles': H.264 is profile 2 but stream 0, and H.265 is profile 3
// but stream 2.
enum Stream { kPrimary, kJpegStream, kH265Stream, kMobileStream };

// Sent when a device is connected, so a count that does not grow shows that a change was made
// without connecting the device again.
constexpr const char* kProbe = "msubmenu=deviceinfo";
constexpr const char* kProfileUpdate = "msubmenu=videoprofile&action=update";

std::vector<std::string> Attributes(const std::vector<sim::Element>& elements, const char* name) {
    std::vector<std::string> values;
    for (const sim::Element& element : elements) values.push_back(element[name]);
    return values;
}

class LiveVideo : public test::OneCamera {
protected:
    [[nodiscard]] bool Enable(int stream, int input = 0) {
        ConfigureChannel(stream, R"(Enabled="1")", input);
        return WaitForVideo(recorder_, VideoAddress(1, input, stream));
    }

    /// From its next key frame on, the stream must decode to the very pictures that the profile serves, in order.
    void ExpectPictures(std::uint32_t address, int channel, int profile) {
        SCOPED_TRACE(fmt::format("address {:#x}, channel {}, profile {}", address, channel, profile));
        constexpr std::uint8_t kIntra = 1;
        const sim::VideoFormat format = camera_->GetProfile(channel, profile).video;
        const std::size_t before = recorder_.CountFrames(EHostRecordKind::Video, address);
        // A key frame comes at the latest as the last of keyInterval frames. With an interval of
        // 30, 35 frames are awaited and the key frame is at index 29 or before, which leaves at
        // least 6 to compare.
        ASSERT_TRUE(WaitForVideo(recorder_, address, format.keyInterval + 5));

        const auto frames = recorder_.Frames(EHostRecordKind::Video, address);
        std::string stream;
        std::size_t count = 0;
        for (const auto& frame : std::span(frames).subspan(before)) {
            // Frames before the first key frame cannot be decoded and are skipped. Once one frame
            // is taken, count is no longer 0 and all later ones are kept, whatever their type.
            if (count == 0 && frame.media.frameType != kIntra) continue;
            stream += frame.data;
            ++count;
        }
        const char* demuxer = format.codec == sim::VideoCodec::Jpeg   ? "mjpeg"
                              : format.codec == sim::VideoCodec::H265 ? "hevc"
                                                                      : "h264";
        const auto decoded = test::FrameHashes(demuxer, stream);
        ASSERT_GE(count, 5U);
        // Exactly one picture per recorded frame: a frame that was cut short, split or merged
        // would change the number.
        ASSERT_EQ(decoded.size(), count);

        const std::filesystem::path& clip = camera_->VideoClip(channel, profile).path;
        auto& loop = clipHashes_[clip];
        // Hashing a clip means decoding it, so the result is kept for further calls within the
        // same test.
        if (loop.empty()) loop = test::FrameHashes(clip);
        // The stream may join the clip's loop anywhere. With 10 pictures and a start at 8, the
        // third must be picture 0. If the first picture is not found, first equals the loop's
        // size, the index wraps to 0 and the comparison fails at once. The pictures of a clip must
        // differ from one another, because the first match is taken.
        const std::size_t first = std::ranges::find(loop, decoded.front()) - loop.begin();
        for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(decoded[i], loop[(first + i) % loop.size()]) << i;
    }

    /// How often a profile's stream has been started.
    std::ptrdiff_t Plays(int profile) {
        return std::ranges::count_if(camera_->Media().Requests("PLAY"), [&](const sim::RtspRequest& request) {
            return request.url.find(camera_->StreamPath(0, profile)) != std::string::npos;
        });
    }

    [[nodiscard]] bool WaitForStatus(int stream, const char* attribute, long long value) {
        return WaitUntil([&] { return Channel(stream).Number(attribute) == value; });
    }

private:
    std::map<std::filesystem::path, std::vector<std::string>> clipHashes_;
};

TEST_F(LiveVideo, EveryCodecArrivesWholeOnTheAddressOfItsStream) {
    // What the driver logs while starting up is waited for and dropped, so that the log counts
    // below concern this camera alone.
    recorder_.Sync();
    recorder_.Clear();
    ASSERT_TRUE(Start());
    EXPECT_EQ(camera_->Media().Playing(), 1U);
    ASSERT_TRUE(Enable(kJpegStream));
    ASSERT_TRUE(Enable(kH265Stream));

    // The addresses are written out instead of computed, which checks VideoAddress as well. In
    // 0x20410100 the top digit is stream 2, the 1 in the third digit from the right is device 1,
    // and the last two digits are input 0.
    ExpectPictures(0x00410100, 0, kH264Profile);
    ExpectPictures(0x10410100, 0, kJpegProfile);
    ExpectPictures(0x20410100, 0, kH265Profile);
    EXPECT_EQ(Channel(kH265Stream).Number("ID"), 0x20410100);
    EXPECT_EQ(recorder_.CountLogs("", 50) + recorder_.CountLogs("", 75), 0);
    EXPECT_EQ(recorder_.CountLogs(camera_->Options().login.password), 0);

    ConfigureChannel(kJpegStream, R"(Enabled="0")");
    // Of three streams the two others go on, and the single PLAY for H.264 shows that it was not
    // restarted.
    EXPECT_TRUE(WaitUntil([&] { return camera_->Media().Playing() == 2; }));
    EXPECT_EQ(Plays(kH264Profile), 1);
}

TEST_F(LiveVideo, AudioComesOnceWithTheFirstStreamAndFollowsTheHostsSwitch) {
    const auto blocks = [&] { return recorder_.CountFrames(EHostRecordKind::Audio, AudioAddress(1)); };
    const auto setAudio = [&](int enabled) {
        Configure(fmt::format(R"(<Codec><Encoder><AudioChannel Number="0" Enabled="{}"/></Encoder></Codec>)", enabled));
        return WaitUntil(
            [&] { return recorder_.Device(1).Find("Codec/Encoder/AudioChannel").Number("Enabled") == enabled; });
    };
    ASSERT_TRUE(Start());
    // A second stream is running as well, so audio that came with both would show up as doubled
    // blocks in the comparison below.
    ASSERT_TRUE(Enable(kH265Stream));
    ASSERT_TRUE(WaitForVideo(recorder_, kVideo, 20));

    std::string heard;
    for (const auto& frame : recorder_.Frames(EHostRecordKind::Audio, 0x410110)) heard += frame.data;
    ASSERT_GT(heard.size(), 1000U);
    // The camera repeats its clip and the recording may begin anywhere in it. The clip is
    // therefore repeated to at least twice the length heard, and then doubled once more for the
    // search, so that an unbroken recording is found at any offset.
    std::string sent;
    for (const auto& frame : sim::GetClip(sim::AudioCodec::Pcmu).frames) sent += frame.bytes;
    while (sent.size() < 2 * heard.size()) sent += sent;
    EXPECT_NE((sent + sent).find(heard), std::string::npos);

    ASSERT_TRUE(setAudio(0));
    // The switch reaches the camera's own profile; the driver does not merely drop the blocks.
    EXPECT_FALSE(camera_->GetProfile(0, kH264Profile).audio);
    recorder_.Clear();
    // Fifteen more pictures serve as the measure of time in which no audio block may come.
    ASSERT_TRUE(WaitForVideo(recorder_, kVideo, 15));
    EXPECT_EQ(blocks(), 0U);

    ASSERT_TRUE(setAudio(1));
    EXPECT_TRUE(WaitUntil([&] { return blocks() > 0; }));
}

TEST_F(LiveVideo, ACameraReachedOverHttpsSendsItsVideoThatWayToo) {
    ASSERT_TRUE(Start({}, {.httpConfig = 3}));
    ExpectPictures(kVideo, 0, kH264Profile);
    // Each also holds for an empty list, but the pictures checked before could not have come
    // without requests.
    EXPECT_THAT(camera_->Media().Requests(), Each(testing::Field(&sim::RtspRequest::tunnelled, true)));
}

TEST_F(LiveVideo, TheStatusDescribesWhatTheCameraOffers) {
    ASSERT_TRUE(Start());
    const sim::Element device = recorder_.Device(1);
    EXPECT_EQ(device.Find("Video")["Inputs"], "1");
    EXPECT_EQ(device.Find("Codec")["Steps"], "0,5,6");
    EXPECT_THAT(Attributes(device.FindAll("Codec/Resolution"), "Name"),
                ElementsAre("320x240", "640x480", "1280x720", "1920x1080"));
    EXPECT_THAT(device.Find("Codec/Framerate")["Steps"], EndsWith("28,29,30"));
    EXPECT_TRUE(device.Find("Codec/Encoder/Channel[Enabled=1][Standard=5][Width=640][Height=480][Framerate=30]"));
    // 2048 kbit/s lies a third of the way from 512 to 5120.
    EXPECT_TRUE(Channel(kPrimary).Find("StreamSettings/RateControl/CQ[Selected=1]/Quality[Value=4]"));
    EXPECT_TRUE(Channel(kPrimary).Find("MotionOptions/Option[Name=Sensitivity][Min=1][Max=100]"));
    EXPECT_TRUE(device.Find("Video/Input/Mask[Left=0][Top=0][Width=1][Height=1]"));
    EXPECT_EQ(device.Find("Codec/Encoder/AudioChannel[Enabled=1][SampleRate=8000]").Number("ID"), 0x410110);

    EXPECT_THAT(Attributes(device.FindAll("Context"), "Name"), ElementsAre("MJPEG", "H.265", "Mobile"));
    // The standards follow the order of the names above: 0 is JPEG, 6 is H.265 and 5 is H.264.
    EXPECT_THAT(Attributes(device.FindAll("Context/Codec/Encoder/Channel[Enabled=0][Width=320]"), "Standard"),
                ElementsAre("0", "6", "5"));
}

TEST_F(LiveVideo, ANewResolutionLeavesTheOtherStreamsRunningHoweverLongTheyHaveRun) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Enable(kJpegStream));
    const std::uint32_t other = VideoAddress(1, 0, kJpegStream);

    // The stream starts at 640x480, so going to 320x240 and back makes both turns a real change.
    for (const sim::PictureSize size : {sim::PictureSize{320, 240}, {640, 480}}) {
        camera_->Http().ClearLog();
        ConfigureChannel(kPrimary, fmt::format(R"(Width="{}" Height="{}")", size.width, size.height));
        ASSERT_TRUE(WaitForStatus(kPrimary, "Width", size.width));
        EXPECT_THAT(
            camera_->Http().Targets(kProfileUpdate),
            ElementsAre(EndsWith(fmt::format("&Channel=0&Profile=2&Resolution={}x{}", size.width, size.height))));
        EXPECT_EQ(camera_->Http().Count("msubmenu=videoprofile&action=view&Channel=0&Profile=2"), 1U);
        ExpectPictures(kVideo, 0, kH264Profile);
        EXPECT_EQ(camera_->Http().Count(kProbe), 0U);

        // Longer than a stream may take to connect.
        ASSERT_TRUE(test::StreamFor(recorder_, 124s, {kVideo, other}));
    }
    EXPECT_EQ(Plays(kJpegProfile), 1);
    // One PLAY for the start and one for each of the two sizes, while the other stream above keeps
    // its first.
    EXPECT_EQ(Plays(kH264Profile), 3);
}

TEST_F(LiveVideo, APictureResizedOnTheCameraItselfIsTakenUp) {
    ASSERT_TRUE(Start());
    sim::Profile profile = camera_->GetProfile(0, kH264Profile);
    profile.video = camera_->GetProfile(0, kMobileProfile).video;
    // The profile is changed behind the driver's back, so no setting from the host explains the
    // new connection. The log entry counted below appears once for the start and a second time for
    // the reconnection.
    camera_->SetProfile(0, kH264Profile, profile);
    ASSERT_TRUE(WaitUntil([&] { return recorder_.CountLogs("Context 0 is connected") == 2; }));
    ExpectPictures(kVideo, 0, kH264Profile);
}

TEST_F(LiveVideo, AFrameRateAndABitRateReachTheCameraAndAreReadBack) {
    ASSERT_TRUE(Start());
    // The result is dropped. The call gets the clip for the coming settings ready before the
    // camera is asked for it.
    sim::GetClip({.width = 640, .height = 480, .frameRate = 25, .kilobitsPerSecond = 1000});
    Configure(R"(<Codec><Encoder><Channel Number="0" Framerate="25"><StreamSettings><RateControl>
        <CBR Selected="1"><TargetBitrate Value="1000"/></CBR></RateControl></StreamSettings></Channel></Encoder></Codec>)");
    ASSERT_TRUE(WaitForStatus(kPrimary, "Framerate", 25));
    // Mode, bit rate and frame rate go out in a single update, not one request for each.
    EXPECT_THAT(camera_->Http().Targets(kProfileUpdate),
                ElementsAre(EndsWith("&Profile=2&H264.BitrateControlType=CBR&Bitrate=1000&FrameRate=25")));
    EXPECT_TRUE(
        Channel(kPrimary).Find("StreamSettings/*/CBR[Selected=1]/TargetBitrate[Value=1000][Min=256][Max=8192]"));
    EXPECT_TRUE(WaitForVideo(recorder_, kVideo, 15));
}

TEST_F(LiveVideo, ANewCodecExchangesAFixedProfileWithADisabledStreams) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Enable(kJpegStream));
    ConfigureChannel(kPrimary, R"(Standard="6")");
    // The JPEG stream is not part of the exchange, yet it is started a second time. Waiting for
    // that keeps the comparisons below from running across the restart.
    ASSERT_TRUE(WaitUntil([&] { return Plays(kH265Profile) > 0 && Plays(kJpegProfile) == 2; }));

    ExpectPictures(kVideo, 0, kH265Profile);
    ExpectPictures(VideoAddress(1, 0, kJpegStream), 0, kJpegProfile);
    EXPECT_EQ(Channel(kPrimary)["Standard"], "6");
    // The disabled stream 2 has taken over the H.264 profile that stream 0 gave up. No
    // EncodingType is sent, because the streams trade profiles and the camera's own settings stay
    // as they are.
    EXPECT_TRUE(recorder_.Device(1).Find("Context[Number=2][Name=H.264]/*/*/Channel[Standard=5][Enabled=0]"));
    EXPECT_EQ(camera_->Http().Count("EncodingType="), 0U);
    EXPECT_EQ(camera_->Http().Count(kProbe), 1U);
    EXPECT_TRUE(WaitUntil([&] { return camera_->Media().Playing() == 2; }));
}

TEST_F(LiveVideo, ANewCodecUpdatesAProfileThatIsNotFixed) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Enable(kMobileStream));
    ConfigureChannel(kMobileStream, R"(Standard="6")");
    ASSERT_TRUE(WaitForStatus(kMobileStream, "Standard", 6));

    // This profile accepts another codec, so it is updated in place and the stream keeps profile
    // 4.
    EXPECT_THAT(camera_->Http().Targets(kProfileUpdate), ElementsAre(EndsWith("&Profile=4&EncodingType=H265")));
    ExpectPictures(VideoAddress(1, 0, kMobileStream), 0, kMobileProfile);
    ExpectPictures(kVideo, 0, kH264Profile);
    // Unlike a new resolution, a new codec on one stream also restarts the other, hence the second
    // PLAY.
    EXPECT_EQ(Plays(kH264Profile), 2);
    EXPECT_EQ(camera_->Http().Count(kProbe), 1U);
}

TEST_F(LiveVideo, SavedSettingsChooseTheStreamsButChangeNothingOnTheCamera) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Enable(kMobileStream));
    ConfigureChannel(kPrimary, R"(Standard="6")");
    ASSERT_TRUE(WaitUntil([&] { return Plays(kH265Profile) > 0; }));

    // Two starts without the camera must not lose them.
    camera_->Stop();
    recorder_.Reload();
    // The second start reads what the first one left behind, so settings dropped or overwritten
    // while the camera was away would show here.
    recorder_.Reload();
    EXPECT_TRUE(recorder_.Device(1).Find("Codec/Encoder/Channel[Standard=6][Width=320][Height=240][Framerate=30]"));
    recorder_.Stop();

    sim::Profile changed = camera_->GetProfile(0, kMobileProfile);
    changed.video = camera_->GetProfile(0, kH264Profile).video;
    // With the driver stopped, the mobile profile grows from 320 to 640 pixels in width. After the
    // start the driver must take over the new width instead of writing the saved one back.
    camera_->SetProfile(0, kMobileProfile, changed);
    camera_->Start();
    // The updates made before the restart are forgotten, so that the last check covers the restart
    // alone.
    camera_->Http().ClearLog();
    recorder_.Start();
    ExpectPictures(kVideo, 0, kH265Profile);
    ExpectPictures(VideoAddress(1, 0, kMobileStream), 0, kMobileProfile);
    EXPECT_EQ(Channel(kMobileStream)["Width"], "640");
    EXPECT_THAT(camera_->Http().Targets(kProfileUpdate), IsEmpty());
}

TEST_F(LiveVideo, TheSecondBankDeliversChannelsFourToSevenAsItsOwnFourInputs) {
    ASSERT_TRUE(Start({.channels = 8, .profiles = {{"H.264"}}}, {.options = "#bank=2"}));
    // Input 0 was already started by Start.
    for (int input = 1; input < 4; ++input) ASSERT_TRUE(Enable(kPrimary, input));

    // The first round checks the streams as configured, the second after a restart from the saved
    // settings.
    for (const char* start : {"first", "second"}) {
        SCOPED_TRACE(start);
        // Input 0 must show channel 4 and input 3 channel 7. The profile is 1 because this camera
        // has just one.
        for (int input = 0; input < 4; ++input) ExpectPictures(VideoAddress(1, input), 4 + input, 1);
        EXPECT_THAT(camera_->Http().Targets("videocodecinfo"), ElementsAre(testing::HasSubstr("&Channel=4,5,6,7&")));
        EXPECT_THAT(camera_->Http().Targets("streamuri"), Each(testing::ContainsRegex("&Channel=[4-7]&")));
        EXPECT_THAT(Attributes(recorder_.Device(1).FindAll("Video/Input"), "Number"), ElementsAre("0", "1", "2", "3"));
        // The four channels offer the same sizes, which must be listed once and not once per
        // channel.
        EXPECT_EQ(recorder_.Device(1).FindAll("Codec/Resolution").size(), 4U);

        recorder_.Stop();
        // Cleared between stop and start, so that the next round again finds exactly one
        // videocodecinfo request.
        camera_->Http().ClearLog();
        recorder_.Start();
    }
}

}  // namespace
