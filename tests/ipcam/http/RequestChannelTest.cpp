/*
 * Sends requests from a session through the libcurl channel to a simulated camera with Digest
 * login. Both ends are checked: the reply as the completion sees it and the request as the server
 * recorded it. One channel serves a whole test, so methods, headers, write targets and login state
 * that carry over from one request to the next are part of what is tested.
 */
#include "ipcam/http/RequestChannel.h"

#include <optional>

#include "ipcam/http/HttpSession.h"
#include "ipcam/http/IoService.h"
#include "ipcam/http/ServerTest.h"
#include "support/TempDir.h"

namespace ipcam {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using Option = EChannelOption;
using testing::AllOf;
using testing::HasSubstr;
using testing::Not;

class RequestChannelTest : public test::ServerTest {
protected:
    RequestChannelTest() {
        // The zero byte catches code that treats the body as a C string, which would keep one byte
        // of three. The colon in the header value catches a split at the wrong colon.
        server.Handle("/ok", sim::HttpReply{.body = "a\0b"s, .headers = {{"X-Unit", "7: 8"}}});
        session.ResetQueue(server.Url());
    }

    /// The reply's body is copied to `body`.
    HttpResponseData Fetch(KORVELPI::SHttpRequest request) {
        std::optional<HttpResponseData> reply;
        session.Add("Test", std::move(request), [&](const HttpResponseData& response) {
            body = response.body;
            reply = response;
            return true;
        });
        // A completion must not run from inside Add, so there can be no reply before the loop has
        // run.
        EXPECT_FALSE(reply);
        EXPECT_TRUE(loop.RunUntil([&] { return reply.has_value(); }));
        // If the loop gave up waiting, a default reply lets the test go on to its own expectations
        // instead of throwing here.
        return reply.value_or(HttpResponseData());
    }

