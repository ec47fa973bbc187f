/*
 * Drives one device against a simulated HTTP camera with canned replies, and checks what
 * discovery, restarts, alarm holds and retrieval make of them. A test changes a reply or injects a
 * fault, connects, turns the event loop, and then reads the status XML, the captured host logs and
 * events, or the requests the camera has counted. The device gets on with its work while a test
 * runs, passes or advances the loop, so a check placed before that sees the old state. A test that
 * replaces the device has to enable it again, because the configuration goes with the old one.
 */
#include <fmt/format.h>

#include "camera/http/HttpServer.h"
#include "context/PrimaryContext.h"
#include "device/DeviceFixture.h"
#include "models/IEventSink.h"
#include "models/api1/BaseModel.h"
#include "plugin/host/PluginSettings.h"
#include "support/MockEngine.h"

namespace {

using namespace std::chrono_literals;
using ipcam::EDeviceConnection;
using sim::Fault;
using testing::_;
using testing::ElementsAre;
using testing::HasSubstr;

constexpr const char* kAbout = "msubmenu=about";
constexpr const char* kCapabilities = "msubmenu=capability";
constexpr const char* kProfiles = "action=view_all";
constexpr const char* kNtpSet = "ntpurl1=";
constexpr const char* kOutputSet = "msubmenu=output";

// Some values here are picked for later checks: zoom is true while its speed is false, so the
// status must show Zoom=0, and the pan and tilt speeds end in 6, which becomes panTiltSpeedMax.
// Tests that need another value put their line in front of this text.
constexpr const char* kCapabilityText =
    "Video.Encoding:MJPEG,H.264\r\nVideo.Compression:1,20\r\nVideo.Framerate:1,30\r\nVideo.Resolution:1280x720\r\n"
    "Video.Resolution.Index:3\r\nVideo.NumProfile:4\r\nAudioInput.Number:1\r\nIO.Input.Number:2\r\nIO.Output.Number:"
    "1\r\n"
    "Video.1.PanTilt:true\r\nVideo.1.PanTilt.Speed:1,2,6\r\nVideo.1.Zoom:true\r\nVideo.1.Zoom.Speed:false\r\n"
    "Video.1.MaxPreset:12\r\nVideo.1.Flip:true\r\nVideo.1.Mirror:true\r\n";

/// A device with a first-generation camera of fixed replies. Its RTSP port is a closed one.
class DeviceConnection : public test::DeviceFixture {
protected:
    DeviceConnection() {
        // The broad path gives requests without a reply of their own, such as settings, a plain
        // OK. Tests replace or add replies later through the same call.
        camera_.Handle("/cgi-bin/", sim::HttpReply{.body = "OK\r\n"});
        camera_.Handle(kAbout, sim::HttpReply{.body = "model:KVT-1\r\nversion:1.5\r\nbroadcasting:PAL\r\n"});
        camera_.Handle(kCapabilities, sim::HttpReply{.body = kCapabilityText});
        camera_.Handle(
            kProfiles,
            sim::HttpReply{.body = "profile_no:1\r\nencoding_type:2\r\nh4_width:1280\r\nh4_height:720\r\n\r\n"});
        camera_.Handle("msubmenu=ip", sim::HttpReply{.body = "MAC:00:09:AA:BB:CC:DD\r\nrtsp_port:1\r\n"});
        camera_.Handle("msubmenu=camera&action=view",
                       sim::HttpReply{.body = "brightness:40\r\ngamma:4\r\nvflip:1\r\nhflip:0\r\n"});
        camera_.Handle("msubmenu=privacy&action=view", sim::HttpReply{.body = "use:1\r\narea1_pos:1,2,30,40\r\n"});
        camera_.Handle("msubmenu=date&action=view", sim::HttpReply{.body = "ntpurl1:127.0.0.12\r\nsync_type:1\r\n"});
        // The two monitor requests are answered by a function, so each request opens a stream that
        // motion_ or inputs_ can count and keep open.
        camera_.Handle("msubmenu=motion&action=monitor", [this](const sim::HttpRequest&) { return motion_.Open(); });
        camera_.Handle("msubmenu=input&action=monitor", [this](const sim::HttpRequest&) { return inputs_.Open(); });
    }
    ~DeviceConnection() override {
        // The camera and its streams are members of this class and would be destroyed before the
        // base's device_, so the device has to go first, while they still exist.
        device_.reset();
        // The plugin settings outlive the fixture, so an NTP address left in them would reach the
        // next test.
        ipPlugin::Settings() = {};
    }

