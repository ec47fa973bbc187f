/*
 * Submits libcurl transfers straight to the shared executor, which the event loop drives against a
 * local server without login. The tests concentrate on callbacks that resubmit, throw, cancel or
 * destroy their owner in the middle of a transfer, and on the limits of the executor's table. The
 * small helper type keeps a handle, its callbacks and its results together, so destroying one
 * object takes all of them away at once.
 */
#include "ipcam/http/RequestExecutor.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/resource.h>

#include "camera/http/HttpServer.h"
#include "common/UniqueFd.h"
#include "support/EventLoop.h"

namespace ipcam {
namespace {

using namespace std::chrono_literals;

/// A GET whose body and result a test can look at.
struct Get {
    explicit Get(const std::string& url) {
        curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy.get(), CURLOPT_PROXY, "");
        curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, OnData);
    }

    static std::size_t OnData(char* data, std::size_t /*size*/, std::size_t count, void* user) {
        auto& self = *static_cast<Get*>(user);
        self.body.append(data, count);
        // The hook is copied because it may destroy this object, and the stored function with it.
        // After the call only the local count is used.
        if (const auto hook = self.onData) hook();
        return count;
    }

    void Start() {
        transfer = GetCurlRequestExecutor().Execute(easy, [this](CURLcode code) {
            // The result is stored before the hook runs, so the hook can tell by the number of
            // results which completion it is in.
            results.push_back(code);
            if (onDone) onDone();
            return true;
        });
    }

    EasyHandle easy = MakeEasyHandle();
    std::string body;
    std::vector<CURLcode> results;
    std::function<void()> onData;
    std::function<void()> onDone;
    // Declared last and so destroyed first, before the easy handle and the members that the
    // callbacks use.
    TransferHandle transfer;
};

class RequestExecutor : public testing::Test {
protected:
    RequestExecutor() {
        server_.Handle("/small", sim::HttpReply{.body = "hello"});
        server_.Handle("/large", sim::HttpReply{.body = std::string(1 << 20, 'x')});
    }

    sim::HttpServer server_{{.login = {.scheme = sim::LoginScheme::None}}};
    test::EventLoop loop_;
    CCurlHttpRequestExe& executor_ = GetCurlRequestExecutor();
};

TEST_F(RequestExecutor, ATransferCompletesWith1100DescriptorsOpen) {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    // The soft limit may be too low for 1100 descriptors, so it is raised as far as the process is
    // allowed.
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    // With these descriptors taken, the sockets of the transfer get numbers above 1023, which
    // select cannot watch.
    std::vector<KORVELPI::UniqueFd> taken;
    while (taken.size() < 1100) ASSERT_TRUE(taken.emplace_back(::open("/dev/null", O_RDONLY | O_CLOEXEC)));

    Get get(server_.Url("/large"));
    get.Start();
    ASSERT_TRUE(loop_.RunUntil([&] { return !get.results.empty(); }));
    EXPECT_EQ(get.results.front(), CURLE_OK);
    EXPECT_EQ(get.body.size(), 1U << 20);
    EXPECT_EQ(loop_.deltas, 1);
}

TEST_F(RequestExecutor, ACompletionMayResubmitOrThrow) {
    std::string logged;
    executor_.LogSink = [&](std::string_view text) { logged = text; };
    Get get(server_.Url("/small"));
    get.onDone = [&] {
        // Without this the second completion would submit again, and so on without end.
        if (get.results.size() > 1) return;
        // The new transfer is submitted before the exception, so it must survive the failure of
        // the completion that started it. The body is not cleared in between and ends up as
        // "hellohello".
        get.Start();
        throw std::runtime_error("broken");
    };
    get.Start();
    ASSERT_TRUE(loop_.RunUntil([&] { return get.results.size() == 2; }));
    EXPECT_EQ(get.body, "hellohello");
    EXPECT_EQ(logged, "Error 'broken' processing HTTP response.");
}

TEST_F(RequestExecutor, AFinishedHandleDoesNotCancelTheNextUserOfItsSlot) {
    Get first(server_.Url("/small"));
    Get second(server_.Url("/small"));
    first.Start();
    ASSERT_TRUE(loop_.RunUntil([&] { return !first.transfer.Active(); }));
    second.Start();
    // The second transfer may now occupy the place that the first has left. The old handle must
    // notice that and do nothing.
    first.transfer.Cancel();
    EXPECT_TRUE(executor_.IsRequestOf(second.easy.get(), second.transfer));
    EXPECT_TRUE(loop_.RunUntil([&] { return !second.results.empty(); }));
}

TEST_F(RequestExecutor, ACallbackMayDestroyItsOwnerAndStartAnotherTransfer) {
    // A megabyte comes in many pieces, so the first piece destroys the transfer long before its
    // end.
    auto doomed = std::make_unique<Get>(server_.Url("/large"));
    Get next(server_.Url("/small"));
    doomed->onData = [&] {
        doomed.reset();
        // The running hook is a copy made by OnData, so it can still use what it captured after
        // its owner has gone.
        next.Start();
    };
    doomed->Start();
    ASSERT_TRUE(loop_.RunUntil([&] { return !next.results.empty(); }));
    EXPECT_EQ(next.body, "hello");
    EXPECT_EQ(executor_.GetStatistics().active, 0U);
}

TEST_F(RequestExecutor, ARequestCancelledAfterItFinishedIsNotCompleted) {
    Get get(server_.Url("/small"));
    TaskHandle cancel;
    get.onData = [&] {
        // The cancel is posted instead of made at once, so it comes after the data callback has
        // returned and can fall between the end of the transfer and its completion.
        cancel = GetDelayedExecutor().Post([&] {
            get.transfer.Cancel();
            return false;
        });
    };
    get.Start();
    ASSERT_TRUE(loop_.RunUntil([&] { return !get.transfer.Active(); }));
    // A completion that arrives despite the cancel gets a little more time to show itself.
    loop_.RunFor(20ms);
    EXPECT_THAT(get.results, testing::IsEmpty());
}

TEST_F(RequestExecutor, TheTableGrowsToItsLimitAndThenRefuses) {
    executor_.SetLimits(4, 20);
    std::vector<TransferHandle> transfers;
    // Keeps the handle of each attempt, refused ones included, and tells whether the transfer was
    // accepted.
    const auto submit = [&](const EasyHandle& easy) {
        return transfers.emplace_back(executor_.Execute(easy, [](CURLcode) { return false; })).Active();
    };
    const EasyHandle twice = MakeEasyHandle();
    EXPECT_TRUE(submit(twice));
    // An easy handle that is already in a transfer is refused, and the refusal takes no place in
    // the table.
    EXPECT_FALSE(submit(twice));
    // Four places were asked for, but the table starts with 16.
    EXPECT_EQ(executor_.GetStatistics().size, 16U);
    // These 19 and the first make 20, which takes the table past its initial 16 and up to the
    // limit. The next one is refused.
    for (int i = 1; i < 20; ++i) EXPECT_TRUE(submit(MakeEasyHandle()));
    EXPECT_FALSE(submit(MakeEasyHandle()));

    transfers.front().Cancel();
    EXPECT_EQ(executor_.GetStatistics(), (HttpRequestStatistics{19, 20, 19, 1, 19, 20, 20}));
}

}  // namespace
}  // namespace ipcam
