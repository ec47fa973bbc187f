/*
 * Runs the input against a scripted camera on one thread and a frozen clock, so timeouts fall due
 * only when a test moves the time. A typical test opens the input, plays up to the first frame,
 * changes what the camera says or sends, and then checks connection events, attempts, logs and
 * records. The camera is served within the loop's passes, so nothing is answered unless the loop
 * runs. Requests are counted over the camera's whole life, across reconnects and renewed inputs.
 */
#include <set>

#include "Bitstreams.h"
#include "InputFixture.h"
#include "plugin/host/Xml.h"
#include "support/ScriptedCamera.h"

namespace test {
namespace {

using namespace std::chrono_literals;
using KORVELPI::Clock;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;
using testing::SizeIs;
using enum transport::ETransportKind;

const std::string kKey = h264::Slice(h264::I);
const std::string kPredicted = h264::Slice(h264::P);

class Input : public InputFixture {
protected:
    Input() {
        Clock::Freeze(KORVELPI::WallTime(1767225600s));
        // The capture copies the fixture's own fill before the assignment replaces it; calling
        // loop_.fill from inside would recurse without end.
        loop_.fill = [this, fill = loop_.fill](KORVELPI::DescriptorSet& descriptors) {
            fill(descriptors);
            camera_.Serve();
        };
    }

    void Open(std::string_view options = {}) { input_->Open(camera_.Port(), Tcp, options); }
    void AwaitPlay() {
        // Counts along with the camera, which keeps its requests when the input is renewed, so
        // this must not be reset there. The comparison is for equality: one PLAY more than
        // expected fails the wait.
        ++plays_;
        ASSERT_TRUE(loop_.RunUntil([&] { return camera_.Count("PLAY ") == plays_; }))
            << testing::PrintToString(host_.Logs());
    }
    void AwaitClosed() {
        // Before the first pass there is no client either, so the wait also asks for an attempt;
        // otherwise it would end before anything had happened.
        ASSERT_TRUE(loop_.RunUntil([&] { return !input_->attempts.empty() && !input_->HasClient(); }));
    }
    void Deliver(const std::vector<std::string>& units) {
        // Taken before sending, so that the wait is for a new record and not for one already
        // there.
        const std::size_t before = Video().size();
        camera_.SendPayloads(units);
        ASSERT_TRUE(AwaitVideo(before + 1));
    }
    /// Up to the first frame at the host.
    void Play() {
        AwaitPlay();
        // A picture is handed on only once the next one begins. The predicted slice pushes the key
        // frame out and stays behind itself, so one record has arrived when this returns.
        Deliver({h264::Sps(), h264::Pps(), kKey, kPredicted});
    }
    /// Starts over with another input.
    void Renew(bool keepFrameOnResize = false) {
        input_ = std::make_unique<TestInput>(keepFrameOnResize);
        // Cleared after the old input is gone, so that nothing it reported on its way out counts
        // for the new one.
        host_.Clear();
    }

