/*
 * Runs a metadata stream against a simulated HTTPS camera on the local machine. The fixture is
 * itself the stream's observer and records data, headers, errors and opening attempts as the event
 * loop delivers them. Tests start a stream, run the loop until the network has produced something,
 * and then advance the frozen clock to reach inactivity limits and reopening delays.
 */
#include "ipcam/http/MetadataHttpChannel.h"

#include "ipcam/http/ServerTest.h"

namespace ipcam {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::Pair;

class MetadataHttpChannelTest : public test::ServerTest, public IChannelObserver {
protected:
    MetadataHttpChannelTest() {
        server.Handle("/events", [this](const auto&) { return events.Open(); });
    }
    // Members declared after the stream, such as errors and fatalCall, would be destroyed before
    // it, although its callbacks use them. Ending the stream here keeps them alive for its last
    // calls.
    void TearDown() override { stream.reset(); }

    void Start(std::chrono::seconds inactivity = 60s) {
        channel = CreateHttpChannel(kContinuousChannel, login, AuthenticationMethod::None, false);
        stream = std::make_unique<CMetadataHttpChannel>(
            SDeviceEndpoint("127.0.0.1", EScheme::Https, EHttpConfig::Https, server.TlsPort()), "events",
            [this](std::string_view bytes) {
                received += bytes;
                // The bytes are stored first because this call may destroy the stream that is
                // delivering them.
                Reached("data");
                return false;
            },
            nullptr, *channel, GetDelayedExecutor(), *this, inactivity);
    }

    // Waits until the bytes gathered since the last wait end with the given text, then clears them
    // so that old data cannot satisfy the next wait.
    void AwaitData(std::string_view end = sim::EventStream::kBoundaryLine) {
        ASSERT_TRUE(loop.RunUntil([&] { return received.ends_with(end); }));
        received.clear();
    }

    void AwaitError() {
        ASSERT_TRUE(loop.RunUntil([this] { return !errors.empty(); }));
    }

    // Tests both sides of the delay. For 15 seconds, no attempt may have been made after 14.999
    // seconds and exactly one at 15, and the new stream must then deliver its first boundary line.
    void ExpectReopenAfter(std::chrono::seconds delay) {
        const int before = opens;
        loop.Advance(delay - 1ms);
        EXPECT_EQ(opens, before);
        loop.Advance(1ms);
        EXPECT_EQ(opens, before + 1);
        AwaitData();
    }

    // Destroys the stream when the callback named by the test is reached. The channel goes second
    // because the stream was given a reference to it.
    void Reached(std::string_view call) {
        if (call != fatalCall) return;
        stream.reset();
        channel.reset();
    }

    void OnNetworkError(EScheme, std::string_view, bool reopen, int code, std::string_view) override {
        errors.emplace_back(code, reopen);
        Reached("error");
    }
    void OnHeaders(const std::vector<std::string>& lines, std::string_view) override {
        headers = lines;
        Reached("headers");
    }
    void OnConnected(EScheme, std::string_view) override {
        connected = true;
        Reached("connected");
    }
    void OnDisconnected() override { connected = false; }
    void Log(std::string_view text) override {
        // Attempts are counted by the start of the log text, so the reopening tests depend on that
        // wording.
        if (text.starts_with("attempting to open")) ++opens;
        Reached("log");
    }
    void SetName(const std::string&) override {}

