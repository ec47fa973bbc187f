/*
 * Sends requests through the channel types to a test server and compares the callbacks that come
 * back. The fixture writes both kinds into `calls`: "data fine" is a piece of body, "410 gone" a
 * code with its text. Transfers make progress while `loop` runs, so a test sends first and then
 * waits with Finish or moves time with Advance. Through `onNextCall` a test acts from inside a
 * callback, for instance to cancel the request, destroy the channel or throw.
 */
#include "ipcam/http/HttpChannel.h"

#include <stdexcept>

#include "ipcam/http/CurlEasy.h"
#include "ipcam/http/ServerTest.h"

namespace ipcam {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::StartsWith;

class HttpChannelTest : public test::ServerTest {
protected:
    HttpChannelTest() {
        server.Handle("/ok", sim::HttpReply{.body = "fine"});
        server.Handle("/gone", sim::HttpReply{.status = 410, .body = "gone"});
        server.Handle("/events", [this](const auto&) { return events.Open(); });
    }

    void Create(std::string_view type, std::string_view options = {}) {
        channel = CreateHttpChannel(type, login, AuthenticationMethod::None, false, options);
        calls.clear();
    }

    void Send(const char* target, IHttpChannel::SetupFunction setup = {}) {
        channel->SendRequest(
            server.Url(target), 30s, 0s, std::move(setup), nullptr,
            [this](std::string_view bytes) { return Note("data " + std::string(bytes)); },
            [this](int code, std::string_view text) { return Note(std::to_string(code) + " " + std::string(text)); });
    }

    bool Note(std::string call) {
        calls.push_back(std::move(call));
        // The member is emptied before the action runs, so the action happens once even if it
        // sends a request that leads to further calls.
        if (const auto action = std::exchange(onNextCall, nullptr)) action();
        return false;
    }

    void Finish() {
        ASSERT_TRUE(loop.RunUntil([] { return GetCurlRequestExecutor().GetStatistics().active == 0; }));
    }

    std::unique_ptr<IHttpChannel> channel;
    std::vector<std::string> calls;
    std::function<void()> onNextCall;
};

TEST_F(HttpChannelTest, TheTypeDecidesHowBodiesAndStatusesArrive) {
    // The collecting type `cURL` makes one call, with the body if the status is accepted and with
    // the code and body if not. The continuous types pass the body on as it comes and then close
    // with an empty `data ` or, after a 410, with the bare code, even where that code is accepted.
    // `CurlContinuousEx` hands over the body of a 410 without any option.
    const struct {
        std::string_view type;
        const char* options;
        const char* target;
        std::vector<std::string> calls;
    } cases[] = {
        {"cURL", "", "/ok", {"data fine"}},
        {"cURL", "", "/gone", {"410 gone"}},
        {"cURL", "AcceptHttpCode=99,AcceptHttpCode=410", "/gone", {"data gone"}},
        {"CurlContinuous", "", "/ok", {"data fine", "data "}},
        {"CurlContinuous", "AcceptHttpCode=410", "/gone", {"data gone", "410 "}},
        {"CurlContinuousEx", "", "/gone", {"data gone", "410 "}},
    };
    for (const auto& row : cases) {
        Create(row.type, row.options);
        Send(row.target);
        Finish();
        EXPECT_EQ(calls, row.calls) << row.type << row.target;
    }
    // Type names are case-sensitive.
    EXPECT_THROW(Create("curl"), std::invalid_argument);
}

TEST_F(HttpChannelTest, ACollectedBodyIsBounded) {
    // One byte more than the limit. The transfer then ends with 23, libcurl's code for a write
    // callback that did not take the data.
    server.Handle("/body", sim::HttpReply{.body = std::string(kMaxReplyBody + 1, 'x')});
    Create(kCollectingChannel);
    Send("/body");
    Finish();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].substr(0, 3), "23 ");
}

TEST_F(HttpChannelTest, RequestDataShapesTheRequest) {
    Create(kCollectingChannel);
    // Finishes each request before it returns what the server saw, as method, header and body. All
    // requests share one channel, so the empty fields of the DELETE also show that nothing of the
    // PUT before it is left over.
    const auto sent = [this](IHttpChannel::SetupFunction setup) {
        Send("/ok", std::move(setup));
        Finish();
        const sim::HttpRequest request = server.Requests().back();
        return request.method + "|" + request.Header("x-a") + "|" + request.body;
    };

    const auto put = channel->CreatePutData();
    put->SetData("text");
    put->SetHeaders({"X-A: put"});
    EXPECT_EQ(sent([&](CURL* easy) { ApplyPutData(easy, *put); }), "PUT|put|text");
    EXPECT_EQ(sent(ApplyDelete), "DELETE||");
    const SPostText post{"a=1", channel->CreateHeaders({"X-A: post"})};
    EXPECT_EQ(sent([&](CURL* easy) { ApplyPostText(easy, post); }), "POST|post|a=1");
    const auto get = channel->CreateGetData();
    get->AddHeaders({{"X-A", "get"}});
    EXPECT_EQ(sent([&](CURL* easy) { ApplyGetData(easy, *get); }), "GET|get|");

    EXPECT_EQ(channel->GetLocalAddress(), "127.0.0.1");
    EXPECT_FALSE(channel->IsRedirected());
}

