/*
 * Checks that PTZ commands in the host's XML reach a simulated camera as the right HTTP requests,
 * in order and with converted speeds. The main fixture starts a camera with PTZ switched on, sends
 * inputs inside a Video element and reads the camera's request log in portions, so an expectation
 * sees what has arrived since the previous one. The lists are compared whole, so a surplus request
 * in a portion fails a test just as a missing one does. A second fixture sends the PTZ settings
 * with the first configuration instead, for either camera generation.
 */
#include <fmt/core.h>
#include <gmock/gmock.h>

#include "e2e/Cameras.h"

namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;

enum Opcode {
    kZoomIn = 17,
    kZoomStop = 31,
    kPanStop = 32,
    kPanLeft = 33,
    kPanRight = 34,
    kTiltUp = 53,
    kTiltStop = 54,
    kSavePreset = 58,
    kDeletePreset = 59,
    kGotoPreset = 60,
};

// The text in more goes unescaped behind Parm, so it has to consist of whole attributes.
// PtzInput(kPanLeft, 63) gives Opcode="33" Parm="63".
std::string PtzInput(Opcode opcode, int parameter = 0, std::string_view more = {}) {
    return fmt::format(R"(<Input Number="0" Opcode="{}" Parm="{}" {}/>)", static_cast<int>(opcode), parameter, more);
}

std::string Control(std::string_view submenu, std::string_view parameters) {
    return fmt::format("/qvx-cgi/ptzcontrol.cgi?msubmenu={}&action=control&{}", submenu, parameters);
}

class Ptz : public test::OneCamera {
protected:
    void SetUp() override {
        ASSERT_TRUE(Start({.ptz = true}));
        Configure(R"(<PTZ Enabled="1"/>)");
        camera_->Http().ClearLog();
    }

    // Inputs joined in one string travel in one command, which lets a test expect pan and tilt to
    // share a request.
    void Send(const std::string& inputs) { Command("<Video>" + inputs + "</Video>"); }

    /// Waits for so many PTZ requests, and gives all since the last call.
    std::vector<std::string> Take(std::size_t count = 1) {
        // The wait is for a total: with 2 already taken and a count of 1, it is for 3 in the log.
        // The exchange below yields the old total as the start of the result and stores the new
        // one, so surplus requests are handed out too.
        EXPECT_TRUE(WaitForRequests("/ptz", taken_ + count));
        const auto targets = camera_->Http().Targets("/ptz");
        return {targets.begin() + static_cast<std::ptrdiff_t>(std::exchange(taken_, targets.size())), targets.end()};
    }

    std::vector<std::string> TakeAfter(std::chrono::seconds time, std::size_t count = 1) {
        EXPECT_TRUE(test::StreamFor(recorder_, time, {kVideo}));
        return Take(count);
    }

private:
    // How many logged requests have been handed out. It must not exceed the log's length, so a
    // test may clear the log only before its first Take.
    std::size_t taken_ = 0;
};

TEST_F(Ptz, MovesAndStopsReachTheCameraAtItsOwnSpeeds) {
    Send(PtzInput(kPanLeft, 63));
    EXPECT_THAT(Take(), ElementsAre(Control("continuous", "Pan=-6&Tilt=0")));
    // The parameter 0 still moves the camera, at speed 1, and 31 gives 3 where 63 gave 6.
    Send(PtzInput(kPanRight, 0) + PtzInput(kTiltUp, 31));
    EXPECT_THAT(Take(), ElementsAre(Control("continuous", "Pan=1&Tilt=3")));
    Send(PtzInput(kZoomIn, 3));
    EXPECT_THAT(Take(), ElementsAre(Control("continuous", "Zoom=4")));

    // The joystick is let go.
    Send(PtzInput(kPanStop) + PtzInput(kTiltStop) + PtzInput(kZoomStop));
    EXPECT_THAT(Take(2), ElementsAre(Control("stop", "OperationType=All"), Control("continuous", "Zoom=0")));
    EXPECT_EQ(camera_->Setting("ptz", "Channel.0.Pan"), "0");
}

TEST_F(Ptz, LettingGoOfPanAndTiltLeavesAHeldZoomGoing) {
    Send(PtzInput(kPanLeft, 63) + PtzInput(kZoomIn, 3));
    EXPECT_THAT(Take(2), ElementsAre(Control("continuous", "Pan=-6&Tilt=0"), Control("continuous", "Zoom=4")));
    Send(PtzInput(kPanStop));
    // The stop covers all movement, so the zoom still held has to be requested again at its speed
    // of 4.
    EXPECT_THAT(Take(2), ElementsAre(Control("stop", "OperationType=All"), Control("continuous", "Zoom=4")));
    EXPECT_EQ(camera_->Setting("ptz", "Channel.0.Pan"), "0");
    EXPECT_EQ(camera_->Setting("ptz", "Channel.0.Zoom"), "4");
}

// Once the host has created a device, every later element of its document is a full one.
TEST_F(Ptz, AFullElementOfTheHostsKeepsTheCamerasSpeeds) {
    recorder_.Configure(R"(<Device Number="2" Enabled="0" ipAddress="192.0.2.1"/><Device Number="1">
        <PTZ Pan="1" Tilt="1" Zoom="1" Enabled="1"/></Device>)");
    Send(PtzInput(kPanLeft, 63) + PtzInput(kZoomIn, 3));
    EXPECT_THAT(Take(2), ElementsAre(Control("continuous", "Pan=-6&Tilt=0"), Control("continuous", "Zoom=4")));
}