    std::unique_ptr<IHttpChannel> channel;
    std::unique_ptr<CMetadataHttpChannel> stream;
    std::string received;
    std::vector<std::string> headers;
    std::vector<std::pair<int, bool>> errors;
    bool connected = false;
    int opens = 0;
    std::string fatalCall;  ///< The one that destroys the stream.
};

TEST_F(MetadataHttpChannelTest, DataKeepsItOpenAndSilenceReopensIt) {
    Start(5s);  // Counts as 10.
    AwaitData();
    EXPECT_TRUE(connected);
    EXPECT_EQ(headers.at(0), "HTTP/1.1 200 OK\r\n");
    // The three gaps add up to 27 seconds, well over the limit of ten, so the stream survives only
    // if each arrival restarts the count.
    for (int i = 0; i < 3; ++i) {
        loop.Advance(9s);
        events.PushBytes("alive");
        AwaitData("alive");
    }
    loop.Advance(9s);
    EXPECT_TRUE(errors.empty());

    // This is the tenth silent second, which ends the stream with an error that announces a
    // reopening.
    loop.Advance(1s);
    EXPECT_THAT(errors, ElementsAre(Pair(105, true)));
    ExpectReopenAfter(1s);
    EXPECT_EQ(events.Opened(), 2u);
}

TEST_F(MetadataHttpChannelTest, AStreamThatTheCameraEndsIsReopenedWithoutAStrayByte) {
    Start();
    AwaitData();
    events.End();
    ASSERT_TRUE(loop.RunUntil([] { return GetCurlRequestExecutor().GetStatistics().active == 0; }));
    EXPECT_EQ(received, "");
    // The clock first runs through the 60-second inactivity limit, and the reopening comes one
    // second after that, as it does after plain silence.
    loop.Advance(60s);
    ExpectReopenAfter(1s);
}

TEST_F(MetadataHttpChannelTest, AnErrorPageIsNeitherAConnectionNorEventsAndIsRetried) {
    // Only the first request fails, so the attempt 15 seconds later can deliver data.
    server.Fail("/events", sim::Fault::Status(500), 1);
    Start();
    AwaitError();
    EXPECT_THAT(errors, ElementsAre(Pair(500, true)));
    EXPECT_FALSE(connected);
    EXPECT_EQ(received, "");
    ExpectReopenAfter(15s);
}

TEST_F(MetadataHttpChannelTest, ItLogsInAgainToACameraThatHasRestarted) {
    Start();
    AwaitData();
    // The login changes before the connection drops, so the reopened stream cannot succeed with
    // what it learned from the first challenge.
    server.SetLogin({});  // A new nonce.
    events.Drop();
    AwaitError();
    ExpectReopenAfter(15s);
}

TEST_F(MetadataHttpChannelTest, ARefusedLoginIsNeverRepeated) {
    server.Fail("/events", sim::Fault::Status(490));
    for (const int status : {490, 401}) {
        // The 490 fault is still in place in the second round, but the wrong password is turned
        // down first, hence the expected 401.
        if (status == 401) login.password = "wrong";
        Start();
        AwaitError();
        // The first attempt is taken out of the count, so an attempt at any time in the next three
        // hours would show.
        opens = 0;
        for (int i = 0; i < 3; ++i) loop.Advance(1h);
        EXPECT_THAT(std::exchange(errors, {}), ElementsAre(Pair(status, false)));
        EXPECT_EQ(opens, 0);
        EXPECT_FALSE(connected);
        EXPECT_EQ(received, "");
        stream.reset();
    }
}

TEST_F(MetadataHttpChannelTest, ACameraThatNeverAnswersIsGivenAMinuteUnlessTheCheckIsOff) {
    server.SetLogin({.scheme = sim::LoginScheme::None});
    server.Fail("/events", sim::Fault::Hang());
    // The limit of ten seconds does not apply while the camera has yet to answer: there is no
    // error at 59 seconds and one at 60.
    Start(10s);
    loop.Pass();
    loop.Advance(59s);
    EXPECT_TRUE(errors.empty());
    loop.Advance(1s);
    EXPECT_THAT(std::exchange(errors, {}), ElementsAre(Pair(105, true)));

    stream.reset();
    // Zero turns the check off, so even an hour without an answer is no error.
    Start(0s);
    loop.Pass();
    loop.Advance(1h);
    EXPECT_TRUE(errors.empty());
}

TEST_F(MetadataHttpChannelTest, AnyCallbackMayDestroyIt) {
    for (const char* call : {"log", "headers", "connected", "data", "error"}) {
        fatalCall = call;
        // The fault is set only for the last name, because an error reply would keep "connected"
        // and "data" from being reached.
        if (fatalCall == "error") server.Fail("/events", sim::Fault::Status(500));
        Start();
        ASSERT_TRUE(loop.RunUntil([this] { return !stream; })) << call;
        // For "connected" and "data" the flag had already been set, so destroying the stream must
        // have reported the disconnection.
        EXPECT_FALSE(connected) << call;
        EXPECT_FALSE(GetDelayedExecutor().HasScheduled()) << call;
        EXPECT_EQ(GetCurlRequestExecutor().GetStatistics().active, 0u) << call;
    }
}

// The value runs to the next semicolon, or else to the end of the header line, whose line break
// then stays in the result. Headers that name no boundary give a default.
TEST(ExtractBoundary, TakesTheFirstOneNamed) {
    EXPECT_EQ(ExtractBoundary({"Server: x\r\n", "Content-Type: multipart/mixed; boundary=cut; a=b\r\n"}), "--cut");
    EXPECT_EQ(ExtractBoundary({"Content-Type: multipart/mixed; boundary=cut\r\n"}), "--cut\r\n");
    EXPECT_EQ(ExtractBoundary({"Server: x\r\n"}), "--boundary");
}

}  // namespace
}  // namespace ipcam
