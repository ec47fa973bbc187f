#include "platform/rtsp/RtspClient.h"

#include <fmt/core.h>
#include <gmock/gmock.h>

#include <deque>

#include "common/Text.h"
#include "platform/rtsp/SocketTransport.h"
#include "support/EventLoop.h"
#include "support/ScriptedCamera.h"

namespace transport {
namespace {

using namespace std::literals;
using namespace testing;
using KORVELPI::AsText;
using test::Interleaved;
using test::ScriptedCamera;
using Packet = ScriptedCamera::Packet;

class Client : public Test {
protected:
    Client() {
        uri.ParseStreamAddress(fmt::format("rtspt://joe:secret@127.0.0.1:{}/live", camera.Port()));
        loop.fill = [this](auto& descriptors) {
            camera.Serve();
            if (client) client->FdSet(descriptors);
        };
        loop.process = [this](const auto& descriptors) {
            if (client) client->Perform(descriptors);
        };
    }

    template <typename Transport = StreamsockTransport>
    void Create() {
        client = TransportRTSPClient::Create(std::make_unique<Transport>(uri), options,
                                             {.onStatus = [this](auto status, auto) { statuses.push_back(status); }});
    }

    TransportRTSPClient::ResponseHandler Note() {
        return [this](int code, const std::string& text) { result = {code, text}; };
    }

    int Await(bool sent) {
        result.reset();
        EXPECT_TRUE(sent && loop.RunUntil([this] { return result.has_value(); }));
        return result.value().first;
    }

    void SetUpTracks() {
        ASSERT_EQ(Await(client->SendDescribeCommand(Note())), 0);
        session = client->CreateMediaSession(result->second);
        for (MediaSubsession& track : session->Subsessions()) {
            ASSERT_TRUE(track.Initiate());
            track.StartReading([this](const ReceivedFrame& frame) { seen.emplace_back(AsText(frame.data)); });
            ASSERT_EQ(Await(client->SendSetupCommand(track, Note(), play.rateControl)), 0);
        }
    }

    void Play() {
        SetUpTracks();
        ASSERT_EQ(Await(client->SendPlayCommand(play, Note())), 0);
    }

    /// The next requests get these texts for an answer.
    void Script(std::deque<std::string> replies) {
        camera.intercept = [this, replies](const std::string&) mutable {
            if (replies.empty()) return false;
            camera.Write(replies.front());
            replies.pop_front();
            return true;
        };
    }

    void AwaitSeen(std::size_t count) {
        ASSERT_TRUE(loop.RunUntil([&] { return seen.size() >= count; }));
    }

