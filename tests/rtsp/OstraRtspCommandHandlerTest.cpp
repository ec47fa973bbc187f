/// What talk sessions and downloads rely on.
#include "rtsp/OstraRtspCommandHandler.h"

#include <gmock/gmock.h>

#include "Bitstreams.h"
#include "common/ByteReader.h"
#include "support/EventLoop.h"
#include "support/ScriptedCamera.h"

namespace test {
namespace {

using namespace std::chrono_literals;
using KORVELPI::ByteSpan;
using testing::ElementsAre;

/// Tags each picture with the last byte of its header extension, and keeps the last picture of a lost connection.
class Session : public OstraRtspCommandHandler {
public:
    Session() : OstraRtspCommandHandler(1, 0, 0, nullptr) {}

    using OstraRtspCommandHandler::SwitchTransportKind;
    using OstraRtspCommandHandler::TakeLastError;
    using OstraRtspCommandHandler::TakeTalkRefusal;

    std::vector<std::uint64_t> tags;
    std::function<void()> onFrame;
    std::function<void()> onResponse;

private:
    // Refusing a codec must keep its track from being set up at all, which the replay test checks
    // by counting SETUP requests.
    bool AcceptSubsession(std::string_view codecName) override { return codecName != "L16"; }
    int GetExpectedWidth() const override { return -1; }
    int GetExpectedHeight() const override { return -1; }
    void OnAudioFrame(ByteSpan, KORVELPI::WallTime) override {}
    // Sets the tag for the picture being assembled. It reads the last byte, so the extension must
    // not be empty.
    void OnRtpHeaderExtension(ByteSpan extension, std::uint16_t) override { SetFrameTag(extension.back()); }
    // Without this the last picture would be lost with the connection, since no later one arrives
    // to complete it.
    void OnConnectionLost() override { FlushVideo(); }
    void OnVideoFrame(const SVideoFrame& frame) override {
        tags.push_back(frame.tag);
        if (onFrame) onFrame();
    }
    void OnResponse() override {
        if (onResponse) onResponse();
    }
};

class CommandHandler : public testing::Test {
protected:
    CommandHandler() {
        loop_.fill = [this](KORVELPI::DescriptorSet& descriptors) {
            camera_.Serve();
            session_.FdSet(descriptors);
        };
        loop_.process = [this](const KORVELPI::DescriptorSet& descriptors) { session_.Perform(descriptors); };
        Address(session_, camera_);
    }

    static void Address(Session& session, const ScriptedCamera& camera) {
        session.Uri().host = "127.0.0.1";
        session.Uri().SetPort(camera.Port());
        session.Uri().kind = transport::ETransportKind::Rtsp;
    }
    void Await(std::string_view request, int count = 1) {
        ASSERT_TRUE(loop_.RunUntil([&] { return camera_.Count(request) == count; })) << request;
    }
    void Play() {
        session_.Connect();
        // Counts from the present number, so it works for a second connection too. The camera is
        // served only within the loop, so the new PLAY cannot have been counted yet.
        Await("PLAY ", camera_.Count("PLAY ") + 1);
    }