    ScriptedCamera camera_;
    int plays_ = 0;
};

TEST_F(Input, TenSilentSecondsLoseAStreamWhichReconnectsAtOnce) {
    Open();
    Play();
    // One millisecond short of the limit the stream still counts as connected; the next step lands
    // exactly on ten seconds.
    loop_.Advance(9999ms);
    EXPECT_THAT(States(), ElementsAre("1/0"));
    loop_.Advance(1ms);
    EXPECT_EQ(host_.CountLogs("Stream: stream timeout.", LogLevel::Warning), 1);
    // Time does not move by the retry interval here, so a new PLAY shows that a lost stream skips
    // the wait.
    Play();
    EXPECT_THAT(States(), ElementsAre("1/0", "0/1", "1/0"));
}

TEST_F(Input, AnAttemptThatStallsOrIsCutWaitsForTheRetryAndTellsTheHostNothing) {
    camera_.statuses = {{"DESCRIBE ", ScriptedCamera::kSilence}};
    Open();
    ASSERT_TRUE(loop_.RunUntil([&] { return camera_.Count("DESCRIBE ") == 1; }));
    loop_.Advance(10s);
    // The interval runs from the end of the attempt, not from its start: 10 s of stalling and 299
    // s of waiting make 309 s since the start, and still there is no second attempt.
    loop_.Advance(kRetry - 1s);
    EXPECT_THAT(input_->attempts, SizeIs(1));

    loop_.Advance(1s);
    ASSERT_TRUE(loop_.RunUntil([&] { return camera_.Count("DESCRIBE ") == 2; }));
    // A connection cut by the camera has to wait just as long as one that stalled.
    camera_.Hangup();
    AwaitClosed();
    loop_.Advance(kRetry - 1s);
    EXPECT_THAT(input_->attempts, SizeIs(2));
    EXPECT_EQ(host_.CountLogs("Stream: media session timeout.", LogLevel::Information), 2);
    EXPECT_THAT(States(), IsEmpty());
}

TEST_F(Input, TheConnectTimeoutCountsFromTheFirstAttemptSinceItLastPlayed) {
    Open();
    Play();
    camera_.statuses = {{"DESCRIBE ", 500}};
    // The hour passes before the loss is noticed. If the timeout counted from the last frame, it
    // would be due at once; as it counts from the first failed attempt, no error is reported yet.
    loop_.Advance(1h);
    ASSERT_TRUE(loop_.RunUntil([&] { return States().back() == "0/500"; }));
    EXPECT_THAT(input_->errors, IsEmpty());

    // Resets the input from inside its own error callback, which must leave it stopped and start
    // no third attempt.
    input_->onError = [&] { input_->Reset(); };
    loop_.Advance(kRetry);
    EXPECT_THAT(input_->errors, ElementsAre(Pair(28, "Connect Timeout")));
    EXPECT_THAT(input_->attempts, SizeIs(2));
    EXPECT_FALSE(input_->IsStarted());
}

TEST_F(Input, NeitherADisabledStreamNorOneWithoutAHostConnects) {
    Open();
    Play();
    input_->enabled_ = false;
    // One pass is enough for the input to notice that it was disabled and to report the disconnect
    // as 0/0.
    loop_.Pass();
    loop_.Advance(kRetry);
    EXPECT_THAT(States(), ElementsAre("1/0", "0/0"));

    input_->enabled_ = true;
    input_->Uri().host.clear();
    loop_.Advance(kRetry);
    EXPECT_THAT(input_->attempts, SizeIs(1));
    // Sets the host again along with the pending flag, so the stream plays without a further wait.
    Open();
    Play();
}

TEST_F(Input, AFailedRequestReachesTheLogAndTheHost) {
    // Only the first element names its type; the list takes it from there for the others.
    for (const auto& [method, status] : {std::pair("OPTIONS", 500), {"DESCRIBE", 404}, {"SETUP", 453}, {"PLAY", 457}}) {
        Renew();
        // The key runs into the URL, as in "PLAY rtsp", so it matches a request line and not a
        // mere mention of the method.
        camera_.statuses = {{method + std::string(" rtsp"), status}};
        Open();
        AwaitClosed();
        const std::string code = std::to_string(status);
        EXPECT_THAT(States(), ElementsAre("0/" + code));
        EXPECT_EQ(host_.CountLogs("Stream: [" + code + "] RTSP " + method + ": ", LogLevel::Warning), 1) << method;
    }
}

TEST_F(Input, ADescriptionWithoutTracksIsAnError) {
    camera_.tracks.clear();
    Open();
    AwaitClosed();
    EXPECT_THAT(States(), ElementsAre("0/-1"));
}

TEST_F(Input, ACameraThatRefusesInterleavingIsReachedOverUdpAtOnce) {
    // Matches only requests that ask for interleaved transport, so the SETUP over UDP is answered
    // normally.
    camera_.statuses = {{"interleaved", 461}};
    Open();
    Play();
    EXPECT_THAT(input_->attempts, ElementsAre(Tcp, Rtsp, Udp));
}

TEST_F(Input, ACameraThatRefusesEveryTransportIsNotHammered) {
    camera_.statuses = {{"SETUP ", 461}};
    input_->Open(camera_.Port(), Rtsp);
    ASSERT_TRUE(loop_.RunUntil([&] { return camera_.Count("SETUP ") == 2 && !input_->HasClient(); }));
    // Both transports were tried without a pause, but after the last refusal the full interval
    // applies, and the next round begins with the first transport again.
    loop_.Advance(kRetry - 1s);
    EXPECT_THAT(input_->attempts, ElementsAre(Rtsp, Udp));
    loop_.Advance(1s);
    EXPECT_THAT(input_->attempts, ElementsAre(Rtsp, Udp, Rtsp));
}

TEST_F(Input, OnlyARefusedBackchannelIsBlamedOnTheBackchannel) {
    camera_.tracks += ScriptedCamera::kTalkTrack;
    for (const std::string track : {"/video", "/talk"}) {
        Renew();
        camera_.statuses = {{track, 503}};
        // Belongs to the new input, so it has to follow Renew, and it must be in place before the
        // description is answered.
        input_->Settings().backchannelWanted = true;
        Open("bc_audio=supported");
        ASSERT_TRUE(loop_.RunUntil([&] { return !input_->errors.empty(); }));
        EXPECT_EQ(input_->errors[0].first, 503);
        // Both refusals carry the same status; only the text tells whether the talk track or the
        // video was refused.
        EXPECT_EQ(input_->errors[0].second == "Backchannel Audio", track == "/talk");
    }
}

TEST_F(Input, TheKeepAliveMethodFollowsTheOptionAndTheCamera) {
    struct Case {
        const char* options;
        const char* listed;
        const char* request;
        int sent;
    };
    // An option overrides what the camera lists, and without GET_PARAMETER in that list
    // SET_PARAMETER is used. Where nothing may be sent, "_PARAMETER " matches both methods at
    // once.
    for (const Case& test : {Case{"", "GET_PARAMETER", "GET_PARAMETER ", 1}, Case{"", "PLAY", "SET_PARAMETER ", 1},
                             Case{"tunnel_alive=set_parameter", "GET_PARAMETER", "SET_PARAMETER ", 1},
                             Case{"tunnel_alive=Options", "GET_PARAMETER", "OPTIONS ", 1},
                             Case{"tunnel_alive=None", "GET_PARAMETER", "_PARAMETER ", 0},
                             Case{"getparameter_override=on", "GET_PARAMETER", "_PARAMETER ", 0}}) {
        Renew();
        camera_.methods = test.listed;
        Open(test.options);
        Play();
        // Taken after playing, since requests of earlier cases and of this connection's start may
        // contain the same method.
        const int before = camera_.Count(test.request);
        // Half of the session's timeout is three seconds.
        for (const auto step : {3000ms, 1ms, 1000ms}) {
            // At exactly 3000 ms nothing is due yet, 1 ms later the request goes out, and the
            // further second is too short for another.
            loop_.Advance(step);
            Deliver({kPredicted});
        }
        const int teardowns = camera_.Count("TEARDOWN ");
        input_->Reset();
        // The teardown is sent last on the connection, so once the camera has read it, the
        // keep-alive requests before it have been counted too.
        ASSERT_TRUE(loop_.RunUntil([&] { return camera_.Count("TEARDOWN ") > teardowns; }));
        EXPECT_EQ(camera_.Count(test.request) - before, test.sent) << test.options;
    }
}

TEST_F(Input, ANewPictureSizeIsAdoptedWithOneReconnect) {
    Open();
    Play();
    // The size is given in blocks of 16 pixels: 40 x 30 makes 640 x 480. No picture of that size
    // may reach the host before the reconnect, hence the single record below.
    camera_.SendPayloads({h264::Sps(40, 30), kKey, kPredicted, kPredicted});
    AwaitPlay();
    EXPECT_EQ(host_.CountLogs("Stream expect resolution of 320x240 but received 640x480"), 1);
    EXPECT_THAT(Video(), SizeIs(1));

    Deliver({h264::Sps(40, 30), h264::Pps(), kKey, kPredicted});
    EXPECT_EQ(formatChanges_, 1);
    EXPECT_THAT(States(), ElementsAre("1/0", "0/1", "1/0"));
}

TEST_F(Input, AnotherCodecOrFrameRateIsAdoptedAndAnUnknownSizeIsNot) {
    input_->expected_.codec = ipcam::kCodecMjpeg;
    Open();
    ASSERT_TRUE(loop_.RunUntil([&] { return formatChanges_ == 1; }));
    // A reference into the input, so the check of the frame rate further down sees the value
    // adopted later.
    const OstraRTSPInput::SExpectedVideo& expected = input_->Expected();
    // The camera's description names a codec but no size, so only the codec changes and 320 and 30
    // stay.
    EXPECT_EQ(std::tuple(expected.codec, expected.width, expected.frameRate), std::tuple(5, 320, 30));

    AwaitPlay();
    // H.264 counts two ticks to a frame, so 50 ticks a second with a unit of 1 give 50 / (2 * 1) =
    // 25 frames.
    camera_.SendPayloads({h264::TimedSps(1, 50), kKey});
    AwaitPlay();
    EXPECT_EQ(expected.frameRate, 25);
}

TEST_F(Input, AStreamThatKeepsFramesOnResizeCarriesOn) {
    Renew(true);
    Open();
    Play();
    camera_.SendPayloads({h264::Sps(40, 30), kKey, kPredicted});
    // The first record is from Play, the second is the predicted picture held since then, and the
    // third is the key frame in the new size.
    ASSERT_TRUE(AwaitVideo(3));
    EXPECT_EQ(formatChanges_, 0);
}

TEST_F(Input, AnOversizePictureIsDroppedWithAWarningWhicheverLimitItMeets) {
    Open();
    Play();
    // Play used sequence numbers 0 to 3, and Send leaves the camera's own counter alone, so the
    // test carries on by hand.
    std::uint16_t sequence = 4;
    // Fragments of 60000 bytes and a little more: 80 come to over 4.8 million bytes and pass the
    // first limit, 150 come to over 9 million and pass the second.
    for (const auto& [fragments, warning] :
         {std::pair(80, " exceeded max of 4194304 By "), {150, " exceeded max of 8388608 By "}}) {
        for (int i = 0; i < fragments; ++i) {
            // The FU-A header of H.264 over RTP: 0x80 marks the first fragment, 0x40 the last, and
            // the low bits keep the slice's type. The slice loses its own first byte below,
            // because these two bytes replace it.
            const int flags = i == 0 ? 0x81 : i + 1 < fragments ? 0x01 : 0x41;
            camera_.Send({.sequence = sequence++,
                          .timestamp = 90000,
                          .marker = i + 1 == fragments,
                          .payload = Bytes({0x7C, flags}) + kPredicted.substr(1) + std::string(60000, 'x')});
            // Lets the input drain the connection as the picture grows, instead of leaving
            // megabytes to the socket's buffers.
            loop_.Pass();
        }
        ASSERT_TRUE(loop_.RunUntil([&, text = warning] { return host_.CountLogs(text, LogLevel::Information) == 1; }));
    }
    camera_.Send({.sequence = sequence++, .timestamp = 93000, .payload = kKey});
    camera_.Send({.sequence = sequence++, .timestamp = 96000, .payload = kPredicted});
    ASSERT_TRUE(AwaitVideo(3));
    // Records 0 and 1 are the two pictures from Play, so finding the new key frame at 2 proves
    // that neither oversize picture came through.
    EXPECT_THAT(Video()[2].data, testing::EndsWith(kKey));
    EXPECT_EQ(host_.CountLogs("Stream: [2003] ClientDataProc: "), 2);
}

TEST_F(Input, RecordActionsAndMotionMarkTheVideoRecords) {
    const auto flagsAfter = [&](const std::string& attributes) {
        TiXmlDocument command;
        EXPECT_TRUE(KORVELPI::xml::Parse(command, "<Record " + attributes + "/>"));
        input_->ApplyRecordAction(*command.RootElement());
        // The record that comes out is the picture sent before this one, so an action already
        // applies to a picture still being held.
        Deliver({kPredicted});
        return Video().back().media.flags;
    };
    Open();
    Play();
    // Without Milliseconds the action is ignored. With it, a start time in the past takes effect
    // at once.
    EXPECT_EQ(flagsAfter("Action='7' Record='1' Time='5'"), 0);
    EXPECT_EQ(flagsAfter("Action='7' Record='1' Time='5' Milliseconds='0'"), 64);
    EXPECT_EQ(flagsAfter("Action='8' Record='0' Time='5' Milliseconds='0'"), 64);
    // Ends the recording 1.5 s after the frozen start. At 1499 ms the flags are 64 + 128 = 192
    // with motion added; at 1500 ms only 128 is left.
    EXPECT_EQ(flagsAfter("Action='7' Record='0' Time='1767225601' Milliseconds='500'"), 64);
    input_->motionFlag_ = true;
    Clock::Advance(1499ms);
    EXPECT_EQ(flagsAfter(""), 192);
    Clock::Advance(1ms);
    EXPECT_EQ(flagsAfter(""), 128);
}

TEST_F(Input, AudioWaitsForTheFirstKeyFrameAndDoesNotKeepSilentVideoAlive) {
    camera_.tracks += ScriptedCamera::kAudioTrack;
    Open();
    AwaitPlay();
    // Travels ahead of the video on the same connection, so it has been handled, and dropped, by
    // the time the first frame arrives.
    camera_.SendPayloads({"early"}, 1);
    Deliver({h264::Sps(), kKey, kPredicted});
    loop_.Advance(9s);
    camera_.SendPayloads({"late"}, 1);
    ASSERT_TRUE(loop_.RunUntil([&] { return !Audio().empty(); }));
    EXPECT_EQ(Audio()[0].data, "late");
    // Ten seconds since the last video, though only one since the audio: the silence is measured
    // on the video.
    loop_.Advance(1s);
    EXPECT_FALSE(input_->IsConnected());
}

TEST_F(Input, AStreamOfAudioAloneReportsThroughTheAudioChannel) {
    camera_.tracks = ScriptedCamera::kAudioTrack;
    Open();
    AwaitPlay();
    // Goes to track 0, which is the audio here because it is the only track set up.
    camera_.SendPayloads({"sound"});
    ASSERT_TRUE(loop_.RunUntil([&] { return input_->IsConnected(); }));
    input_->Disconnect(false);
    EXPECT_THAT(host_.Events(), ElementsAre(testing::HasSubstr("AudioChannel"), testing::HasSubstr("AudioChannel")));
}

TEST_F(Input, UdpWithReorderingLossAndASequenceWrapDeliversNoSplicedUnit) {
    input_->Open(camera_.Port(), Udp);
    AwaitPlay();

    // Pictures of two slices, each slice in two fragments.
    std::vector<ScriptedCamera::Packet> packets;
    std::vector<std::string> pictures;
    for (std::uint32_t picture = 0; picture < 40; ++picture) {
        pictures.emplace_back();
        for (const int firstBlock : {0, 150}) {
            // A different fill letter for each picture makes bytes joined from two pictures show
            // up in the comparison.
            const std::string slice =
                h264::Slice(h264::I, firstBlock, std::string(20, static_cast<char>('A' + picture)));
            pictures.back() += AnnexB({slice});
            for (const bool last : {false, true}) {
                packets.push_back(
                    {.sequence = static_cast<std::uint16_t>(65530 + packets.size()),
                     .timestamp = 0xFFFFF000 + 3000 * picture,
                     .marker = last && firstBlock != 0,
                     .payload = Bytes({0x7C, last ? 0x45 : 0x85}) + (last ? slice.substr(12) : slice.substr(1, 11))});
            }
        }
    }
    // The swap at 5 exchanges the packets on either side of the sequence wrap, and the one at 71
    // mixes the end of picture 17 with the start of 18.
    for (const std::size_t at : {2, 5, 30, 71}) std::swap(packets[at], packets[at + 1]);
    // A fragment of picture 3; the end of 5 with the start of 6; the second slice of 10 with the first of 11.
    const std::set<std::size_t> lost = {13, 23, 24, 42, 43, 44, 45};
    // Erased from the back so that the remaining indexes stay valid. Picture 39 goes as well
    // though nothing of it is lost: no later picture comes to push it out.
    for (const std::size_t picture : {39, 11, 10, 6, 5, 3}) pictures.erase(pictures.begin() + picture);
    for (std::size_t i = 0; i < packets.size(); ++i) {
        if (!lost.contains(i)) camera_.Send(packets[i]);
        if (i % 8 == 0) loop_.Advance(10ms);
    }

    ASSERT_TRUE(loop_.RunUntil([&] {
        // The clock is frozen, so the wait has to move it for whatever the input does by time.
        Clock::Advance(5ms);
        return !Video().empty() && Video().back().data == pictures.back();
    }));
    std::vector<std::string> delivered;
    for (const HostCapture::Record& record : Video()) delivered.push_back(record.data);
    EXPECT_EQ(delivered, pictures);
}

}  // namespace
}  // namespace test
