/*
 * Sends the host's move, preset and output commands to a simulated camera and compares the CGI
 * requests that it gets, in order. Order returns the requests of one document, so an expected
 * count of zero also proves that a command was swallowed. The steps of a test share one camera and
 * one connection, so what an earlier command left moving or switched on decides what a later one
 * sends.
 */
#include <fmt/core.h>

#include "e2e/api1/FirstGeneration.h"

namespace test {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;

/// The host's codes.
enum Opcode {
    kZoomIn = 17,
    kZoomOut = 18,
    kZoomStop = 31,
    kPanStop = 32,
    kPanLeft = 33,
    kTiltUp = 53,
    kTiltStop = 54,
    kSavePreset = 58,
    kDeletePreset = 59,
    kGotoPreset = 60,
};

TEST_F(FirstGeneration, MovesAndPresetsReachTheCamera) {
    MakeCamera({.model = "KV05-0001", .ptz = true});
    ASSERT_TRUE(Connect());
    EXPECT_EQ(Values(recorder_.Device(1).Find("PTZ"), {"Pan", "Tilt", "Zoom", "Supported"}), "1,1,1,1");
    Change(R"(<PTZ Enabled="1"/>)");

    // Rows run in sequence and rely on the motion left by the row before. Row one merges two
    // commands into one request, where parameter 63 gives speed 8 and 0 still gives 1. Row two
    // repeats a pan that is already running and so expects nothing. In row three the tilt stops
    // while the pan is held, hence pan=-8 with tilt=0.
    const struct {
        std::vector<std::pair<Opcode, int>> commands;  ///< In one document.
        std::vector<std::string> queries;
    } steps[] = {
        {{{kPanLeft, 63}, {kTiltUp, 0}}, {"pan=-8&tilt=1&duration=0"}},
        {{{kPanLeft, 63}}, {}},
        {{{kTiltStop, 0}, {kZoomOut, 3}}, {"pan=-8&tilt=0&duration=0", "zoom=out&speed=3"}},
        // The stop halts the zoom too, which the host still holds.
        {{{kPanStop, 0}}, {"move=stop", "zoom=out&speed=3"}},
        {{{kPanLeft, 63}}, {"pan=-8&tilt=0&duration=0"}},
        // A quarter of this camera's three speeds is less than one.
        {{{kZoomIn, 0}}, {"zoom=in&speed=1"}},
        {{{kPanStop, 0}, {kZoomStop, 0}}, {"move=stop", "zoom=stop"}},
        {{{kSavePreset, 7}, {kGotoPreset, 7}, {kDeletePreset, 7}},
         {"savepresetno=7", "movepresetno=7", "deletepresetno=7"}},
    };
    for (const auto& step : steps) {
        std::string inputs;
        for (const auto& [opcode, parameter] : step.commands) {
            inputs += fmt::format(R"(<Input Number="0" Opcode="{}" Parm="{}"/>)", static_cast<int>(opcode), parameter);
        }
        std::vector<std::string> expected;
        for (const std::string& query : step.queries) expected.push_back("/cgi-bin/ptz.cgi?" + query);
        EXPECT_EQ(Order("<Video>" + inputs + "</Video>", expected.size()), expected) << inputs;
    }
}

TEST_F(FirstGeneration, ACameraThatPansButCannotZoomTakesPtz) {
    sim::Camera& camera = MakeCamera({.model = "KV05-0001", .ptz = true});
    camera.Set("capability", "Video.1.Zoom", "false");
    camera.Set("capability", "Video.1.Zoom.Speed", "");
    ASSERT_TRUE(Connect());
    Change(R"(<PTZ Enabled="1"/>)");
    // Switched off and on, the device reads the camera's capabilities again, after the host's element.
    ASSERT_TRUE(Reconnect());

    // Without zoom the device still reports PTZ as supported, because pan and tilt remain.
    EXPECT_EQ(Values(recorder_.Device(1).Find("PTZ"), {"Pan", "Tilt", "Zoom", "Supported"}), "1,1,0,1");
    EXPECT_THAT(Order(fmt::format(R"(<Video><Input Number="0" Opcode="{}" Parm="63"/></Video>)", int{kPanLeft}), 1),
                ElementsAre("/cgi-bin/ptz.cgi?pan=-8&tilt=0&duration=0"));
}

TEST_F(FirstGeneration, AnOutputIsHeldUntilTheHostsTime) {
    const std::string output = "/cgi-bin/control.cgi?msubmenu=output&action=";
    MakeCamera({.model = "KV05-0001", .alarmOutputs = 2});
    ASSERT_TRUE(Connect());
    // Connecting releases both outputs, so the test starts from a known low state.
    EXPECT_THAT(camera_->Http().Targets(output), ElementsAre(output + "1:L", output + "2:L"));
    recorder_.Clear();

    const auto command = [&](int alarm, std::int64_t time) {
        return Order(
            fmt::format(R"(<Trigger><Output Number="1" Action="9" Alarm="{}" Time="{}" Milliseconds="0"/></Trigger>)",
                        alarm, time),
            0);
    };
    // The host counts outputs from 0 and the camera from 1, so Number 1 is output 2. A time of 0
    // acts at once.
    EXPECT_THAT(command(1, 0), ElementsAre(output + "2:H"));
    // Switching off is due 40 seconds ahead, so no request may leave yet. The clock then moves 41
    // seconds, just past it.
    EXPECT_THAT(command(0, std::chrono::system_clock::to_time_t(recorder_.Now() + 40s)), testing::IsEmpty());
    recorder_.Advance(41s);
    EXPECT_TRUE(WaitUntil([&] { return camera_->Setting("output", "2") == "L"; }));

    // One event for on and one for off, none repeated.
    EXPECT_EQ(States("Trigger/Output[Number=1]", "Alarm"), "10");
}

}  // namespace
}  // namespace test