TEST_F(Ptz, PresetsAndAreaZoomReachTheCamera) {
    Send(PtzInput(kSavePreset, 5) + PtzInput(kGotoPreset, 5) + PtzInput(kDeletePreset, 5));
    EXPECT_THAT(Take(3), ElementsAre("/qvx-cgi/ptzconfig.cgi?msubmenu=preset&action=add&Preset=5&Name=Ostra5",
                                     Control("preset", "Preset=5"),
                                     "/qvx-cgi/ptzconfig.cgi?msubmenu=preset&action=remove&Preset=5"));

    Send(R"(<Input Number="0"><AreaZoom Left="1000" Top="2000" Width="3000" Height="500"/></Input>)");
    // The far edges are sums: X2 is 1000 + 3000 and Y2 is 2000 + 500.
    EXPECT_THAT(Take(), ElementsAre(Control("areazoom", "X1=1000&X2=4000&Y1=2000&Y2=2500")));
}

TEST_F(Ptz, TheHostsSwitchSurvivesARestartAndOffMeansNoRequest) {
    recorder_.Reload();
    ASSERT_TRUE(test::WaitForVideo(recorder_, kVideo));
    camera_->Http().ClearLog();
    Send(PtzInput(kGotoPreset, 1));
    Configure(R"(<PTZ Enabled="0"/>)");
    Send(PtzInput(kGotoPreset, 2));
    Configure(R"(<PTZ Enabled="1"/>)");
    // Preset 3 marks the end: had preset 2 been sent while PTZ was off, it would stand between 1
    // and 3.
    Send(PtzInput(kGotoPreset, 3));
    EXPECT_THAT(Take(2), ElementsAre(Control("preset", "Preset=1"), Control("preset", "Preset=3")));
}

TEST_F(Ptz, AnAlarmPresetInterruptsATourWhichThenResumes) {
    Configure(R"(<PTZ Enabled="1"><Presets Input="0" TourEnabled="1" TourDwell="40" TourIdle="100">
        <Preset Number="11" Name="Door"><Tour Position="2"/></Preset>
        <Preset Number="12" Name="Yard"><Tour Position="3"/></Preset>
        <Preset Number="13" Name="Gate"><Tour Position="9"/></Preset></Presets></PTZ>)");
    EXPECT_THAT(Take(), ElementsAre(Control("preset", "Preset=11")));
    EXPECT_THAT(TakeAfter(40s), ElementsAre(Control("preset", "Preset=12")));

    Send(PtzInput(kGotoPreset, 7, R"(Action="1" Alarm="1" Time="0")"));
    EXPECT_THAT(Take(), ElementsAre(Control("preset", "Preset=7")));
    // The alarm holds the camera for longer than two steps of the tour, and repeats its preset.
    EXPECT_THAT(TakeAfter(100s), ElementsAre(Control("preset", "Preset=7")));

    // The end is reckoned from the recorder's clock, which the test moves on by itself, and not
    // from the system's.
    const auto end = std::chrono::system_clock::to_time_t(recorder_.Now() + 8s);
    Send(PtzInput(kGotoPreset, 7, fmt::format(R"(Action="1" Alarm="0" Time="{}")", end)));
    EXPECT_THAT(TakeAfter(60s, 0), ElementsAre());
    // The tour goes on with 13, the position after 12 where the alarm broke in, and does not begin
    // again at 11.
    EXPECT_THAT(TakeAfter(40s), ElementsAre(Control("preset", "Preset=13")));
}

/// A camera of either generation whose PTZ the host has described in its first `Device` element.
class PtzFromTheStart : public test::OneCamera, public testing::WithParamInterface<sim::Generation> {};

TEST_P(PtzFromTheStart, WhatTheHostSaidBeforeTheCameraAnsweredHoldsAlsoAfterARestart) {
    const bool first = GetParam() == sim::Generation::First;
    camera_.emplace(
        sim::CameraOptions{.generation = GetParam(), .model = first ? "KV05-0001" : "KVX-2000", .ptz = true});
    ASSERT_TRUE(test::StartVideo(recorder_, 1, *camera_, {}, R"(<PTZ Enabled="1"><Presets Input="0">
        <Preset Number="3" Name="Gate"/></Presets></PTZ>)"));
    const auto gotoReachesTheCamera = [&](int preset) {
        const std::string request = first ? fmt::format("movepresetno={}", preset) : fmt::format("&Preset={}", preset);
        Command(fmt::format(R"(<Video>{}</Video>)", PtzInput(kGotoPreset, preset)));
        return WaitForRequests(request);
    };
    EXPECT_TRUE(gotoReachesTheCamera(3));
    EXPECT_TRUE(recorder_.Device(1).Find("PTZ[Enabled=1][Supported=1]/Presets[Input=0]/Preset[Number=3][Name=Gate]"));

    recorder_.Reload();
    ASSERT_TRUE(test::WaitForVideo(recorder_, kVideo));
    // Another preset than before the reload, because the earlier request for 3 could satisfy the
    // wait by itself.
    EXPECT_TRUE(gotoReachesTheCamera(4));
}

INSTANTIATE_TEST_SUITE_P(EitherGeneration, PtzFromTheStart,
                         testing::Values(sim::Generation::First, sim::Generation::Second));

}  // namespace
