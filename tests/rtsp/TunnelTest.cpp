#include <fmt/core.h>
#include <gmock/gmock.h>

#include "common/Text.h"
#include "rtsp/tunnel/CurlTransport.h"
#include "rtsp/tunnel/TunnelChannels.h"
#include "rtsp/tunnel/TunnelRequests.h"
#include "support/EventLoop.h"
#include "support/ScriptedSockets.h"

namespace transport {
namespace {

using namespace std::literals;
using namespace testing;
using test::ScriptedConnection;

TEST(TunnelTexts, AStatusLineNeedsTwoBlanksAndItsLineEnd) {
    using ipcam::ParseResponseStatus;
    using Status = ipcam::ResponseStatus;
    EXPECT_EQ(ParseResponseStatus("HTTP/1.1 404 Not Found\r\nX"),
              (Status{Status::Protocol::Http, Status::Version::V1_1, 404, "Not Found"}));
    EXPECT_EQ(ParseResponseStatus("RTSP/1.0 200 \r\n"),
              (Status{Status::Protocol::Rtsp, Status::Version::V1_0, 200, ""}));
    for (const char* line : {"HTTP/1.0 200\r\n", "HTTP/1.0 200 OK\n", "HTTP/1.0  200 OK\r\n", ""}) {
        EXPECT_EQ(ParseResponseStatus(line).code, 0) << line;
    }
}

TEST(TunnelTexts, TheUrlAlwaysNamesItsPortAndTheCookieIsAUuid) {
    KmContentStreamUri uri{{.host = "h", .path = "a b", .kind = ETransportKind::HttpsTunnel}};
    EXPECT_EQ(BuildTunnelUrl(uri, true), "https://h:443/a%20b");
    uri.port = "81";
    EXPECT_EQ(BuildTunnelUrl(uri, false), "http://h:81/a%20b");
    uri.port = "x";
    EXPECT_EQ(BuildTunnelUrl(uri, false), "");
    uri.tunnelPort = 8080;
    EXPECT_EQ(BuildTunnelUrl(uri, false), "http://h:8080/a%20b");
    EXPECT_EQ(MakeSessionCookie({}), "AAAAAAAAQACAAAAAAAAAAA");
}

class Tunnel : public Test, protected ITransportListener {
protected:
    static constexpr const char* kChallenge =
        "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\n"
        "www-authenticate: Digest realm=\"r\", nonce=\"n\", qop=\"auth\"\r\nContent-Length: 0\r\n\r\n";

    Tunnel() {
        loop.process = [this](const auto& descriptors) { tunnel->Perform(descriptors); };
    }

    void OnBytes(KORVELPI::ByteSpan piece) override { bytes += KORVELPI::AsText(piece); }
    void OnStatus(EConnectionStatus status, EConnectionErrorCode) override {
        constexpr std::array kNames{"Idle", "Connecting", "Challenged", "Ready", "Refused", "Lost"};
        events.push_back(kNames.at(static_cast<std::size_t>(status)));
    }
    void OnError(int code, const std::string& text) override { events.push_back(fmt::format("{} {}", code, text)); }
    void OnConnectFailed(int, const std::string&) override { ADD_FAILURE(); }

    /// Takes what has come up to and with `end`.
    std::string Read(ScriptedConnection& connection, std::string_view end = "\r\n\r\n") {
        EXPECT_TRUE(loop.RunUntil([&] { return KORVELPI::Contains(connection.Received(), end); }));
        const std::string text = connection.Received().substr(0, connection.Received().find(end) + end.size());
        connection.Received().erase(0, text.size());
        return text;
    }

    std::string Accept(ScriptedConnection& connection) {
        std::optional<ScriptedConnection> accepted;
        EXPECT_TRUE(loop.RunUntil([&] { return (accepted = server.Accept()).has_value(); }));
        connection = std::move(accepted.value());
        return Read(connection);
    }

    /// Returns the GET.
    std::string Connect() {
        KmContentStreamUri uri;
        uri.ParseStreamAddress(fmt::format("rtsph://joe:secret@127.0.0.1:{}/live?x=1", server.Port()));
        events.clear();
        tunnel.emplace(uri, options, false);
        tunnel->Connect(*this);
        return Accept(get);
    }

    void Answer(std::string_view reply) {
        get.Write(reply);
        AwaitEvents(events.size() + 1);
    }

