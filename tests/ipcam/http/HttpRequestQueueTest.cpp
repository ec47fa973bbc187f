/*
 * Drives a session's request queue through a scripted channel, so no network is involved and a
 * reply comes only when the test gives it. Completions and the idle function append to one shared
 * list of calls, which lets a test check replies, closures and the idle notice as a single
 * sequence. The channel's own list of sent URLs shows separately what the queue let out.
 */
#include "ipcam/http/HttpRequestQueue.h"

#include <gmock/gmock.h>

#include <stdexcept>

#include "ipcam/http/HttpSession.h"
#include "ipcam/http/ScriptedChannel.h"
#include "support/EventLoop.h"

namespace KORVELPI {
namespace {

using namespace std::chrono_literals;
using ipcam::HttpResponseData;
using testing::ElementsAre;

class HttpRequestQueueTest : public testing::Test {
protected:
    HttpRequestQueueTest() {
        session->ResetQueue("http://cam/");
        session->SetIdleFunction([this] { calls.push_back("idle"); });
    }

    void Add(
        const std::string& url, std::function<void()> then = [] {}) {
        session->Add("Test", {url}, [this, then](const HttpResponseData& response) {
            const bool closed = response.connectionStatus == ipcam::EConnectionStatus::Closed;
            calls.push_back((closed ? "closed " : "") + response.effectiveUrl);
            then();
            return true;
        });
    }

    bool Answer() { return channel->Answer({.httpStatus = 200}); }

    std::vector<std::string> calls;
    std::shared_ptr<test::ScriptedChannel> channel = std::make_shared<test::ScriptedChannel>();
    std::unique_ptr<CHttpSession> session = std::make_unique<CHttpSession>(channel, ipcam::SDeviceCredentials());
};

TEST_F(HttpRequestQueueTest, OneRequestIsInFlightAndNoneIsSentFromInsideACompletion) {
    Add("a");
    // The completion of b adds c, yet two URLs (a and b) are all that has been sent at that point.
    // The queue sends c after the completion has returned.
    Add("b", [this] {
        Add("c");
        EXPECT_EQ(channel->sent.size(), 2u);
    });
    EXPECT_THAT(channel->sent, ElementsAre("http://cam/a"));

    for (int i = 0; i < 3; ++i) EXPECT_TRUE(session->IsBusy() && Answer());
    // Both operands have to be false, so a surplus reply is given as well, and the handler must
    // turn it down without adding a call.
    EXPECT_FALSE(session->IsBusy() || Answer());
    EXPECT_THAT(calls, ElementsAre("http://cam/a", "http://cam/b", "http://cam/c", "idle"));
}

TEST_F(HttpRequestQueueTest, ACompletionIsDestroyedBeforeTheQueueCountsAsIdle) {
    // The shared pointer holds null, but its deleter still runs when the last copy of the
    // completion goes. That adds a request during the destruction, and the queue must see it
    // before it reports idle.
    Add("a", [last = std::shared_ptr<void>(nullptr, [this](void*) { Add("farewell"); })] {});
    Answer();
    Answer();
    EXPECT_THAT(calls, ElementsAre("http://cam/a", "http://cam/farewell", "idle"));
}

TEST_F(HttpRequestQueueTest, ACompletionThatThrowsDoesNotJamIt) {
    Add("a", [] { throw std::runtime_error("bad reply"); });
    Add("b");
    // The exception passes through Answer to the test, and b must still be sent, since the next
    // Answer completes it.
    EXPECT_THROW(Answer(), std::runtime_error);
    Answer();
    EXPECT_THAT(calls, ElementsAre("http://cam/a", "http://cam/b", "idle"));
}

TEST_F(HttpRequestQueueTest, AReplacedQueueClosesItsRequestsAndTheNewOneWorks) {
    Add("a", [] { throw std::runtime_error("bad reply"); });
    Add("b", [this] { Add("again"); });
    // Both requests complete as closed inside this call, and the exception from a does not come
    // out of it. The request that b adds meanwhile belongs to the new queue, as its https URL
    // shows.
    session->ResetQueue("https://cam/");
    EXPECT_EQ(channel->cancels, 1);
    Answer();
    EXPECT_THAT(calls, ElementsAre("closed http://cam/a", "closed http://cam/b", "https://cam/again"));
}

TEST_F(HttpRequestQueueTest, ACompletionMayDestroyTheSession) {
    Add("a", [this] { session.reset(); });
    // This completion holds the queue itself, so it can push even while the session is going away.
    // The push must not reach the channel.
    Add("b", [queue = session->Queue()] { queue->Push("Late", {"c"}, nullptr); });
    Answer();
    EXPECT_THAT(calls, ElementsAre("http://cam/a", "closed http://cam/b"));
    EXPECT_THAT(channel->sent, ElementsAre("http://cam/a"));
}

TEST_F(HttpRequestQueueTest, OnlyTheLastRetryRunsAndOnlyWhileTheSessionLives) {
    test::EventLoop loop;
    Clock::Freeze(Clock::Wall());
    session->ScheduleRetry([this] { calls.push_back("first"); });
    // This replaces the first retry and is due after 30 seconds: nothing has run at 29, and
    // "second" runs one second later.
    session->ScheduleRetry([this] { calls.push_back("second"); });
    loop.Advance(29s);
    EXPECT_TRUE(calls.empty());
    loop.Advance(1s);

    session->ScheduleRetry([this] { calls.push_back("third"); });
    session.reset();
    loop.Advance(30s);
    EXPECT_THAT(calls, ElementsAre("second"));
}

}  // namespace
}  // namespace KORVELPI