TEST_F(HttpChannelTest, APausedUploadGoesOnAfterResume) {
    server.SetLogin({.scheme = sim::LoginScheme::None});
    Create(kContinuousExChannel);
    int reads = 0;
    const auto post = channel->CreatePostData();
    // The 4 is the length of "late", the text that the read function supplies.
    post->SetHeaders({}, 4);
    post->SetReadFunction(
        [](char* buffer, std::size_t, std::size_t, void* count) -> std::size_t {
            // The first call pauses the upload without giving any data. Only a later call, made
            // possible by Resume, copies the four bytes. The count comes in through a pointer
            // because a lambda with captures cannot become a plain C function pointer.
            return ++*static_cast<int*>(count) == 1 ? CURL_READFUNC_PAUSE : std::string_view("late").copy(buffer, 4);
        },
        &reads);
    Send("/ok", [&](CURL* easy) { ApplyPostData(easy, *post); });
    ASSERT_TRUE(loop.RunUntil([&] { return reads == 1; }));

    channel->Resume();
    Finish();
    EXPECT_EQ(server.Requests().at(0).body, "late");
}

TEST_F(HttpChannelTest, ABusyChannelTellsTheRequestInFlightWhichStaysCancellable) {
    for (const auto& [type, code] : {std::pair(kContinuousChannel, "103 "), std::pair(kContinuousExChannel, "102 ")}) {
        Create(type);
        Send("/events");
        ASSERT_TRUE(loop.RunUntil([this] { return !calls.empty(); }));
        // The channel is still busy with the event stream, and this request never reaches the
        // server. After nine seconds the last call is still stream data; the tenth brings the
        // code, 103 or 102 depending on the type.
        Send("/ok");
        loop.Advance(9s);
        EXPECT_THAT(calls.back(), StartsWith("data"));
        loop.Advance(1s);
        EXPECT_EQ(calls.back(), code);

        channel->Cancel();
        EXPECT_EQ(GetCurlRequestExecutor().GetStatistics().active, 0u);
    }
    EXPECT_EQ(server.Count("/ok"), 0u);
}

TEST_F(HttpChannelTest, ARefusalByTheExecutorIsReportedLaterAndFreesTheChannel) {
    Create(kCollectingChannel);
    GetCurlRequestExecutor().SetLimits(16, 0);
    Send("/ok");
    GetCurlRequestExecutor().SetLimits(16, 16);
    // Set only after the refused Send has returned, and still in time, because the refusal is
    // reported later from the loop. The new request goes out from inside that report, so the
    // channel must already be free by then.
    onNextCall = [this] { Send("/ok"); };
    loop.Advance(10s);
    Finish();
    EXPECT_THAT(calls, ElementsAre("104 ", "data fine"));
}

TEST_F(HttpChannelTest, ACallbackMayDestroyTheChannel) {
    for (const std::string_view type : {kCollectingChannel, kContinuousChannel}) {
        for (const char* target : {"/ok", "/gone"}) {
            Create(type);
            onNextCall = [this] { channel.reset(); };
            Send(target);
            Finish();
            // On `/ok` the continuous type would normally add an empty `data `; with the channel
            // gone, that second call must not come.
            EXPECT_EQ(calls.size(), 1u);
        }
    }
}

TEST_F(HttpChannelTest, ARequestSentFromInsideACancelledOneHearsNothingOfIt) {
    // Long enough to arrive in several pieces, so more of it is outstanding when the first piece
    // triggers the cancel.
    server.Handle("/long", sim::HttpReply{.body = std::string(200'000, 'x')});
    Create(kContinuousChannel);
    onNextCall = [this] {
        channel->Cancel();
        // Note has already stored the piece that led here, so it is removed before the new request
        // adds its own calls.
        calls.clear();
        Send("/ok");
    };
    Send("/long");
    Finish();
    EXPECT_THAT(calls, ElementsAre("data fine", "data "));
}

TEST_F(HttpChannelTest, AnExceptionInsideLibcurlFailsOnlyItsRequest) {
    Create(kContinuousChannel);
    // libcurl is C code that an exception must not pass through. It is logged once and the request
    // ends with 23, after which the same channel serves the next request.
    onNextCall = [] { throw std::runtime_error("bad part"); };
    Send("/events");
    Finish();
    EXPECT_THAT(calls.back(), StartsWith("23 "));
    EXPECT_EQ(host.CountLogs("bad part"), 1);

    Send("/ok");
    Finish();
    EXPECT_EQ(calls.back(), "data ");
}

}  // namespace
}  // namespace ipcam