    EventLoop loop_;
    ScriptedCamera camera_;
    Session session_;
};

TEST_F(CommandHandler, AReplayKeepsEachPicturesTagAndItsLastPicture) {
    // A second track whose codec the session refuses, so only the video is set up.
    camera_.tracks += "m=audio 0 RTP/AVP 11\r\na=rtpmap:11 L16/8000\r\n";
    session_.Settings().stream.headerExtensionsWanted = true;
    session_.Settings().playStart = KORVELPI::WallTime(1767225600s);
    // Sixty seconds after the start, which the Range header has to show as 000000Z to 000100Z.
    session_.Settings().playEnd = KORVELPI::WallTime(1767225660s);
    session_.Settings().rateControl = false;
    Play();
    EXPECT_EQ(camera_.Count("SETUP "), 1);
    EXPECT_EQ(camera_.Count("Range: clock=20260101T000000Z-20260101T000100Z"), 1);
    EXPECT_GT(camera_.Count("Rate-Control: no"), 0);
    // The session expects a size of -1 by -1, and the handler falls back on 1920x1080 for its
    // first buffer.
    EXPECT_EQ(session_.TakeLastError().value().text,
              "HandleRtspSetupState: Using 1920x1080, Video buffer initial size set to 466560");

    for (std::uint16_t i = 0; i < 3; ++i) {
        // The extension opens with a four-byte header, whose last two bytes give a length of one
        // 32-bit word. The word ends in 7 + i, so the pictures are tagged 7, 8 and 9.
        camera_.Send({i, 3000U * i, true, h264::Slice(h264::I), Bytes({0xAB, 0xAC, 0, 1, 0, 0, 0, 7 + i})});
    }
    // Only two of three pictures are out, as the third has no successor. The hangup then flushes
    // it, and it must carry its own tag.
    ASSERT_TRUE(loop_.RunUntil([&] { return session_.tags.size() == 2; }));
    camera_.Hangup();
    ASSERT_TRUE(loop_.RunUntil([&] { return !session_.IsStarted(); }));
    EXPECT_THAT(session_.tags, ElementsAre(7, 8, 9));
}

TEST_F(CommandHandler, TeardownCompletesOnceHoweverItEnds) {
    int completions = 0;
    const auto tearDown = [&] {
        session_.Teardown(
            [&](int code, const std::string& text) { completions += code == 0 && text == "Stream Torndown"; });
    };
    const auto awaitEnd = [&](int count) {
        EXPECT_TRUE(loop_.RunUntil([&] { return completions >= count; }));
        EXPECT_FALSE(session_.HasClient());
    };
    // With no connection there is nothing to tear down, yet the completion must still be called.
    tearDown();
    awaitEnd(1);

    session_.Connect();
    // Torn down before the camera has answered anything, so no session exists and no TEARDOWN goes
    // out. That is why the count after the third round is still 1.
    tearDown();
    awaitEnd(2);

    Play();
    tearDown();
    awaitEnd(3);
    EXPECT_EQ(camera_.Count("TEARDOWN "), 1);

    camera_.statuses = {{"TEARDOWN ", ScriptedCamera::kSilence}};
    Play();
    tearDown();
    Await("TEARDOWN ", 2);
    // The request has arrived but is unanswered, so the completion is still outstanding; the
    // hangup has to bring it.
    EXPECT_EQ(completions, 3);
    camera_.Hangup();
    awaitEnd(4);
    // The wait accepts more completions than asked for, so a further pass and an exact comparison
    // are needed to catch a second call.
    loop_.Pass();
    EXPECT_EQ(completions, 4);
}

TEST_F(CommandHandler, ASessionMayBeResetFromInsideItsCallbacks) {
    // The four replies are those to OPTIONS, DESCRIBE, SETUP and PLAY, so the session is reset at
    // every stage of connecting.
    for (int replies = 1; replies <= 4; ++replies) {
        // Addressed anew in each round, because the round before ended in a reset.
        Address(session_, camera_);
        // The callback keeps its own countdown, separate from the loop variable, and resets once
        // it reaches zero.
        session_.onResponse = [&, left = replies]() mutable {
            if (--left == 0) session_.Reset();
        };
        session_.Connect();
        ASSERT_TRUE(loop_.RunUntil([&] { return !session_.IsStarted(); }));
        EXPECT_EQ(session_.State(), ERtspSessionState::Reset);
    }

    session_.onResponse = nullptr;
    session_.onFrame = [&] { session_.Reset(); };
    Address(session_, camera_);
    Play();
    camera_.SendPayloads(std::vector(5, h264::Slice(h264::I)));
    // Three in all: one each for the resets after the SETUP and PLAY replies, and this one. The
    // resets after the first two replies came before there was a session to end.
    Await("TEARDOWN ", 3);
    // Five pictures are sent, but the reset during the first must stop the delivery of those
    // already received.
    EXPECT_EQ(session_.tags.size(), 1U);
}

TEST_F(CommandHandler, ConnectingAnOpenSessionClosesIt) {
    Play();
    session_.Connect();
    // The client is gone as soon as the call returns, while the TEARDOWN still reaches the camera
    // on later passes.
    EXPECT_FALSE(session_.HasClient());
    Await("TEARDOWN ");
}

TEST_F(CommandHandler, SessionsOfOneStreamLeaveEachOtherAlone) {
    session_.Connect();
    // Is never served, so the other session's connection gets no answer and is stopped while still
    // waiting for one.
    const ScriptedCamera otherCamera;
    // Has the same device and stream numbers as the fixture's session; stopping it must not touch
    // the one already connecting.
    Session other;
    Address(other, otherCamera);
    other.Connect();
    other.Stop();
    Await("PLAY ");
}

TEST_F(CommandHandler, ASessionThatOnlyTalksIsKeptAlive) {
    camera_.tracks += ScriptedCamera::kTalkTrack;
    session_.Settings().backchannelWanted = true;
    session_.Settings().stream = {.videoOff = true, .backchannelRequested = true};
    Play();
    EXPECT_EQ(camera_.Count("SETUP "), 1);
    // Past half of the six-second timeout, so a keep-alive is due although the camera sends no
    // media at all.
    loop_.Advance(4s);
    session_.PushAudio(KORVELPI::AsBytes("hello"));
    Await("GET_PARAMETER ");
}

TEST_F(CommandHandler, TalkRefusesABackChannelAtAnotherRateThanItsOwnAndSaysWhichRateItHas) {
    camera_.tracks += ScriptedCamera::kTalkTrack;
    session_.Settings().backchannelWanted = true;
    session_.Settings().stream = {.videoOff = true, .backchannelRequested = true};
    // The track names payload type 0 and no rate, which RTP defines as PCMU at 8000, so the two
    // rates cannot match.
    session_.Settings().backchannel.sampleRate = 16000;
    session_.Connect();
    std::optional<std::string> refusal;
    // Stops on a SETUP as well, so that a talk wrongly accepted fails the check below instead of
    // running into the wait's limit. The refusal is kept in the same step because taking it may
    // remove it.
    ASSERT_TRUE(loop_.RunUntil([&] { return (refusal = session_.TakeTalkRefusal()) || camera_.Count("SETUP ") > 0; }));
    EXPECT_EQ(camera_.Count("SETUP "), 0);
    EXPECT_EQ(refusal,
              "Talk is not offered: the camera's back-channel takes PCMU/8000, and talk goes out only as PCMU, PCMA or "
              "L16, in one channel at 16000 samples a second");
}

TEST_F(CommandHandler, TalkAtAnotherRateIsSentInTheFormatAtThatRateAndStampedAtIt) {
    // Uses a payload type from the dynamic range, so the rate is known only from the rtpmap line
    // and 97 must reappear in the packets.
    camera_.tracks += "m=audio 0 RTP/AVP 97\r\na=rtpmap:97 PCMU/16000\r\na=sendonly\r\na=control:talk\r\n";
    session_.Uri().kind = transport::ETransportKind::Tcp;
    session_.Settings().backchannelWanted = true;
    session_.Settings().stream = {.videoOff = true, .backchannelRequested = true};
    session_.Settings().backchannel.sampleRate = 16000;
    Play();
    EXPECT_EQ(camera_.Count("SETUP "), 1);
    // At one byte a sample, 320 bytes are 20 ms of talk at 16000 samples a second.
    session_.PushAudio(KORVELPI::AsBytes(std::string(320, '\x11')));
    session_.PushAudio(KORVELPI::AsBytes(std::string(320, '\x22')));
    ASSERT_TRUE(loop_.RunUntil([&] { return camera_.Frames().size() >= 2; }));

    // Behind the frame's four bytes of framing.
    const auto payloadType = [](const std::string& frame) { return frame.at(5) & 0x7F; };
    // The timestamp lies 4 bytes into the RTP header, so 8 into the frame.
    const auto timestamp = [](const std::string& frame) {
        return KORVELPI::ByteReader(KORVELPI::AsBytes(frame).subspan(8)).U32Be();
    };
    const std::vector<std::string>& frames = camera_.Frames();
    EXPECT_EQ(payloadType(frames[0]), 97);
    EXPECT_EQ(payloadType(frames[1]), 97);
    // A byte a sample, counted at the talk's rate.
    EXPECT_EQ(timestamp(frames[1]) - timestamp(frames[0]), 320U);
}

TEST_F(CommandHandler, ARefusedTransportLeavesATunnelATunnel) {
    session_.Uri().kind = transport::ETransportKind::HttpsTunnel;
    // Switching is what moves a direct connection on after a refusal; a tunnel has to keep its
    // kind.
    session_.SwitchTransportKind();
    EXPECT_EQ(session_.Uri().kind, transport::ETransportKind::HttpsTunnel);
}

}  // namespace
}  // namespace test