    test::EventLoop loop;
    ScriptedCamera camera;
    KmContentStreamUri uri;
    Options options;
    PlayParameters play;
    std::optional<std::pair<int, std::string>> result;
    std::vector<EConnectionStatus> statuses;
    std::vector<std::string> seen;
    TransportMediaSession* session = nullptr;
    TransportRTSPClient::Handle client;
};

std::string Challenge(std::string_view parameters) {
    return fmt::format("RTSP/1.0 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"r\", {}\r\n\r\n", parameters);
}

TEST_F(Client, PlaysFromACameraThatBendsTheStandard) {
    const std::string sdp = "a=control:*\n"s + ScriptedCamera::kVideoTrack;
    Script({"RTSP/1.0 200 OK\r\nCSeq: 77\r\n\r\n" +
                fmt::format("RTSP/1.0 200 OK\r\nContent-Base: rtsp://cam/base/\r\nContent-Length: {}\r\n\r\n{}",
                            sdp.size(), sdp),
            "RTSP/1.0 200 OK\r\nSession: 42 ;\r\nTransport: RTP/AVP/TCP; interleaved=6-7;\r\n\r\n",
            Interleaved(0, Packet{.payload = "\x61unknown"}.Bytes()) +
                Interleaved(6, Packet{.payload = "\x61p"}.Bytes()) +
                "junk\r\nRTSP/1.0 200 OK\r\nRTP-Info: url=x;seq=9999;rtptime=-1\r\n\r\n"});
    Create();
    Play();
    EXPECT_THAT(seen, ElementsAre("\x61p"));
    EXPECT_EQ(client->SessionTimeout(), 60s);

    client.reset();
    camera.Serve();
    EXPECT_THAT(camera.Requests(),
                ElementsAre(StartsWith(fmt::format("DESCRIBE rtsp://127.0.0.1:{}/live RTSP/1.0\r\n", camera.Port())),
                            StartsWith("SETUP rtsp://cam/base/video "), StartsWith("PLAY rtsp://cam/base/ "),
                            AllOf(StartsWith("TEARDOWN rtsp://cam/base/ "), HasSubstr("\r\nSession: 42\r\n"))));
}

TEST_F(Client, ANewNonceIsAnsweredMidSessionButAWrongPasswordOnlyOnce) {
    Script({Challenge("nonce=\"first\"")});
    Create();
    Play();
    EXPECT_EQ(camera.Count("nonce=\"first\""), 3);

    Script({Challenge("nonce=\"second\""), Challenge("nonce=\"third\", stale=TRUE")});
    EXPECT_EQ(Await(client->SendGetParameterCommand(Note())), 0);
    EXPECT_THAT(camera.Requests().back(), HasSubstr("nonce=\"third\""));

    Script({Challenge("nonce=\"a\""), Challenge("nonce=\"b\"")});
    EXPECT_EQ(Await(client->SendSetParameterCommand(Note())), 401);
    EXPECT_EQ(result->second, "401 Unauthorized");
    EXPECT_EQ(camera.Count("secret"), 0);
}

TEST_F(Client, ACameraThatHangsUpAfterItsChallengeIsAnsweredOnANewConnection) {
    camera.intercept = [this](const std::string& request) {
        if (KORVELPI::Contains(request, "Authorization")) return false;
        camera.Write(Challenge("nonce=n"));
        camera.Hangup();
        return true;
    };
    Create();
    EXPECT_EQ(Await(client->SendOptionsCommand(Note())), 0);
    EXPECT_TRUE(client->GetParameterListed());
    EXPECT_THAT(statuses, Each(EConnectionStatus::Ready));
}

TEST_F(Client, UnansweredKeepAlivesDoNotGetInTheWay) {
    camera.statuses["GET_PARAMETER rtsp"] = ScriptedCamera::kSilence;
    Create();
    Play();
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(client->SendGetParameterCommand());
    EXPECT_EQ(Await(client->SendTeardownCommand(Note())), 0);
    client.reset();
    camera.Serve();
    EXPECT_EQ(camera.Count("TEARDOWN"), 1);
}

TEST_F(Client, TheBackchannelIsAskedForUntilTheCameraRefusesIt) {
    options.backchannelAudio = true;
    camera.statuses["Require: www.onvif.org/ver20/backchannel"] = 551;
    Create();
    Play();
    EXPECT_EQ(camera.Count("DESCRIBE"), 2);
    EXPECT_EQ(camera.Count("Require"), 1);
}

TEST_F(Client, BackchannelAudioWaitsForPlayAndGoesOutAtItsOwnPace) {
    struct : FramedSource {
        std::optional<OutgoingFrame> NextFrame() override {
            if (Ended()) return std::nullopt;
            return OutgoingFrame{KORVELPI::AsBytes("abcd").subspan(2 * given++, 2), {}, 100ms};
        }
        bool Ended() const override { return given == 2; }
        std::size_t given = 0;
    } source;
    bool ended = false;
    camera.tracks += ScriptedCamera::kTalkTrack;
    KORVELPI::Clock::Freeze(KORVELPI::Clock::Wall());
    Create();
    SetUpTracks();
    session->Subsessions()[1].StartPlaying(source, [&] { ended = true; });
    loop.Pass();
    EXPECT_EQ(source.given, 0);

    Await(client->SendPlayCommand(play, Note()));
    loop.Advance(99ms);
    EXPECT_EQ(source.given, 1);
    loop.Advance(101ms);
    EXPECT_TRUE(ended);
    ASSERT_TRUE(loop.RunUntil([&] { return camera.Frames().size() == 2; }));
    EXPECT_THAT(camera.Frames(), ElementsAre(AllOf(StartsWith("$\2"), EndsWith("ab")), EndsWith("cd")));
}

TEST_F(Client, AReplayAsksForItsRangeAndGivesEachExtensionBeforeItsPayload) {
    play = {.start = KORVELPI::WallTime(1'767'225'600s),
            .end = KORVELPI::WallTime(1'767'225'900s),
            .speed = 2,
            .rateControl = false};
    Create();
    Play();
    EXPECT_EQ(camera.Count("\r\nRequire: onvif-replay\r\n"), 2);
    EXPECT_THAT(
        camera.Requests().back(),
        EndsWith("\r\nRange: clock=20260101T000000Z-20260101T000500Z\r\nSpeed: 2.000\r\nRate-Control: no\r\n\r\n"));

    session->Subsessions()[0].SetExtensionHandler(
        [this](const auto& extension) { seen.emplace_back(AsText(extension.data)); });
    camera.Send({.payload = "\x61p", .extension = "\xAB\xAC\0\1time"s});
    AwaitSeen(2);
    EXPECT_THAT(seen, ElementsAre("\xAB\xAC\0\1time"s, "\x61p"));
}

TEST_F(Client, ReceiverReportsGoOutUnlessSwitchedOff) {
    camera.tracks += ScriptedCamera::kAudioTrack;
    Create();
    Play();
    session->Subsessions()[0].SetReceiverReports(false);
    KORVELPI::Clock::Freeze(KORVELPI::Clock::Wall());
    for (std::size_t round = 1; round <= 2; ++round) {
        loop.Advance(5s);
        for (const std::size_t track : {0, 1}) camera.SendPayloads({"\x61p"}, track);
        AwaitSeen(2 * round);
    }
    Await(client->SendOptionsCommand(Note()));
    EXPECT_THAT(camera.Frames(), ElementsAre(StartsWith("$\3\0\x34\x81\xC9"s)));
}

TEST_F(Client, UdpTakesPacketsFromTheCameraOnlyAndGivesUpOnAMissingOne) {
    Create<GroupsockTransport>();
    Play();
    EXPECT_EQ(camera.UdpPort() % 2, 0);
    const std::string large = "\x61" + std::string(20000, 'x');
    camera.Send({.sequence = 1, .payload = "\x61p"});
    test::SendDatagram(camera.UdpPort(), Packet{.sequence = 2, .payload = "\x61intruder"}.Bytes(), "127.0.0.2");
    camera.Send({.sequence = 3, .payload = large});  // Shows that this camera needs larger reads.
    camera.Send({.sequence = 4, .payload = "\x61q"});
    AwaitSeen(2);
    camera.Send({.sequence = 5, .payload = large});
    AwaitSeen(3);
    EXPECT_THAT(seen, ElementsAre("\x61p", "\x61q", large));
}

TEST_F(Client, MayBeLetGoInsideACallbackAndThenCallsNoMore) {
    for (const bool udp : {false, true}) {
        udp ? Create<GroupsockTransport>() : Create();
        Play();
        int calls = 0;
        session->Subsessions()[0].StartReading([&](const ReceivedFrame&) {
            client.reset();
            ++calls;
        });
        camera.SendPayloads({"\x78\0\2\x67s\0\2\x68p"s, "\x61p"});
        ASSERT_TRUE(loop.RunUntil([&] { return camera.Count("TEARDOWN") == 1 + udp; }));
        EXPECT_EQ(calls, 1);
    }
    Create();
    client->SendOptionsCommand([this](int, const std::string&) { client.reset(); });
    client->SendOptionsCommand(Note());
    result.reset();
    ASSERT_TRUE(loop.RunUntil([&] { return !client; }));
    EXPECT_FALSE(result);
}

TEST_F(Client, AClosedConnectionIsLostWithoutASignal) {
    Create();
    Play();
    camera.Hangup();
    for (int i = 0; i < 3; ++i) client->SendGetParameterCommand();
    ASSERT_TRUE(loop.RunUntil([&] { return statuses.size() == 2; }));
    EXPECT_EQ(statuses.back(), EConnectionStatus::Lost);
    EXPECT_FALSE(client->SendTeardownCommand());
}

TEST_F(Client, AFailedConnectionReachesTheHandlerAsANegativeCode) {
    uri.SetPort(1);
    Create();
    EXPECT_EQ(Await(client->SendOptionsCommand(Note())), -ECONNREFUSED);
    uri.host.clear();
    Create();
    EXPECT_EQ(Await(client->SendOptionsCommand(Note())), -EHOSTUNREACH);
}

TEST_F(Client, ANameIsLookedUpAsideAndALookUpMayBeAbandoned) {
    Resolver numeric("[::1]");
    ASSERT_THAT(numeric.Addresses(), SizeIs(1));
    EXPECT_EQ(numeric.Addresses()[0].HostText(), "::1");
    for (int i = 0; i < 5; ++i) Resolver abandoned("localhost");

    uri.host = "localhost";
    Create();
    EXPECT_EQ(Await(client->SendOptionsCommand(Note())), 0);
}

}  // namespace
}  // namespace transport
