#include <fmt/core.h>
#include <gmock/gmock.h>

#include "platform/rtsp/Sdp.h"
#include "platform/rtsp/StreamUri.h"
#include "rtsp/session/BackchannelAudioSource.h"
#include "rtsp/session/FrameClock.h"
#include "rtsp/session/TrackSelector.h"

namespace test {
namespace {

using namespace std::chrono_literals;
using KORVELPI::AsBytes;
using KORVELPI::Clock;
using KORVELPI::WallTime;
using testing::ElementsAre;

constexpr WallTime kNow{1767225600s};

SRtspSettings SettingsFrom(std::string_view options) {
    transport::ContentStreamFragmentUri uri;
    uri.ParseFragmentOptions(options);
    SRtspSettings settings;
    settings.ReadStreamOptions(uri);
    return settings;
}

/// The control paths of the tracks that are taken.
std::string Select(const SRtspSettings& settings, std::vector<std::string>& lines) {
    const std::vector<transport::MediaDescription> tracks = {{"video", "H263", "old"},
                                                             {"video", "H264", "track1"},
                                                             {"video", "H264", "x/trackID=3"},
                                                             {"audio", "PCMU", "sound"},
                                                             {"audio", "PCMA", "more"},
                                                             {"application", "VND.ONVIF.METADATA", "meta"},
                                                             {"audio_sendonly", "PCMU", "talk", 0, 8000},
                                                             {"text", "T140", "text"}};
    TrackSelector selector;
    std::string taken;
    for (const transport::MediaDescription& track : tracks) {
        if (selector.Select(track, settings, lines)) taken += track.controlPath + " ";
    }
    return taken;
}

TEST(TrackSelector, TakesOneTrackOfEachKindAsTheOptionsSay) {
    for (const auto& [options, taken] : {std::pair("", "old sound meta "),
                                         {"stream=2", "x/trackID=3 sound meta "},
                                         {"stream=3", "sound meta "},
                                         {"track=1&trackID=3", "track1 sound meta "},
                                         {"trackID=3", "x/trackID=3 sound meta "},
                                         {"bc_audio=supported", "old sound meta talk "}}) {
        SRtspSettings settings = SettingsFrom(options);
        settings.backchannelWanted = true;
        std::vector<std::string> lines;
        EXPECT_EQ(Select(settings, lines), taken) << options;
    }
}

TEST(TrackSelector, SaysWhatItFoundAndChoseAmongWhatIsWanted) {
    SRtspSettings settings = SettingsFrom("track=1&bc_audio=supported");
    settings.audioWanted = false;
    settings.stream.metadataOff = true;
    std::vector<std::string> lines;
    EXPECT_EQ(Select(settings, lines), "track1 ");
    EXPECT_THAT(
        lines, ElementsAre("found video media session codec: H264 control path: track1\n",
                           "track index override track: 1 setup video media session codec: H264 control path: track1\n",
                           "found video media session codec: H264 control path: x/trackID=3\n",
                           "found metadata media session found codec: VND.ONVIF.METADATA control path: meta\n"));
}

TEST(TrackSelector, TakesTheFirstBackChannelThatTalkCanBeSentIn) {
    using Track = transport::MediaDescription;
    const auto talk = [](std::string codec, std::uint32_t rate, std::uint32_t channels = 1) {
        return Track{.medium = "audio_sendonly",
                     .codecName = codec,
                     .controlPath = codec,
                     .clockRate = rate,
                     .channels = channels};
    };
    for (const auto& [tracks, taken, unusable] : {
             std::tuple(std::vector{talk("G726-32", 8000), talk("PCMA", 8000), talk("PCMU", 8000)}, "PCMA",
                        std::vector<std::string>{"G726-32/8000"}),
             {std::vector{talk("L16", 16000), talk("L16", 8000, 2), talk("MPEG4-GENERIC", 8000), talk("L16", 8000)},
              "L16",
              {"L16/16000", "L16/8000/2", "MPEG4-GENERIC/8000"}},
             {std::vector{talk("PCMU", 8000), talk("G726-32", 8000)}, "PCMU", {}},
         }) {
        SRtspSettings settings = SettingsFrom("bc_audio=supported");
        settings.backchannelWanted = true;
        TrackSelector selector;
        std::vector<std::string> lines;
        std::string chosen;
        for (const Track& track : tracks) {
            if (selector.Select(track, settings, lines)) chosen += track.controlPath;
        }
        EXPECT_EQ(chosen, taken);
        EXPECT_EQ(selector.UnusableBackchannels(), unusable) << taken;
    }
}

TEST(TrackSelector, ABackChannelTakesTheFirstFormatOnItsLineThatTalkCanBeSentIn) {
    // The talk rate is the one configured, unless it is below 1001 or above 31999 and the default stands in.
    for (const auto& [options, formats, taken, unusable] : {
             std::tuple("", "97 0\r\na=rtpmap:97 G726-32/8000", "PCMU/0", std::vector<std::string>{}),
             {"", "96 97 8\r\na=rtpmap:96 MPEG4-GENERIC/16000\r\na=rtpmap:97 L16/8000/2", "PCMA/8", {}},
             {"", "98 99\r\na=rtpmap:98 L16/16000\r\na=rtpmap:99 L16/8000", "L16/99", {}},
             {"", "8 0", "PCMA/8", {}},
             {"", "97 98\r\na=rtpmap:97 G726-32/8000\r\na=rtpmap:98 L16/16000", "", {"G726-32/8000", "L16/16000"}},
             {"&bc_samplerate=16000", "0 8", "", {"PCMU/8000", "PCMA/8000"}},
             {"&bc_samplerate=16000", "0 98\r\na=rtpmap:98 L16/16000", "L16/98", {}},
             {"&bc_samplerate=16000", "99 97\r\na=rtpmap:99 L16/8000\r\na=rtpmap:97 PCMU/16000", "PCMU/97", {}},
             {"&bc_samplerate=500", "98 0\r\na=rtpmap:98 L16/16000", "PCMU/0", {}},
             {"&bc_samplerate=32000", "0", "PCMU/0", {}},
             {"&bc_samplerate=1001", "0", "", {"PCMU/8000"}},
         }) {
        const transport::MediaDescription track =
            transport::ParseSdp(fmt::format("m=audio 0 RTP/AVP {}\r\na=sendonly\r\na=control:talk\r\n", formats))
                .media.at(0);
        SRtspSettings settings = SettingsFrom(std::string("bc_audio=supported") + options);
        settings.backchannelWanted = true;
        TrackSelector selector;
        std::vector<std::string> lines;
        std::string chosen;
        if (selector.Select(track, settings, lines)) {
            const std::optional<transport::STalkFormat> talk = transport::TalkFormatOf(track, settings.backchannel);
            ASSERT_TRUE(talk) << formats;
            chosen = fmt::format("{}/{}", talk->format.codecName, talk->format.payloadType);
            EXPECT_EQ(lines.back(), "setup backchannel audio media session codec: " + talk->format.codecName +
                                        " control path: talk\n");
        }
        EXPECT_EQ(chosen, taken) << options << " " << formats;
        EXPECT_EQ(selector.UnusableBackchannels(), unusable) << options << " " << formats;
    }
}

WallTime Stamp(FrameClock& clock, WallTime camera, bool synchronized = false, std::chrono::seconds played = {}) {
    return clock.Stamp(ETrackKind::Video,
                       {.presentationTime = camera, .normalPlayTime = played, .synchronized = synchronized}, kNow);
}

TEST(FrameClock, FollowsTheCameraUntilItDriftsOutOfTheWindow) {
    FrameClock clock(SettingsFrom("").timeSource);
    EXPECT_EQ(Stamp(clock, kNow + 60999ms), kNow + 60999ms);
    EXPECT_EQ(Stamp(clock, kNow + 61s), kNow);
    EXPECT_EQ(Stamp(clock, kNow + 61040ms), kNow + 40ms);
    EXPECT_EQ(Stamp(clock, kNow - 1h), kNow);
}

TEST(FrameClock, TheTimestampOptionChoosesTheClock) {
    for (const auto& [option, beforeReport, afterReport] :
         {std::tuple("timestamp=server", 0s, 0s), {"timestamp=rtcp", 0s, 5s}, {"timestamp=trusted", 5s, 5s}}) {
        FrameClock clock(SettingsFrom(option).timeSource);
        EXPECT_EQ(Stamp(clock, kNow + 5s), kNow + beforeReport) << option;
        EXPECT_EQ(Stamp(clock, kNow + 5s, true), kNow + afterReport) << option;
    }
    FrameClock trusting(ETimeSource::Camera);
    EXPECT_EQ(Stamp(trusting, kNow + 24h), kNow + 24h);
}

TEST(SRtspSettings, AnUnknownClockKeepsTheLastChoiceAndNoneRestoresTheDefault) {
    SRtspSettings settings;
    for (const auto& [options, source] : {std::pair("timestamp=server", ETimeSource::Local),
                                          {"timestamp=sometimes", ETimeSource::Local},
                                          {"stream=1", ETimeSource::Corrected}}) {
        transport::ContentStreamFragmentUri uri;
        uri.ParseFragmentOptions(options);
        settings.ReadStreamOptions(uri);
        EXPECT_EQ(settings.timeSource, source) << options;
    }
}

TEST(FrameClock, ASenderReportDoesNotThrowTheStreamBackBeforeItsStart) {
    FrameClock clock(ETimeSource::Corrected);
    Stamp(clock, kNow);
    EXPECT_EQ(Stamp(clock, kNow - 30s, true, 2s), kNow + 2s);
}

TEST(BackchannelAudioSource, GivesWholeBlocksWithTheirDurationsAndTimes) {
    for (const auto& [options, duration, time] :
         {std::tuple("bc_samplerate=500", 100ms, kNow + 20ms), {"bc_samplerate=16000&bc_mode=ts", 50ms, kNow}}) {
        Clock::Freeze(kNow);
        transport::BackchannelAudioSource source(SettingsFrom(options).backchannel,
                                                 transport::EBackchannelCodec::MuLaw);
        source.PushAudio(AsBytes(std::string(800, 'a')));
        Clock::Advance(20ms);
        const auto frame = source.NextFrame();
        ASSERT_TRUE(frame);
        EXPECT_EQ(KORVELPI::AsText(frame->data), std::string(800, 'a'));
        EXPECT_EQ(frame->duration, duration);
        EXPECT_EQ(frame->presentationTime, time);
        EXPECT_FALSE(source.NextFrame());
    }
    Clock::Restore();
}

TEST(BackchannelAudioSource, TheOldestAudioMakesWayWhenTheQueueIsFull) {
    transport::BackchannelAudioSource source({}, transport::EBackchannelCodec::MuLaw);
    for (const char letter : std::string("abcdef"))
        source.PushAudio(AsBytes(std::string(source.kMaxQueuedBytes / 4, letter)));
    std::string kept;
    while (const auto frame = source.NextFrame()) kept += static_cast<char>(frame->data[0]);
    EXPECT_EQ(kept, "cdef");
}

}  // namespace
}  // namespace test