    // Only hands over the configuration; the caller must turn the loop before anything is
    // requested. An httpConfig of 1 picks the camera's plain port, and other values pick its TLS
    // port.
    void Enable(std::string_view host = "127.0.0.1", int httpConfig = 1) {
        const sim::Login login;
        Configure(fmt::format(R"(Enabled="1" ipAddress="{}" HttpConfig="{}" Port="{}" username="{}" password="{}")",
                              host, httpConfig, httpConfig == 1 ? camera_.Port() : camera_.TlsPort(), login.user,
                              login.password));
    }
    // Waits until discovery is over and the queue has drained. The flag alone is not enough, since
    // requests can still be waiting or running when it falls.
    bool Settle() {
        return loop_.RunUntil([this] { return !device_->IsFirstConnect() && !device_->IsRequestQueueBusy(); });
    }
    bool Connect() {
        Enable();
        if (!Settle()) return false;
        // One more pass runs the device's timer, which may queue follow-up requests; the second
        // Settle waits for those too.
        loop_.Pass();
        return Settle();
    }
    bool Restart() {
        device_->PostRestart();
        loop_.Pass();
        // A posted restart takes effect in the pass and not in the call. Seeing the first-connect
        // flag again shows that it ran; otherwise Settle could succeed at once on the state of the
        // old connection.
        return device_->IsFirstConnect() && Settle();
    }