    void Open() {
        Connect();
        Answer("HTTP/1.0 200 OK\r\n\r\n");
        ASSERT_TRUE(tunnel->SendRequest("one"));
        Accept(post);
        ASSERT_EQ(Read(post, "b25l"), "b25l");
    }

    void AwaitEvents(std::size_t count) {
        ASSERT_TRUE(loop.RunUntil([&] { return events.size() >= count; }));
    }

    test::EventLoop loop;
    test::ScriptedListener server;
    ScriptedConnection get;
    ScriptedConnection post;
    Options options{.userAgent = "Agent"};
    std::vector<std::string> events;
    std::string bytes;
    std::optional<CurlTransport> tunnel;
};

std::string CookieLine(const std::string& request) {
    return request.substr(request.find("x-sessioncookie"), "x-sessioncookie: \r\n"s.size() + 22);
}

TEST_F(Tunnel, BothRequestsHaveTheirHeadersAndOneCookie) {
    options.http10 = true;
    const std::string request = Connect();
    EXPECT_EQ(request,
              "GET /live?x=1 HTTP/1.0\r\nConnection: keep-alive\r\nUser-Agent: Agent\r\nCSeq: 1\r\n" +
                  CookieLine(request) +
                  "Accept: application/x-rtsp-tunnelled\r\nPragma: no-cache\r\nCache-Control: no-cache\r\n\r\n");
    EXPECT_FALSE(tunnel->SendRequest("too early"));
    Answer("RTSP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nnot cut by its length");
    ASSERT_TRUE(loop.RunUntil([&] { return bytes == "not cut by its length"; }));

    tunnel->SendRequest("PLAY");
    tunnel->SendInterleaved(1, KORVELPI::AsBytes("report"));
    // The empty ones keep libcurl's own away, and the repeated ones go out twice.
    EXPECT_EQ(Accept(post),
              "POST /live?x=1 HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Length: 32767\r\n"
              "Expires: Sun, 9 Jan 1972 00:00:00 GMT\r\nPragma: no-cache\r\nCache-Control: no-cache\r\nCSeq: 1\r\n"
              "User-Agent: Ostra/24.03.04 (LIVE555 Streaming Media v2016.11.28)\r\n" +
                  CookieLine(request) +
                  "Content-Type: application/x-rtsp-tunnelled\r\nPragma: no-cache\r\nCache-Control: no-cache\r\n"
                  "Expires: Sun, 9 Jan 1972 00:00:00 GMT\r\n\r\n");
    EXPECT_EQ(Read(post, "cmVwb3J0"), "UExBWQ==JAEABg==cmVwb3J0");
    EXPECT_NE(CookieLine(Connect()), CookieLine(request));
}

TEST_F(Tunnel, ThePostAnswersTheGetsDigestChallengeThoughBasicCameFirst) {
    Connect();
    Answer(kChallenge);
    EXPECT_THAT(Read(get), HasSubstr("Authorization: Digest"));
    Answer("HTTP/1.1 200 OK\r\n\r\n");
    EXPECT_THAT(events, ElementsAre("Challenged", "Ready"));

    tunnel->SendRequest("one");
    EXPECT_THAT(Accept(post), AllOf(HasSubstr("Authorization: Digest username=\"joe\""), HasSubstr("uri=\"/live?x=1\""),
                                    HasSubstr("nc=00000002"), Not(HasSubstr("Basic"))));
    EXPECT_EQ(Read(post, "b25l"), "b25l");
}

TEST_F(Tunnel, ASecondChallengeIsARefusal) {
    Connect();
    Answer(kChallenge);
    Read(get);
    Answer(kChallenge);
    EXPECT_THAT(events, ElementsAre("Challenged", "Refused", "401 Unauthorized"));
}

TEST_F(Tunnel, OnlyARedirectToHttpsNamesAPortAndEveryOtherAnswerIsAnError) {
    const struct {
        const char* reply;
        const char* event;
        std::uint16_t port;
    } cases[] = {
        {"301 Moved\r\nlocation: https://elsewhere:8443/x", "301 Moved", 8443},
        {"307 Away\r\nLocation:https://elsewhere", "307 Away", 443},
        {"302 Found\r\nLocation: http://elsewhere/", "302 Curl Transport Get Response : Found", 0},
        {"301 Moved", "301 Curl Transport Get Response : Moved", 0},
        {"404 Not Found", "404 Curl Transport Get Response : Not Found", 0},
    };
    for (const auto& [reply, event, port] : cases) {
        Connect();
        Answer("HTTP/1.1 "s + reply + "\r\nConnection: close\r\n\r\nan error page");
        EXPECT_THAT(events, ElementsAre(event));
        EXPECT_EQ(tunnel->RedirectPort(), port);
        EXPECT_EQ(tunnel->IsSecure(), port != 0);
    }
    EXPECT_EQ(bytes, "");
}

// Below 3000 lie the statuses and the session's own codes, such as its connect time-out 28, which restarts a device.
TEST_F(Tunnel, AFailedTransferReportsACodeOfTheTunnelsOwn) {
    const struct {
        const char* reply;
        bool close;
        const char* event;
    } cases[] = {
        {"", true, "3052 Empty reply from server"},
        {"HTTP/1.1 200\r\n\r\n", false, "3008 Curl Transport Get Response : "},
    };
    for (const auto& [reply, close, event] : cases) {
        Connect();
        get.Write(reply);
        if (close) get = ScriptedConnection();
        AwaitEvents(1);
        EXPECT_THAT(events, ElementsAre(event)) << reply;
    }

    KmContentStreamUri uri;
    uri.ParseStreamAddress("rtsph://127.0.0.1/live");
    uri.port = "x";
    events.clear();
    tunnel.emplace(uri, options, false);
    tunnel->Connect(*this);
    AwaitEvents(1);
    EXPECT_THAT(events, ElementsAre("3003 Invalid port"));
}

TEST_F(Tunnel, TheEndOfTheGetOrARefusedPostLosesTheTunnelAfterItsLastBytes) {
    Open();
    get.Write("last");
    get = ScriptedConnection();
    AwaitEvents(2);
    EXPECT_THAT(events, ElementsAre("Ready", "Lost"));
    EXPECT_EQ(bytes, "last");

    Open();
    post.Write("HTTP/1.0 403 Forbidden\r\n\r\n");
    AwaitEvents(3);
    EXPECT_THAT(events, ElementsAre("Ready", "403 HTTP/1.0 403 Forbidden", "Lost"));
}

TEST_F(Tunnel, APostThatEndsInGoodOrderIsFollowedByAnother) {
    Open();
    post.Write("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n");
    // libcurl notices the end only when it has something to send.
    std::optional<ScriptedConnection> second;
    ASSERT_TRUE(loop.RunUntil([&] {
        tunnel->SendRequest("two");
        return (second = server.Accept()).has_value() || events.size() > 1;
    }));
    ASSERT_THAT(events, ElementsAre("Ready"));
    EXPECT_THAT(Read(*second), AllOf(StartsWith("POST /live"), HasSubstr("x-sessioncookie")));
    EXPECT_EQ(Read(*second, "dHdv"), "dHdv");
}

TEST_F(Tunnel, TheUploadOutlastsEveryDeclaredLength) {
    Open();
    const std::string packet(48000, 'x');
    std::size_t uploaded = 0;
    EXPECT_TRUE(loop.RunUntil([&] {
        tunnel->SendInterleaved(0, KORVELPI::AsBytes(packet));
        uploaded += std::exchange(post.Received(), {}).size();
        return uploaded > 10'500'000;
    }));
}

TEST_F(Tunnel, ReportsAreNotPostedWhenSwitchedOffUnlessThereIsABackchannel) {
    options.postReceiverReports = false;
    for (const bool backchannel : {false, true}) {
        options.backchannelAudio = backchannel;
        Open();
        EXPECT_EQ(tunnel->SendInterleaved(1, KORVELPI::AsBytes("report")), backchannel);
    }
}

TEST_F(Tunnel, WhatWasSentJustBeforeClosingStillArrives) {
    Open();
    tunnel->SendRequest("TEARDOWN");
    tunnel->ResetTransport();
    EXPECT_EQ(Read(post, "="), "VEVBUkRPV04=");
    loop.Advance(1s);
    EXPECT_TRUE(loop.RunUntil([&] { return get.Received().empty() && get.Ended(); }));
    EXPECT_THAT(events, ElementsAre("Ready"));
}

}  // namespace
}  // namespace transport
