#include "ModelFixture.h"
#include "camera/http/HttpServer.h"
#include "ipcam/http/ChannelObserver.h"
#include "ipcam/http/DelayedExecutor.h"
#include "support/EventLoop.h"
#include "support/FakeEventSink.h"

namespace test {
namespace {

using namespace std::chrono_literals;
using ipcam::EHttpConfig;
using ipcam::EScheme;
using testing::HasSubstr;

class EventStreams : public testing::Test {
protected:
    EventStreams() {
        Serve("/cgi-bin/control.cgi?msubmenu=motion&action=monitor", motion);
        Serve("/cgi-bin/control.cgi?msubmenu=input&action=monitor", inputs);
        Serve("/qvx-cgi/eventstatus.cgi?msubmenu=eventstatus&action=monitor", status);
    }
    ~EventStreams() override { camera.model->StopEventStream(); }

    void Serve(const char* target, sim::EventStream& stream) {
        server.Handle(target, [&stream](const sim::HttpRequest&) { return stream.Open(); });
    }
    void Start(EScheme scheme, EHttpConfig config) {
        const ipcam::SDeviceEndpoint connection("127.0.0.1", scheme, config,
                                                scheme == EScheme::Https ? server.TlsPort() : server.Port());
        camera.model->StartEventStream(sink, connection, {login.user, login.password}, *observer,
                                       ipcam::GetDelayedExecutor());
    }
    bool WaitForClient(const sim::EventStream& stream) {
        return loop.RunUntil([&] { return stream.Clients() == 1; });
    }
    bool WaitForReport(const std::string& report) {
        return loop.RunUntil([&] { return std::ranges::count(sink.reports, report) > 0; });
    }
    bool WaitForLog(const std::string& text) {
        return loop.RunUntil([&] { return testing::Value(sink.logs, testing::Contains(HasSubstr(text))); });
    }

    EventLoop loop;
    Camera camera;
    FakeEventSink sink;
    std::unique_ptr<ipcam::IChannelObserver> observer = ipcam::CreateChannelObserver(ipcam::kConnectedStateObserver, 1);
    sim::Login login;
    sim::EventStream motion;
    sim::EventStream inputs;
    sim::EventStream status;
    sim::HttpServer server{{.login = login}};
};

TEST_F(EventStreams, ACameraWithAnalyticsReportsOnAllThree) {
    camera.ReadMotion("mode:2\r\n");
    Start(EScheme::Https, EHttpConfig::Https);
    ASSERT_TRUE(WaitForClient(motion) && WaitForClient(inputs) && WaitForClient(status));

    motion.PushPart("motion:H\r\n", 1);
    inputs.PushPart("IO02:H\r\n");
    status.PushPart("Channel.0.VideoAnalytics.Passing=True\r\n");
    EXPECT_TRUE(WaitForReport("0 MotionDetection on"));
    EXPECT_TRUE(WaitForReport("input 2 on"));
    EXPECT_TRUE(WaitForReport("0 VideoAnalytics.Passing on"));

    camera.model->StopEventStream();
    EXPECT_TRUE(loop.RunUntil([&] { return motion.Clients() + inputs.Clients() + status.Clients() == 0; }));
}

TEST_F(EventStreams, MotionResumesAfterABadPartAlthoughTheInputStreamFailsMeanwhile) {
    Start(EScheme::Http, EHttpConfig::Http);
    ASSERT_TRUE(WaitForClient(motion) && WaitForClient(inputs));

    motion.PushPart("busy\r\n");
    ASSERT_TRUE(WaitForLog("127.0.0.1 - Failed to parse motion metadata response"));
    ASSERT_TRUE(loop.RunUntil([&] { return motion.Clients() == 0; }));
    inputs.Drop();
    ASSERT_TRUE(WaitForLog(" in the metadata stream"));

    loop.Advance(10s);
    ASSERT_TRUE(WaitForClient(motion));
    motion.PushPart("motion:H\r\n");
    EXPECT_TRUE(WaitForReport("0 MotionDetection on"));
    EXPECT_EQ(status.Opened(), 0U);
}

TEST_F(EventStreams, ABadCertificateIsRefusedWhenTheHostAsksForVerification) {
    camera.ReadMotion("mode:1\r\n");
    Start(EScheme::Https, EHttpConfig::HttpsVerified);
    const std::string error = "error 60 in the metadata stream";
    EXPECT_TRUE(loop.RunUntil([&] {
        return std::ranges::count(sink.logs, "127.0.0.1 - " + error) == 2 && camera.host.CountLogs(error) == 1;
    }));
    EXPECT_EQ(server.Count() + server.Challenged().size(), 0U);
}

}  // namespace
}  // namespace test