    sim::EventStream motion_;
    sim::EventStream inputs_;
    sim::HttpServer camera_;
};

TEST_F(DeviceConnection, TheStatusShowsWhatTheCameraSaid) {
    ASSERT_TRUE(Connect());
    const sim::Element status = Status();
    EXPECT_EQ(status["Name"], "KVT-1");
    EXPECT_EQ(status["Firmware"], "1.5");
    EXPECT_EQ(status["Serial"], "00:09:AA:BB:CC:DD");
    EXPECT_EQ(status.Find("Video/Input")["Name"], "KVT-1");
    EXPECT_EQ(status.Find("Codec/Encoder/Channel[Enabled=1][Standard=5]")["Width"], "1280");
    EXPECT_EQ(status.Find("Audio")["Inputs"], "1");
    EXPECT_TRUE(status.Find("Trigger[Inputs=2][Outputs=1]"));
    EXPECT_TRUE(status.Find("PTZ[Pan=1][Tilt=1][Zoom=0][Supported=1]/Presets[MaxPresets=12]"));
    EXPECT_EQ(device_->GetPtzCapabilities()->panTiltSpeedMax, 6);
    EXPECT_EQ(host_.CountLogs("127.0.0.1 - Zoom Specified but zoom speed not specified, Disabling."), 1);
    EXPECT_EQ(device_->GetCapabilities().videoStandard, KORVELPI::EVideoStandard::Pal);

    CPrimaryContext& primary = device_->FindInput(0)->GetPrimaryContext();
    // brightness:40 arrives unchanged, the level that the reply leaves out is -1, and gamma:4
    // becomes 25.
    EXPECT_EQ(primary.ImageLevels(), (SImageLevels{40, -1, 25}));
    EXPECT_EQ(primary.GetMirrorMode(), KORVELPI::kFlipBoth);
    EXPECT_EQ(primary.GetMaskRect(), (SMaskRect{1, 2, 30, 40}));
    // The port is learnt after the profiles.
    EXPECT_EQ(host_.CountLogs("127.0.0.1:1/profile1/media.smp"), 1);
}

TEST_F(DeviceConnection, TheCameraIsToldEachNewNtpServerOnce) {
    // The address is announced while the device is not configured and is gone again before it
    // connects. The camera must not hear of it: the first server it is told below is 127.0.0.1.
    ipPlugin::Settings().IPCameraNTPAddress = "10.0.0.1";
    device_->OnNtpServerChanged();
    ipPlugin::Settings().IPCameraNTPAddress.clear();
    ASSERT_TRUE(Connect());
    EXPECT_EQ(camera_.Count("msubmenu=date&sync_type=0"), 1U);

    for (const char* server : {"10.0.0.12", "10.0.0.1", "10.0.0.1", "localhost"}) {
        ipPlugin::Settings().IPCameraNTPAddress = server;
        device_->OnNtpServerChanged();
    }
    ASSERT_TRUE(loop_.RunUntil([this] { return camera_.Count(kNtpSet) == 4; }));
    EXPECT_THAT(camera_.Targets(kNtpSet), ElementsAre(HasSubstr("=127.0.0.1&"), HasSubstr("=10.0.0.12&"),
                                                      HasSubstr("=10.0.0.1&"), HasSubstr("=127.0.0.1&")));
}

TEST_F(DeviceConnection, AnUnreadableCgiVersionFallsBack) {
    // "abc" is no version at all, while "0.0" has the form of one; both must end as 2.5.1, with
    // one error log each.
    for (const char* version : {"abc", "0.0"}) {
        camera_.Handle("deviceinfo", sim::HttpReply{.body = fmt::format("Model=KVT-2\r\nCGIVersion={}\r\n", version)});
        device_ = std::make_unique<CDevice>(kNumber, nullptr);
        Enable();
        // The model is enough here, so the test does not wait for discovery to finish.
        ASSERT_TRUE(loop_.RunUntil([this] { return device_->GetModel(); }));
        EXPECT_EQ(device_->GetCapabilities().cgiVersion, (KORVELPI::SVersion{2, 5, 1}));
    }
    EXPECT_EQ(host_.CountLogs("Setting CGI version to 2.5.1", LogLevel::Error), 2);
}

TEST_F(DeviceConnection, AnAnswerUnderAnotherUrlMakesOnlyPlainHttpTryEitherScheme) {
    // Each pair is the configured HttpConfig and the one the status shows afterwards: 1 goes to
    // the plain port and becomes 2, while 3 goes to the TLS port and stays 3.
    for (const auto& [configured, expected] : {std::pair{1, "2"}, {3, "3"}}) {
        device_ = std::make_unique<CDevice>(kNumber, nullptr);
        Enable("127.1", configured);  // libcurl spells it out.
        ASSERT_TRUE(loop_.RunUntil([this] { return device_->GetModel(); }));
        EXPECT_EQ(Status()["HttpConfig"], expected);
    }
}

TEST_F(DeviceConnection, ASwappedCameraGetsItsOwnModel) {
    ASSERT_TRUE(Connect());
    camera_.Handle(kAbout, sim::HttpReply{.body = "model:KVT-9\r\n"});
    ASSERT_TRUE(Restart());
    EXPECT_EQ(device_->GetModel()->GetModelName(), "KVT-9");
    // The device is named by its address, so the name survives the change of model.
    EXPECT_EQ(device_->GetModel()->GetDeviceName(), "127.0.0.1");

    // New firmware may keep the name and change the language.
    camera_.Handle("deviceinfo", sim::HttpReply{.body = "Model=KVT-9\r\n"});
    ASSERT_TRUE(Restart());
    // The name is KVT-9 as before, so a device that compared names alone would keep its model and
    // go on splitting replies at the old separator.
    EXPECT_EQ(device_->GetModel()->GetReplySeparator(), '=');
}

TEST_F(DeviceConnection, AFailedCapabilityOrProfileRequestIsRetriedAfterThirtySeconds) {
    for (const char* request : {kCapabilities, kProfiles}) {
        SCOPED_TRACE(request);
        device_ = std::make_unique<CDevice>(kNumber, nullptr);
        camera_.Fail(request, Fault::Status(500));
        // The failed request does not hold up discovery: Connect still succeeds, and the device
        // makes up for the gap with a later restart.
        ASSERT_TRUE(Connect());
        // The fault must be gone before time moves on, or the retry would fail as well.
        camera_.ClearFaults();

        // After 20 seconds nothing has happened yet; the further 10 make thirty, and the device is
        // back in its first connect.
        loop_.Advance(20s);
        EXPECT_FALSE(device_->IsFirstConnect());
        loop_.Advance(10s);
        EXPECT_TRUE(device_->IsFirstConnect());
        ASSERT_TRUE(Settle());
        EXPECT_EQ(Status().Find("Codec/Encoder/Channel")["Width"], "1280");
    }
}

TEST_F(DeviceConnection, AVideoInputCountThatIsNoWholeNumberCountsAsOne) {
    // The odd count is put before the usual text, and the encoder and trigger values must come out
    // as they do without it.
    camera_.Handle(kCapabilities, sim::HttpReply{.body = std::string("Video.Number:1.0\r\n") + kCapabilityText});
    ASSERT_TRUE(Connect());
    EXPECT_EQ(Status().Find("Codec/Encoder/Channel")["Width"], "1280");
    EXPECT_TRUE(Status().Find("Trigger[Inputs=2][Outputs=1]"));
}

TEST_F(DeviceConnection, RestartsLeaveOneAlarmInputBitForEachInput) {
    ASSERT_TRUE(Connect());
    // With 2 inputs in each reply, bits that piled up would number 42 after the first connection
    // and 20 restarts.
    for (int restart = 0; restart < 20; ++restart) ASSERT_TRUE(Restart());
    EXPECT_EQ(device_->GetModel()->GetMotionCellCount(), 2U);

    // The first of a key counts: a camera swapped for a smaller one.
    for (const std::size_t inputs : {1U, 0U}) {
        camera_.Handle(kCapabilities,
                       sim::HttpReply{.body = fmt::format("IO.Input.Number:{}\r\n{}", inputs, kCapabilityText)});
        ASSERT_TRUE(Restart());
        EXPECT_EQ(device_->GetModel()->GetMotionCellCount(), inputs);
    }
}

TEST_F(DeviceConnection, DisablingOrDestroyingADeviceCancelsItsRestart) {
    ASSERT_TRUE(Connect());
    device_->ScheduleRestart();
    Configure(R"(Enabled="0")");
    // Time moves well past the point where a restart would have run. A restart that had survived
    // the disabling would have opened a session again.
    loop_.Advance(31s);
    EXPECT_EQ(device_->GetSession(), nullptr);

    ASSERT_TRUE(Connect());
    // Both a posted restart and a retrieval are pending when the assignment below destroys the old
    // device.
    device_->PostRestart();
    device_->StartRetrieve(std::make_shared<ipcam::SRetrieveOperation>());
    device_ = std::make_unique<CDevice>(kNumber, nullptr);
    EXPECT_FALSE(ipcam::GetDelayedExecutor().HasScheduled());
    // This pass runs whatever is still posted, so a callback that held on to the destroyed device
    // would show up here.
    loop_.Pass();
}

TEST_F(DeviceConnection, AHoldThatEndsDuringRediscoveryIsReleasedAfterIt) {
    ASSERT_TRUE(Connect());
    // Hold times are absolute, so they are counted from the same clock that the loop hands to
    // OnTimer.
    const auto now = KORVELPI::UnixSeconds(KORVELPI::Clock::Wall());
    for (const int alarm : {1, 0}) {
        Command(
            fmt::format(R"(<Trigger><Output Number="0" Action="1" Alarm="{}" Time="{}" Milliseconds="0"/></Trigger>)",
                        alarm, now + 1000));
    }
    ASSERT_TRUE(Settle());

    // One pass starts the rediscovery, and the test deliberately does not settle. The hold, 1000
    // seconds from now, then ends inside the 1001 that are skipped, and its release has to wait
    // for the camera.
    device_->PostRestart();
    loop_.Pass();
    loop_.Advance(1001s);
    ASSERT_TRUE(loop_.RunUntil([this] { return camera_.Count(kOutputSet) == 3; }));
    // The last "1:L" is the release. The host must see the matching states, 0 1 0, so requests and
    // events stay in step.
    EXPECT_THAT(camera_.Targets(kOutputSet), ElementsAre(HasSubstr("1:L"), HasSubstr("1:H"), HasSubstr("1:L")));
    EXPECT_EQ(EventValues("Trigger/Output", "Alarm"), "0 1 0");
}

TEST_F(DeviceConnection, TheLowestAlarmHoldsTheCameraAtItsPresetUntilItsTime) {
    ASSERT_TRUE(Connect());
    Configure({}, R"(<PTZ Enabled="1"/>)");
    const auto now = KORVELPI::UnixSeconds(KORVELPI::Clock::Wall());
    // The preset is written with a fraction, as in "5.9", and only the whole part counts: the
    // camera is sent to preset 5.
    const auto hold = [&](int action, int preset, int alarm) {
        Command(fmt::format(
            R"(<Video><Input Number="0" Opcode="60" Parm="{}.9" Action="{}" Alarm="{}" Time="{}"/></Video>)", preset,
            action, alarm, now + 50));
    };
    // Both holds are given before the loop turns. Alarm 0 is the lower and wins although it came
    // second, so the camera goes to preset 3 and hears nothing of preset 5.
    hold(8, 5, 1);
    hold(7, 3, 0);
    ASSERT_TRUE(loop_.RunUntil([this] { return camera_.Count("movepresetno=") > 0; }));
    EXPECT_EQ(camera_.Count("movepresetno=5"), 0U);

    // Only the alarm that has ended lets go at its time.
    loop_.Advance(51s);
    EXPECT_TRUE(loop_.RunUntil([this] { return camera_.Count("movepresetno=5") > 0; }));
    EXPECT_THAT(camera_.Targets("movepresetno=").front(), HasSubstr("movepresetno=3"));
}

TEST_F(DeviceConnection, AnEventStreamWithoutNewMessagesIsReopened) {
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(loop_.RunUntil([this] { return motion_.Clients() == 1; }));
    // The stream's own timeout would get there first, so only the watchdog's time moves.
    loop_.process = {};
    // Reports a message count and then calls the timer as if it were that many minutes later; the
    // loop's clock stays put. The result is the total number of stall logs so far, not those of
    // this call.
    const auto inspect = [this](std::chrono::minutes later, std::uint64_t messages) {
        device_->GetEventSink()->SetConnected(messages, messages);
        device_->OnTimer(KORVELPI::Clock::Wall() + later);
        return host_.CountLogs("metadata stream has stalled, resetting", LogLevel::Error);
    };
    // The count last changes at 22 minutes. At 31 that is nine minutes ago and still accepted; at
    // 33 it is eleven, and the stream counts as stalled.
    EXPECT_EQ(inspect(11min, 5), 0);
    EXPECT_EQ(inspect(22min, 6), 0);
    EXPECT_EQ(inspect(31min, 6), 0);
    EXPECT_EQ(inspect(33min, 6), 1);

    loop_.Advance(1s);
    EXPECT_TRUE(loop_.RunUntil([this] { return motion_.Opened() == 2; }));
}

TEST_F(DeviceConnection, ASearchOfACameraWithoutStorageFailsItsOperation) {
    testing::NiceMock<test::MockEngine> engine;
    device_ = std::make_unique<CDevice>(kNumber, &engine);
    EXPECT_TRUE(Connect());
    const auto operation = std::make_shared<ipcam::SRetrieveOperation>();
    device_->StartRetrieve(operation);
    // Set after StartRetrieve, so the failure has to arrive while the loop runs and not from
    // within that call.
    EXPECT_CALL(engine, OnOperationFailed(operation, "searching", 0));
    loop_.Advance(30s);
    // The device holds a pointer to the engine, which is local to the test and would go before the
    // fixture's device_.
    device_.reset();
}

TEST_F(DeviceConnection, TheEngineHearsOfARestartAndOfBeingDisabled) {
    testing::NiceMock<test::MockEngine> engine;
    device_ = std::make_unique<CDevice>(kNumber, &engine);
    EXPECT_CALL(engine, IsDeviceRecording(kNumber)).WillOnce(testing::Return(true));
    EXPECT_EQ(Status()["RimVaultSupported"], "1");

    // Exactly two such reports may come from all that follows: connecting, restarting, disabling
    // and destroying the device. A third fails the test.
    EXPECT_CALL(engine,
                OnDeviceConnectionChanged(ipcam::SDeviceKey{kNumber, 0x410000}, EDeviceConnection::Disconnected, _))
        .Times(2);
    EXPECT_TRUE(Connect());
    EXPECT_TRUE(Restart());
    device_->SetBackfillPath(
        std::make_shared<ipcam::SRetrieveOperation>(ipcam::SRetrieveOperation{.outputDirectory = R"(/a&b/"c")"}));
    // In the log each ampersand and each quotation mark of the path gets an ampersand before it:
    // /a&b/"c" becomes /a&&b/&"c&".
    EXPECT_EQ(host_.CountLogs(R"(127.0.0.1 - Backfill video will be written to "/a&&b/&"c&"".)"), 1);
    Configure(R"(Enabled="0")");
    device_.reset();
}

}  // namespace