    std::shared_ptr<CurlHttpRequestChannel> channel =
        std::make_shared<CurlHttpRequestChannel>(KORVELPI::GetIoService(), false);
    KORVELPI::CHttpSession session{channel, login};
    std::string body;
};

TEST_F(RequestChannelTest, AReplyArrivesWithExactlyItsBytes) {
    const HttpResponseData reply = Fetch({"ok"});
    EXPECT_EQ(reply.Result(), 200);
    EXPECT_EQ(body, "a\0b"s);
    EXPECT_THAT(reply.headers, testing::Contains(std::pair("X-Unit"s, "7: 8"s)));
    EXPECT_EQ(session.GetLocalAddress(), "127.0.0.1");
    EXPECT_EQ(loop.deltas, 1);

    Fetch({"ok"});
    // Two requests and a single challenge: the second one reuses the login of the first.
    EXPECT_EQ(server.Challenged().size(), 1u);
}

TEST_F(RequestChannelTest, TheLocalAddressIsKnownWhileTheNextRequestStarts) {
    Fetch({"ok"});
    loop.Advance(1min);
    session.Add("Test", {"ok"}, [](const HttpResponseData&) { return false; });
    // The loop has not run since the request was added, so the address must come from the earlier
    // connection.
    EXPECT_EQ(session.GetLocalAddress(), "127.0.0.1");
}

TEST_F(RequestChannelTest, FailuresAreClassifiedAndLeaveNothingBehind) {
    // One byte more than the limit is enough for the reply to end as a write error.
    server.Handle("/huge", sim::HttpReply{.body = std::string(kMaxReplyBody + 1, 'x')});
    server.Fail("/hang", sim::Fault::Hang());

    const HttpResponseData huge = Fetch({"huge"});
    EXPECT_EQ(huge.connectionStatus, EConnectionStatus::WriteError);
    EXPECT_EQ(huge.Result(), 1);
    EXPECT_EQ(Fetch({"ok"}).errorText, "");
    // The same channel now delivers a whole body, so nothing of the oversized reply has stayed
    // behind.
    EXPECT_EQ(body, "a\0b"s);
    EXPECT_EQ(Fetch({"missing"}).httpStatus, 404);
    EXPECT_EQ(Fetch({"hang", {{Option::Timeout, 1s}}}).connectionStatus, EConnectionStatus::Timeout);

    server.Stop();
    const HttpResponseData refused = Fetch({"ok", {{Option::Timeout, 30s}}});
    EXPECT_EQ(refused.connectionStatus, EConnectionStatus::FailedToConnect);
    EXPECT_EQ(refused.httpStatus, 0);
    EXPECT_EQ(refused.hostStatus, 2);
    EXPECT_NE(refused.errorText, "");

    session.ResetQueue("file:///");
    // The path exists on the machine, so it is the scheme that gets refused and not a missing
    // file.
    EXPECT_EQ(Fetch({"dev/null"}).curlCode, CURLE_UNSUPPORTED_PROTOCOL);
}

TEST_F(RequestChannelTest, EachMethodReplacesTheOneBeforeAndSurvivesTheLoginChallenge) {
    // A method stays until another replaces it: the second row sets only a timeout, yet the PUT is
    // repeated with its body. The view row covers four characters of a longer text, so the length
    // has to come from the view and not from a terminator.
    const struct {
        Option option;
        std::any value;
        const char* method;
        const char* body;
    } steps[] = {
        {Option::PutString, "put me"s, "PUT", "put me"},
        {Option::Timeout, 20s, "PUT", "put me"},
        {Option::PostString, "a=1"s, "POST", "a=1"},
        {Option::PostString, ""s, "POST", ""},
        {Option::PatchString, "patch"s, "PATCH", "patch"},
        {Option::Delete, {}, "DELETE", ""},
        {Option::PostStringView, std::string_view("view, no more", 4), "POST", "view"},
        {Option::PutString, ""s, "GET", ""},
    };
    for (const auto& step : steps) {
        // Every step is therefore challenged first, and the method and body have to be sent again
        // with the new login.
        server.SetLogin({});  // A new nonce, as after a restart.
        loop.Advance(30s);
        ASSERT_EQ(Fetch({"ok", {{step.option, step.value}}}).Result(), 200) << step.method;
        EXPECT_EQ(server.Requests().back().method, step.method);
        EXPECT_EQ(server.Requests().back().body, step.body);
    }
}

TEST_F(RequestChannelTest, AFormCarriesValuesAndFiles) {
    using Kind = HttpFormField::Kind;
    const test::TempDir directory;
    test::WriteFile("logo.txt", "from the file");
    const HttpMultiPart form = {
        {{Kind::Name, "note"}, {Kind::Contents, "a value"}},
        {{Kind::Name, "logo"}, {Kind::FileName, "logo.txt"}, {Kind::ContentType, "text/x-logo"}},
        {{Kind::Name, "incomplete"}},
    };
    ASSERT_EQ(Fetch({"ok", {{Option::MultiPartPost, form}}}).Result(), 200);
    EXPECT_THAT(server.Requests().back().body, AllOf(HasSubstr("a value"), HasSubstr("from the file"),
                                                     HasSubstr("text/x-logo"), Not(HasSubstr("incomplete"))));
}

TEST_F(RequestChannelTest, HeadersStayUntilTheyAreRemoved) {
    Fetch({"ok", {{Option::AddHeader, "X-A: 1"s}}});
    Fetch({"ok", {{Option::AddHeader, "X-B: 2"s}}});
    // The second request carries both headers, so the values 1 and 2 join to 12.
    EXPECT_EQ(server.Requests().back().Header("x-a") + server.Requests().back().Header("x-b"), "12");
    Fetch({"ok", {{Option::AddHeader, ""s}}});
    EXPECT_EQ(server.Requests().back().Header("x-a"), "");

    // The option is known but does not take a plain int, whereas the one below is not supported by
    // this channel at all. The two cases give different results.
    EXPECT_EQ(channel->SetOption(Option::ConnectTimeout, 5), EOptionResult::WrongType);
    EXPECT_EQ(channel->SetOption(Option::Host, "cam"s), EOptionResult::Unsupported);
}

TEST_F(RequestChannelTest, TheBodyCanGoToAHandlerOrAFile) {
    std::string handled;
    // While a handler takes the bytes, the reply itself carries no body.
    Fetch({"ok", {{Option::CustomWriteHandler, CustomWriteHandler([&](auto bytes) { handled += bytes; })}}});
    EXPECT_EQ(handled, "a\0b"s);
    EXPECT_EQ(body, "");

    const test::TempDir directory;
    std::FILE* const file = std::fopen("reply", "we");
    Fetch({"ok", {{Option::DownloadFile, file}}});
    // The test owns the file. Closing it also writes out what is still buffered, so it must come
    // before the file is read.
    std::fclose(file);
    EXPECT_EQ(test::ReadFile("reply"), "a\0b"s);

    // Get has to end the download, whose file is closed by now, and bring the body back to the
    // reply.
    Fetch({"ok", {{Option::Get, {}}}});
    EXPECT_EQ(body, "a\0b"s);
}

TEST_F(RequestChannelTest, ARequestThatTheExecutorRefusesCompletesAsClosed) {
    // With no room for any transfer the request must still complete, or the session would wait for
    // it forever. Once the limit is raised, the same channel works again.
    GetCurlRequestExecutor().SetLimits(16, 0);
    EXPECT_EQ(Fetch({"ok"}).connectionStatus, EConnectionStatus::Closed);
    GetCurlRequestExecutor().SetLimits(16, 16);
    EXPECT_EQ(Fetch({"ok"}).Result(), 200);
}

TEST_F(RequestChannelTest, ALateCancelLeavesOtherChannelsAlone) {
    Fetch({"ok"});
    KORVELPI::CHttpSession other(SDeviceEndpoint::Configured(), login);
    other.ResetQueue(server.Url());
    int status = 0;
    other.Add("Test", {"ok"}, [&](const HttpResponseData& response) { return (status = response.httpStatus) != 0; });
    // The request of this channel has already finished, so the cancel must not hit the one that
    // the other session has in flight.
    channel->Cancel();
    EXPECT_TRUE(loop.RunUntil([&] { return status == 200; }));
}

TEST_F(RequestChannelTest, ResetEndsTheRequestAndForgetsTheLogin) {
    channel->SetOption(Option::ResponseHandler, HttpResponseHandler([](const auto&) { return true; }));
    // The request goes out without the session, so nothing but the reset can end it.
    channel->Send(server.Url("/ok"));
    channel->Reset();
    EXPECT_EQ(GetCurlRequestExecutor().GetStatistics().active, 0u);
    // The session was created with a valid login, so a 401 shows that the reset made the channel
    // forget it.
    EXPECT_EQ(Fetch({"ok"}).httpStatus, 401);
    EXPECT_EQ(loop.deltas, 1);
}

}  // namespace
}  // namespace ipcam
